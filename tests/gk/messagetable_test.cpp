/*
 * Pins the default message table: which ids hold null, which hold empty text, which share one
 * string, and the exact wording of a sample. A last pass over the whole table checks the form of
 * the colour escapes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "gk/messagetable.h"

namespace {

TEST(MessageTable, ShapeNullsAndSharedTexts) {
  const std::set<uint32_t> nulls = {105, 110, 111, 152, 306, 336};
  for (uint32_t id = 0; id < kMessageTableCount; ++id) {
    const char* t = g_default_message_table[id];
    // Compares both ways: a null outside the set fails, and so does a text at an id inside it.
    EXPECT_EQ(t == nullptr, nulls.count(id) == 1) << id;
  }
  for (uint32_t id = 0; id < 4; ++id) EXPECT_STREQ(g_default_message_table[id], "") << id;

  // One string constant serves these ids.
  const std::pair<uint32_t, uint32_t> shared[] = {{7, 8},     {30, 155},  {31, 160},  {161, 162},
                                                  {208, 219}, {314, 316}, {315, 317}, {323, 325},
                                                  {323, 326}, {323, 327}, {323, 328}, {323, 329},
                                                  {323, 330}};
  // EXPECT_EQ on two char pointers compares addresses, so equal text in two separate constants
  // would not pass.
  for (auto [a, b] : shared) EXPECT_EQ(g_default_message_table[a], g_default_message_table[b]) << a << "," << b;
}

TEST(MessageTable, ExactTextsAndColourEscapes) {
  // The escape byte stands in a literal of its own because \x takes every hexadecimal digit that
  // follows: joined to "ffffff" it would be one oversized escape.
  struct Case {
    uint32_t id;
    const char* text;
  } cases[] = {
      {4, "Usage: dump [filename]"},
      {15, "Kessaran"},
      {17, "Found %d input device%s.\n"},
      {19, "\nError: Ran out of memory! exiting...\n"},
      {30, "%s*%s* %s\n"},
      {127, "\x7f" "ffffff" "You are already in a group.\n"},
      {260, "\x7f" "cc0000" "This ship is in %s."},
      {312, "\nCombat Piloting License %u\nLight Weapons License %u\nHeavy Weapons License %u\n"
            "Trading and Commerce License %u"},
      {313, "Kills/Deaths: %u / %u (%2.2f)"},
      {335, "News article received."},
  };
  for (const Case& c : cases) EXPECT_STREQ(g_default_message_table[c.id], c.text) << c.id;
  // Every colour escape is the byte 0x7F and six hexadecimal digits.
  for (uint32_t id = 0; id < kMessageTableCount; ++id) {
    const char* t = g_default_message_table[id];
    if (!t || t[0] != '\x7f') continue;
    // Stops the test before the loop below could read past the end of a short text.
    ASSERT_GE(std::strlen(t), 7u) << id;
    for (int i = 1; i <= 6; ++i) EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(t[i]))) << id;
  }
}

}  // namespace

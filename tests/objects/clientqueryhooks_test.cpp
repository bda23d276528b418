/*
 * Checks the table of questions that client code asks of the script layer. SetClientQueryHooks
 * swaps the whole table and ClientQueries returns the one in force; a null pointer brings the
 * built-in answers back. The test goes from the built-in answers to an installed table and back
 * again.
 */
#include "objects/clientqueryhooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Without the script layer every question gets the answer the scripts give
// when there is no Lua state; an installed table answers them all, and
// removing it puts those answers back.
TEST(ClientQueryHooks, AnswerWithoutScriptsUntilInstalled) {
  // Fetches the table anew at each call, so the same checks serve before and after the swap. The
  // default colour is opaque white and not null, so callers may read it without a test.
  const auto expectWithoutScripts = [] {
    const ClientQueryHooks& q = ClientQueries();
    EXPECT_FALSE(q.findInventoryItem(5));
    EXPECT_FALSE(q.getFirstInventoryItem(0));
    EXPECT_FALSE(q.getNextInventoryItem());
    EXPECT_FALSE(q.isInMyGroup(0xFFFF));
    EXPECT_FALSE(q.isTeammate(1, 2));
    EXPECT_EQ(q.getShipSkinName(1), nullptr);
    const Float4* colour = q.getShipPaletteColor(3);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->x, 1.0f);
    EXPECT_EQ(colour->y, 1.0f);
    EXPECT_EQ(colour->z, 1.0f);
    EXPECT_EQ(colour->w, 1.0f);
  };
  SetClientQueryHooks(nullptr);
  expectWithoutScripts();

  // Static, so the lambdas below can use it without a capture.
  static std::vector<std::string> asked;
  static const Float4 kRed{1, 0, 0, 1};
  // Filled by position: the entries must keep the order of the struct's members.
  static const ClientQueryHooks kAnswers = {
      [](int32_t id) {
        asked.push_back("find " + std::to_string(id));
        return InventoryItemHandle{};
      },
      [](int32_t id) {
        asked.push_back("first " + std::to_string(id));
        return InventoryItemHandle{};
      },
      [] {
        asked.push_back("next");
        return InventoryItemHandle{};
      },
      [](uint16_t owner) { return owner == 7; },
      [](uint16_t a, uint16_t b) { return a == 1 && b == 2; },
      [](uint32_t index) -> const char* { return index == 4 ? "four" : nullptr; },
      [](uint32_t) { return &kRed; },
  };
  // The static list would otherwise keep entries when the test is repeated in one process.
  asked.clear();
  SetClientQueryHooks(&kAnswers);
  const ClientQueryHooks& q = ClientQueries();
  q.findInventoryItem(9);
  q.getFirstInventoryItem(3);
  q.getNextInventoryItem();
  EXPECT_EQ(asked, (std::vector<std::string>{"find 9", "first 3", "next"}));
  EXPECT_TRUE(q.isInMyGroup(7));
  EXPECT_TRUE(q.isTeammate(1, 2));
  EXPECT_STREQ(q.getShipSkinName(4), "four");
  // Compares addresses: the hook's own pointer comes through, not a copy of the colour.
  EXPECT_EQ(q.getShipPaletteColor(0), &kRed);

  // Also leaves the built-in answers in place for later tests.
  SetClientQueryHooks(nullptr);
  expectWithoutScripts();
}

}  // namespace

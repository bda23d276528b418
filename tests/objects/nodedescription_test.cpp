// The description texts of mesh nodes: numbers, pairs, and the spacing
// rules that decide what a key reads.
#include "objects/nodedescription.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NodeDescriptionTest, PairsAndNumbers) {
  const struct {
    const char* text;
    bool numeric;
    int32_t type;
    int32_t index;
    float scale;
    const char* name;
  } cases[] = {
      {"Type = 5 ; Name = sparks ; Index = 6", false, 5, 6, 1.0f, "sparks"},
      {"Type = 3;Name = flame;Scale = 2.5", false, 3, -1, 2.5f, "flame"},
      {"Type = 3 ; Size = 0.5", false, 3, -1, 0.5f, ""},
      {"Type = 5 ; Index = 0", false, 5, 0, 1.0f, ""},
      {"Type = 5 ; Index = -3", false, 5, 0, 1.0f, ""},
      {"\tType\t=\t2\r\n", false, 2, -1, 1.0f, ""},
      // Glued to its "=": one token that names no key.
      {"Type= 5 ; Name = x", false, -1, -1, 1.0f, "x"},
      {"Type=5", false, -1, -1, 1.0f, ""},
      // "=" glued to the value: the "=" token takes it, the next token is read.
      {"Type =5; Name = x", false, 0, -1, 1.0f, ""},
      {"Type =5; 12 ; Name = y", false, 12, -1, 1.0f, "y"},
      // An unknown key skips to the next ";".
      {"Colour = red green ; Type = 4", false, 4, -1, 1.0f, ""},
      // A key whose next token is no "=" is dropped.
      {"Type 5 ; Name = z", false, -1, -1, 1.0f, "z"},
      // Ends right after a key or after its "=": the default.
      {"Name = q ; Type", false, -1, -1, 1.0f, "q"},
      {"Type = 6 ; Index =", false, 6, -1, 1.0f, ""},
      // A leading digit: the whole text is the type.
      {"3", true, 3, -1, 1.0f, ""},
      {"7 ; Name = x", true, 7, -1, 1.0f, ""},
      {"99999999999", true, 2147483647, -1, 1.0f, ""},
      {"", false, -1, -1, 1.0f, ""},
      {" 3", false, -1, -1, 1.0f, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const NodeDescription d = ParseNodeDescription(c.text);
    EXPECT_EQ(d.numeric, c.numeric);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.index, c.index);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_STREQ(d.name, c.name);
  }
  EXPECT_EQ(ParseNodeDescription(nullptr).type, -1);
}

TEST(NodeDescriptionTest, VectorsTakeThreeNumbersSeparatedByBlanks) {
  const NodeDescription d = ParseNodeDescription("Type = 4 ; Velocity = 1 -2 3.5 ; AngularVelocity = 0.5 ; Index = 2");
  EXPECT_EQ(d.velocity.x, 1.0f);
  EXPECT_EQ(d.velocity.y, -2.0f);
  EXPECT_EQ(d.velocity.z, 3.5f);
  EXPECT_EQ(d.angularVelocity.x, 0.5f);
  EXPECT_EQ(d.angularVelocity.y, 0.0f);
  EXPECT_EQ(d.index, 2);
}

TEST(NodeDescriptionTest, LongTextsAndNamesAreCutWithoutReadingPastThem) {
  // A name of 300 characters keeps 255.
  const std::string longName(300, 'n');
  NodeDescription d = ParseNodeDescription(("Type = 5 ; Name = " + longName).c_str());
  EXPECT_EQ(std::string(d.name), std::string(255, 'n'));

  // Only the first 1023 characters are read: a key past them is not seen.
  std::string padded = "Type = 5 ; Name = a ;";
  padded += std::string(1023 - padded.size(), ' ');
  const NodeDescription cut = ParseNodeDescription((padded + "Index = 4").c_str());
  EXPECT_EQ(cut.type, 5);
  EXPECT_EQ(cut.index, -1);
  // A key cut at the limit names nothing; a pair that ends inside it is read.
  const NodeDescription inside = ParseNodeDescription((padded.substr(1) + "Index = 4").c_str());
  EXPECT_EQ(inside.index, -1);
  const NodeDescription whole = ParseNodeDescription((padded.substr(10) + "Index = 4").c_str());
  EXPECT_EQ(whole.index, 4);
}

}  // namespace

// The program's own names under a locale whose case table keeps "I" and "i"
// apart: they compare, fold and classify as in the "C" locale, while the C
// library's own functions (what a script's text gets) follow the locale.
#include "platform/cnames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>

#include "platform/files.h"
#include "tests/support/namedlocale.h"
#include "tests/support/tempdir.h"

namespace {

using CNames = kestest::InTurkishLocale;

int Sign(int v) { return (v > 0) - (v < 0); }

TEST_F(CNames, LettersFoldAsInTheCLocaleWhateverTheProcessLocale) {
  // The locale is in effect. (The C library's strcasecmp follows it too,
  // but not under the address sanitizer, whose own strcasecmp folds ASCII.)
  ASSERT_EQ(std::tolower('I'), 'I');

  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"RIGHTARROW", "RightArrow", 0},
      {"insert", "INSERT", 0},
      {"SHIFT", "Shift", 0},
      {"ship.WAV", "SHIP.wav", 0},
      {"KO/FLIGHT.LUA", "ko/flight.lua", 0},
      // Other bytes are themselves: the dotted capital and the dotless small
      // letter in UTF-8 are neither "I" nor "i".
      {"\xC4\xB0", "i", 1},
      {"\xC4\xB1", "I", 1},
      {"\xC3\x89", "\xC3\xA9", -1},
      // Letters order as their small forms, so "[" comes before "a" and
      // "A" alike; a name that starts another comes first.
      {"a", "B", -1},
      {"[", "A", -1},
      {"[", "a", -1},
      {"abc", "ABCD", -1},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(Sign(plat::CCompareNoCase(c.a, c.b)), c.sign);
    EXPECT_EQ(Sign(plat::CCompareNoCase(c.b, c.a)), -c.sign);
    EXPECT_EQ(plat::CEqualNoCase(c.a, c.b), c.sign == 0);
    EXPECT_EQ(plat::CNoCaseLess()(c.a, c.b), c.sign < 0);
  }
  EXPECT_TRUE(plat::CStartsWithNoCase("HTTPS://example", "https://"));
  EXPECT_FALSE(plat::CStartsWithNoCase("http", "https://"));
  EXPECT_EQ(plat::CLowered("KO/FLIGHT.LUA \xC4\xB0I"), "ko/flight.lua \xC4\xB0i");
  EXPECT_EQ(plat::CUpper('i'), 'I');
  EXPECT_EQ(plat::CLower('I'), 'i');

  // One map of names holds one entry for every spelling.
  std::map<std::string, int, plat::CNoCaseLess> names;
  for (const char* name : {"Insert", "INSERT", "insert", "iNSERT", "RightArrow", "RIGHTARROW"}) names[name] += 1;
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(names.at("insert"), 4);
}

TEST_F(CNames, BytesClassifyAsInTheCLocale) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    const bool ascii = c < 128;
    // The "C" locale's classes, as the C library gives them there.
    EXPECT_EQ(plat::CIsSpace(c), ascii && (c == ' ' || (c >= 9 && c <= 13)));
    EXPECT_EQ(plat::CIsDigit(c), ascii && c >= '0' && c <= '9');
    EXPECT_EQ(plat::CIsAlpha(c), ascii && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
    EXPECT_EQ(plat::CIsPunct(c), ascii && c > 32 && c < 127 && !plat::CIsAlnum(c));
    EXPECT_EQ(plat::CIsXDigit(c), plat::CIsDigit(c) || (ascii && (c | 0x20) >= 'a' && (c | 0x20) <= 'f'));
    EXPECT_EQ(plat::CLower(static_cast<char>(c)), static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  }
  EXPECT_FALSE(plat::CIsSpace(static_cast<char>(0xA0)));
}

// A disk lookup finds a file by a name that differs from it in letter case
// only, "I" and "i" too.
TEST_F(CNames, TheDiskFindsAFileWhoseNameDiffersInCaseOnly) {
  kestest::TempDir dir;
  dir.write("ko/flight.lua", "x");
  dir.write("Dat/Ship_I.Obb", "y");
  kestest::ScopedChdir cd(dir.path());
  struct Case {
    const char* asked;
    const char* found;
  };
  const Case cases[] = {
      {"KO/FLIGHT.LUA", "ko/flight.lua"},
      {"Ko\\Flight.lua", "ko/flight.lua"},
      {"dat/ship_i.obb", "Dat/Ship_I.Obb"},
      {"DAT/SHIP_I.OBB", "Dat/Ship_I.Obb"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::ResolvePath(c.asked).value_or("none"), c.found) << c.asked;
}

}  // namespace

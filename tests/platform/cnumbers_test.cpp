// The program's own number texts under a locale whose decimal point is a
// comma: read and written with a point, while what the C library formats
// for anyone else (a script) keeps the locale's comma.
#include "platform/cnumbers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/support/commalocale.h"

namespace {

using CNumbers = kestest::InCommaLocale;

TEST_F(CNumbers, APointWhateverTheProcessLocale) {
  char theirs[32];
  std::snprintf(theirs, sizeof theirs, "%.2f", 3.75);
  ASSERT_STREQ(theirs, "3,75");  // the locale is in effect

  char* end = nullptr;
  const char* text = "-3.5;";
  EXPECT_EQ(plat::CStrToD(text, &end), -3.5);
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(plat::CStrToF("0.25", nullptr), 0.25f);
  EXPECT_EQ(plat::CAtoF("1e-3x"), 1e-3);
  char ours[64];
  EXPECT_EQ(plat::CFormat(ours, sizeof ours, "%f %.14g %g", -3.5, 0.1, 2.5e-7), 21);
  EXPECT_STREQ(ours, "-3.500000 0.1 2.5e-07");
  float a = 0, b = 0;
  int n = 0;
  EXPECT_EQ(plat::CScan("1.5 7 2.25", "%f %d %f", &a, &n, &b), 3);
  EXPECT_EQ(a, 1.5f);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(b, 2.25f);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(plat::CPrint(file, "set x \"%f\"\n", 0.7), 17);
  std::rewind(file);
  char line[32] = {};
  EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
  std::fclose(file);
  EXPECT_STREQ(line, "set x \"0.700000\"\n");

  // The thread formats in the process's locale again afterwards.
  std::snprintf(theirs, sizeof theirs, "%.2f", 3.75);
  EXPECT_STREQ(theirs, "3,75");
}

}  // namespace

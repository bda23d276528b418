/*
 * Checks a text-to-text parameter store from both ends: what goes in through Set and what comes
 * out as a string or a number. Keys are compared by case, and null or empty values are dropped
 * without touching an earlier one. The typed lookups read the leading number of the stored text
 * and fall back to the caller's default when there is none.
 */
#include "objects/parametermap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

TEST(ParameterMap, StoresCopiesAndIgnoresEmptyValues) {
  ParameterMap map;
  std::string key = "Mass", value = "12";
  map.Set(key.c_str(), value.c_str());
  // The sources are overwritten after Set, so a map that kept the pointers instead of the text
  // would fail the next check.
  key[0] = 'X';
  value[0] = '9';
  EXPECT_STREQ(map.GetString("Mass", nullptr), "12");
  map.Set("mass", "3");  // another key: case matters
  EXPECT_STREQ(map.GetString("Mass", nullptr), "12");
  EXPECT_STREQ(map.GetString("mass", nullptr), "3");
  map.Set("Mass", "");  // neither added nor changed
  map.Set("Mass", nullptr);
  map.Set("Empty", "");
  map.Set(nullptr, "1");
  EXPECT_STREQ(map.GetString("Mass", nullptr), "12");
  EXPECT_STREQ(map.GetString("Empty", "none"), "none");
  EXPECT_EQ(map.Count(), 2u);
  map.Set("Mass", "40");
  EXPECT_STREQ(map.GetString("Mass", nullptr), "40");
  map.Clear();
  EXPECT_EQ(map.Count(), 0u);
  EXPECT_STREQ(map.GetString("Mass", "gone"), "gone");
  EXPECT_STREQ(map.GetString(nullptr, "gone"), "gone");
}

TEST(ParameterMap, TypedLookupsConvertLikeTheCLibrary) {
  ParameterMap map;
  // Digits are read up to the first character that does not fit, so "1e3" is 1 as an integer but
  // 1000 as a float, and ".5" has no integer at all.
  const struct {
    const char* text;
    uint32_t asUInt;
    int32_t asInt;
    float asFloat;
  } cases[] = {
      // Defaults below are 77, -77 and 7.5.
      {"12", 12, 12, 12.0f},
      {"12abc", 12, 12, 12.0f},
      {"  -1", 4294967295u, -1, -1.0f},
      {"+8", 8, 8, 8.0f},
      {"abc", 77, -77, 7.5f},
      {"-", 77, -77, 7.5f},
      {"99999999999", 4294967295u, 2147483647, 99999999999.0f},
      {"-99999999999", 4294967295u, -2147483647 - 1, -99999999999.0f},
      {"1e3", 1, 1, 1000.0f},
      {" 2.5x", 2, 2, 2.5f},
      {".5", 77, -77, 0.5f},
  };
  for (const auto& c : cases) {
    map.Set("k", c.text);
    EXPECT_EQ(map.GetUInt("k", 77), c.asUInt) << c.text;
    EXPECT_EQ(map.GetInt("k", -77), c.asInt) << c.text;
    EXPECT_FLOAT_EQ(map.GetFloat("k", 7.5f), c.asFloat) << c.text;
  }
  EXPECT_EQ(map.GetUInt("absent", 5), 5u);
  EXPECT_EQ(map.GetInt("absent", -5), -5);
  EXPECT_EQ(map.GetFloat("absent", 0.25f), 0.25f);
  // Too large for a float, the value becomes negative infinity, not the default.
  map.Set("k", "-1e300");
  EXPECT_TRUE(std::isinf(map.GetFloat("k", 0.0f)));
  EXPECT_LT(map.GetFloat("k", 0.0f), 0.0f);
}

}  // namespace

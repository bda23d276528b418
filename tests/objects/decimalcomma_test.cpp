// The object definitions' numbers read with a point before the fraction
// while a script has set a locale with a decimal comma for the process.
#include <gtest/gtest.h>

#include <string>

#include "objects/nodedescription.h"
#include "objects/parametermap.h"
#include "objects/zonesize.h"
#include "tests/support/commalocale.h"

namespace {

using DefinitionNumbers = kestest::InCommaLocale;

TEST_F(DefinitionNumbers, ReadWithAPointWhateverTheProcessLocale) {
  ParameterMap params;
  params.Set("Mass", "12.75");
  params.Set("size", "1.5 2.5 3.5");
  EXPECT_EQ(params.GetFloat("Mass", 0.0f), 12.75f);
  const Float3 half = ReadZoneHalfSize(params);
  EXPECT_EQ(half.x, 0.75f);
  EXPECT_EQ(half.y, 1.25f);
  EXPECT_EQ(half.z, 1.75f);
  const NodeDescription node = ParseNodeDescription("Type = 3 ; Scale = 2.5");
  EXPECT_EQ(node.scale, 2.5f);
}

}  // namespace

// What the engine asks the scripts, answered as by scripts without the
// functions, or by the answers a test installs.
#include "lua/clientqueries.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientQueries, WithoutAnswersEveryQueryAnswersAsAMissingFunction) {
  EXPECT_FALSE(CallFindInventoryItem(5));
  EXPECT_FALSE(CallGetFirstInventoryItem(0));
  EXPECT_FALSE(CallGetFirstInventoryItem(5));
  EXPECT_FALSE(CallGetNextInventoryItem());
  EXPECT_FALSE(CallIsTeammate(1, 2));
  EXPECT_FALSE(CallIsInMyGroup(0xFFFF));
  for (uint32_t index : {0u, 1u, 255u, 256u, 0xFFFFFFFFu}) {
    EXPECT_EQ(GetShipSkinName(index), nullptr);
    const Float4* colour = GetShipPaletteColor(index);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->x, 1);
    EXPECT_EQ(colour->y, 1);
    EXPECT_EQ(colour->z, 1);
    EXPECT_EQ(colour->w, 1);
  }
}

TEST(ClientQueries, InstalledAnswersAreAskedAndRemovedAgain) {
  ClientQueryAnswers answers;
  answers.isTeammate = [](uint16_t a, uint16_t b) { return a == 1 && b == 0xFFFF; };
  answers.isInMyGroup = [](uint16_t owner) { return owner == 3; };
  const ClientQueryAnswers* old = SetClientQueryAnswers(&answers);
  EXPECT_TRUE(CallIsTeammate(1, 0xFFFF));
  EXPECT_FALSE(CallIsTeammate(0xFFFF, 1));
  EXPECT_TRUE(CallIsInMyGroup(3));
  // Members left unset still answer as a missing function.
  EXPECT_FALSE(CallFindInventoryItem(3));
  EXPECT_EQ(SetClientQueryAnswers(old), &answers);
  EXPECT_FALSE(CallIsInMyGroup(3));
}

}  // namespace

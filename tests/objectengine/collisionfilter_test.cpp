#include "objectengine/collisionfilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/objectengine/worldfixture.h"

namespace {

using worldtest::CallbackJournal;
using worldtest::WorldObject;

struct Pair {
  CallbackJournal journal;
  WorldObject a;
  WorldObject b;
  Pair(uint16_t ownerA, int32_t categoryA, uint16_t ownerB, int32_t categoryB)
      : a(&journal, ownerA, 1, categoryA), b(&journal, ownerB, 2, categoryB) {
    a.shapeKind = b.shapeKind = 1;
    b.position = {3, 4, 0};
  }
};

TEST(ShouldCollide, FollowsTheCategoryTables) {
  struct Case {
    int categoryA, categoryB;
    bool sameOwner;
    bool collide;
  } cases[] = {
      {1, 2, false, true},                           // ship and another's missile
      {2, 1, false, true},                           // either order, for different owners
      {1, 6, false, true},                           // ship and power-up: table[1][6] is 0 but table[6][1] is 1
      {6, 1, false, true},                           //
      {0, 0, false, false},                          // fixed objects never meet
      {0, 0, true, false},                           //
      {1, 2, true, true},                            // a ship first and its own missile second
      {2, 1, true, false},                           // the missile first: no
      {6, 6, false, false},                          //
      {8, 8, false, false},                          //
      {8, 1, false, true},                           //
      {9, 1, false, false},                          // 9 and above never
      {1, 9, false, false},                          //
      {13, 13, true, false}, {-1, 1, false, false},  // no category at all
  };
  for (const Case& c : cases) {
    Pair p(1, c.categoryA, c.sameOwner ? 1 : 2, c.categoryB);
    EXPECT_EQ(ShouldCollide(&p.a, &p.b), c.collide)
        << c.categoryA << "/" << c.categoryB << (c.sameOwner ? " same owner" : " other owners");
  }
  // The tables themselves, spot checks against their symmetric use.
  for (int a = 0; a < kCollidingCategories; ++a) {
    for (int b = 0; b < kCollidingCategories; ++b)
      EXPECT_EQ(OtherOwnerCategoriesCollide(a, b), OtherOwnerCategoriesCollide(b, a));
  }
}

TEST(ShouldCollide, ProximityComesFirstForEveryUnrelatedPair) {
  // Category 9 never collides, yet both sides hear of each other, A first.
  Pair p(1, 9, 2, 1);
  p.a.proximity = 1;
  p.b.proximity = 1;
  EXPECT_FALSE(ShouldCollide(&p.a, &p.b));
  EXPECT_EQ(p.journal.lines, (std::vector<std::string>{"near 1:1 2:2", "near 2:2 1:1"}));
  EXPECT_EQ(p.a.lastDistanceSquared, 25.0f);
  // Without the flag, nothing.
  Pair quiet(1, 1, 2, 2);
  EXPECT_TRUE(ShouldCollide(&quiet.a, &quiet.b));
  EXPECT_EQ(quiet.journal.Of("near").size(), 0u);
}

TEST(ShouldCollide, AncestorsAtAnyDepthAreLeftAlone) {
  Pair p(1, 1, 1, 1);
  p.a.proximity = p.b.proximity = 1;
  CallbackJournal journal;
  WorldObject middle(&journal, 1, 3, 1);
  p.b.parent = &middle;
  middle.parent = &p.a;
  EXPECT_FALSE(ShouldCollide(&p.a, &p.b));
  EXPECT_FALSE(ShouldCollide(&p.b, &p.a));
  EXPECT_TRUE(p.journal.lines.empty());
  p.b.parent = nullptr;
  middle.parent = nullptr;
}

TEST(ShouldCollide, ShapesAndVetoes) {
  Pair noShape(1, 1, 2, 2);
  noShape.b.shapeKind = 0;
  EXPECT_FALSE(ShouldCollide(&noShape.a, &noShape.b));
  EXPECT_TRUE(noShape.journal.Of("ask").empty());

  // B is asked only when A agreed.
  Pair vetoA(1, 1, 2, 2);
  vetoA.a.accept = false;
  EXPECT_FALSE(ShouldCollide(&vetoA.a, &vetoA.b));
  EXPECT_EQ(vetoA.journal.Of("ask"), std::vector<std::string>{"1:1 2:2"});

  Pair vetoB(1, 1, 2, 2);
  vetoB.b.accept = false;
  EXPECT_FALSE(ShouldCollide(&vetoB.a, &vetoB.b));
  EXPECT_EQ(vetoB.journal.Of("ask"), (std::vector<std::string>{"1:1 2:2", "2:2 1:1"}));
}

}  // namespace

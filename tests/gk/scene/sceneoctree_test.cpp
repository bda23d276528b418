/*
 * Files spheres in a scene octree and checks where they land, what sphere queries report and what
 * is left after moves and removals. Inserting a sphere's entry fills its eight cell pointers,
 * Update refiles it after a move if needed, and Remove sets the pointers back to null. Query hits
 * arrive in one list outside the tree, which the fixture empties before a test and before its own
 * queries. The last octree test compares the tree with a plain loop over the spheres, and a short
 * test of the swept-sphere record follows.
 */
#include "gk/scene/sceneoctree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/scene/gk3dobject.h"
#include "gk/scene/sweptsphere.h"

namespace {

// An object filed by its own entry, as lights and mesh objects are.
struct Filed {
  GK3DObject object;
  SceneOctreeEntry entry;
  // The entry points at the object beside it, so a Filed must stay where it was built: a copy's
  // entry would still point at the first object.
  Filed(Float3 pos, float radius) {
    object.m_pos = pos;
    object.m_radius = radius;
    entry.object = &object;
  }
};

class CapturedLog : public GameLog {
 public:
  void Write(const char* text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

class OctreeTest : public ::testing::Test {
 protected:
  OctreeTest() { OctreeResults().clear(); }
  // The objects outlive the tree, as a tree's owner forgets its entries first.
  Filed& Make(Float3 pos, float radius) {
    m_filed.push_back(std::make_unique<Filed>(pos, radius));
    return *m_filed.back();
  }
  int Query(const Float3& c, float r, float m = 0) {
    OctreeResults().clear();
    return m_tree.QuerySphere(c, r, m);
  }
  // Members are destroyed in reverse order, so declaring the tree after the objects makes it go
  // first, while their entries still exist. Each Filed has its own allocation, so entry addresses
  // hold when the vector grows.
  std::vector<std::unique_ptr<Filed>> m_filed;
  SceneOctree m_tree;
};

TEST_F(OctreeTest, GrowsItsRootToHoldTheObject) {
  EXPECT_EQ(m_tree.Size(), 62.625f);
  EXPECT_EQ(m_tree.Origin(), 0);
  EXPECT_EQ(m_tree.NodeCount(), 1);
  SceneOctreeNode* root = m_tree.Root();
  Filed& a = Make({100, 0, 0}, 1);
  EXPECT_EQ(m_tree.Insert(&a.entry), 1);
  // The childless root only changed its extent: origin -62.625, then the size
  // 125.25 and 250.5.
  EXPECT_EQ(m_tree.Origin(), -62.625f);
  // The object's box runs from 99 to 101 in x and from -1 to 1 in y and z. Moving the origin down
  // covers the -1 with the range -62.625 to 62.625; one more doubling reaches 187.875 and covers
  // the 101.
  EXPECT_EQ(m_tree.Size(), 250.5f);
  EXPECT_EQ(m_tree.Root(), root);
  EXPECT_EQ(root->parent, nullptr);
  EXPECT_EQ(m_tree.InsertCount(), 1);
  EXPECT_GT(a.entry.edge, a.entry.size);
  for (int i = 0; i < 8; ++i) EXPECT_NE(a.entry.cells[i], nullptr) << i;

  // Growing a root with children puts a new root above it.
  Filed& b = Make({-300, 5, 5}, 1);
  EXPECT_EQ(m_tree.Insert(&b.entry), 1);
  EXPECT_NE(m_tree.Root(), root);
  EXPECT_EQ(root->parent != nullptr, true);
  EXPECT_EQ(Query({100, 0, 0}, 0.5f), 1);
  EXPECT_EQ(OctreeResults()[0], &a.entry);
  EXPECT_EQ(Query({-300, 5, 5}, 0.5f), 1);
  EXPECT_EQ(OctreeResults()[0], &b.entry);
}

TEST_F(OctreeTest, SmallObjectsStopAtTheMinimumCell) {
  Filed& a = Make({10, 10, 10}, 0.5f);
  m_tree.Insert(&a.entry);
  // Halving the root edge 62.625 three times gives 7.828; a fourth halving would give 3.914, below
  // the smallest edge allowed here.
  EXPECT_GE(a.entry.edge, 7.7f);
  EXPECT_LT(a.entry.edge, 15.4f);
  EXPECT_LE(a.entry.corner[0], 9.5f);
  EXPECT_GT(a.entry.corner[0] + a.entry.edge, 9.5f);
}

TEST_F(OctreeTest, AnEntryInEightCellsIsReportedOnce) {
  // The position is the middle of the root, 62.625 / 2, so the sphere crosses all three middle
  // planes and needs a cell in each octant.
  Filed& a = Make({31.3125f, 31.3125f, 31.3125f}, 3);
  m_tree.Insert(&a.entry);
  int distinct = 0;
  for (int i = 0; i < 8; ++i) {
    bool seen = false;
    for (int j = 0; j < i; ++j) seen |= a.entry.cells[j] == a.entry.cells[i];
    distinct += !seen;
  }
  EXPECT_EQ(distinct, 8);
  EXPECT_EQ(Query({31.3125f, 31.3125f, 31.3125f}, 40), 1);
  EXPECT_EQ(OctreeResults().size(), 1u);
  // The distance cap drops what is farther than it.
  EXPECT_EQ(Query({41.3125f, 31.3125f, 31.3125f}, 8, 5), 0);
  EXPECT_EQ(Query({41.3125f, 31.3125f, 31.3125f}, 8, 11), 1);
}

TEST_F(OctreeTest, AQueryOutsideTheRootFindsNothing) {
  Filed& a = Make({10, 10, 10}, 1);
  m_tree.Insert(&a.entry);
  // Three dummy results show that a query outside the root leaves the list as it was rather than
  // emptying it.
  OctreeResults().assign(3, nullptr);
  EXPECT_EQ(m_tree.QuerySphere({1000, 1000, 1000}, 5, 0), 0);
  EXPECT_EQ(m_tree.QuerySphere({std::nanf(""), 0, 0}, 5, 0), 0);
  EXPECT_EQ(OctreeResults().size(), 3u);
}

TEST_F(OctreeTest, RemovalPrunesEmptyCells) {
  Filed& big = Make({30, 30, 30}, 20);
  m_tree.Insert(&big.entry);
  const int nodesBefore = m_tree.NodeCount();
  Filed& deep = Make({50, 50, 50}, 0.25f);
  m_tree.Insert(&deep.entry);
  EXPECT_GT(m_tree.NodeCount(), nodesBefore);
  m_tree.Remove(&deep.entry);
  EXPECT_EQ(m_tree.NodeCount(), nodesBefore);
  EXPECT_EQ(m_tree.RemoveCount(), 1);
  for (SceneOctreeNode* cell : deep.entry.cells) EXPECT_EQ(cell, nullptr);
  EXPECT_EQ(Query({40, 40, 40}, 0.1f), 1);  // only the big one
  m_tree.Remove(&big.entry);
  EXPECT_EQ(m_tree.NodeCount(), 1);
  EXPECT_EQ(m_tree.Root()->childcount, 0);
}

TEST_F(OctreeTest, PositionsBeyondTheLimitsAreRefusedWithAWarning) {
  CapturedLog log;
  GameLog* previousSink = g_game_log;
  const int32_t previousLevel = g_log_verbosity;
  g_game_log = &log;
  g_log_verbosity = 3;
  // These objects live in the test body and so die before the fixture's tree; that works because a
  // refused insert leaves them unfiled.
  Filed far[] = {{{-2e8f, 0, 0}, 1}, {{0, 1.5e8f, 0}, 1}, {{0, 0, std::nanf("")}, 1}};
  for (Filed& f : far) {
    EXPECT_EQ(m_tree.Insert(&f.entry), 0);
    for (SceneOctreeNode* cell : f.entry.cells) EXPECT_EQ(cell, nullptr);
    m_tree.Remove(&f.entry);  // nothing to do
  }
  g_log_verbosity = 2;
  EXPECT_EQ(m_tree.Insert(&far[0].entry), 0);  // level 3: not shown
  g_game_log = previousSink;
  g_log_verbosity = previousLevel;
  ASSERT_EQ(log.lines.size(), 3u);
  char expected[256];
  // The point is the low corner of the box, position minus radius. At -2e8 neighbouring floats are
  // 16 apart, so subtracting 1 changes nothing, and the expected text must do the sum in float
  // too.
  std::snprintf(expected, sizeof expected, "octree warning: worldpos %f,%f,%f   point %f,%f,%f\n", -2e8, 0.0, 0.0,
                double(-2e8f - 1.0f), -1.0, -1.0);
  EXPECT_EQ(log.lines[0], expected);
  EXPECT_NE(log.lines[2].find("nan"), std::string::npos);
  EXPECT_EQ(m_tree.InsertCount(), 0);
  EXPECT_EQ(m_tree.NodeCount(), 1);
  EXPECT_EQ(m_tree.Size(), 62.625f);
}

TEST_F(OctreeTest, UpdateRefilesOnlyAfterLeavingTheFirstCell) {
  Filed& a = Make({20, 20, 20}, 0.5f);
  m_tree.Insert(&a.entry);
  const float corner = a.entry.corner[0], edge = a.entry.edge;
  // With edge 7.828 the cell spans 15.656 to 23.484. The position 23.474 puts the low corner at
  // 22.974: the box sticks out at the far side, yet the entry stays. At 23.994 the low corner is
  // 23.494 and the entry is refiled.
  a.object.m_pos.x = corner + edge - 0.5f - 0.01f + 0.5f;  // box corner just inside
  EXPECT_FALSE(m_tree.Update(&a.entry));
  a.object.m_pos.x = corner + edge + 0.5f + 0.01f;  // just outside
  EXPECT_TRUE(m_tree.Update(&a.entry));
  EXPECT_GT(a.entry.corner[0], corner);
  EXPECT_FALSE(m_tree.Update(&a.entry));
  EXPECT_EQ(Query(a.object.m_pos, 0.1f), 1);
}

TEST_F(OctreeTest, EmptiedTreesLeaveNoStaleCells) {
  Filed& a = Make({20, 20, 20}, 0.5f);
  Filed& b = Make({5, 5, 5}, 100);
  m_tree.Insert(&a.entry);
  m_tree.Insert(&b.entry);
  m_tree.FreeChildren(m_tree.Root());
  EXPECT_EQ(m_tree.NodeCount(), 1);
  EXPECT_EQ(m_tree.Root()->childcount, 0);
  for (const Filed* f : {&a, &b})
    for (SceneOctreeNode* cell : f->entry.cells) EXPECT_EQ(cell, nullptr);
  m_tree.Remove(&a.entry);  // harmless
  EXPECT_EQ(Query({5, 5, 5}, 1), 0);

  // A big entry at the root itself goes with the root.
  Filed& c = Make({0, 0, 0}, 1e4f);
  m_tree.Insert(&c.entry);
  EXPECT_EQ(c.entry.cells[0], m_tree.Root());
  m_tree.Clear();
  for (SceneOctreeNode* cell : c.entry.cells) EXPECT_EQ(cell, nullptr);
  m_tree.Remove(&c.entry);
  EXPECT_EQ(Query({5, 5, 5}, 1), 0);
  EXPECT_EQ(m_tree.Insert(&a.entry), 1);  // a cleared tree starts anew
  EXPECT_EQ(Query({20, 20, 20}, 1), 1);
}

// Spheres inserted, moved and removed at random: every query answers what a
// look at every sphere answers.
TEST_F(OctreeTest, ChurnMatchesBruteForce) {
  const unsigned seed = 20261212;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-500, 500), radius(0, 40), unit(0, 1);
  std::vector<Filed*> spheres;
  for (int i = 0; i < 2000; ++i) {
    spheres.push_back(&Make(Float3{coordinate(random), coordinate(random), coordinate(random)},
                            unit(random) < 0.02f ? radius(random) * 20 : radius(random)));
  }
  std::vector<bool> filed(spheres.size(), false);
  for (size_t i = 0; i < spheres.size(); ++i) filed[i] = m_tree.Insert(&spheres[i]->entry) == 1;

  for (int round = 0; round < 300; ++round) {
    for (int k = 0; k < 20; ++k) {
      const size_t i = random() % spheres.size();
      Filed& s = *spheres[i];
      const float action = unit(random);
      // A filed sphere moves half the time, is removed a quarter of the time and otherwise rests;
      // one that is not filed is inserted whatever the draw.
      if (action < 0.5f && filed[i]) {
        s.object.m_pos = s.object.m_pos + Float3{coordinate(random) / 20, coordinate(random) / 20, 0};
        m_tree.Update(&s.entry);
      } else if (action < 0.75f && filed[i]) {
        m_tree.Remove(&s.entry);
        filed[i] = false;
      } else if (!filed[i]) {
        s.object.m_pos = {coordinate(random) * 2, coordinate(random), coordinate(random)};
        filed[i] = m_tree.Insert(&s.entry) == 1;
      }
    }
    const Float3 centre{coordinate(random) * 1.2f, coordinate(random) * 1.2f, coordinate(random) * 1.2f};
    const float r = radius(random) * 3;
    Query(centre, r);
    std::vector<const SceneOctreeEntry*> found(OctreeResults().begin(), OctreeResults().end());
    std::sort(found.begin(), found.end());
    std::vector<const SceneOctreeEntry*> expected;
    for (size_t i = 0; i < spheres.size(); ++i) {
      if (!filed[i]) continue;
      const GK3DObject& o = spheres[i]->object;
      const float d2 = LengthSquared(centre - o.m_pos), reach = o.m_radius + r;
      if (!(d2 > reach * reach)) expected.push_back(&spheres[i]->entry);
    }
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(found, expected) << "round " << round;
  }
}

TEST(SweptSphere, FillsTheQueryRecord) {
  SweptSphereQuery q;
  MakeSweptSphere(q, {1, 2, 3}, {4, 6, 3}, 0.5f);
  EXPECT_EQ(q.length, 5);
  EXPECT_FLOAT_EQ(q.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(q.direction.y, 0.8f);
  EXPECT_EQ(q.midpoint.x, 2.5f);
  EXPECT_EQ(q.radius, 0.5f);
  MakeSweptSphere(q, {1, 2, 3}, {1, 2, 3.00005f}, 1);
  // A path of about 0.00005 counts as length 0 and its direction is not a unit vector, so code
  // that uses the direction has to look at the length first.
  EXPECT_EQ(q.length, 0);
  EXPECT_EQ(q.direction.z, 3.00005f - 3.0f);  // left as end - start
}

}  // namespace

#include "objectengine/octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "objectengine/collisionprims.h"
#include "objects/object.h"
#include "tests/support/capturedlog.h"

namespace {

// The octree's own category table, for the brute-force comparison.
bool Pairs(int first, int second) {
  static const char* const kRows[12] = {"000000000000", "111000010000", "100111001000", "111011011000",
                                        "011100011100", "011100010100", "010000000000", "100111000000",
                                        "101111000000", "010000000000", "010000000000", "000000000000"};
  return first >= 0 && first < 12 && second >= 0 && second < 12 && kRows[first][second] == '1';
}

// An object in the world as far as the tree can tell.
struct Body : Object {
  Body(uint16_t owner, uint16_t serial, int32_t collisionCategory, const Float3& at, float r) {
    id = MakeObjectKey(owner, serial);
    category = collisionCategory;
    position = at;
    radius = r;
    radiusSquared = r * r;
    valid = 1;
  }
  ~Body() override {
    valid = 0;
    parent = nullptr;
  }
};

// Seeded uniform floats, and the generator for other draws.
struct Uniform {
  explicit Uniform(unsigned seed) : g(seed) {}
  float operator()(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }
  std::mt19937 g;
};

class OctreeTest : public ::testing::Test {
 protected:
  OctreeTest() { g_log_verbosity = 3; }
  ~OctreeTest() override {
    for (auto& body : bodies) tree.Remove(&body->octreeNode);
    g_log_verbosity = 0;
  }
  Body* Make(uint16_t owner, uint16_t serial, int32_t collisionCategory, const Float3& at, float r = 1) {
    bodies.push_back(std::make_unique<Body>(owner, serial, collisionCategory, at, r));
    return bodies.back().get();
  }
  Body* Insert(uint16_t owner, uint16_t serial, int32_t collisionCategory, const Float3& at, float r = 1) {
    Body* body = Make(owner, serial, collisionCategory, at, r);
    EXPECT_TRUE(tree.Insert(&body->octreeNode));
    return body;
  }
  // The pairs as "first second" with keys owner:serial.
  std::vector<std::string> PairNames() const {
    std::vector<std::string> out;
    for (const auto& [key, pair] : tree.pairs.Ordered()) out.push_back(Name(pair.first) + " " + Name(pair.second));
    return out;
  }
  static std::string Name(const OctreeEntry* e) {
    return std::to_string(e->object->Owner()) + ":" + std::to_string(e->object->Serial());
  }
  // Every pair is known to both of its entries, and no entry knows a pair
  // that is not there.
  void ExpectMirrored() const {
    size_t known = 0;
    for (const auto& body : bodies) known += tree.pairs.KeysOf(&body->octreeNode).size();
    ASSERT_EQ(known, 2 * tree.pairs.size());
    for (const auto& [key, pair] : tree.pairs.Ordered()) {
      EXPECT_EQ(key, OctreePairKey(pair.first, pair.second));
      for (const OctreeEntry* e : {pair.first, pair.second}) {
        const std::vector<uint64_t> keys = tree.pairs.KeysOf(e);
        EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), key)) << Name(e);
      }
    }
  }

  kestest::CapturedLog log;
  std::vector<std::unique_ptr<Body>> bodies;
  octree tree;  // goes before the bodies it lists
};

TEST_F(OctreeTest, FirstObjectGrowsTheRootOnceAndFillsEightCells) {
  EXPECT_EQ(tree.size, 62.625f);
  EXPECT_EQ(tree.origin, 0.0f);
  EXPECT_EQ(tree.nodeCount, 1);
  Body* body = Insert(1, 1, 1, {0, 0, 0});
  EXPECT_EQ(tree.size, 125.25f);
  EXPECT_EQ(tree.origin, -62.625f);
  EXPECT_EQ(log.text, "octree::scale = 125.250000\n");
  const OctreeEntry& entry = body->octreeNode;
  EXPECT_EQ(entry.extent, 2.0f);
  EXPECT_EQ(entry.cellSize, 7.828125f);
  // The corner (-1, -1, -1) lies in the cell of edge 7.828125 starting 8
  // cells above the origin on each axis.
  EXPECT_EQ(entry.cellMin.x, -62.625f + 7 * 7.828125f);
  EXPECT_EQ(entry.cellMin.y, entry.cellMin.x);
  std::set<OctreeNode*> nodes(std::begin(entry.nodes), std::end(entry.nodes));
  EXPECT_EQ(nodes.size(), 8u);
  EXPECT_EQ(nodes.count(nullptr), 0u);
  // The lower corner goes to the root's child 0, the other seven corners to
  // the others; four levels each.
  EXPECT_EQ(tree.nodeCount, 1 + 8 * 4);
  EXPECT_EQ(tree.root->childCount, 8);
  EXPECT_TRUE(tree.Contains(&entry));
  EXPECT_EQ(tree.EntryCount(), 1u);
}

TEST_F(OctreeTest, TheUpperFaceBelongsToTheLastCell) {
  Insert(1, 1, 1, {0, 0, 0});  // the root: [-62.625, 62.625)
  // The last cell of edge 7.828125 on every axis; its upper corners lie on
  // the root's upper faces, which count as the last cell again.
  Body* body = Insert(1, 2, 1, {55.796875f, 55.796875f, 55.796875f});
  const OctreeEntry& entry = body->octreeNode;
  EXPECT_EQ(tree.size, 125.25f);
  EXPECT_EQ(entry.cellMin.x, 54.796875f);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(entry.nodes[i], entry.nodes[0]) << i;
}

TEST_F(OctreeTest, AFarCornerIsRefusedWithAWarning) {
  Body* body = Make(1, 1, 1, {2e7f + 1, 0, 0});
  body->octreeNode.nodes[3] = reinterpret_cast<OctreeNode*>(&tree);  // stale, cleared by the refusal
  EXPECT_FALSE(tree.Insert(&body->octreeNode));
  EXPECT_EQ(log.text, "octree warning: point 20000000.000000,-1.000000,-1.000000\n");
  for (OctreeNode* node : body->octreeNode.nodes) EXPECT_EQ(node, nullptr);
  EXPECT_EQ(tree.nodeCount, 1);
  EXPECT_EQ(tree.inserts, 0);
  // Not a number is no position either.
  Body* lost = Make(1, 2, 1, {std::nanf(""), 0, 0});
  EXPECT_FALSE(tree.Insert(&lost->octreeNode));
  EXPECT_FALSE(tree.Contains(&lost->octreeNode));
}

TEST_F(OctreeTest, PairsFollowTheCategoryTable) {
  struct Case {
    int first, second;  // categories in insert order
    std::vector<std::string> pairs;
  } cases[] = {
      {1, 7, {"1:1 2:2"}},  // 1 with 7 pairs, 7 with 1 does not: the ship first
      {7, 1, {"2:2 1:1"}},  // the same pair whichever came first
      {6, 6, {}},          {2, 1, {"2:2 1:1"}}, {0, 0, {}}, {1, 12, {}},  // beyond the table
      {11, 1, {}},
  };
  for (const Case& c : cases) {
    octree fresh;
    Body a(1, 1, c.first, {0, 0, 0}, 1), b(2, 2, c.second, {0.5f, 0, 0}, 1);
    fresh.Insert(&a.octreeNode);
    fresh.Insert(&b.octreeNode);
    std::vector<std::string> names;
    for (const auto& [key, pair] : fresh.pairs.Ordered()) names.push_back(Name(pair.first) + " " + Name(pair.second));
    EXPECT_EQ(names, c.pairs) << c.first << " then " << c.second;
    EXPECT_EQ(fresh.pairs.KeysOf(&a.octreeNode).size(), fresh.pairs.size());
    EXPECT_EQ(fresh.pairs.KeysOf(&b.octreeNode).size(), fresh.pairs.size());
    fresh.Remove(&a.octreeNode);
    fresh.Remove(&b.octreeNode);
  }
}

TEST_F(OctreeTest, RelatedObjectsNeverPair) {
  Body* ship = Insert(1, 1, 1, {0, 0, 0});
  Body* child = Make(1, 2, 1, {0.5f, 0, 0});
  Body* sibling = Make(1, 3, 1, {0, 0.5f, 0});
  Body* grandchild = Make(1, 4, 1, {0, 0, 0.5f});
  child->parent = ship;
  sibling->parent = ship;
  grandchild->parent = child;
  tree.Insert(&child->octreeNode);
  tree.Insert(&sibling->octreeNode);
  tree.Insert(&grandchild->octreeNode);
  // Parent and child, and two children of one parent, never pair; a
  // grandchild pairs with everyone but its parent (the collision pass sorts
  // out further ancestors).
  EXPECT_EQ(PairNames(), (std::vector<std::string>{"1:4 1:1", "1:4 1:3"}));
}

TEST_F(OctreeTest, RemovalErasesBothOrientationsAndPrunes) {
  Body* a = Insert(1, 1, 1, {0, 0, 0});
  Body* b = Insert(2, 1, 2, {1, 1, 1});
  Body* c = Insert(3, 1, 1, {40, 40, 40}, 0.5f);
  Insert(4, 1, 7, {40.5f, 40, 40});
  EXPECT_EQ(PairNames(), (std::vector<std::string>{"1:1 2:1", "3:1 4:1"}));
  ExpectMirrored();
  const int nodes = tree.nodeCount;
  tree.Remove(&a->octreeNode);
  EXPECT_EQ(PairNames(), (std::vector<std::string>{"3:1 4:1"}));
  ExpectMirrored();
  EXPECT_LT(tree.nodeCount, nodes + 1);
  tree.Remove(&c->octreeNode);
  EXPECT_TRUE(tree.pairs.empty());
  tree.Remove(&b->octreeNode);
  tree.Remove(&bodies[3]->octreeNode);
  EXPECT_EQ(tree.nodeCount, 1);
  EXPECT_EQ(tree.root->childCount, 0);
  EXPECT_EQ(tree.EntryCount(), 0u);
  EXPECT_EQ(tree.mirrorsMissing, 0);
  EXPECT_EQ(tree.removals, 4);
  EXPECT_EQ(tree.Remove(&a->octreeNode), 1);  // again: nothing left to do
}

TEST_F(OctreeTest, QueriesReportEachObjectOnceAndFilter) {
  Body* ship = Insert(1, 1, 1, {0, 0, 0});
  ship->genericType = 1;
  ship->classId = 0x8005;
  Body* rock = Insert(1, 2, 0, {3, 0, 0});
  rock->genericType = 3;
  Insert(1, 3, 2, {30, 0, 0});

  std::vector<Object*> found;
  // The ship is listed in eight cells and reported once.
  EXPECT_EQ(tree.QuerySphere(found, {0, 0, 0}, 5, -1), 2);
  EXPECT_EQ(std::set<Object*>(found.begin(), found.end()), (std::set<Object*>{ship, rock}));
  found.clear();
  EXPECT_EQ(tree.QuerySphere(found, {0, 0, 0}, 5, 3), 1);
  EXPECT_EQ(found, std::vector<Object*>{rock});
  found.clear();
  EXPECT_EQ(tree.QuerySphere(found, {0, 0, 0}, 5, 0x8001), 1);
  EXPECT_EQ(tree.QuerySphere(found, {0, 0, 0}, 5, 0x8003), 0);  // the rock is no player ship
  // Outside the root cube: nothing.
  EXPECT_EQ(tree.QuerySphere(found, {1e6f, 0, 0}, 5, -1), 0);

  found.clear();
  EXPECT_EQ(tree.QuerySegment(found, {-10, 0.5f, 0}, {10, 0.5f, 0}, 0.1f, -1, -1), 2);
  EXPECT_EQ(found.size(), 2u);
  found.clear();
  EXPECT_EQ(tree.QuerySegment(found, {-10, 0.5f, 0}, {10, 0.5f, 0}, 0.1f, -1, 0), 1);
  EXPECT_EQ(found, std::vector<Object*>{rock});
  // A segment of no length finds nothing, even through an object.
  EXPECT_EQ(tree.QuerySegment(found, {0, 0, 0}, {0, 0, 0}, 10, -1, -1), 0);
  // Beside the objects.
  EXPECT_EQ(tree.QuerySegment(found, {-10, 5, 0}, {10, 5, 0}, 0.5f, -1, -1), 0);
}

TEST_F(OctreeTest, MovingWithinTheCellKeepsTheEntry) {
  Body* body = Insert(1, 1, 1, {0, 0, 0});
  const OctreeEntry& entry = body->octreeNode;
  const Float3 lo = entry.cellMin;
  const float edge = entry.cellSize;
  // The lower corner anywhere in [cellMin, cellMin + cellSize).
  body->position = lo + Float3{1 + edge * 0.99f, 1, 1};
  tree.UpdateObject(&body->octreeNode);
  EXPECT_EQ(tree.inserts, 1);
  body->position = lo + Float3{1, 1, 1};
  tree.UpdateObject(&body->octreeNode);
  EXPECT_EQ(tree.inserts, 1);
  for (int axis = 0; axis < 3; ++axis) {
    // Reaching the upper face leaves the cell.
    Float3 at = lo + Float3{1, 1, 1};
    (axis == 0 ? at.x : axis == 1 ? at.y : at.z) += edge;
    body->position = at;
    const int before = tree.inserts;
    tree.UpdateObject(&body->octreeNode);
    EXPECT_EQ(tree.inserts, before + 1) << axis;
    EXPECT_EQ(tree.removals, before) << axis;
    body->position = lo + Float3{1, 1, 1};
    tree.UpdateObject(&body->octreeNode);
  }
  // An object out of the world, or one the tree is not to keep, is not
  // taken in by a move.
  Body* outside = Make(1, 2, 1, {0, 0, 0});
  outside->valid = 0;
  tree.UpdateObject(&outside->octreeNode);
  outside->valid = 1;
  outside->inOctree = 0;
  tree.UpdateObject(&outside->octreeNode);
  EXPECT_FALSE(tree.Contains(&outside->octreeNode));
}

// A grown radius re-lists the object only once its box reaches past the
// eight cells it sits in; a shrunk one, or growth within them, changes
// nothing.
TEST_F(OctreeTest, AGrownRadiusReachingPastItsCellsReinserts) {
  const struct {
    float radius;
    bool reinserted;
  } cases[] = {{0.5f, false}, {3, false}, {7.8f, false}, {7.9f, true}, {50, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radius);
    octree fresh;
    Body body(1, 1, 1, {0, 0, 0}, 1);
    ASSERT_TRUE(fresh.Insert(&body.octreeNode));
    // Radius 1 at the origin: cells of edge 7.828125 from -7.828125.
    ASSERT_EQ(body.octreeNode.cellSize, 7.828125f);
    ASSERT_EQ(body.octreeNode.cellMin.x, -7.828125f);
    body.radius = c.radius;
    fresh.UpdateObject(&body.octreeNode);
    EXPECT_EQ(fresh.inserts, c.reinserted ? 2 : 1);
    EXPECT_EQ(body.octreeNode.extent, c.reinserted ? 2 * c.radius : 2);
    fresh.Remove(&body.octreeNode);
  }
}

// One object passing another, step by step, is paired with it whenever
// their boxes meet, whatever their sizes (a point, a tiny one, one the size
// of a ship, a mine's range, a station), either inserted first, and also
// when the larger one entered with radius 0 and was given its radius in the
// world, as a mine or zone given its range is.
TEST_F(OctreeTest, SmallAndLargeObjectsPairWhereverTheirBoxesMeet) {
  const struct {
    float small;
    float large;
    bool largeGrows;
    bool smallFirst;
  } cases[] = {
      {0, 50, false, false},   {0, 50, false, true},  {1e-4f, 50, false, false}, {5, 50, false, true},
      {0, 0.5f, false, false}, {0, 500, false, true}, {0.01f, 5, false, false},  {50, 500, false, false},
      {0, 50, true, false},    {0, 50, true, true},   {1e-4f, 50, true, false},  {5, 50, true, true},
      {0, 500, true, false},   {50, 500, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.small << " by " << c.large << (c.largeGrows ? " grown" : "")
                                    << (c.smallFirst ? " small first" : ""));
    octree fresh;
    const float stepLength = c.large / 8;
    Body large(1, 1, 7, {3, -4, 2}, c.largeGrows ? 0 : c.large);
    Body small(2, 1, 1, {3 - 3 * c.large, -4 + 0.4f * c.large, 2}, c.small);
    small.velocity = {stepLength / 0.032f, 0, 0};
    Body* order[2] = {&large, &small};
    if (c.smallFirst) std::swap(order[0], order[1]);
    for (Body* body : order) ASSERT_TRUE(fresh.Insert(&body->octreeNode));
    if (c.largeGrows) {
      large.radius = c.large;
      fresh.UpdateObject(&large.octreeNode);
    }
    int met = 0;
    for (int step = 0; step < 48; ++step) {
      small.position.x += stepLength;
      fresh.UpdateObject(&small.octreeNode);
      const Float3 d = small.position - large.position;
      const float reach = c.small + c.large;
      if (std::fabs(d.x) > reach || std::fabs(d.y) > reach || std::fabs(d.z) > reach) continue;
      ++met;
      ASSERT_EQ(fresh.pairs.size(), 1u) << "step " << step << " x " << d.x;
      EXPECT_EQ(fresh.pairs.Ordered().front().second.first, &small.octreeNode);
    }
    EXPECT_GE(met, 8);
    fresh.Remove(&small.octreeNode);
    fresh.Remove(&large.octreeNode);
    EXPECT_EQ(fresh.nodeCount, 1);
  }
}

TEST_F(OctreeTest, GrowingUpwardKeepsWhatWasThere) {
  Body* a = Insert(1, 1, 1, {0, 0, 0});
  const int before = tree.nodeCount;
  Body* far = Insert(1, 2, 1, {1000, 0, 0});
  // 125.25 doubled four times reaches past 999: four new roots, the old
  // one always their lowest child.
  EXPECT_EQ(tree.size, 2004.0f);
  EXPECT_EQ(tree.origin, -62.625f);
  EXPECT_GE(tree.nodeCount, before + 4);
  Insert(2, 1, 2, {0.5f, 0, 0});
  Insert(2, 2, 2, {1000.5f, 0, 0});
  EXPECT_EQ(PairNames(), (std::vector<std::string>{"1:1 2:1", "1:2 2:2"}));
  tree.UpdateObject(&a->octreeNode);
  tree.UpdateObject(&far->octreeNode);
  EXPECT_EQ(tree.pairs.size(), 2u);
}

// Objects scattered at random (categories 0-13, some related), moved and
// removed: every two objects whose boxes meet and whose categories may pair
// are a pair, every pair is allowed, each has its mirror, queries give what
// brute force gives, and the empty tree is back to its root.
TEST_F(OctreeTest, RandomWorldAgreesWithBruteForce) {
  const unsigned seed = 20240611;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Uniform u(seed);
  std::mt19937& g = u.g;
  constexpr int kCount = 300;
  for (int i = 0; i < kCount; ++i) {
    const float r = u(0, 1) < 0.1f ? u(5, 20) : u(0.2f, 3);
    Body* b = Make(static_cast<uint16_t>(1 + i % 3), static_cast<uint16_t>(1 + i), static_cast<int32_t>(g() % 14),
                   {u(-50, 50), u(-50, 50), u(-50, 50)}, r);
    b->velocity = {u(-50, 50), 0, 0};
    if (i > 0 && g() % 8 == 0) b->parent = bodies[g() % i].get();
  }
  for (auto& b : bodies) tree.Insert(&b->octreeNode);

  auto check = [&](const char* when, size_t minimum) {
    SCOPED_TRACE(when);
    ExpectMirrored();
    std::set<std::pair<Object*, Object*>> listed;
    for (const auto& [key, pair] : tree.pairs.Ordered()) {
      Object* a = pair.first->object;
      Object* b = pair.second->object;
      EXPECT_TRUE(Pairs(a->category, b->category)) << a->category << " " << b->category;
      listed.insert({std::min(a, b), std::max(a, b)});
    }
    size_t expected = 0;
    for (size_t i = 0; i < bodies.size(); ++i) {
      Body* a = bodies[i].get();
      if (!tree.Contains(&a->octreeNode)) continue;
      for (size_t j = i + 1; j < bodies.size(); ++j) {
        Body* b = bodies[j].get();
        if (!tree.Contains(&b->octreeNode)) continue;
        const Float3 d = a->position - b->position;
        const float reach = a->radius + b->radius;
        const bool meet =
            std::fabs(d.x) < reach * 0.999f && std::fabs(d.y) < reach * 0.999f && std::fabs(d.z) < reach * 0.999f;
        const bool related = a->parent == b || b->parent == a || (a->parent && a->parent == b->parent);
        if (!meet || related || !(Pairs(a->category, b->category) || Pairs(b->category, a->category))) continue;
        ++expected;
        EXPECT_TRUE(listed.count({std::min<Object*>(a, b), std::max<Object*>(a, b)}))
            << Name(&a->octreeNode) << " and " << Name(&b->octreeNode);
      }
    }
    EXPECT_GE(expected, minimum);

    for (int q = 0; q < 20; ++q) {
      const Float3 c{u(-60, 60), u(-60, 60), u(-60, 60)};
      const float r = u(1, 40);
      std::vector<Object*> sphere;
      tree.QuerySphere(sphere, c, r, -1);
      const Float3 end = c + Float3{u(-80, 80), u(-80, 80), u(-80, 80)};
      std::vector<Object*> segment;
      tree.QuerySegment(segment, c, end, r, -1, -1);
      std::set<Object*> inSphere, onSegment;
      for (auto& b : bodies) {
        if (!tree.Contains(&b->octreeNode)) continue;
        const float reach = b->radius + r;
        if (LengthSquared(c - b->position) <= reach * reach) inSphere.insert(b.get());
        float t;
        if (PointSegmentSqrDistance(b->position, c, end, t) <= reach * reach) onSegment.insert(b.get());
      }
      EXPECT_EQ(std::set<Object*>(sphere.begin(), sphere.end()), inSphere);
      EXPECT_EQ(sphere.size(), inSphere.size());
      EXPECT_EQ(std::set<Object*>(segment.begin(), segment.end()), onSegment);
      EXPECT_EQ(segment.size(), onSegment.size());
    }
  };
  check("inserted", 20);

  for (auto& b : bodies) {
    b->position = b->position + Float3{u(-30, 30), u(-30, 30), u(-30, 30)};
    tree.UpdateObject(&b->octreeNode);
  }
  check("moved", 20);

  for (size_t i = 0; i < bodies.size(); i += 2) tree.Remove(&bodies[i]->octreeNode);
  check("half removed", 2);

  for (auto& b : bodies) tree.Remove(&b->octreeNode);
  EXPECT_TRUE(tree.pairs.empty());
  EXPECT_EQ(tree.nodeCount, 1);
  EXPECT_EQ(tree.mirrorsMissing, 0);
}

// Entries that leave a crowded cell leave holes in its list, which are
// closed up once they are many: queries still report the objects left in
// the order they were listed, a newcomer pairs with each of them once, and
// the emptied tree is back to its root.
TEST_F(OctreeTest, ACrowdedCellKeepsItsOrderAsEntriesLeave) {
  std::vector<Body*> crowd;
  for (int i = 0; i < 60; ++i) crowd.push_back(Insert(1, static_cast<uint16_t>(100 + i), 2, {0.01f * i, 0, 0}, 0.5f));
  std::vector<Object*> left(crowd.begin(), crowd.end());
  auto removeWhere = [&](auto leaves) {
    std::vector<Object*> still;
    for (size_t i = 0; i < left.size(); ++i) {
      if (leaves(i)) {
        tree.Remove(&left[i]->octreeNode);
      } else {
        still.push_back(left[i]);
      }
    }
    left = still;
    std::vector<Object*> found;
    tree.QuerySphere(found, {0, 0, 0}, 5, -1);
    EXPECT_EQ(found, left);
  };
  removeWhere([](size_t i) { return i % 3 == 1; });
  removeWhere([](size_t i) { return i % 2 == 0; });
  removeWhere([](size_t i) { return i + 1 == 20; });
  // Ships pair with missiles: each of those left, once.
  Insert(2, 1, 1, {0, 0, 0}, 0.5f);
  EXPECT_EQ(tree.pairs.size(), left.size());
  ExpectMirrored();
  for (auto& body : bodies) tree.Remove(&body->octreeNode);
  EXPECT_EQ(tree.nodeCount, 1);
  EXPECT_TRUE(tree.pairs.empty());
}

// A move re-lists an object in place, keeping the pairs that come back:
// it must leave what taking the object out and inserting it again leaves.
// Two copies of one seeded world, one moved through UpdateObject and one by
// Remove and Insert whenever the object left its cells, with objects of
// every category, parents given and taken while listed, objects sharing one
// key, grown radii and objects leaving the tree, must hold the same pairs,
// the same way round, with the same counts, after every round.
TEST(OctreeMove, LeavesWhatARemovalAndAnInsertLeave) {
  constexpr int kCount = 240;
  const unsigned seed = 99173;
  SCOPED_TRACE("seed " + std::to_string(seed));
  Uniform u(seed);
  std::mt19937& g = u.g;
  struct Copy {
    std::vector<std::unique_ptr<Body>> bodies;
    octree tree;  // goes before the bodies it lists
    int Index(const OctreeEntry* e) const {
      for (size_t i = 0; i < bodies.size(); ++i) {
        if (&bodies[i]->octreeNode == e) return static_cast<int>(i);
      }
      return -1;
    }
    std::vector<std::string> Pairs() const {
      std::vector<std::string> out;
      for (const auto& [key, pair] : tree.pairs.Ordered()) {
        out.push_back(std::to_string(key) + " " + std::to_string(Index(pair.first)) + " " +
                      std::to_string(Index(pair.second)));
      }
      return out;
    }
  };
  Copy moved, reinserted;
  for (int i = 0; i < kCount; ++i) {
    const float r = u(0, 1) < 0.1f ? u(4, 15) : u(0.2f, 3);
    // Every tenth object shares its key with the one before.
    const auto serial = static_cast<uint16_t>(1 + (i % 10 == 9 ? i - 1 : i));
    const auto owner = static_cast<uint16_t>(1 + (i % 10 == 9 ? (i - 1) % 3 : i % 3));
    const auto category = static_cast<int32_t>(g() % 14);
    const Float3 at{u(-40, 40), u(-40, 40), u(-40, 40)};
    const Float3 velocity{u(-30, 30), u(-30, 30), u(-30, 30)};
    for (Copy* c : {&moved, &reinserted}) {
      c->bodies.push_back(std::make_unique<Body>(owner, serial, category, at, r));
      c->bodies.back()->velocity = velocity;
    }
  }
  for (Copy* c : {&moved, &reinserted}) {
    for (auto& b : c->bodies) c->tree.Insert(&b->octreeNode);
  }
  auto expectSame = [&](int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(moved.Pairs(), reinserted.Pairs());
    EXPECT_EQ(moved.tree.pairsAdded, reinserted.tree.pairsAdded);
    EXPECT_EQ(moved.tree.pairsErased, reinserted.tree.pairsErased);
    EXPECT_EQ(moved.tree.pairsPresent, reinserted.tree.pairsPresent);
    EXPECT_EQ(moved.tree.inserts, reinserted.tree.inserts);
    EXPECT_EQ(moved.tree.nodeCount, reinserted.tree.nodeCount);
    for (int i = 0; i < kCount; ++i) {
      const OctreeEntry& m = moved.bodies[i]->octreeNode;
      const OctreeEntry& r = reinserted.bodies[i]->octreeNode;
      ASSERT_EQ(moved.tree.pairs.KeysOf(&m), reinserted.tree.pairs.KeysOf(&r)) << "object " << i;
      EXPECT_EQ(m.livePairs, r.livePairs) << "object " << i;
      EXPECT_EQ(m.cellSize, r.cellSize) << "object " << i;
    }
  };
  expectSame(0);
  int relisted = 0;
  for (int round = 1; round <= 30; ++round) {
    for (int i = 0; i < kCount; ++i) {
      const int change = static_cast<int>(g() % 40);
      const Float3 step{u(-6, 6), u(-6, 6), u(-6, 6)};
      const int parent = static_cast<int>(g() % kCount);
      const float grown = u(0.2f, 12);
      for (Copy* c : {&moved, &reinserted}) {
        Body* b = c->bodies[i].get();
        if (change == 0 && parent != i) {
          b->parent = c->bodies[parent].get();
        } else if (change == 1) {
          b->parent = nullptr;
        } else if (change == 2) {
          b->radius = grown;
        } else if (change == 3) {
          // Far out: the insert refuses it and it leaves the tree.
          b->position = {2e7f, 0, 0};
        } else if (change == 4 && !c->tree.Contains(&b->octreeNode)) {
          b->position = {0, 0, 0};
        }
        b->position = b->position + step;
      }
      Body* m = moved.bodies[i].get();
      Body* r = reinserted.bodies[i].get();
      ASSERT_EQ(octree::StillFits(m->octreeNode), octree::StillFits(r->octreeNode));
      moved.tree.UpdateObject(&m->octreeNode);
      if (!octree::StillFits(r->octreeNode)) {
        ++relisted;
        reinserted.tree.Remove(&r->octreeNode);
        reinserted.tree.Insert(&r->octreeNode);
      }
    }
    expectSame(round);
  }
  EXPECT_GT(relisted, 2000);
  for (Copy* c : {&moved, &reinserted}) {
    for (auto& b : c->bodies) {
      b->parent = nullptr;
      c->tree.Remove(&b->octreeNode);
    }
    EXPECT_TRUE(c->tree.pairs.empty());
  }
}

}  // namespace

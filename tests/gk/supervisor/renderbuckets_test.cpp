// The order of the render buckets' mesh parts and of their render nodes.
#include "gk/supervisor/renderbuckets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "gk/scene/gkmeshobject.h"
#include "include/gkglbuffers.h"
#include "include/supermaterial.h"

namespace {

// A vertex buffer answering a fixed format code.
class CodeVB : public GKGLVB {
 public:
  explicit CodeVB(int32_t code) : m_code(code) {}
  int32_t GetCount() override { return m_code; }
  int32_t Lock(uint32_t, uint32_t, void**, int32_t) override { return 0; }
  int32_t Unlock() override { return 0; }

 private:
  int32_t m_code;
};

// A primitive header with only what the order reads.
GKPrimitive Prim(SuperMaterial* material, float* positions) {
  GKPrimitive p;
  p.material = material;
  p.positions = positions;
  return p;
}

TEST(RenderBuckets, CompareMeshPartsAppliesEachRuleInOrder) {
  SuperMaterial m1, m2;
  float positions[6] = {};
  CodeVB low(1), high(2), low2(1);
  GKPrimitive g1 = Prim(&m1, nullptr), g1b = Prim(&m1, nullptr), gShared1 = Prim(&m1, positions), gShared2 = Prim(&m1, positions);
  GKPrimitive g2 = Prim(&m2, nullptr);
  auto* fp = reinterpret_cast<GKEffect*>(&m1);  // distinct addresses only
  auto* fpHigher = reinterpret_cast<GKEffect*>(&m2);
  SuperTexture t1, t2;

  struct Case {
    const char* rule;
    MeshPart a, b;
    void (*setup)(SuperMaterial&, SuperMaterial&);
    int expected;
  };
  auto none = [](SuperMaterial&, SuperMaterial&) {};
  const Case cases[] = {
      {"no geometry first", {nullptr, nullptr, nullptr}, {&g1, &low, nullptr}, none, -1},
      {"same buffers and geometry equal", {&g1, &low, nullptr}, {&g1, &low, nullptr}, none, 0},
      {"shared positions equal", {&gShared1, &low, nullptr}, {&gShared2, &high, nullptr}, none, 0},
      {"smaller format code first", {&g1, &high, nullptr}, {&g1b, &low, nullptr}, none, 1},
      {"unflagged material first", {&g1, &low, nullptr}, {&g2, &low, nullptr},
       [](SuperMaterial& a, SuperMaterial&) { a.flags = kMaterialFlaggedBucket; }, 1},
      {"no vertex buffer first", {&g1, &low, nullptr}, {&g2, nullptr, nullptr}, none, 1},
      {"signed flags", {&g1, &low, nullptr}, {&g2, &low, nullptr},
       [](SuperMaterial& a, SuperMaterial& b) { a.flags = 0x80000000u, b.flags = 1; }, -1},
      {"self-illumination", {&g1, &low, nullptr}, {&g2, &low, nullptr},
       [](SuperMaterial& a, SuperMaterial&) { a.selfIllumination = 1; }, 1},
      {"specular exponent", {&g1, &low, nullptr}, {&g2, &low, nullptr},
       [](SuperMaterial&, SuperMaterial& b) { b.specularExponent = 4; }, -1},
      {"format code after the material", {&g1, &high, nullptr}, {&g2, &low, nullptr}, none, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    m1 = SuperMaterial{};
    m2 = SuperMaterial{};
    c.setup(m1, m2);
    EXPECT_EQ(CompareMeshParts(&c.a, &c.b), c.expected);
    EXPECT_EQ(CompareMeshParts(&c.b, &c.a), -c.expected);
  }
  // Programs and textures decide before flags and colours.
  m1 = SuperMaterial{}, m2 = SuperMaterial{};
  m1.fragmentProgram = fp, m2.fragmentProgram = fpHigher;
  m1.flags = 4;
  MeshPart a{&g1, &low, nullptr}, b{&g2, &low2, nullptr};
  EXPECT_EQ(CompareMeshParts(&a, &b), std::less<GKEffect*>()(fp, fpHigher) ? -1 : 1);
  m2.fragmentProgram = fp;
  m2.textures[kTextureIllumination] = &t1;  // mask bit 2
  m1.textures[kTextureEnvironment] = &t2;   // mask bit 3
  m1.flags = 0;
  EXPECT_EQ(CompareMeshParts(&a, &b), 1);
  // The shadow order looks at geometry and buffers only.
  EXPECT_EQ(CompareShadowParts(&a, &b), std::less<GKGLVB*>()(&low, &low2) ? -1 : 1);
}

TEST(RenderBuckets, EqualPartsSortOpaqueNearerFirstTranslucentFartherFirst) {
  SuperMaterial m;
  GKPrimitive g = Prim(&m, nullptr);
  MeshPart part{&g, nullptr, nullptr};
  GKMeshObject nearObject, farObject;
  nearObject.m_lodsortdist = 5;
  farObject.m_lodsortdist = 50;
  const RenderNode nearNode{&part, &nearObject}, farNode{&part, &farObject};
  EXPECT_TRUE(OpaqueBefore(nearNode, farNode));
  EXPECT_FALSE(OpaqueBefore(farNode, nearNode));
  EXPECT_TRUE(TranslucentBefore(farNode, nearNode));
  EXPECT_FALSE(TranslucentBefore(nearNode, farNode));
}

// Buckets mixing two materials, two buffers and shared distances (ties
// keep their order) come out in the order std::list::sort gives them with
// OpaqueBefore or TranslucentBefore, every handle still naming its node.
TEST(RenderBuckets, SortingABucketMatchesTheListSortAndKeepsTheHandles) {
  SuperMaterial m1, m2;
  m2.flags = 4;
  CodeVB low(1), high(2);
  GKPrimitive g1 = Prim(&m1, nullptr), g2 = Prim(&m2, nullptr);
  MeshPart parts[] = {{&g1, &low, nullptr}, {&g1, &high, nullptr}, {&g2, &low, nullptr}};
  std::vector<RenderSortKey> scratch;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<std::unique_ptr<GKMeshObject>> objects;
    std::list<RenderNode> bucket;
    std::vector<std::list<RenderNode>::iterator> handles;
    for (int i = 0; i < 60; ++i) {
      objects.push_back(std::make_unique<GKMeshObject>());
      objects.back()->m_lodsortdist = static_cast<float>(random() % 8);
      handles.push_back(bucket.insert(bucket.end(), RenderNode{&parts[random() % 3], objects.back().get()}));
    }
    // Out of order (a merge sort), then with a few objects moved (an
    // insertion sort); the same for the other direction.
    for (const bool nearerFirst : {true, true, false, false}) {
      std::list<RenderNode> expected = bucket;
      expected.sort(nearerFirst ? OpaqueBefore : TranslucentBefore);
      SortRenderBucket(bucket, nearerFirst, scratch);
      ASSERT_EQ(bucket.size(), expected.size());
      EXPECT_TRUE(std::equal(bucket.begin(), bucket.end(), expected.begin(), [](const RenderNode& a, const RenderNode& b) {
        return a.part == b.part && a.mesh == b.mesh;
      }));
      for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i]->mesh, objects[i].get());
      // Once in order, a second sort leaves it so.
      const std::list<RenderNode> sorted = bucket;
      SortRenderBucket(bucket, nearerFirst, scratch);
      EXPECT_TRUE(std::equal(bucket.begin(), bucket.end(), sorted.begin(),
                             [](const RenderNode& a, const RenderNode& b) { return a.mesh == b.mesh; }));
      for (int moved = 0; moved < 4; ++moved)
        objects[random() % objects.size()]->m_lodsortdist = static_cast<float>(random() % 8);
    }
    // A distance that is not a number (an object placed from a bad value)
    // orders nothing, but the bucket keeps every node.
    objects[7]->m_lodsortdist = std::nanf("");
    for (const bool nearerFirst : {true, false}) {
      SortRenderBucket(bucket, nearerFirst, scratch);
      EXPECT_EQ(bucket.size(), handles.size());
      for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i]->mesh, objects[i].get());
    }
  }
}

}  // namespace

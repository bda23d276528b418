// The procedural shapes.
#include "gk/supervisor/primshapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/gk/supervisor/reports.h"

namespace {

struct Shape : GKPrimitive {
  ~Shape() { FreeData(); }
};

TEST(PrimitiveShapes, CylinderIsATubeWoundBothWays) {
  Shape p;
  MakeCylinderPrimitive(2.0f, 3.0f, 4, &p);
  EXPECT_EQ(p.type, 5);
  EXPECT_EQ(p.count, 20);
  EXPECT_EQ(p.normals, nullptr);
  EXPECT_EQ(p.indices, nullptr);
  // Vertices 0 and 8 are angles 0 and a full turn: one place, two u values.
  EXPECT_NEAR(p.positions[0], p.positions[24], 1e-5);
  EXPECT_NEAR(p.positions[1], p.positions[25], 1e-5);
  EXPECT_EQ(p.positions[2], p.positions[26]);
  EXPECT_EQ(p.texcoords[0], 1.0f);
  EXPECT_EQ(p.texcoords[16], 0.0f);
  // Vertex 2k at the top with v 0, 2k + 1 at the bottom with v 1; the second
  // half swaps them.
  EXPECT_EQ(p.positions[2], 3.0f);
  EXPECT_EQ(p.positions[5], 0.0f);
  EXPECT_EQ(p.texcoords[3], 1.0f);
  EXPECT_EQ(p.positions[3 * 10 + 2], 0.0f);
  EXPECT_EQ(p.positions[3 * 11 + 2], 3.0f);
  EXPECT_NEAR(p.positions[3 * 2 + 1], 2.0f, 1e-5);  // k = 1: a quarter turn
}

TEST(PrimitiveShapes, RingIsABandVisibleFromBothSides) {
  Shape p;
  MakeRingPrimitive(1.0f, 2.0f, 0.5f, 3, &p);
  EXPECT_EQ(p.type, 6);
  EXPECT_EQ(p.count, 16);
  EXPECT_EQ(p.indexCount, 36);
  EXPECT_EQ(*std::max_element(p.indices, p.indices + 36), 7);
  const uint16_t first[12] = {0, 1, 2, 1, 3, 2, 1, 0, 2, 1, 2, 3};
  EXPECT_TRUE(std::equal(first, first + 12, p.indices));
  EXPECT_EQ(p.indices[12], 2);
  // Even vertices on radius b at height z, odd ones on radius a at 0.
  EXPECT_EQ(p.positions[0], 2.0f);
  EXPECT_EQ(p.positions[2], 0.5f);
  EXPECT_EQ(p.positions[3], 1.0f);
  EXPECT_EQ(p.positions[5], 0.0f);
  EXPECT_EQ(p.normals, nullptr);
}

TEST(PrimitiveShapes, QuadHasAFrontAndABackFace) {
  Shape p;
  MakeQuadPrimitive(4.0f, 2.0f, &p);
  EXPECT_EQ(p.type, 5);
  EXPECT_EQ(p.count, 8);
  const float positions[24] = {-2, -1, 0, 2, -1, 0, -2, 1, 0, 2, 1, 0, -2, 1, 0, 2, 1, 0, -2, -1, 0, 2, -1, 0};
  const float texcoords[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};
  EXPECT_TRUE(std::equal(positions, positions + 24, p.positions));
  EXPECT_TRUE(std::equal(texcoords, texcoords + 16, p.texcoords));
}

TEST(PrimitiveShapes, SphereCountsAndStrip) {
  struct Case {
    int32_t slices, stacks, vertices, indices;
  };
  for (const Case& c : {Case{14, 18, 285, 532}, Case{6, 8, 63, 108}}) {
    Shape p;
    MakeSpherePrimitive(2.0f, c.slices, c.stacks, 1, 1, &p);
    EXPECT_EQ(p.type, 7);
    EXPECT_EQ(p.count, c.vertices);
    EXPECT_EQ(p.indexCount, c.indices);
    EXPECT_LT(*std::max_element(p.indices, p.indices + c.indices), c.vertices);
    // Every position lies on the sphere, with its normal pointing outwards.
    for (int v = 0; v < p.count; ++v) {
      const float* x = &p.positions[3 * v];
      EXPECT_NEAR(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 2.0f, 1e-4);
      EXPECT_NEAR(p.normals[3 * v + 1] * 2.0f, x[1], 1e-5);
    }
  }
  Shape p;
  MakeSpherePrimitive(1.0f, 2, 2, 0, 0, &p);
  EXPECT_EQ(p.normals, nullptr);
  EXPECT_EQ(p.texcoords, nullptr);
  // Down the first pair of meridians, then up the next.
  const uint16_t strip[12] = {0, 0, 3, 1, 4, 2, 8, 8, 5, 7, 4, 6};
  ASSERT_EQ(p.indexCount, 12);
  EXPECT_TRUE(std::equal(strip, strip + 12, p.indices));
  // The pole vertex of slice 0: straight up, texture coordinates (1, 0).
  Shape t;
  MakeSpherePrimitive(1.0f, 4, 4, 0, 1, &t);
  EXPECT_EQ(t.positions[1], 1.0f);
  EXPECT_EQ(t.texcoords[0], 1.0f);
  EXPECT_EQ(t.texcoords[1], 0.0f);
}

TEST(PrimitiveShapes, ReusingARecordReleasesItsOldArrays) {
  // Under the leak checker a lost array fails the run.
  Shape p;
  MakeSpherePrimitive(1.0f, 6, 8, 1, 1, &p);
  MakeRingPrimitive(1.0f, 2.0f, 0, 3, &p);
  MakeCylinderPrimitive(1.0f, 1.0f, 3, &p);
  MakeQuadPrimitive(1.0f, 1.0f, &p);
  EXPECT_EQ(p.count, 8);
}

TEST(PrimitiveShapes, UnusableSegmentCountsGiveAnEmptyShape) {
  supervisortest::AssertCapture reports;
  Shape a, b, c;
  MakeCylinderPrimitive(1.0f, 1.0f, 0, &a);
  MakeRingPrimitive(1.0f, 2.0f, 0, -1, &b);
  MakeSpherePrimitive(1.0f, 300, 300, 1, 1, &c);  // beyond 16-bit indices
  EXPECT_EQ(a.count, 0);
  EXPECT_EQ(b.count, 0);
  EXPECT_EQ(b.indexCount, 0);
  EXPECT_EQ(c.count, 0);
  EXPECT_EQ(reports.expressions.size(), 3u);
}

}  // namespace

// Creating and releasing immediate geometry.
#include "include/gkprimitive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "gk/gkmalloc.h"

namespace {

// FreeData must run before delete, while the object that holds the array pointers still exists.
// Tests that have already called FreeData can use this too, as a second call finds nothing to
// release.
struct Deleter {
  void operator()(GKPrimitive* p) const {
    p->FreeData();
    delete p;
  }
};
using Primitive = std::unique_ptr<GKPrimitive, Deleter>;

TEST(GKPrimitive, CreateAllocatesTheArraysOfTheType) {
  struct Case {
    int32_t type;
    bool positions, texcoords, indices;
  };
  // Types 0, 2 and 3 get positions alone, 4 and 5 add texture coordinates, 6 and 7 add indices as
  // well. 0x2005 is type 5 with a further bit set: it gets the arrays of 5 while p->type keeps the
  // whole value.
  const Case cases[] = {{0, true, false, false}, {2, true, false, false},    {3, true, false, false},
                        {4, true, true, false},  {5, true, true, false},     {6, true, true, true},
                        {7, true, true, true},   {0x2005, true, true, false}};
  for (const Case& c : cases) {
    Primitive p(CreateGKPrimitive(c.type, 10));
    EXPECT_EQ(p->type, c.type);
    EXPECT_EQ(p->count, 10);
    EXPECT_EQ(p->material, nullptr);
    EXPECT_EQ(p->positions != nullptr, c.positions) << c.type;
    EXPECT_EQ(p->colours, nullptr) << c.type;
    if (p->HasTexCoords()) {
      EXPECT_EQ(p->texcoords != nullptr, c.texcoords) << c.type;
      EXPECT_EQ(p->normals, nullptr) << c.type;
    }
    EXPECT_EQ(p->indices != nullptr, c.indices) << c.type;
    if (c.indices) {
      EXPECT_EQ(p->indexCount, 0);
    }
    // The arrays hold count vertices: writing the last one stays inside.
    if (p->positions) p->positions[29] = 1;
    // Ten vertices take 3 * 10 = 30 position floats and 2 * 10 = 20 texture coordinates, so 29 and
    // 19 are the last valid elements.
    if (c.texcoords) p->texcoords[19] = 1;
  }
}

TEST(GKPrimitive, SpritesGetPositionsAndASpriteSizeOfOne) {
  Primitive p(CreateGKPrimitive(1, 10));
  ASSERT_NE(p->positions, nullptr);
  p->positions[29] = 0;
  EXPECT_EQ(p->spriteSize, 1.0f);
  EXPECT_EQ(p->colours, nullptr);
  EXPECT_EQ(p->sizes, nullptr);
  EXPECT_EQ(p->rotations, nullptr);
}

TEST(GKPrimitive, TypesBeyondEightGetNoArrays) {
  GKPrimitive* p = CreateGKPrimitive(9, 10);
  EXPECT_EQ(p->count, 10);
  EXPECT_EQ(p->positions, nullptr);
  EXPECT_EQ(p->texcoords, nullptr);
  EXPECT_EQ(p->indices, nullptr);
  delete p;
}

TEST(GKPrimitive, FreeDataOfAnUnknownTypeReportsAndKeepsTheArrays) {
  GKPrimitive p;
  p.type = 12;
  p.count = 4;
  // Four vertices of three floats: 4 * 3 * 4 = 48 bytes. FreeData clears the count but leaves this
  // array, so the test has to free it.
  p.positions = static_cast<float*>(gkmalloc(48));
  testing::internal::CaptureStdout();
  p.FreeData();
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "GKPrimitive::FreeData: Unknown primitive 12\n");
  EXPECT_EQ(p.count, 0);
  ASSERT_NE(p.positions, nullptr);
  std::free(p.positions);
}

TEST(GKPrimitive, FreeDataReleasesWhatTheTypeOwnsAndIsSafeTwice) {
  Primitive p(CreateGKPrimitive(6, 3));
  p->colours = static_cast<float*>(gkmalloc(48));
  p->normals = static_cast<float*>(gkmalloc(36));
  // The index array made by CreateGKPrimitive is freed before its pointer is overwritten, or it
  // would leak. The new one holds 3 indices of 2 bytes.
  std::free(p->indices);
  p->indices = static_cast<uint16_t*>(gkmalloc(6));
  p->indexCount = 3;
  p->FreeData();
  EXPECT_EQ(p->count, 0);
  EXPECT_EQ(p->indexCount, 0);
  EXPECT_EQ(p->indices, nullptr);
  EXPECT_EQ(p->positions, nullptr);
  EXPECT_EQ(p->colours, nullptr);
  EXPECT_EQ(p->texcoords, nullptr);
  EXPECT_EQ(p->normals, nullptr);
  p->FreeData();
  EXPECT_EQ(p->indexCount, 0);

  // Sprites own their per-vertex sizes and rotations; their sprite size is a
  // value, not an array.
  Primitive s(CreateGKPrimitive(1, 2));
  s->colours = static_cast<float*>(gkmalloc(32));
  s->sizes = static_cast<float*>(gkmalloc(8));
  s->rotations = static_cast<float*>(gkmalloc(8));
  s->FreeData();
  EXPECT_EQ(s->sizes, nullptr);
  EXPECT_EQ(s->rotations, nullptr);
  EXPECT_EQ(s->spriteSize, 1.0f);
}

TEST(GKPrimitive, EmptyAndNegativeCountsAllocateNothingUsable) {
  Primitive empty(CreateGKPrimitive(6, 0));
  // The pointers do not tell an empty primitive from a filled one; the count does.
  EXPECT_EQ(empty->count, 0);
  EXPECT_NE(empty->indices, nullptr);  // an allocation of 0 bytes
  // A count of -3 is stored as 0, so a loop up to count does nothing.
  Primitive negative(CreateGKPrimitive(5, -3));
  EXPECT_EQ(negative->count, 0);
}

}  // namespace

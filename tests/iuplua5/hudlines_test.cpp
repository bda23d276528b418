// The 2-D shapes of the game controls: each draws one screen-space record of
// its vertices, in order, with the shared line material.
#include "iuplua5/hudlines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/gkprimitive.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Keeps what each draw was given.
class KeepingGKGL : public kestest::RecordingGKGL {
 public:
  // Calls the recorder first, so that its log of calls stays complete for Count, and then copies
  // the vertex data so that the checks do not depend on the caller's arrays after the draw.
  void DrawPrimitive(GKPrimitive* primitive, int32_t value) override {
    RecordingGKGL::DrawPrimitive(primitive, value);
    Drawn d{primitive->type, value, {}, {}, primitive->material};
    // Three floats a vertex: a rectangle of 4 vertices gives 12.
    d.positions.assign(primitive->positions, primitive->positions + 3 * primitive->count);
    // A record without texture coordinates keeps an empty vector.
    if (primitive->texcoords) d.texcoords.assign(primitive->texcoords, primitive->texcoords + 2 * primitive->count);
    drawn.push_back(d);
  }
  struct Drawn {
    int32_t type;
    int32_t value;
    std::vector<float> positions, texcoords;
    // Kept as a pointer, because the test compares its identity with the shared material and not
    // its contents.
    SuperMaterial* material;
  };
  std::vector<Drawn> drawn;
};

TEST(HudShapes, RectLineAndStripDrawTheirVerticesInScreenSpace) {
  KeepingGKGL gl;
  DrawHUDRect2D(10, 20, 30, 40, &gl);
  DrawHUDLine2D(1, 2, 3, 4, &gl);
  const float strip[9] = {0, 0, 0, 5, 0, 0, 0, 5, 0};
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  DrawHUDStrip2D(strip, uv, 7, &gl);
  DrawHUDRect2D(1, 1, 2, 2, nullptr);  // no driver: nothing
  // Four shapes were asked for, but the one without a driver adds no record.
  ASSERT_EQ(gl.drawn.size(), 3u);
  EXPECT_EQ(gl.drawn[0].type, 0x4004);
  // The corners run round the rectangle: (10, 20), (30, 20), (30, 40), (10, 40), each with z 0.
  EXPECT_EQ(gl.drawn[0].positions, (std::vector<float>{10, 20, 0, 30, 20, 0, 30, 40, 0, 10, 40, 0}));
  EXPECT_EQ(gl.drawn[1].type, 0x4002);
  EXPECT_EQ(gl.drawn[1].positions, (std::vector<float>{1, 2, 0, 3, 4, 0}));
  EXPECT_EQ(gl.drawn[2].type, 0x4005);
  EXPECT_EQ(gl.drawn[2].value, 7);
  EXPECT_EQ(gl.drawn[2].positions, std::vector<float>(strip, strip + 9));
  EXPECT_EQ(gl.drawn[2].texcoords, std::vector<float>(uv, uv + 6));
  for (const KeepingGKGL::Drawn& d : gl.drawn) EXPECT_EQ(d.material, &DebugLineMaterial());
  // Each draw sets the material first.
  EXPECT_EQ(gl.Count("SetMaterial"), 3u);
}

TEST(HudShapes, ADebugLineIsOneMaterialAndOneTwoVertexStrip) {
  kestest::RecordingGKGL gl;
  DrawHUDLine(Float3{1, 2, 3}, Float3{4, 5, 6}, &gl);
  const std::vector<std::string> calls = gl.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // rfind with position 0 can match only at the start, so it tests for a prefix.
  EXPECT_EQ(calls[0].rfind("SetMaterial(", 0), 0u);
  // The debug line is recorded with type 2, unlike the 0x4002 of the 2-D line above.
  EXPECT_EQ(calls[1].rfind("DrawPrimitive({type 2 count 2 ", 0), 0u) << calls[1];
  DrawHUDLine(Float3{1, 2, 3}, Float3{4, 5, 6}, nullptr);  // no driver: nothing
}

}  // namespace

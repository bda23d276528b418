// Camera-facing textured lines: the strip's width seen end-on, far away and
// near, the joints between segments, the frustum test and the passes.
#include "gk/fx/gktexturedline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace {

constexpr int32_t kRenderWidth = 1000;

// A perspective with x' = x, y' = y and w = −z: a point at distance d in
// front of the camera (−z) lands at (x / d, y / d).
std::vector<float> SimplePerspective() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 0}; }
std::vector<float> IdentityMatrix() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

class TexturedLineTest : public supervisortest::CacheTest {
 protected:
  TexturedLineTest() {
    Make();
    gl.m_width = kRenderWidth;
    gl.Answer("GetProjectionMatrix", SimplePerspective());
    gl.Answer("GetViewMatrix", IdentityMatrix());
    gl.Answer("GetModelMatrix", IdentityMatrix());
    supervisor->m_camerapos = {0, 0, 0};
    // Everything with z < 0 is inside; the other planes take all space.
    for (Plane& plane : supervisor->m_frustumplanes.plane) plane = Plane{{0, 0, 0}, 1};
    supervisor->m_frustumplanes.plane[5] = Plane{{0, 0, -1}, 0};
  }
  Float3 Vertex(const GKTexturedLine& line, size_t i) const {
    const float* v = &line.m_stripVertices[3 * i];
    return {v[0], v[1], v[2]};
  }
  float PairWidth(const GKTexturedLine& line, size_t pair) const {
    return std::sqrt(LengthSquared(Vertex(line, 2 * pair + 1) - Vertex(line, 2 * pair)));
  }
  // The pair's width after projection, in normalised device units.
  float ProjectedPairWidth(const GKTexturedLine& line, size_t pair) const {
    const Float3 a = Vertex(line, 2 * pair), b = Vertex(line, 2 * pair + 1);
    const float dx = a.x / -a.z - b.x / -b.z, dy = a.y / -a.z - b.y / -b.z;
    return std::sqrt(dx * dx + dy * dy);
  }
  size_t Draws() const { return gl.CallsNamed("DrawPrimitive").size(); }

  SuperMaterial material;
};

TEST_F(TexturedLineTest, WidthEndOnFarAndNear) {
  // End-on: the segment points at the camera, so it has no width.
  Float3 a{0, 0, -10}, b{0, 0, -20};
  GKTexturedLine endOn(&material, &a, &b, 0.5f);
  endOn.Render(&gl, 0);
  EXPECT_EQ(PairWidth(endOn, 0), 0.0f);
  EXPECT_EQ(PairWidth(endOn, 1), 0.0f);

  // Far: 0.2 wide at 1000 units projects to 2e-4, under the floor of 3.5 / W.
  Float3 c{-1, 0, -1000}, d{1, 0, -1000};
  GKTexturedLine far(&material, &c, &d, 0.1f);
  far.Render(&gl, 0);
  EXPECT_NEAR(ProjectedPairWidth(far, 0), 3.5f / kRenderWidth, 1e-4f);
  EXPECT_NEAR(ProjectedPairWidth(far, 1), 3.5f / kRenderWidth, 1e-4f);

  // Near: exactly twice the half-width, across the segment and the view.
  Float3 e{-1, 0, -1}, f{1, 0, -1};
  GKTexturedLine near(&material, &e, &f, 0.1f);
  near.Render(&gl, 0);
  EXPECT_FLOAT_EQ(PairWidth(near, 0), 0.2f);
  EXPECT_FLOAT_EQ(PairWidth(near, 1), 0.2f);
  EXPECT_NEAR(Vertex(near, 0).x, -1.0f, 1e-6f);
  EXPECT_NEAR(std::fabs(Vertex(near, 0).y), 0.1f, 1e-6f);
  EXPECT_EQ(Draws(), 3u);
  EXPECT_EQ(gl.CallsNamed("DrawPrimitive").back().find("DrawPrimitive("), 0u);
}

TEST_F(TexturedLineTest, OnAWideScreenTheFloorIsCountedInPixelsOfEachAxis) {
  // 1000 x 500: a beam lying across is held to 1.75 pixels of height, 3.5 /
  // 500 in device units; one standing up to 1.75 pixels of width.
  gl.m_height = kRenderWidth / 2;
  Float3 a{-1, 0, -1000}, b{1, 0, -1000};
  GKTexturedLine across(&material, &a, &b, 0.1f);
  across.Render(&gl, 0);
  EXPECT_NEAR(ProjectedPairWidth(across, 0), 3.5f / (kRenderWidth / 2), 1e-4f);
  Float3 c{0, -1, -1000}, d{0, 1, -1000};
  GKTexturedLine up(&material, &c, &d, 0.1f);
  up.Render(&gl, 0);
  EXPECT_NEAR(ProjectedPairWidth(up, 1), 3.5f / kRenderWidth, 1e-4f);
}

TEST_F(TexturedLineTest, InnerJointsLieHalfwayBetweenTheirSegments) {
  // Two segments at a right angle in the plane facing the camera.
  GKTexturedLine line(&material, 3u, 0.1f);
  line.m_points = {{-1, 0, -1}, {0, 0, -1}, {0, 1, -1}};
  line.Render(&gl, 0);
  // Side = (q − p) × (eye − p): (0, −0.1, 0) for the first segment, (0.1, 0,
  // 0) for the second; the joint's left vertex is the mean of q − side and
  // p − side' = ((0, 0.1) + (−0.1, 0)) / 2.
  const Float3 left = Vertex(line, 2), right = Vertex(line, 3);
  EXPECT_NEAR(left.x, -0.05f, 1e-6f);
  EXPECT_NEAR(left.y, 0.05f, 1e-6f);
  EXPECT_NEAR(right.x, 0.05f, 1e-6f);
  EXPECT_NEAR(right.y, -0.05f, 1e-6f);
  // The ends are not halved.
  EXPECT_NEAR(PairWidth(line, 0), 0.2f, 1e-6f);
  EXPECT_NEAR(PairWidth(line, 2), 0.2f, 1e-6f);
  EXPECT_EQ(line.m_strip.count, 6);
  EXPECT_EQ(line.m_strip.type, kPrimTriangleStrip);
  const std::vector<float> v(line.m_stripTexCoords.begin(), line.m_stripTexCoords.end());
  EXPECT_EQ(v, (std::vector<float>{0, 0, 1, 0, 0, 0.5f, 1, 0.5f, 0, 1, 1, 1}));
}

TEST_F(TexturedLineTest, FrustumPassesAndMissingPieces) {
  struct Case {
    Float3 a, b;
    uint32_t flags;
    int pass;
    bool material;
    size_t draws;
  };
  const Case cases[] = {
      {{-1, 0, 1}, {1, 0, 2}, 0, 0, true, 0},     // both ends behind the camera
      {{-1, 0, 1}, {1, 0, -2}, 0, 0, true, 1},    // one end inside
      {{-1, 0, -1}, {1, 0, -1}, 0, 1, true, 0},   // opaque: pass 0 only
      {{-1, 0, -1}, {1, 0, -1}, 1, 1, true, 1},   // translucent: pass 1 only
      {{-1, 0, -1}, {1, 0, -1}, 1, 0, true, 0},
      {{-1, 0, -1}, {1, 0, -1}, 0, 0, false, 0},  // no material
  };
  for (const Case& c : cases) {
    gl.ClearCalls();
    material.flags = c.flags;
    GKTexturedLine line(c.material ? &material : nullptr, &c.a, &c.b, 0.1f);
    line.Render(&gl, c.pass);
    EXPECT_EQ(Draws(), c.draws) << c.a.z << " " << c.b.z << " flags " << c.flags << " pass " << c.pass;
  }
  EXPECT_TRUE(SegmentInFrustum(supervisor->m_frustumplanes, {0, 0, 1}, {0, 0, -1}));
  EXPECT_FALSE(SegmentInFrustum(supervisor->m_frustumplanes, {0, 0, 1}, {0, 0, 0.5f}));
}

}  // namespace

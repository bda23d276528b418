// The supervisor's camera: the views sent to the driver, the field of view,
// the frustum planes built from a view and the points of the near rectangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "platform/headless.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// Gives each test a fresh supervisor wired to a recording driver. Member order matters twice: dir
// has to exist before in is built from its path, and supervisor is declared last so that it is
// destroyed first, while the gl it points to is still alive.
class CameraTest : public testing::Test {
 protected:
  CameraTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    // Drops whatever attaching the driver recorded, so the tests can compare exact call lists and
    // counts.
    gl.ClearCalls();
  }

  static void ExpectNear(const Float3& a, const Float3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
};

// The vector must not be zero, since its length is the divisor.
Float3 Normalised(Float3 v) {
  const float l = std::sqrt(Dot(v, v));
  return v * (1.0f / l);
}

TEST_F(CameraTest, FrustumHoldsPointsAheadAndDropsThoseBehind) {
  struct Case {
    Float3 eye, forward, up;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{10, -5, 3}, {1, 0, 0}, {0, 0, 1}},
      {{-100, 20, 7}, Normalised({1, 1, 0}), Normalised({-1, 1, 1.41421356f})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "eye " << c.eye.x << "," << c.eye.y << "," << c.eye.z);
    supervisor->SetCameraView(0, &c.eye, &c.forward, &c.up);
    const FrustumPlanes& f = supervisor->m_frustumplanes;
    // Five units ahead lies between the near distance of 1 and the far distance, on the axis, so
    // it is inside all six planes. Distances are positive on the inner side.
    const Float3 ahead = c.eye + c.forward * 5.0f;
    for (int i = 0; i < 6; ++i) EXPECT_GT(f.plane[i].Distance(ahead), 0.0f) << "plane " << i;
    EXPECT_LT(f.plane[4].Distance(c.eye - c.forward), 0.0f);
    // Beyond the far distance only the far plane rejects the point.
    const Float3 beyond = c.eye + c.forward * 20001.0f;
    EXPECT_LT(f.plane[5].Distance(beyond), 0.0f);
    EXPECT_GT(f.plane[4].Distance(beyond), 0.0f);
    // Far off to one side the matching side plane rejects it: -side, +side,
    // -up, +up in that order.
    const Float3 side{c.up.y * c.forward.z - c.up.z * c.forward.y, c.up.z * c.forward.x - c.up.x * c.forward.z,
                      c.up.x * c.forward.y - c.up.y * c.forward.x};
    // At depth 5 the view reaches about 2.9 units up and 3.8 sideways, so a shift of 100 is well
    // outside.
    const Float3 off[4] = {-side, side, -c.up, c.up};
    for (int i = 0; i < 4; ++i) {
      const Float3 p = ahead + off[i] * 100.0f;
      EXPECT_LT(f.plane[i].Distance(p), 0.0f) << "plane " << i;
      // Opposite planes sit at neighbouring indices, so i ^ 1 pairs 0 with 1 and 2 with 3. The
      // opposite plane must still accept the point, which catches a flipped normal.
      EXPECT_GT(f.plane[i ^ 1].Distance(p), 0.0f) << "plane " << (i ^ 1);
    }
  }
}

TEST_F(CameraTest, ScreenToWorldSpansTheNearRectangle) {
  const Float3 eye{1, 2, 3}, forward{0, 0, -1}, up{0, 1, 0};
  supervisor->SetCameraView(0, &eye, &forward, &up);
  const Float3 side{-1, 0, 0};  // up x forward
  // Near distance 1 times the tangent of 30 degrees gives the half height 0.577, and the 4:3 shape
  // makes the half width 0.770. No field of view is set here, so 60 degrees is also checked as the
  // default.
  const float h = 1.0f * 0.57735026f, w = h / 0.75f;
  const Float3 c = eye + forward;
  struct Case {
    float x, y;
    Float3 expected;
  };
  // Screen (0, 0) is the corner towards +up and -side, with y growing downwards. For (0.25, 0.75)
  // the offsets are 2 * 0.25 - 1 = -0.5 of w along side and 1 - 2 * 0.75 = -0.5 of h along up.
  const Case cases[] = {
      {0, 0, c + up * h - side * w},
      {1, 1, c - up * h + side * w},
      {1, 0, c + up * h + side * w},
      {0.5f, 0.5f, c},
      {0.25f, 0.75f, c - up * (h * 0.5f) - side * (w * 0.5f)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
    Float3 out{};
    EXPECT_EQ(supervisor->ScreenToWorld(&out, k.x, k.y), &out);
    ExpectNear(out, k.expected);
  }
}

TEST_F(CameraTest, FieldOfViewStoresTheTangentTellsTheDriverAndRebuildsTheFrustum) {
  supervisor->SetFieldOfView(90.0f);
  // A unit inward normal has the side component 1 / sqrt(1 + w * w). At 90 degrees w is 1.333,
  // giving 0.6; at 60 degrees w is 0.770, giving about 0.79.
  const float widePlane = supervisor->m_frustumplanes.plane[0].normal.x;
  supervisor->SetFieldOfView(60.0f);
  EXPECT_FLOAT_EQ(supervisor->HalfAngleTangent(), 0.57735026f);
  EXPECT_EQ(gl.CallsNamed("SetFieldOfView"), (std::vector<std::string>{"SetFieldOfView(90)", "SetFieldOfView(60)"}));
  // A narrower view turns the side plane further towards the side.
  EXPECT_GT(supervisor->m_frustumplanes.plane[0].normal.x, widePlane);
}

TEST_F(CameraTest, NullVectorsKeepTheViewAndOnlyResendIt) {
  const Float3 eye{4, 5, 6}, forward{1, 0, 0}, up{0, 1, 0};
  supervisor->SetCameraView(2, &eye, &forward, &up);
  supervisor->SetCameraView(0, &eye, &forward, &up);
  const FrustumPlanes before = supervisor->m_frustumplanes;
  // Another view's frustum replaces the planes; the null call rebuilds them.
  const Float3 otherEye{0, 0, 0};
  supervisor->SetCameraView(1, &otherEye, nullptr, nullptr);
  gl.ClearCalls();
  supervisor->SetCameraView(0, nullptr, nullptr, nullptr);
  EXPECT_EQ(gl.Count("SetLookAt"), 1u);
  // One call in total shows that nothing besides the look-at is sent again.
  EXPECT_EQ(gl.Calls().size(), 1u);
  EXPECT_EQ(supervisor->CameraFogState(), 0);
  for (int i = 0; i < 6; ++i) {
    ExpectNear(supervisor->m_frustumplanes.plane[i].normal, before.plane[i].normal);
    EXPECT_NEAR(supervisor->m_frustumplanes.plane[i].d, before.plane[i].d, 1e-3f);
  }
  // Out-of-range views are refused.
  supervisor->SetCameraView(3, &eye, nullptr, nullptr);
  supervisor->SetCameraView(-1, &eye, nullptr, nullptr);
  EXPECT_EQ(gl.Count("SetLookAt"), 1u);
}

}  // namespace

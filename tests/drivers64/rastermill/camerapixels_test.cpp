// The supervisor's camera against the plug-in's projection: a point the
// supervisor places on the near rectangle is drawn by the driver on the
// pixel at the same fractions of the frame.
#include <array>
#include <cmath>

#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

Float3 Normalised(const Float3& v) { return v * (1.0f / std::sqrt(Dot(v, v))); }

class CameraPixelsTest : public MaterialTest {
 protected:
  CameraPixelsTest() : m_in(m_dir.path()) {}

  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    DestroyDriver();
    SetOutputModes({{1024, 768}});
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    ASSERT_EQ(m_d->SwapChainDesc().BufferDesc.Width, 1024u);
    ASSERT_EQ(m_d->SwapChainDesc().BufferDesc.Height, 768u);
  }

  // A square of half-size s facing the camera at q, both windings, in red.
  void DrawSquare(const Float3& q, const Float3& up, const Float3& side, float s) {
    const Float3 corners[4] = {q - up * s - side * s, q + up * s - side * s, q - up * s + side * s,
                               q + up * s + side * s};
    for (bool reversed : {false, true}) {
      ColourVertex strip[4];
      for (int i = 0; i < 4; ++i) {
        const Float3& c = corners[reversed ? 3 - i : i];
        strip[i] = {c.x, c.y, c.z, {255, 0, 0, 255}};
      }
      GKGLVB* vb = Buffer(0x42, sizeof strip[0], strip, sizeof strip);
      ASSERT_NE(vb, nullptr);
      TestPrimitive prim(kPrimTriangleStrip, 4);
      m_d->SetMaterial(&m_material);
      m_d->DrawVB(vb, nullptr, prim.get(), 1);
      m_d->FreeVB(vb);
    }
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  SuperMaterial m_material;
};

TEST_F(CameraPixelsTest, APointOnTheNearRectangleIsDrawnAtItsFractionsOfTheFrame) {
  Supervisor supervisor(m_dir.file("drivers64"));
  supervisor.SetGraphicsDriver(m_d);
  ASSERT_FLOAT_EQ(supervisor.Aspect(), 0.75f);
  m_d->SelectMatrixStack(-1);
  m_d->LoadIdentity();
  m_d->SetNearPlane(supervisor.NearDistance());
  m_d->SetFarPlane(supervisor.FarDistance());
  supervisor.SetFieldOfView(60);
  // A turned camera away from the origin, so that no axis lines up.
  const Float3 eye{3, -2, 5};
  const Float3 forward = Normalised({0.6f, 0.3f, 0.74f});
  const Float3 up = Normalised(Float3{0, 1, 0} - forward * forward.y);
  supervisor.SetCameraView(0, &eye, &forward, &up);
  const Supervisor::CameraView& view = supervisor.m_views[0];

  Float3 onNear;
  supervisor.ScreenToWorld(&onNear, 0.25f, 0.75f);
  const Float3 target = eye + Normalised(onNear - eye) * 10.0f;
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  DrawSquare(target, view.up, Normalised(view.side), 0.05f);

  std::vector<uint8_t> frame;
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
  ASSERT_EQ(width, 1024u);
  ASSERT_EQ(height, 768u);
  // The centre of the red pixels.
  double sx = 0, sy = 0;
  int count = 0;
  for (UINT y = 0; y < height; ++y)
    for (UINT x = 0; x < width; ++x) {
      const uint8_t* p = &frame[(static_cast<size_t>(y) * width + x) * 4];
      if (p[2] > 128 && p[1] < 64 && p[0] < 64) sx += x, sy += y, ++count;
    }
  ASSERT_GT(count, 4);
  EXPECT_NEAR(sx / count + 0.5, 256, 2);
  EXPECT_NEAR(sy / count + 0.5, 576, 2);
}

}  // namespace
}  // namespace rmtest

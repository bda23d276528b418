// Background bodies drawn by the plug-in around the supervisor's camera: the
// sky box shows the face the camera looks at, an untextured planet its
// colour, and stars light up a black sky.
#include <cmath>
#include <vector>

#include "gk/scene/planet.h"
#include "gk/scene/skybox.h"
#include "gk/scene/starfield.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

class BackgroundPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    MakeSupervisor();
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetNearPlane(1);
    m_d->SetFarPlane(5000);
    m_supervisor->SetFieldOfView(60);
    Look({0, 0, 1});
  }

  // Every camera view at the origin, looking along forward.
  void Look(const Float3& forward) {
    const Float3 eye{0, 0, 0}, up{0, 1, 0};
    for (int view = 0; view < 3; ++view) m_supervisor->SetCameraView(view, &eye, &forward, &up);
  }
  void ClearBlack() {
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  // Blue, green, red of the pixel at the frame's centre.
  std::vector<int> Centre() {
    std::vector<uint8_t> frame;
    UINT width = 0, height = 0;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
    if (frame.empty()) return {};
    const uint8_t* p = &frame[(static_cast<size_t>(height / 2) * width + width / 2) * 4];
    return {p[0], p[1], p[2]};
  }
};

TEST_F(BackgroundPixelsTest, SkyBoxShowsTheFaceTheCameraLooksAt) {
  SkyBox box(nullptr, 0, 100);
  // Faces 0..5: +Y, -Y, +Z, +X, -Z, -X, each its own solid colour.
  const float colours[6][3] = {{1, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 1}};
  for (int f = 0; f < 6; ++f) {
    SuperMaterial* m = box.m_faces[f]->material;
    for (int c = 0; c < 3; ++c) m->diffuse[c] = colours[f][c];
    m->selfIllumination = 1;
  }
  ClearBlack();
  box.Render(m_d, 0);
  EXPECT_EQ(Centre(), (std::vector<int>{255, 0, 0}));  // +Z: blue
  Look({1, 0, 0});
  ClearBlack();
  box.Render(m_d, 0);
  EXPECT_EQ(Centre(), (std::vector<int>{0, 0, 255}));  // +X: red
}

TEST_F(BackgroundPixelsTest, UntexturedPlanetAheadReadsItsColour) {
  const Float3 red{1, 0, 0};
  Planet planet(nullptr, nullptr, &red, 50, 16, 16, false, false, 0);
  planet.m_prim->material->selfIllumination = 1;
  planet.m_offset = {0, 0, 400};
  ClearBlack();
  planet.Render(m_d, 0);
  const std::vector<int> c = Centre();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_GT(c[2], 200);
  EXPECT_LT(c[1], 30);
  EXPECT_LT(c[0], 30);
}

TEST_F(BackgroundPixelsTest, StarsAreBrighterThanTheBlackSky) {
  m_dir.write("stars.txt", "0 0 1 0 0 1000\n");
  StarField field(15000, 1, "stars.txt", 1);
  ClearBlack();
  field.Render(m_d, 1);
  const std::vector<int> c = Centre();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_GT(c[0] + c[1] + c[2], 0);
}

}  // namespace
}  // namespace rmtest

// A scanner's sweep and a zone's polygon drawn by the plug-in through the
// render core's scene passes: the scanner's translucent arc sector and the
// polygon's fill cover the area they enclose on the screen, not only their
// lines.
#include <cmath>
#include <vector>

#include "gk/fx/gkpolygoneffect.h"
#include "gk/fx/gkscannereffect.h"
#include "gk/gkmatrix.h"
#include "gk/supervisor/supervisor.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

constexpr double kPi = 3.14159265358979;

// A camera at the origin looking along +z on a 1280 x 720 frame.
class SweepPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    DestroyDriver();
    SetOutputModes({{1280, 720}});
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    MakeSupervisor();
    m_supervisor->m_fogVolumesEnabled = 0;
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetNearPlane(1);
    m_d->SetFarPlane(20000);
    m_supervisor->SetFieldOfView(60);
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    for (int view = 0; view < 3; ++view) m_supervisor->SetCameraView(view, &eye, &forward, &up);
  }

  // Draws what is posted on the scene list over black and reads the frame.
  void DrawScene(GK3DObject& object) {
    object.Post(0);
    m_supervisor->MoveObjects(0.016f);
    m_supervisor->UpdateObjects(0.016f);
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_supervisor->DrawScene(m_d);
    object.Unpost(0);
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 720u);
    // Pixels per world unit at depth 500 along each axis, from the
    // projection the frame was drawn with.
    Matrix4 projection;
    m_d->GetProjectionMatrix(2, &projection);
    m_perUnitX = projection.m[0][0] * 640 / 500;
    m_perUnitY = projection.m[1][1] * 360 / 500;
  }
  // Channel c (0 red, 1 green, 2 blue) of a pixel; (x, y) in world units
  // on the plane at depth 500, y up.
  int At(double x, double y, int c) const {
    const auto px = static_cast<size_t>(640 + x * m_perUnitX), py = static_cast<size_t>(360 - y * m_perUnitY);
    return m_frame[(py * 1280 + px) * 4 + 2 - static_cast<size_t>(c)];
  }
  int Count(int c, int above) const {
    int n = 0;
    for (size_t i = 0; i < m_frame.size(); i += 4) n += m_frame[i + 2 - static_cast<size_t>(c)] > above;
    return n;
  }

  std::vector<uint8_t> m_frame;
  double m_perUnitX = 0, m_perUnitY = 0;
};

// A quarter turn about x, either way: the sector stands up or hangs down
// across the view at 500, its back to the camera in one of the two.
TEST_F(SweepPixelsTest, TheScannersSectorIsFilledSeenFromEitherSide) {
  constexpr float kRadius = 200, kArc = 80;
  for (const float sign : {1.0f, -1.0f}) {
    SCOPED_TRACE(sign > 0 ? "up" : "down");
    GKScannerEffect scanner(kRadius, kArc, 0);
    scanner.m_pos = {0, 0, 500};
    const auto half = static_cast<float>(std::sqrt(0.5));
    scanner.m_orient = {sign * half, 0, 0, half};
    DrawScene(scanner);

    // Seven slices of the arc, scaled to the screen.
    const double slice = kArc / 7 * kPi / 180;
    const double area = 3.5 * kRadius * kRadius * std::sin(slice) * m_perUnitX * m_perUnitY;
    const double rim = (2 * kRadius + kArc * kPi / 180 * kRadius) * m_perUnitX;
    const int lit = Count(1, 40);
    EXPECT_NEAR(lit, area, rim) << "of " << area;
    // Inside the sector the translucent green (0.7 x 0.5 of full, added
    // once); beyond its arc and beside its edges, black.
    for (const double at : {-30.0, 0.0, 30.0}) {
      const double a = at * kPi / 180;
      for (const double r : {60.0, 150.0}) {
        EXPECT_NEAR(At(r * std::sin(a), sign * r * std::cos(a), 1), 89, 6) << at << " degrees, " << r;
        EXPECT_EQ(At(r * std::sin(a), sign * r * std::cos(a), 0), 0);
      }
      EXPECT_EQ(At(230 * std::sin(a), sign * 230 * std::cos(a), 1), 0) << at << " degrees, past the arc";
    }
    EXPECT_EQ(At(150 * std::sin(0.9), sign * 150 * std::cos(0.9), 1), 0) << "beside the sector";
  }
}

// A square zone at depth 500, wound clockwise as the camera sees it (the
// side its fill shows), its fill red and its outline blue, added.
TEST_F(SweepPixelsTest, APolygonsFillCoversItsInside) {
  GKPolygonEffect polygon;
  polygon.m_vertices = {{-100, -100, 500}, {-100, 100, 500}, {100, 100, 500}, {100, -100, 500}};
  polygon.m_fillMaterial.diffuse[0] = 1;
  polygon.m_fillMaterial.diffuse[3] = 1;
  polygon.m_outlineMaterial.diffuse[2] = 1;
  polygon.m_outlineMaterial.diffuse[3] = 1;
  polygon.m_pos = {0, 0, 500};
  polygon.m_radius = 150;
  DrawScene(polygon);

  const double area = 200 * 200 * m_perUnitX * m_perUnitY, rim = 4 * 200 * m_perUnitX;
  EXPECT_NEAR(Count(0, 128), area, rim) << "of " << area;
  EXPECT_GT(Count(2, 128), 0);  // the outline
  for (const auto& [x, y] : {std::pair{0.0, 0.0}, {-90.0, -90.0}, {90.0, 90.0}, {-90.0, 90.0}}) {
    EXPECT_EQ(At(x, y, 0), 255) << x << "," << y;
    EXPECT_EQ(At(x, y, 2), 0) << x << "," << y;
  }
  for (const auto& [x, y] : {std::pair{0.0, 120.0}, {-120.0, 0.0}})
    EXPECT_EQ(At(x, y, 0), 0) << x << "," << y << ", outside";
}

}  // namespace
}  // namespace rmtest

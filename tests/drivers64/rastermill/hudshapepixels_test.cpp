// The HUD's 2-D shapes drawn by the plug-in on the 1920 x 1080 window: the
// joystick calibrator's band, the radar's blips and the corner brackets
// around the target, each read back from the frame where it should show.
#include <array>
#include <cstdint>
#include <memory>

#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/gkiupjoystick.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/radarblips.h"
#include "iuplua5/radarhud.h"
#include "objectengine/obbmodel.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

using Rgb = std::array<int, 3>;

// An object the radar can target: its collision model is set by the test.
class Target : public Object {
 public:
  Object* Clone() override { return new Target(*this); }
};

class HudShapePixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    MakeSupervisor();
    g_supervisor = m_supervisor.get();
    m_engine.m_LocalOwner = 1;
    g_object_engine = &m_engine;
  }
  void TearDown() override {
    m_engine.Clear();
    g_object_engine = nullptr;
    g_supervisor = nullptr;
    SupervisorPixelTest::TearDown();
  }

  void ClearFrame() {
    m_d->SetRenderTarget(nullptr, 0);
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  // The frame as drawn so far, row by row.
  void ReadFrame() {
    int32_t pitch = 0;
    const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
    ASSERT_NE(pixels, nullptr);
    m_frame.assign(static_cast<size_t>(1920) * 1080, Rgb{});
    for (int y = 0; y < 1080; ++y)
      for (int x = 0; x < 1920; ++x) {
        const FramePixel p = FramePixelAt(pixels, pitch, x, y);
        m_frame[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)] = {p.r, p.g, p.b};
      }
    m_d->UnlockFrame();
  }
  Rgb At(int x, int y) const { return m_frame[static_cast<size_t>(y) * 1920 + static_cast<size_t>(x)]; }
  // The pixels of the rectangle [x0, x1) x [y0, y1) that are not black.
  int Lit(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += At(x, y) != Rgb{};
    return n;
  }

  ObjectEngine m_engine;
  std::vector<Rgb> m_frame;
};

// A calibrator 200 x 100 at (400, 300): limits at -800, -100, 100 and 800
// put the band's stops at 420, 490, 510 and 580, its rows 330 to 360.
TEST_F(HudShapePixelsTest, TheCalibratorsBandIsFilledInItsFiveParts) {
  GKiupJoystickCalibrator calibrator(nullptr);
  calibrator.SetPosition(400, 300);
  calibrator.SetSize(200, 100);
  calibrator.leftSat = -800, calibrator.leftDead = -100, calibrator.rightDead = 100, calibrator.rightSat = 800;
  calibrator.centre = calibrator.raw = 0;
  ClearFrame();
  calibrator.Draw(m_d);
  ReadFrame();

  // Every pixel of the band, and none beside it on its rows.
  EXPECT_EQ(Lit(400, 330, 600, 360), 200 * 30);
  EXPECT_EQ(Lit(300, 330, 400, 360) + Lit(600, 330, 700, 360), 0);
  const Rgb grey{127, 127, 127}, white{255, 255, 255};
  const struct {
    int x;
    Rgb colour;
  } parts[] = {{405, grey}, {415, grey},  {425, white}, {485, white}, {495, grey},
               {505, grey}, {515, white}, {575, white}, {585, grey},  {595, grey}};
  for (const auto& part : parts)
    for (int y : {331, 345, 358}) EXPECT_EQ(At(part.x, y), part.colour) << part.x << "," << y;
}

// Two blips ahead on a radar of 200 x 200 at (1500, 700), centre (1600,
// 800): a green one 0.5 right, a blue one 0.5 left and 0.5 up, squares of
// their sizes times the scale around their places.
TEST_F(HudShapePixelsTest, RadarBlipsShowAsSquaresOfTheirColourWhereTheyLie) {
  const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  ASSERT_EQ(GImage::SavePNG(m_dir.file("white.png").c_str(), 2, 2, 8, white, 0), 1);
  CreateRadarBlipTypes();
  {
    RadarHUD hud;
    hud.m_blips = {{4, 0.5f, 0, 0.8f, 1}, {2, -0.5f, 0.5f, 0.7f, 1}};
    hud.m_blipCount = 2;
    GKiupRadar radar(nullptr);
    radar.SetPosition(1500, 700);
    radar.SetSize(200, 200);
    radar.SetColor(0, 0, 0, 1);  // a black background
    radar.blipScale = 4;
    for (int32_t type : {2, 4}) radar.SetBlipTexture(type, "white.png");
    ClearFrame();
    radar.Draw(m_d);
    ReadFrame();

    const struct {
      int32_t type;
      int x, y;
      Rgb colour;
    } blips[] = {{4, 1643, 800, {0, 255, 0}}, {2, 1558, 758, {0, 0, 255}}};
    for (const auto& b : blips) {
      SCOPED_TRACE(b.type);
      const double side = radar.BlipSize(b.type) * radar.blipScale;
      int shown = 0;
      for (int y = 700; y < 900; ++y)
        for (int x = 1500; x < 1700; ++x) shown += At(x, y) == b.colour;
      EXPECT_NEAR(shown, side * side, 2 * side + 1);
      EXPECT_EQ(At(b.x, b.y), b.colour);
      EXPECT_EQ(At(b.x + static_cast<int>(side), b.y), Rgb{});
    }
    EXPECT_EQ(At(1600, 800), Rgb{});  // nothing at the centre
  }
  FreeRadarBlipTypes();
}

// A target 1000 ahead whose box tree reaches the third level with a box of
// half extents 200 x 100 x 10: with a projection that leaves x and y as
// they are, its corners span x 0.399 to 0.601 and y 0.449 to 0.551 of the
// screen. The brackets are its corners' strokes, each a quarter of its side
// long, bright at the corner and fading out inwards.
TEST_F(HudShapePixelsTest, TheTargetsBracketsMarkItsCornersAndFadeTowardsItsSides) {
  OBBNode nodes[3];
  for (OBBNode& node : nodes) {
    node.axis[0] = {1, 0, 0}, node.axis[1] = {0, 1, 0}, node.axis[2] = {0, 0, 1};
    node.half[0] = 200, node.half[1] = 100, node.half[2] = 10;
  }
  nodes[0].first = &nodes[1];
  nodes[1].first = &nodes[2];
  OBBModel model;
  model.numnodes = 3;
  model.nodes = nodes;

  auto* target = new Target;
  target->id = MakeObjectKey(2, 1);
  target->category = 1;
  target->position = {0, 0, 1000};
  target->shapeKind = 1;
  target->model = &model;
  target->AddRef();
  target->AddToWorld(true);
  target->Release();

  {
    RadarHUD hud;
    hud.m_showRadar = 1;
    hud.m_target = target->id;
    hud.m_selectionMaterial.diffuse[0] = hud.m_selectionMaterial.diffuse[1] = hud.m_selectionMaterial.diffuse[2] = 1;
    ClearFrame();
    const Matrix4 identity = Matrix4::Identity();
    m_d->SetProjectionMatrix(&identity);
    hud.Draw3D(m_d);
    ReadFrame();
  }

  // The rectangle in pixels, from the nearest corners (at 990).
  const double x0 = 1920 * (0.5 - 100.0 / 990), x1 = 1920 * (0.5 + 100.0 / 990);
  const double y0 = 1080 * (0.5 - 50.0 / 990), y1 = 1080 * (0.5 + 50.0 / 990);
  const double q = (x1 - x0) / 4, r = (y1 - y0) / 4;
  const int lit = Lit(0, 0, 1920, 1080);
  EXPECT_NEAR(lit, 4 * (q + r), 0.1 * 4 * (q + r));
  // Nothing lies away from the rectangle's edges, nor in its sides' middles.
  const auto nearEdge = [&](int x, int y) {
    const bool onX = std::abs(x - x0) < 3 || std::abs(x - x1) < 3;
    const bool onY = std::abs(y - y0) < 3 || std::abs(y - y1) < 3;
    return (onX && y > y0 - 3 && y < y1 + 3) || (onY && x > x0 - 3 && x < x1 + 3);
  };
  int stray = 0;
  for (int y = 0; y < 1080; ++y)
    for (int x = 0; x < 1920; ++x) stray += At(x, y) != Rgb{} && !nearEdge(x, y);
  EXPECT_EQ(stray, 0);
  const int midX = static_cast<int>((x0 + x1) / 2), midY = static_cast<int>((y0 + y1) / 2);
  EXPECT_EQ(Lit(midX - 20, static_cast<int>(y0) - 2, midX + 20, static_cast<int>(y0) + 3), 0);
  EXPECT_EQ(Lit(static_cast<int>(x1) - 2, midY - 5, static_cast<int>(x1) + 3, midY + 5), 0);
  // Bright by each corner, about half way along a stroke half as bright.
  const auto brightest = [&](int cx, int cy) {
    int most = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
      for (int x = cx - 2; x <= cx + 2; ++x) most = std::max(most, At(x, y)[0]);
    return most;
  };
  for (const auto& [cx, cy] : {std::pair{x0 + 3, y0}, {x1 - 3, y0}, {x0 + 3, y1}, {x1 - 3, y1}})
    EXPECT_GE(brightest(static_cast<int>(cx), static_cast<int>(cy)), 230) << cx << "," << cy;
  EXPECT_NEAR(brightest(static_cast<int>(x0 + q / 2), static_cast<int>(y0)), 128, 40);
}

}  // namespace
}  // namespace rmtest

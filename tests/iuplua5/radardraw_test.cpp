// What the HUD draws: nav point markers with their texts, culling and the
// aim icon's clamping, the destination arrows, and the target marker as
// corner brackets or as a box.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/vfs.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/gkicon.h"
#include "tests/iuplua5/hudfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace radartest {
namespace {

constexpr float kW = 1920, kH = 1080;

class DrawTest : public HudTest {
 protected:
  DrawTest() {
    g_supervisor = &supervisor;
    supervisor.SetGraphicsDriver(&gl);
    // The labels' font: the tests' bitmap font.
    FreeFontCache();
    static const fontmaker::FontFiles files = fontmaker::TestFontFiles();
    AddFile(fontmaker::DescriptionName(kPreferredFontName), files.description);
    for (size_t i = 0; i < files.pages.size(); ++i) AddFile(fontmaker::PageName(kPreferredFontName, i), files.pages[i]);
    g_fxinfo = &info;
    g_fxfactory = &factory;
    // Three nav icons, the arrows red, green and blue from the inside out.
    info.AddScriptEntry("InfoList", "navicons", nullptr, nullptr);
    for (const char* icon : {"navmat0", "navmat1", "navmat2"}) {
      info.AddScriptEntry("FXMat", icon, nullptr, nullptr);
      info.AddScriptEntry("InfoList", "navicons", nullptr, icon);
    }
    const char* arrows[3][2] = {
        {"HUD_Desination_Arrow_3", "1 0 0"}, {"HUD_Desination_Arrow_2", "0 1 0"}, {"HUD_Desination_Arrow_1", "0 0 1"}};
    for (auto& arrow : arrows) {
      info.AddScriptEntry("FXMat", arrow[0], nullptr, nullptr);
      info.AddScriptEntry("FXMat", arrow[0], "RGBInitial", arrow[1]);
    }
    hud = std::make_unique<RadarHUD>();
    hud->m_showRadar = 1;
    SetWide(0);
    TheViewCamera.position = {};
  }
  ~DrawTest() override {
    hud.reset();
    FreeFontCache();
    for (const std::string& file : m_files) VfsRemoveFile(file.c_str());
    supervisor.SetGraphicsDriver(nullptr);
    g_cvars = SessionCVarValues{};
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
  }
  // Draws the HUD once; the last text it wrote ("" when none).
  std::string Draw() {
    hud->m_label->SetText("");
    gl.ClearCalls();
    hud->Draw3D(&gl);
    return hud->m_label->text;
  }
  size_t Draws() const { return gl.Count("DrawPrimitive"); }
  // The projection leaves x and y as they are: a point projects to
  // (x / 2z, -y / 2z) about the centre. Option 7 as given.
  void SetWide(int wide) {
    gl.ClearAnswers();
    gl.Answer("GetProjectionMatrix", std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    gl.Answer("GetOption(7)", int64_t{wide});
  }
  void AddFile(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }

  FXInfo info;
  FXFactory factory;
  kestest::RecordingGKGL gl;
  std::vector<std::string> m_files;
};

TEST_F(DrawTest, NavPointsShowTheirDistanceOrActivateNow) {
  struct Case {
    const char* what;
    int32_t type;
    float z;           // distance ahead
    float nearest;     // the nearest jump-blocking distance
    const char* text;  // the last text drawn
  };
  const Case cases[] = {
      {"distance to the radius", 20, 1000, -1, "900m"},
      {"type 20 at its radius", 20, 100, -1, "0m"},
      {"type 12 at its radius", 12, 100, -1, "Activate now."},
      {"type 13 beside a blocker", 13, 1000, 2500, "900m"},
      {"type 13, nothing blocks", 13, 1000, -1, "Activate now."},
      {"type 13, 3000 from a blocker", 13, 1000, 3000, "Activate now."},
  };
  uint16_t serial = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringObject* nav = NavAt(serial++, {0, 0, c.z}, c.type, 100, "Alpha");
    hud->m_nearestDistance = c.nearest;
    EXPECT_EQ(Draw(), c.text);
    // The icon quad, square about the screen's centre, and two lines of text.
    EXPECT_EQ(Draws(), 3u);
    EXPECT_EQ(hud->m_quadPositions[0], kW / 2 + 32);
    EXPECT_EQ(hud->m_quadPositions[1], kH / 2 - 32);
    nav->RemoveFromWorld();
  }
  // Hidden with the 3000 m nav points.
  AnsweringObject* nav = NavAt(serial++, {0, 0, 1000}, 13, 100);
  hud->m_show3000mNavpoint = 0;
  EXPECT_EQ(Draw(), "");
  EXPECT_EQ(Draws(), 0u);
  nav->RemoveFromWorld();
  // Nothing at all while the radar is hidden.
  NavAt(serial++, {0, 0, 1000}, 20, 100);
  hud->m_showRadar = 0;
  EXPECT_EQ(Draw(), "");
  EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(DrawTest, PointsBehindOrOffTheViewAreCulledButTheAimIconKeepsToTheEdge) {
  AnsweringObject* behind = NavAt(1, {0, 0, -1000}, 20, 100, "Behind");
  EXPECT_EQ(Draw(), "");
  EXPECT_EQ(Draws(), 0u);
  behind->RemoveFromWorld();
  NavAt(2, {5000, 0, 1000}, 20, 100, "Aside");
  EXPECT_EQ(Draw(), "");
  EXPECT_EQ(Draws(), 0u);
  // The aim point as far aside is held at the right edge.
  g_cvars.flightCameraMode = 2;
  hud->m_aimOffset = {5000, 0, 1000};
  Draw();
  ASSERT_EQ(Draws(), 1u);
  EXPECT_EQ(hud->m_quadPositions[0], kW + 32);
  EXPECT_EQ(hud->m_quadPositions[1], kH / 2 - 32);
  EXPECT_EQ(hud->m_quad.material, &hud->m_aimMaterial);
  // Behind the camera it is not drawn at all.
  hud->m_aimOffset = {0, 0, -10};
  Draw();
  EXPECT_EQ(Draws(), 0u);
}

TEST_F(DrawTest, TheDestinationGetsThreeArrowsASideAndItsText) {
  hud->SetDestination(2, "Station 7");
  NavAt(1, {0, 0, 1000}, 12, 100, "Gate");
  EXPECT_EQ(Draw(), "Station 7");
  // The icon, six arrows and three lines of text.
  EXPECT_EQ(Draws(), 10u);
  // The last arrow drawn: the outermost on the right, blue.
  GKIcon* arrow = hud->m_navTargetIcon.get();
  float x = 0, y = 0;
  arrow->GetPosition(&x, &y);
  EXPECT_EQ(x, kW / 2 + 32 + 2 * 16);
  EXPECT_EQ(y, kH / 2 - 8);
  EXPECT_EQ(std::vector<float>(arrow->Color(), arrow->Color() + 4), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(arrow->orientation, 0);
  // Another kind of destination: no arrows, no text above.
  hud->SetDestination(1, nullptr);
  EXPECT_EQ(Draw(), "900m");
  EXPECT_EQ(Draws(), 3u);
}

class MarkerTest : public DrawTest {
 protected:
  // A detected enemy ship at the point, selected as the target.
  StdShip* TargetAt(const Float3& at) {
    StdShip* ship = ShipAt(kEnemy, 1, at);
    SetObserver(ship, Local());
    hud->SetTarget(ship->id);
    EXPECT_EQ(hud->m_target, ship->id);
    return ship;
  }
  std::vector<std::array<float, 2>> MarkerPoints() const {
    std::vector<std::array<float, 2>> points;
    for (int i = 0; i < hud->m_marker.count; ++i)
      points.push_back({hud->m_markerPositions[3 * i], hud->m_markerPositions[3 * i + 1]});
    return points;
  }
};

TEST_F(MarkerTest, ASmallTargetGetsTheLeastBracketsFadingFromTheCorners) {
  TargetAt({0, 0, 100});
  const float colour[4] = {0.2f, 0.4f, 0.6f, 0.8f};
  std::copy(colour, colour + 4, hud->m_selectionMaterial.diffuse);
  // The hull's box tree has a single level: the least size about the centre.
  for (const int wide : {0, 1}) {
    SCOPED_TRACE(wide);
    SetWide(wide);
    Draw();
    const float s = supervisor.Aspect();
    float x0 = 0.5f - 0.01f * s, x1 = 0.5f + 0.01f * s;
    if (wide) x0 = 3 * x0 - 1, x1 = 3 * x1 - 1;
    const float y0 = 0.49f, y1 = 0.51f, q = (x1 - x0) / 4, r = (y1 - y0) / 4;
    const std::vector<std::array<float, 2>> strokes = {
        {x0, y0}, {x0 + q, y0}, {x1 - q, y0}, {x1, y0}, {x1, y0}, {x1, y0 + r}, {x1, y1 - r}, {x1, y1},
        {x1, y1}, {x1 - q, y1}, {x0 + q, y1}, {x0, y1}, {x0, y1}, {x0, y1 - r}, {x0, y0 + r}, {x0, y0}};
    const std::vector<std::array<float, 2>> points = MarkerPoints();
    ASSERT_EQ(points.size(), 16u);
    for (size_t i = 0; i < 16; ++i) {
      EXPECT_NEAR(points[i][0], strokes[i][0], 1e-6f) << i;
      EXPECT_NEAR(points[i][1], strokes[i][1], 1e-6f) << i;
    }
    EXPECT_EQ(hud->m_marker.type, 0x8003);
    for (int i = 0; i < 16; ++i) {
      const bool corner = (strokes[i][0] == x0 || strokes[i][0] == x1) && (strokes[i][1] == y0 || strokes[i][1] == y1);
      const float* c = hud->m_markerColours + 4 * i;
      EXPECT_EQ((std::vector<float>(c, c + 4)),
                (std::vector<float>{colour[0], colour[1], colour[2], corner ? colour[3] : 0.0f}))
          << i;
    }
    EXPECT_EQ(hud->m_selectionMaterial.flags & 3u, 3u);
    EXPECT_EQ(Draws(), 1u);
  }
}

TEST_F(MarkerTest, TheBoxModeDrawsTheRootBoxInTheWorldAndNothingBehindTheCamera) {
  StdShip* ship = TargetAt({0, 0, 100});
  g_cvars.rTargetBoxMode = 1;
  Draw();
  EXPECT_EQ(hud->m_marker.type, 3);
  EXPECT_EQ(hud->m_marker.count, 24);
  EXPECT_EQ(hud->m_marker.colours, nullptr);
  EXPECT_EQ(gl.Count("PushMatrix"), 1u);
  EXPECT_EQ(gl.Count("MultMatrix"), 1u);
  EXPECT_EQ(gl.Count("PopMatrix"), 1u);
  EXPECT_EQ(Draws(), 1u);
  // Twelve edges, each joining two distinct corners.
  for (int i = 0; i < 24; i += 2) {
    const float* a = hud->m_markerPositions + 3 * i;
    const float* b = a + 3;
    EXPECT_FALSE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) << i;
  }
  // Brackets of a target behind the camera are not drawn.
  g_cvars.rTargetBoxMode = 0;
  ship->RemoveFromWorld();
  StdShip* behind = ShipAt(kEnemy, 2, {0, 0, -100});
  SetObserver(behind, Local());
  hud->SetTarget(behind->id);
  ASSERT_EQ(hud->m_target, behind->id);
  Draw();
  EXPECT_EQ(Draws(), 0u);
}

}  // namespace
}  // namespace radartest

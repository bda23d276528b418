// The HUD over a frame of the plug-in: a nav point's icon, a red effect
// material, shows at the point's projection on the 1920 x 1080 window and
// nowhere else.
#include <array>
#include <memory>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkfont.h"
#include "iuplua5/gkiupradar.h"
#include "iuplua5/radarblips.h"
#include "iuplua5/radarhud.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/drivers64/rastermill/pixelscene.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace rmtest {
namespace {

using Rgb = std::array<int, 3>;

class HudPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    MakeSupervisor();
    g_supervisor = m_supervisor.get();
    m_engine.m_LocalOwner = 1;
    g_object_engine = &m_engine;
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
    m_info.AddScriptEntry("FXMat", "navred", nullptr, nullptr);
    m_info.AddScriptEntry("FXMat", "navred", "RGBInitial", "1 0 0");
    m_info.AddScriptEntry("InfoList", "navicons", nullptr, nullptr);
    m_info.AddScriptEntry("InfoList", "navicons", nullptr, "navred");
    // The label's font.
    FreeFontCache();
    m_font = fontmaker::TestFontFiles();
    fontmaker::InstallFontFiles(kPreferredFontName, m_font);
    m_hud = std::make_unique<RadarHUD>();
    m_hud->m_showRadar = 1;
  }
  void TearDown() override {
    m_hud.reset();
    // The effect materials hold render materials of the render core.
    m_factory.FreeAll();
    FreeFontCache();
    VfsRemoveFile(fontmaker::DescriptionName(kPreferredFontName).c_str());
    for (size_t i = 0; i < m_font.pages.size(); ++i)
      VfsRemoveFile(fontmaker::PageName(kPreferredFontName, i).c_str());
    m_engine.Clear();
    g_object_engine = nullptr;
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
    g_supervisor = nullptr;
    SupervisorPixelTest::TearDown();
  }
  static Rgb At(const uint8_t* pixels, int32_t pitch, int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return {p.r, p.g, p.b};
  }

  ObjectEngine m_engine;
  FXInfo m_info;
  FXFactory m_factory;
  fontmaker::FontFiles m_font;
  std::unique_ptr<RadarHUD> m_hud;
};

TEST_F(HudPixelsTest, TheNavIconShowsAtItsProjectedPoint) {
  auto* nav = new NavPoint;
  nav->id = MakeObjectKey(2, 1);
  nav->category = 13;
  // 1000 ahead, 400 right and 200 up: with a projection that leaves x and
  // y as they are, (0.2, -0.1) from the centre on a screen whose y runs
  // down, the pixel (1344, 432).
  nav->position = {400, 200, 1000};
  nav->AddRef();
  nav->AddToWorld(true);
  nav->Release();

  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  const Matrix4 identity = Matrix4::Identity();
  m_d->SetProjectionMatrix(&identity);
  m_hud->Draw3D(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  // The icon's quad is (1312, 400)-(1376, 464); its label starts below.
  for (const auto& [x, y] : {std::pair{1344, 432}, {1314, 402}, {1374, 440}})
    EXPECT_EQ(At(pixels, pitch, x, y), (Rgb{255, 0, 0})) << x << "," << y;
  for (const auto& [x, y] : {std::pair{1300, 432}, {1344, 390}, {960, 540}, {1388, 432}})
    EXPECT_EQ(At(pixels, pitch, x, y), (Rgb{0, 0, 0})) << x << "," << y;
  m_d->UnlockFrame();
}

// The wrap-around radar on the plug-in: a blip straight ahead shows at the
// centre, one straight behind on the rim below it, not at the centre.
TEST_F(HudPixelsTest, TheWrapAroundRadarShowsABlipStraightBehindOnItsRim) {
  CreateRadarBlipTypes();
  {
    GKiupRadar radar(nullptr);
    radar.SetPosition(800, 400);
    radar.SetSize(200, 200);  // centre (900, 500), the rim 85 from it
    radar.SetMode(GKiupRadar::kWrapAround);
    radar.SetBlipColour(5, "255 0 0");
    radar.SetBlipColour(3, "0 255 0");
    const auto draw = [&](std::initializer_list<RadarBlip> blips) {
      m_hud->m_blips.assign(blips.begin(), blips.end());
      m_hud->m_blipCount = static_cast<int32_t>(blips.size());
      m_d->SetRenderTarget(nullptr, 0);
      m_d->SetClearColor(0, 0, 0, 1);
      ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
      radar.Draw(m_d);
    };
    // Pixels of the colour within 6 of the point.
    const auto near = [&](int cx, int cy, bool red) {
      int32_t pitch = 0;
      const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
      int count = 0;
      for (int y = cy - 6; y <= cy + 6; ++y)
        for (int x = cx - 6; x <= cx + 6; ++x) {
          const FramePixel p = FramePixelAt(pixels, pitch, x, y);
          count += red ? (p.r > 150 && p.g < 60 && p.b < 60) : (p.g > 150 && p.r < 60 && p.b < 60);
        }
      m_d->UnlockFrame();
      return count;
    };
    draw({{3, 0, 0, 1, 1}});
    EXPECT_GT(near(900, 500, false), 0) << "ahead at the centre";
    draw({{5, 0, 0, -1, 1}});
    EXPECT_GT(near(900, 585, true), 0) << "behind on the rim below the centre";
    EXPECT_EQ(near(900, 500, true), 0) << "behind drawn where ahead is";
  }
  FreeRadarBlipTypes();
}

}  // namespace
}  // namespace rmtest

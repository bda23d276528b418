// A sector background on the plug-in: a planet drawn live and the same
// planet baked into the sky-box cube read back the same colour, and a
// foggy sector shows only its fog-tinted storm sky.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <lua.hpp>
#include <memory>
#include <vector>

#include "gk/scene/background.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/planet.h"
#include "gk/scene/skybox.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"
#include "lua/base/luapcall.h"
#include "lua/scriptlibraries.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

class SectorBackgroundPixelsTest : public SupervisorPixelTest {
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
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    for (int view = 0; view < 3; ++view) m_supervisor->SetCameraView(view, &eye, &forward, &up);
    m_L = luaL_newstate();
    luaL_openlibs(m_L);
    RegisterGVectorClass(m_L);
    RegisterQuaternionClass(m_L);
    LuaState = m_L;
    std::filesystem::create_directories(m_dir.file("lua"));
    m_dir.write("lua/backgrounds.lua",
                "return {{type='Sphere', size=50, priority=2, color=gvector(1, 0, 0), position=gvector(0, 0, 400)}}\n");
  }
  void TearDown() override {
    m_background.reset();
    for (SuperTexture*& face : g_cubetargets.face) {
      if (face && m_supervisor) m_supervisor->ReleaseTexture(face);
      face = nullptr;
    }
    g_cubetargets.size = 0;
    g_background_settings = BackgroundSettings{};
    if (m_L) {
      LuaState = nullptr;
      lua_close(m_L);
    }
    SupervisorPixelTest::TearDown();
  }

  // Draws the background's two passes on a black frame of the back buffer
  // and reads the centre's blue, green, red.
  std::vector<int> DrawCentre() {
    m_d->SetRenderTarget(nullptr, 0);
    m_d->SetClearColor(0, 0, 0, 1);
    EXPECT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_background->Render(m_d, 0);
    m_background->Render(m_d, 1);
    std::vector<uint8_t> frame;
    UINT width = 0, height = 0;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
    if (frame.empty()) return {};
    const uint8_t* p = &frame[(static_cast<size_t>(height / 2) * width + width / 2) * 4];
    return {p[0], p[1], p[2]};
  }

  std::unique_ptr<Background> m_background;
  lua_State* m_L = nullptr;
};

TEST_F(SectorBackgroundPixelsTest, BakedAndLivePlanetReadTheSameAndFogShowsItsColour) {
  g_background_settings.rHiRezBK = 6;
  m_background = std::make_unique<Background>(3, false);
  ASSERT_FALSE(m_background->m_elements.empty());
  auto* planet = dynamic_cast<Planet*>(m_background->m_elements[0].object);
  ASSERT_TRUE(planet);
  // Unlit, as the body tests draw it, so the colour is the planet's own.
  planet->m_prim->material->selfIllumination = 1;
  m_background->Show();

  const std::vector<int> live = DrawCentre();
  ASSERT_EQ(live.size(), 3u);
  EXPECT_GT(live[2], 200);
  EXPECT_LT(live[1], 30);

  // Level 1: the planet (priority 2) is baked into the cube and only the
  // cube sky box draws it.
  g_background_settings.rHiRezBK = 1;
  m_background->ApplyDetailSettings();
  ASSERT_EQ(m_background->m_detail, 1);
  ASSERT_TRUE(m_background->m_cubeskybox);
  const std::vector<int> baked = DrawCentre();
  ASSERT_EQ(baked.size(), 3u);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(baked[c], live[c], 8) << "channel " << c;

  // Fog ending at 500 in green: the storm sky covers everything.
  for (GKPrimitive* face : m_background->m_stormbackground->m_faces) face->material->selfIllumination = 1;
  m_background->SetFogInfo({0, 1, 0}, 10, 500);
  const std::vector<int> fog = DrawCentre();
  ASSERT_EQ(fog.size(), 3u);
  EXPECT_GT(fog[1], 200);
  EXPECT_LT(fog[2], 30);
  m_background->Hide();
}

}  // namespace
}  // namespace rmtest

// A placed effect drawn by the plug-in through the render core's frame: a
// burst of red additive sprites at the centre of the view reads red there
// after one frame, and black again once every particle has aged out.
#include <array>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxparticlegroup.h"
#include "gk/gameclock.h"
#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

// Plays one burst of particles through the effect classes, the supervisor and the driver, and
// reads the middle pixel of the back buffer. SetUp registers this text as a file in memory, points
// the global clock, effect info and factory at the fixture's members, loads the text and then
// creates the effects from it. Each Frame call moves the clock, updates the scene and draws it,
// and Centre reads the result.
constexpr char kBurstEffects[] =
    "FXMat \"red\" { Texture = \"white.png\" ; Blend = \"oneone\" ; ZWriteEnable = \"false\" ;\n"
    "              RGBInitial = \"1 0 0\" ; FinalTime = \"1\" ; }\n"
    "FXPGroupSprite \"dots\" { Material = \"red\" ; SizeInitial = \"30\" ; ScaleType = \"0\" ; FinalTime = \"1\" ; }\n"
    "Explosion \"burst\" { FXEmitterPlanar { PGroup = \"dots\" ; PPS = \"4\" ; } }\n";

class ParticlePixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    // A fatal failure or a skip in the base SetUp returns only from that function, so it has to be
    // tested here before the device is used.
    if (HasFatalFailure() || IsSkipped()) return;
    MakeSupervisor();
    m_supervisor->m_fogVolumesEnabled = 0;
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetNearPlane(1);
    m_d->SetFarPlane(5000);
    m_supervisor->SetFieldOfView(60);
    const Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
    for (int view = 0; view < 3; ++view) m_supervisor->SetCameraView(view, &eye, &forward, &up);

    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_EQ(GImage::SavePNG(m_dir.file("white.png").c_str(), 2, 2, 8, white, 0), 1);
    // The size leaves out the string's closing zero, which is not part of the text.
    VfsAddMemoryFile("particles.dat", kBurstEffects, sizeof kBurstEffects - 1);
    m_clock.time = 5000;
    g_game_clock = &m_clock;
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
    ASSERT_EQ(m_info.LoadFile("particles.dat"), 1);
    m_factory.CreateAll();
  }
  void TearDown() override {
    // The effects are freed while the globals still point at the fixture's objects.
    m_factory.FreeAll();
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
    g_game_clock = nullptr;
    VfsRemoveFile("particles.dat");
    SupervisorPixelTest::TearDown();
  }

  // One frame of the render core: the clock moves, the scene lists move
  // and update, and the scene is drawn on a black frame.
  void Frame(int32_t ms) {
    m_clock.time += ms;
    // The clock counts in milliseconds, but the scene lists take seconds: 32 becomes 0.032.
    const float dt = static_cast<float>(ms) / 1000.0f;
    m_supervisor->MoveObjects(dt);
    m_supervisor->UpdateObjects(dt);
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_supervisor->DrawScene(m_d);
  }
  std::array<int, 3> Centre() {
    std::vector<uint8_t> frame;
    UINT width = 0, height = 0;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
    if (frame.empty()) return {};
    // Skips half the rows and half of one row, at four bytes a pixel; the bytes lie blue first, so
    // they are turned round on return.
    const uint8_t* p = &frame[(static_cast<size_t>(height / 2) * width + width / 2) * 4];
    return {p[2], p[1], p[0]};
  }

  GameClock m_clock;
  FXInfo m_info;
  FXFactory m_factory;
};

TEST_F(ParticlePixelsTest, ABurstOfRedSpritesShowsUntilItHasAgedOut) {
  FXEvent burst("burst", 1, 0);
  ASSERT_EQ(burst.m_emitters.size(), 1u);
  burst.m_pos = {0, 0, 100};
  burst.Post(0);
  Frame(32);
  FXParticleGroup* dots = m_factory.FindParticleGroup("dots");
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->Count(), 4);
  const std::array<int, 3> red = Centre();
  EXPECT_NEAR(red[0], 255, 8);
  EXPECT_NEAR(red[1], 0, 8);
  EXPECT_NEAR(red[2], 0, 8);

  // Together with the first 32 ms this makes 1132 ms, past the particles' FinalTime of 1.
  Frame(1100);
  EXPECT_EQ(dots->Count(), 0);
  EXPECT_TRUE(burst.IsFinished());
  EXPECT_EQ(Centre(), (std::array<int, 3>{0, 0, 0}));
  burst.Unpost(0);
}

}  // namespace
}  // namespace rmtest

// A beam far thinner than a pixel, drawn by the plug-in through the render
// core's scene passes on a wide screen: it still lights one or two pixels
// in every column it crosses, never none and never a thick band.
#include <string>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/gktexturedline.h"
#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

constexpr char kBeamMaterial[] =
    "FXMat \"beam\" { Texture = \"white.png\" ; Blend = \"oneone\" ; ZWriteEnable = \"false\" ; }\n";

class BeamPixelsTest : public SupervisorPixelTest {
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

    const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    ASSERT_EQ(GImage::SavePNG(m_dir.file("white.png").c_str(), 2, 2, 8, white, 0), 1);
    VfsAddMemoryFile("beam.dat", kBeamMaterial, sizeof kBeamMaterial - 1);
    g_fxinfo = &m_info;
    g_fxfactory = &m_factory;
    ASSERT_EQ(m_info.LoadFile("beam.dat"), 1);
    m_material = m_factory.GetMaterial(m_info.FindDefinition("beam"));
    ASSERT_NE(m_material, nullptr);
  }
  void TearDown() override {
    m_factory.FreeAll();
    g_fxfactory = nullptr;
    g_fxinfo = nullptr;
    VfsRemoveFile("beam.dat");
    SupervisorPixelTest::TearDown();
  }

  FXInfo m_info;
  FXFactory m_factory;
  FXMaterial* m_material = nullptr;
};

TEST_F(BeamPixelsTest, ABeamFarUnderAPixelLightsOneOrTwoPixelsInEveryColumn) {
  // Half-width 0.1 at 5000 units: about a hundredth of a pixel. Tilted by
  // some eight pixels across the screen, so its columns meet the pixel rows
  // at every offset.
  const Float3 a{-6000, -40, 5000}, b{6000, 40, 5000};
  GKTexturedLine beam(m_material->GetSuperMaterial(), &a, &b, 0.1f);
  beam.Post(0);
  m_supervisor->MoveObjects(0.016f);
  m_supervisor->UpdateObjects(0.016f);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_supervisor->DrawScene(m_d);
  beam.Unpost(0);

  std::vector<uint8_t> frame;
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, width, height), S_OK);
  ASSERT_EQ(width, 1280u);
  ASSERT_EQ(height, 720u);
  int thin = 0, thick = 0;
  for (UINT x = 0; x < width; ++x) {
    int lit = 0;
    for (UINT y = 0; y < height; ++y) lit += frame[(static_cast<size_t>(y) * width + x) * 4 + 1] > 128;
    if (lit < 1) ++thin;
    if (lit > 2) ++thick;
    if (lit < 1 || lit > 2) ADD_FAILURE() << "column " << x << " lights " << lit;
    if (thin + thick > 5) break;
  }
  EXPECT_EQ(thin, 0);
  EXPECT_EQ(thick, 0);
}

}  // namespace
}  // namespace rmtest

// A single-object view on the plug-in: a self-lit red box loaded from a
// gafgl2 file shows inside the view's square of the screen, nothing of it
// outside, and a 2-D quad drawn afterwards still lands at its screen
// coordinates.
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gk/scene/gafman.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gksingleobjectview.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/gafgl2writer.h"

namespace rmtest {
namespace {

constexpr const char* kBoxFile = "gaf/redbox.dfs";

// A cube of half-size 1 about the origin in the self-lit red material, each
// face in both windings.
std::string RedBoxFile() {
  gafgl2::GafGl2Writer w;
  w.Begin("MAT1").FixedName("glowred").Colour("COLR", 1, 0, 0, 1).Begin("ILUM").F32(1).End().End();
  w.Begin("GOBJ").FixedName("box").Begin("INFO").Floats({1.7320508f, 3}).End();
  const std::vector<float> corners = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1,
                                      -1, -1, 1,  1, -1, 1,  -1, 1, 1,  1, 1, 1};
  const std::vector<uint32_t> faces = {0, 1, 3, 0, 3, 2, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                       2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 3, 7, 1, 7, 5};
  std::vector<uint32_t> both = faces;
  for (size_t i = 0; i < faces.size(); i += 3) both.insert(both.end(), {faces[i], faces[i + 2], faces[i + 1]});
  w.Triangles("PRI2", "glowred", corners, both).End();
  return w.Finish();
}

class View3DPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    MakeSupervisor();
    const std::string box = RedBoxFile();
    VfsAddMemoryFile(kBoxFile, box.data(), box.size());
  }
  void TearDown() override {
    m_view.reset();
    FreeAllMeshes();
    VfsRemoveFile(kBoxFile);
    SupervisorPixelTest::TearDown();
  }

  std::unique_ptr<GKSingleObjectView> m_view;
};

TEST_F(View3DPixelsTest, TheBoxShowsInsideTheViewAndTwoDimensionalDrawingFollows) {
  m_d->SelectMatrixStack(-1);
  m_d->LoadIdentity();
  m_d->SetNearPlane(m_supervisor->NearDistance());
  m_d->SetFarPlane(m_supervisor->FarDistance());
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);

  m_view = std::make_unique<GKSingleObjectView>();
  m_view->SetPosition(100, 100);
  m_view->SetSize(200, 200);
  const int32_t still = 1;
  m_view->SetProperty(WNDPROP_STYLE, &still);
  const char* label = "gaf/redbox.dfs:box";
  m_view->SetProperty(WNDPROP_LABEL, &label);
  ASSERT_NE(m_view->Object(), nullptr) << m_log.Text();
  m_view->Draw(m_d);

  GKIcon quad("c0,255,0");
  quad.SetPosition(400, 400);
  quad.SetSize(50, 50);
  quad.Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const FramePixel centre = FramePixelAt(pixels, pitch, 200, 200);
  EXPECT_GT(centre.r, 200);
  EXPECT_LT(centre.g + centre.b, 30);
  const FramePixel outside = FramePixelAt(pixels, pitch, 50, 50);
  EXPECT_EQ(outside.r + outside.g + outside.b, 0);
  // Beside the view, level with the box: nothing of it.
  const FramePixel beside = FramePixelAt(pixels, pitch, 320, 200);
  EXPECT_EQ(beside.r + beside.g + beside.b, 0);
  const FramePixel green = FramePixelAt(pixels, pitch, 425, 425);
  EXPECT_LT(green.r, 30);
  EXPECT_GT(green.g, 200);
  const FramePixel afterQuad = FramePixelAt(pixels, pitch, 460, 425);
  EXPECT_EQ(afterQuad.g, 0);
  m_d->UnlockFrame();
}

// On a frame target twice the virtual screen's size the model still fills
// its window, which the 2-D drawing puts at twice its virtual place: the
// view's square over the virtual screen, not over the target's pixels.
TEST_F(View3DPixelsTest, OnALargerFrameTargetTheBoxStaysInItsWindow) {
  m_supervisor.reset();
  DestroyDriver();
  SetOutputModes({{3840, 2160}});
  m_d = MakeDriverWithMode(0);
  ASSERT_NE(m_d->Device(), nullptr);
  MakeSupervisor();
  m_d->SelectMatrixStack(-1);
  m_d->LoadIdentity();
  m_d->SetNearPlane(m_supervisor->NearDistance());
  m_d->SetFarPlane(m_supervisor->FarDistance());
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);

  m_view = std::make_unique<GKSingleObjectView>();
  m_view->SetPosition(100, 100);
  m_view->SetSize(200, 200);
  const int32_t still = 1;
  m_view->SetProperty(WNDPROP_STYLE, &still);
  const char* label = "gaf/redbox.dfs:box";
  m_view->SetProperty(WNDPROP_LABEL, &label);
  ASSERT_NE(m_view->Object(), nullptr) << m_log.Text();
  m_view->Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  // The window's centre, (200, 200) on the virtual screen.
  const FramePixel centre = FramePixelAt(pixels, pitch, 400, 400);
  EXPECT_GT(centre.r, 200);
  EXPECT_LT(centre.g + centre.b, 30);
  // Where the window's centre lies in the target's own pixels: outside it.
  const FramePixel shrunk = FramePixelAt(pixels, pitch, 200, 200);
  EXPECT_EQ(shrunk.r + shrunk.g + shrunk.b, 0);
  const FramePixel beside = FramePixelAt(pixels, pitch, 640, 400);
  EXPECT_EQ(beside.r + beside.g + beside.b, 0);
  m_d->UnlockFrame();
}

// In stereo the view also cuts its drawing to its window with the scissor,
// which must lie where the viewport does on the larger target too.
TEST_F(View3DPixelsTest, InStereoOnALargerFrameTargetTheBoxStaysInItsWindow) {
  m_supervisor.reset();
  DestroyDriver();
  SetOutputModes({{3840, 2160}});
  m_d = MakeDriverWithMode(0);
  ASSERT_NE(m_d->Device(), nullptr);
  MakeSupervisor();
  m_d->SelectMatrixStack(-1);
  m_d->LoadIdentity();
  m_d->SetNearPlane(m_supervisor->NearDistance());
  m_d->SetFarPlane(m_supervisor->FarDistance());
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  // The left eye, with no eye offset: the window's place is unmoved.
  m_d->SetOption(10, 1);
  ASSERT_EQ(m_d->GetOption(13), 0);

  m_view = std::make_unique<GKSingleObjectView>();
  m_view->SetPosition(100, 100);
  m_view->SetSize(200, 200);
  const int32_t still = 1;
  m_view->SetProperty(WNDPROP_STYLE, &still);
  const char* label = "gaf/redbox.dfs:box";
  m_view->SetProperty(WNDPROP_LABEL, &label);
  ASSERT_NE(m_view->Object(), nullptr) << m_log.Text();
  m_view->Draw(m_d);
  m_d->SetOption(10, 0);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  // The window covers (200, 200) to (600, 600) of the target; the box fills
  // its middle.
  for (const auto& [x, y] : {std::pair{400, 400}, std::pair{330, 330}, std::pair{470, 330}, std::pair{330, 470}}) {
    const FramePixel inside = FramePixelAt(pixels, pitch, x, y);
    EXPECT_GT(inside.r, 200) << x << ", " << y;
    EXPECT_LT(inside.g + inside.b, 30) << x << ", " << y;
  }
  for (const auto& [x, y] : {std::pair{640, 400}, std::pair{400, 640}, std::pair{150, 150}}) {
    const FramePixel outside = FramePixelAt(pixels, pitch, x, y);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0) << x << ", " << y;
  }
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest

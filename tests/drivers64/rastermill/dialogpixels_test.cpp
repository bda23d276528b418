// A toolkit dialog with a title, mapped onto its engine window and drawn
// from the dialog list on the plug-in: the title bar shows its blue
// (0, 0, 178) and the client area the grey background (128), linear colour
// off.
#include <array>
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "iup/giupdialog.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"

namespace rmtest {
namespace {

class DialogPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    MakeSupervisor();
    g_supervisor = m_supervisor.get();
    CreateDialogLists();
    koCreateMaps();
    koInstallNative(&koEngineNative());
    IupOpen();
  }
  void TearDown() override {
    if (m_dialog) IupDestroy(m_dialog);
    IupClose();
    koInstallNative(nullptr);
    koDestroyMaps();
    DestroyDialogLists();
    g_supervisor = nullptr;
    SupervisorPixelTest::TearDown();
  }

  Ihandle* m_dialog = nullptr;
};

TEST_F(DialogPixelsTest, TitleBarAndClientAreaShowTheirColours) {
  m_dialog = IupDialog(nullptr);
  IupSetAttributes(m_dialog, "TITLE=\"\",RASTERSIZE=200x100,RESIZE=NO,MENUBOX=NO");
  IupMap(m_dialog);
  auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
  ASSERT_NE(window, nullptr);
  window->SetPosition(100, 100);
  window->Show(true);
  AddDialog(window, 1);

  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  EXPECT_EQ(DrawDialogs(m_d), 1);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const auto at = [&](int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return std::array<int, 3>{p[2], p[1], p[0]};  // the frame is B, G, R, A
  };
  const float b = window->BorderThickness(), t = window->TitleHeight();
  const int titleX = static_cast<int>(window->x + b + 50), titleY = static_cast<int>(window->y + b + t / 2);
  const int clientX = static_cast<int>(window->x + b + 100), clientY = static_cast<int>(window->y + b + t + 50);
  const std::array<int, 3> title = at(titleX, titleY);
  const std::array<int, 3> client = at(clientX, clientY);
  m_d->UnlockFrame();
  const std::array<int, 3> blue = {0, 0, 178}, grey = {128, 128, 128};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(title[i], blue[i], 2) << i;
    EXPECT_NEAR(client[i], grey[i], 2) << i;
  }
}

}  // namespace
}  // namespace rmtest

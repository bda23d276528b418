// A toolkit dialog with a title, mapped onto its engine window and drawn
// from the dialog list on the plug-in: the title bar shows its blue
// (0, 0, 178) and the client area the grey background (128), linear colour
// off. A dialog built in C++ on the plug-in's headless window: a left
// press and release injected into the window at its button's centre travel
// through the program's window procedure and input dispatch to the
// button's ACTION, once; the frame read back shows the title bar and the
// button where the layout put them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/input/inputdispatch.h"
#include "client/mainwindowproc.h"
#include "gk/gameclock.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/dialoglists.h"
#include "gk/widgets/gkfont.h"
#include "iup/giupdialog.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koshow.h"
#include "platform/clock.h"
#include "platform/windowinput.h"
#include "tests/drivers64/rastermill/pixelscene.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace rmtest {
namespace {

// Clears the frame to black, draws the dialogs over it and locks it.
void DrawDialogsOnBlack(rastermill::CDirectX* d, const uint8_t** pixels, int32_t* pitch) {
  d->SetRenderTarget(nullptr, 0);
  d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(d->Clear(kClearColour | kClearDepth), 1);
  EXPECT_EQ(DrawDialogs(d), 1);
  *pixels = static_cast<const uint8_t*>(d->LockFrame(pitch));
  ASSERT_NE(*pixels, nullptr);
}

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

  int32_t pitch = 0;
  const uint8_t* pixels = nullptr;
  ASSERT_NO_FATAL_FAILURE(DrawDialogsOnBlack(m_d, &pixels, &pitch));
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

int g_actions = 0;

int CountAction(Ihandle*, std::span<const Ivalue>) {
  ++g_actions;
  return IUP_DEFAULT;
}

class ToolkitClickTest : public SupervisorPixelTest {
 protected:
  plat::WindowProc Procedure() const override { return &MainWindowProc; }
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    m_dir.write("images/int_button.tga", SolidTga(255, 0, 0));
    // The tests' bitmap font as the default font, on disk in the test's
    // folder.
    const fontmaker::FontFiles font = fontmaker::TestFontFiles();
    m_dir.write(fontmaker::DescriptionName("default"), font.description);
    for (size_t i = 0; i < font.pages.size(); ++i) m_dir.write(fontmaker::PageName("default", i), font.pages[i]);
    FreeFontCache();
    MakeSupervisor();
    g_supervisor = m_supervisor.get();
    plat::FreezeClock(50000);
    m_clock = std::make_unique<GameClock>();
    m_clock->Reset(10000);
    g_game_clock = m_clock.get();
    ResetInputDispatch();
    CreateDialogLists();
    koCreateMaps();
    koInstallNative(&koEngineNative());
    IupOpen();
    IupSetFunction("count", CountAction);
    g_actions = 0;
  }
  void TearDown() override {
    if (m_d) m_d->SetMouseCallback(nullptr, nullptr);
    if (m_dialog) IupDestroy(m_dialog);
    IupClose();
    koInstallNative(nullptr);
    koDestroyMaps();
    DestroyDialogLists();
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    ResetInputDispatch();
    g_game_clock = nullptr;
    m_clock.reset();
    plat::ThawClock();
    g_supervisor = nullptr;
    FreeFontCache();
    SupervisorPixelTest::TearDown();
  }

  std::unique_ptr<GameClock> m_clock;
  Ihandle* m_dialog = nullptr;
};

// The first and last index along a line of pixels whose colour matches.
template <typename Match>
std::pair<int, int> MatchingRun(int from, int to, Match match) {
  int first = -1, last = -1;
  for (int i = from; i <= to; ++i) {
    if (!match(i)) continue;
    if (first < 0) first = i;
    last = i;
  }
  return {first, last};
}

TEST_F(ToolkitClickTest, AnInjectedClickCallsTheButtonsActionOnceAndTheFrameShowsTheLayout) {
  Ihandle* button = IupButton("", "count");
  IupSetAttribute(button, "RASTERSIZE", "80x30");
  m_dialog = IupDialog(IupVbox(button, nullptr));
  IupSetAttributes(m_dialog, "TITLE=\"\",RASTERSIZE=300x200,RESIZE=NO,MENUBOX=NO,MARGIN=20x20");
  ASSERT_EQ(IupShowXY(m_dialog, 100, 100), 0);
  auto* window = dynamic_cast<GiupDialog*>(m_dialog->native);
  ASSERT_NE(window, nullptr);
  GKWnd* widget = button->native;
  ASSERT_NE(widget, nullptr);

  // Where the layout put the button, on the virtual screen.
  const float b = window->BorderThickness(), t = window->TitleHeight();
  const int left = static_cast<int>(window->x + b) + button->x;
  const int top = static_cast<int>(window->y + b + t) + button->y;
  const int right = left + button->currentw - 1, bottom = top + button->currenth - 1;
  EXPECT_NEAR(widget->x, left, 2);
  EXPECT_NEAR(widget->y, top, 2);

  m_d->SetMouseCallback(&SessionMouseCallback, nullptr);
  const int cx = (left + right) / 2, cy = (top + bottom) / 2;
  ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, true, cx, cy));
  ASSERT_TRUE(plat::InjectMouseButton(m_window, plat::MouseButton::kLeft, false, cx, cy));
  m_d->PumpMessages(0);
  m_d->ProcessInput(0);
  EXPECT_EQ(g_actions, 1);

  int32_t pitch = 0;
  const uint8_t* pixels = nullptr;
  ASSERT_NO_FATAL_FAILURE(DrawDialogsOnBlack(m_d, &pixels, &pitch));
  const auto red = [&](int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return p.r > 200 && p.g < 60 && p.b < 60;
  };
  const auto blue = [&](int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return p.r < 30 && p.g < 30 && p.b > 150 && p.b < 210;
  };
  const auto [redLeft, redRight] = MatchingRun(left - 20, right + 20, [&](int x) { return red(x, cy); });
  const auto [redTop, redBottom] = MatchingRun(top - 20, bottom + 20, [&](int y) { return red(cx, y); });
  const int titleX = static_cast<int>(window->x + window->width / 2);
  const auto [titleTop, titleBottom] =
      MatchingRun(static_cast<int>(window->y) - 10, static_cast<int>(window->y + b + t) + 10,
                  [&](int y) { return blue(titleX, y); });
  const auto [titleLeft, titleRight] =
      MatchingRun(static_cast<int>(window->x) - 10, static_cast<int>(window->x + window->width) + 10,
                  [&](int x) { return blue(x, static_cast<int>(window->y + b + t / 2)); });
  m_d->UnlockFrame();
  EXPECT_NEAR(redLeft, left, 2);
  EXPECT_NEAR(redRight, right, 2);
  EXPECT_NEAR(redTop, top, 2);
  EXPECT_NEAR(redBottom, bottom, 2);
  EXPECT_NEAR(titleTop, window->y + b, 2);
  EXPECT_NEAR(titleBottom, window->y + b + t - 1, 2);
  EXPECT_NEAR(titleLeft, window->x + b, 2);
  EXPECT_NEAR(titleRight, window->x + window->width - b - 1, 2);
}

}  // namespace
}  // namespace rmtest

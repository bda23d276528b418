// The window side through the program's own window procedure: capture at
// the window centre, character filtering and the pump, the clipboard, size
// changes, activation in full screen, painting and Alt+Enter; a key typed
// into the window moving the toolkit's focus.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "client/input/inputdispatch.h"
#include "client/mainwindowproc.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkedit.h"
#include "platform/cursor.h"
#include "platform/keyboard.h"
#include "platform/msgqueue.h"
#include "platform/windowinput.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;

// Run by the window's procedure for every WM_SIZE, before the program's
// procedure handles it.
std::function<void()> g_onSize;

// The hook runs before MainWindowProc, so it sees the driver as it was before the program's
// procedure reacts to the new size. An empty std::function tests false, so without a hook the
// messages are simply forwarded.
intptr_t HostProc(plat::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  if (message == plat::WM_SIZE && g_onSize) g_onSize();
  return MainWindowProc(window, message, wParam, lParam);
}

// A window that counts the characters reaching it.
class TypingProbeWindow : public GKWnd {
 public:
  explicit TypingProbeWindow(GKWnd* parent) : GKWnd(nullptr, parent, WNDKIND_BUTTON, WNDFLAG_TABSTOP) {}
  // The code itself is ignored. The return value is the new count, so it is non-zero from the
  // first character on.
  int HandleChar(int32_t) override { return ++characters; }
  int characters = 0;
};

class HostWindowTest : public DriverTest {
 protected:
  plat::WindowProc Procedure() const override { return &HostProc; }
  // A test's hook may capture its locals by reference, and a failed ASSERT leaves the test before
  // it can clear the hook. Clearing it ahead of the base teardown keeps a late WM_SIZE from
  // calling into locals that are gone.
  void TearDown() override {
    g_onSize = nullptr;
    DriverTest::TearDown();
  }

  void WindowMode() {
    m_ini.Set("version", 3);
    m_ini.Set("windowmode", 1);
  }
  // Asks the swap chain itself, not the driver's settings, so that tests can check the two against
  // each other.
  bool FullScreen(CDirectX* driver) {
    BOOL state = FALSE;
    EXPECT_EQ(driver->SwapChain()->GetFullscreenState(&state, nullptr), S_OK);
    return state != FALSE;
  }
  // Finds the row by its title, so the order of the table does not matter. A null table skips the
  // loop and ends in the failure with -1, which is neither of the mode values 0 and 1.
  static int32_t WindowModeRow(CDirectX* driver) {
    OptionTable* table = driver->GetOptions();
    for (int i = 0; table && i < table->count; ++i)
      if (std::string(table->entries[i].title) == "Window mode") return table->entries[i].value;
    ADD_FAILURE() << "no Window mode row";
    return -1;
  }

  // The user pointer must be the std::string given to SetCharCallback. Codes are narrowed to one
  // char, which is enough for the ASCII letters used here.
  static void Character(int32_t code, void* user) {
    static_cast<std::string*>(user)->push_back(static_cast<char>(code));
  }
};

TEST_F(HostWindowTest, CaptureHoldsTheCursorAtTheCentreAndPutsItBack) {
  WindowMode();  // so that leaving the program does not minimise the window
  CDirectX* driver = MakeDriver();
  plat::SetCursorPosition(5, 7);
  // Read after the test's own cursor move, so that only moves made by the driver count in the
  // comparisons below.
  int warps = m_headless->Cursor().warps;
  EXPECT_EQ(driver->SetMouseCapture(1), 1);
  // A second capture in a row must neither move the cursor again nor save the centre as the place
  // to return to: the release below still ends at 5,7.
  EXPECT_EQ(driver->SetMouseCapture(1), 1);
  EXPECT_EQ(m_headless->Cursor().warps, warps + 1);
  // The centre is half the driver's size in client coordinates, and has to be converted before it
  // can be compared with the cursor's screen position.
  plat::Point centre{driver->m_width / 2, driver->m_height / 2};
  ASSERT_TRUE(plat::ClientToScreen(m_window, &centre));
  EXPECT_EQ(plat::CursorPosition(), centre);
  EXPECT_EQ(driver->m_mouseCaptured, 1);
  plat::SetCursorPosition(centre.x + 30, centre.y);
  EXPECT_EQ(driver->SetMouseCapture(0), 0);
  EXPECT_EQ(plat::CursorPosition(), (plat::Point{5, 7}));
  EXPECT_EQ(driver->m_mouseCaptured, 0);

  // Inactive, only the flag changes; back in front, releasing the capture
  // restores the position saved by the last capture that moved the cursor.
  driver->OnActivateApp(0);
  // A place unlike the saved one tells the two apart: had the inactive capture saved its position,
  // the last release would end at 20,30 instead of 5,7.
  plat::SetCursorPosition(20, 30);
  warps = m_headless->Cursor().warps;
  EXPECT_EQ(driver->SetMouseCapture(1), 1);
  EXPECT_EQ(driver->m_mouseCaptured, 1);
  EXPECT_EQ(m_headless->Cursor().warps, warps);
  EXPECT_EQ(plat::CursorPosition(), (plat::Point{20, 30}));
  driver->OnActivateApp(1);
  EXPECT_EQ(driver->SetMouseCapture(0), 0);
  EXPECT_EQ(plat::CursorPosition(), (plat::Point{5, 7}));
}

TEST_F(HostWindowTest, CharactersReachTheProcedureOnlyWhileDeliveryIsOn) {
  CDirectX* driver = MakeDriverWithMode(0);
  std::string received;
  driver->SetCharCallback(&HostWindowTest::Character, &received);
  // Empties the queue first, since the pending counts below are exact.
  EXPECT_EQ(driver->PumpMessages(0), 1);
  ASSERT_EQ(plat::PendingThreadMessages(), 0u);

  // Switching delivery off takes a queued character away before the
  // procedure sees it; the other messages stay.
  EXPECT_EQ(driver->EnableCharEvents(1), 1);
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_CHAR, 'a'));
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_USER + 1));
  // The second character lies behind an unrelated message, so the removal has to look past the
  // first message it keeps. Of the three posted, one is left.
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_CHAR, 'b'));
  EXPECT_EQ(driver->EnableCharEvents(0), 0);
  EXPECT_EQ(plat::PendingThreadMessages(), 1u);
  // Delivery is on again before the pump, so an empty string shows that both characters left the
  // queue and were not merely held back by the switch.
  EXPECT_EQ(driver->EnableCharEvents(1), 1);
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(received, "");

  // Off, a waiting pump stops right after a character and leaves the rest.
  driver->EnableCharEvents(0);
  // Posted after the switch, so the removal done by switching off cannot have taken it; here the
  // pump itself must drop it. The one message then pending is the key press.
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_CHAR, 'c'));
  ASSERT_TRUE(plat::InjectKey(m_window, 'D', true, 'd'));
  EXPECT_EQ(driver->PumpMessages(1), 1);
  EXPECT_EQ(plat::PendingThreadMessages(), 1u);
  EXPECT_EQ(driver->PumpMessages(0), 1);  // the key, not translated
  EXPECT_EQ(plat::PendingThreadMessages(), 0u);
  EXPECT_EQ(received, "");

  // On, a key press arrives as its character.
  driver->EnableCharEvents(1);
  ASSERT_TRUE(plat::InjectKey(m_window, 'D', false));
  ASSERT_TRUE(plat::InjectKey(m_window, 'E', true, 'e'));
  ASSERT_TRUE(plat::InjectKey(m_window, 'E', false));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(received, "e");
  ASSERT_TRUE(plat::PostWindowMessage(m_window, plat::WM_CHAR, 'f'));
  EXPECT_EQ(driver->PumpMessages(1), 1);
  EXPECT_EQ(received, "ef");

  // A quit turns the pump's result to 0, with or without waiting. It is posted again for the
  // second pump because the first one has already consumed it.
  plat::PostQuit(0);
  EXPECT_EQ(driver->PumpMessages(0), 0);
  plat::PostQuit(0);
  EXPECT_EQ(driver->PumpMessages(1), 0);
}

TEST_F(HostWindowTest, ATabTypedIntoTheWindowMovesTheToolkitsFocus) {
  CDirectX* driver = MakeDriverWithMode(0);
  driver->SetKeyCallback(&SessionKeyCallback, nullptr);
  GDialog dialog(nullptr, nullptr);
  dialog.Show(true);
  GKWnd first(nullptr, &dialog, WNDKIND_BUTTON, WNDFLAG_TABSTOP), second(nullptr, &dialog, WNDKIND_BUTTON, WNDFLAG_TABSTOP);
  first.SetFocus();
  ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_TAB, true));
  ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_TAB, false));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  driver->ProcessInput(0);
  EXPECT_EQ(FocusTarget, &second);
  // The focus refers to a window on this test's stack, and the callback and dispatch state would
  // outlast the test body, so all three are reset before the windows are destroyed.
  FocusTarget = nullptr;
  driver->SetKeyCallback(nullptr, nullptr);
  ResetInputDispatch();
}

TEST_F(HostWindowTest, TypedCharactersReachTheFocusedEditAndNoWindowOnceTheFocusMoves) {
  CDirectX* driver = MakeDriverWithMode(0);
  Supervisor supervisor;
  supervisor.SetGraphicsDriver(driver);
  driver->SetCharCallback(&SessionCharCallback, nullptr);
  driver->SetKeyCallback(&SessionKeyCallback, nullptr);
  GDialog dialog(nullptr, nullptr);
  dialog.Show(true);
  GKEdit edit(nullptr, &dialog);
  TypingProbeWindow button(&dialog);
  edit.SetFocus();
  // Turns a lower-case letter into its key code: 'b' is 98, less 97 plus 65 gives 66, which is
  // 'B'. It works for a to z only. A failed ASSERT in here leaves the lambda, not the test.
  const auto type = [&](char c) {
    ASSERT_TRUE(plat::InjectKey(m_window, static_cast<uint32_t>(c - 'a' + 'A'), true, c));
    ASSERT_TRUE(plat::InjectKey(m_window, static_cast<uint32_t>(c - 'a' + 'A'), false));
    EXPECT_EQ(driver->PumpMessages(0), 1);
    driver->ProcessInput(0);
  };
  type('a');
  type('b');
  EXPECT_STREQ(edit.Text(), "ab");
  // The focus leaves the edit: its character events are switched off, so a
  // typed key reaches no window as a character.
  button.SetFocus();
  type('c');
  EXPECT_STREQ(edit.Text(), "ab");
  EXPECT_EQ(button.characters, 0);
  // The character was consumed, not left waiting to turn up when character events are next
  // switched on.
  EXPECT_EQ(plat::PendingThreadMessages(), 0u);
  driver->SetCharCallback(nullptr, nullptr);
  driver->SetKeyCallback(nullptr, nullptr);
  supervisor.SetGraphicsDriver(nullptr);
  FocusTarget = nullptr;
  ResetInputDispatch();
}

TEST_F(HostWindowTest, TheClipboardCarriesTextAndIsLeftAloneWhenRefused) {
  CDirectX* driver = MakeDriver();
  EXPECT_EQ(driver->SetClipboardText("hello world", 5), 1);
  char* text = driver->GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "hello");
  driver->FreeClipboardText(text);

  // A text shorter than the length given ends at its zero byte.
  EXPECT_EQ(driver->SetClipboardText("ab", 1000), 1);
  text = driver->GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "ab");
  driver->FreeClipboardText(text);

  // A zero length or a null text counts as success and empties the clipboard: the "ab" from before
  // is gone afterwards.
  EXPECT_EQ(driver->SetClipboardText("ignored", 0), 1);
  EXPECT_EQ(driver->GetClipboardText(), nullptr);
  EXPECT_EQ(driver->SetClipboardText(nullptr, 5), 1);
  EXPECT_EQ(driver->GetClipboardText(), nullptr);

  ASSERT_EQ(driver->SetClipboardText("keep", 4), 1);
  m_headless->RefuseClipboard(true);
  // The refused call must fail before it empties anything, as "keep" is still there once the
  // refusal is lifted.
  EXPECT_EQ(driver->SetClipboardText("lost", 4), 0);
  m_headless->RefuseClipboard(false);
  text = driver->GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "keep");
  driver->FreeClipboardText(text);
  // GetClipboardText gives null when there is no text, so releasing null has to be accepted.
  driver->FreeClipboardText(nullptr);
}

TEST_F(HostWindowTest, ASizeChangeRemakesTheViewsAtTheSwapChainsSize) {
  WindowMode();
  SetOutputModes({{1280, 960}});
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->SwapChainDesc().BufferDesc.Width, 1280u);
  // Handles the messages left from setting the mode, so that the trace counts only what the
  // injected sizes cause.
  driver->PumpMessages(0);
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();

  // At a width of 80 the views are left as they are: no back buffer is fetched.
  ASSERT_TRUE(plat::InjectResize(m_window, 80, 600));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(kd3d11::TraceCount("GetBuffer"), 0u);

  ASSERT_TRUE(plat::InjectResize(m_window, 1024, 768));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(kd3d11::TraceCount("GetBuffer"), 1u);
  EXPECT_NE(driver->DepthView(), nullptr);
  // The window is now 1024x768, but the driver keeps the mode's 1280x960; the window's size does
  // not become the buffer's.
  EXPECT_EQ(driver->m_width, 1280);
  EXPECT_EQ(driver->m_height, 960);

  driver->SetClearColor(0, 1, 0, 1);
  EXPECT_EQ(driver->Clear(kClearColour), 1);
  EXPECT_EQ(driver->Present(), 1);
  std::vector<uint8_t> bgra;
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(driver->SwapChain(), bgra, width, height), S_OK);
  EXPECT_EQ(width, 1280u);
  EXPECT_EQ(height, 960u);
  // The corners are given as blue, green, red. Finding the green clear in the buffer shows that
  // the remade views draw into the buffer being presented.
  ExpectCorners(driver->SwapChain(), 0, 255, 0);
}

TEST_F(HostWindowTest, InFullScreenLeavingMinimisesAndComingBackRetakesTheScreen) {
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_EQ(driver->Settings().windowMode, 0);
  ASSERT_TRUE(FullScreen(driver));
  driver->PumpMessages(0);

  ASSERT_TRUE(plat::InjectFocusChange(m_window, false));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(driver->m_active, 0);
  EXPECT_TRUE(plat::IsWindowMinimized(m_window));

  // The system gives the screen back meanwhile; coming back takes it again,
  // and the size messages of that switch are not taken as resizes.
  ASSERT_EQ(driver->SwapChain()->SetFullscreenState(FALSE, nullptr), S_OK);
  // Tracing starts after the test's own SetFullscreenState, so the one found below is the
  // driver's.
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  ASSERT_TRUE(plat::InjectFocusChange(m_window, true));
  EXPECT_EQ(driver->PumpMessages(0), 1);
  EXPECT_EQ(driver->m_active, 1);
  EXPECT_FALSE(plat::IsWindowMinimized(m_window));
  EXPECT_TRUE(FullScreen(driver));
  const std::vector<std::string> trace = kd3d11::TraceEntries();
  const auto transition = std::find(trace.begin(), trace.end(), "SetFullscreenState");
  // Without this check a missing transition would make the count below run over an empty range and
  // pass with 0.
  ASSERT_NE(transition, trace.end());
  EXPECT_EQ(std::count(transition, trace.end(), "GetBuffer"), 0);

  // In a window nothing but the flag changes.
  driver->ToggleWindowMode();
  driver->OnActivateApp(0);
  EXPECT_EQ(driver->m_active, 0);
  EXPECT_FALSE(plat::IsWindowMinimized(m_window));
}

TEST_F(HostWindowTest, AltEnterSwitchesTheSwapChainAndTheWindowModeTogether) {
  CDirectX* driver = MakeDriverWithMode(0);
  ASSERT_TRUE(FullScreen(driver));
  // Starting in full screen, the first press leads to a window (1) and the second back (0). The
  // setting, the options row and the swap chain must agree each time.
  for (int32_t expected : {1, 0}) {
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_MENU, true));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_RETURN, true));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_RETURN, false));
    ASSERT_TRUE(plat::InjectKey(m_window, plat::VK_MENU, false));
    EXPECT_EQ(driver->PumpMessages(0), 1);
    EXPECT_EQ(driver->Settings().windowMode, expected);
    EXPECT_EQ(WindowModeRow(driver), expected);
    EXPECT_EQ(FullScreen(driver), expected == 0);
  }
  // The frame still reaches the screen after the switches.
  driver->SetClearColor(1, 0, 0, 1);
  EXPECT_EQ(driver->Clear(kClearColour), 1);
  EXPECT_EQ(driver->Present(), 1);
  ExpectCorners(driver->SwapChain(), 0, 0, 255);
}

TEST_F(HostWindowTest, APaintWhileTheDeviceIsMadeShowsTheLastFrameInAWindowOnly) {
  for (bool windowed : {true, false}) {
    SCOPED_TRACE(windowed);
    m_ini.Set("version", 3);
    m_ini.Set("windowmode", windowed ? 1 : 0);
    CDirectX* driver = MakeDriver();
    bool painted = false;
    // Waits for the moment when the swap chain exists but the driver is not ready, and paints
    // then. The flag is set before OnPaint, so a size message arriving during the paint cannot
    // start another.
    g_onSize = [&] {
      if (!painted && !driver->IsReady() && driver->SwapChain()) {
        painted = true;
        driver->OnPaint();
      }
    };
    ASSERT_EQ(driver->SetMode(0, "paint"), 1);
    g_onSize = nullptr;
    // Checked in both rounds, so that the lower count in full screen means the paint presented
    // nothing, not that it never ran.
    EXPECT_TRUE(painted);
    // Device-object creation presents once by itself.
    EXPECT_EQ(kd3d11::PresentCount(driver->SwapChain()), windowed ? 2u : 1u);

    // A ready device leaves painting to the frames.
    ASSERT_TRUE(plat::InvalidateWindow(m_window));
    EXPECT_EQ(driver->PumpMessages(0), 1);
    EXPECT_EQ(kd3d11::PresentCount(driver->SwapChain()), windowed ? 2u : 1u);
    // The next round needs a driver made afresh with the other window mode.
    DestroyDriver();
  }
}

}  // namespace
}  // namespace rmtest

/*
 * Checks how the main window procedure turns window messages into calls on a registered display
 * driver, changes to global state and return values. The fixture builds a test window and a
 * recording driver on it, hangs text-logging callbacks on that driver and then calls the procedure
 * directly. Registration is left to the tests, since an unregistered window behaves differently.
 * Results are compared as whole lists, one for the callbacks' lines and one for the driver's own
 * calls, so an extra or misplaced event fails as surely as a lacking one. The last two tests go
 * through the platform's message queue instead, where closing and key state take their real
 * course.
 */
#include "client/mainwindowproc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/windowinput.h"
#include "tests/client/sessiontest.h"

namespace {

using kestest::RecordingGKGL;
using sessiontest::TestWindow;

// What the driver's callbacks received, one line per call.
struct Received {
  std::vector<std::string> lines;

  // The cast to unsigned lets codes with the top bit set print as plain digits, such as 80000009.
  // Eight digits and the terminator fit well within the 16 characters.
  static std::string Hex(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(v));
    return text;
  }
  // The callbacks are static so that they convert to plain function pointers; the object comes
  // back through user, which must be the Received given when the callback was set.
  static void Key(int32_t key, int32_t pressed, int32_t modifiers, void* user) {
    static_cast<Received*>(user)->lines.push_back("key " + Hex(key) + " " + std::to_string(pressed) + " " +
                                                  Hex(modifiers));
  }
  static void Char(int32_t code, void* user) { static_cast<Received*>(user)->lines.push_back("char " + Hex(code)); }
  // Coordinates are cut to whole numbers to keep the expected lines short, and the unnamed integer
  // argument is left out of the line.
  static void Mouse(int32_t code, float x, float y, float third, float fourth, int32_t, void* user) {
    static_cast<Received*>(user)->lines.push_back("mouse " + Hex(code) + " " + std::to_string(int(x)) + " " +
                                                  std::to_string(int(y)) + " " + std::to_string(int(third)) + " " +
                                                  std::to_string(int(fourth)));
  }
  static void Motion(float x, float y, float, float, int32_t, void* user) {
    static_cast<Received*>(user)->lines.push_back("motion " + std::to_string(int(x)) + " " + std::to_string(int(y)));
  }
};

class MainWindowProcTest : public testing::Test {
 protected:
  // Members are built in declaration order, so window has to stay declared before driver, which
  // takes its handle. Destruction runs the other way round, driver first.
  MainWindowProcTest() : window(100, 50), driver(window.handle) {
    BuildKeyboardLayoutTable();
    // The shift flag is a global shared by all tests in the process, so it is cleared before and
    // after each one; a test that stops halfway cannot pass a held shift on.
    g_shift_down = 0;
    driver.SetMode(0, "test");  // 1024 x 768
    driver.SetKeyCallback(&Received::Key, &received);
    driver.SetCharCallback(&Received::Char, &received);
    driver.SetMouseCallback(&Received::Mouse, &received);
    driver.SetMotionCallback(&Received::Motion, &received);
    // Drops whatever the setup itself recorded, so that tests can compare the complete call list
    // with what their own messages caused.
    driver.ClearCalls();
  }
  // The window may already be gone, as after the closing test, and then there is no one to send
  // the message to. Otherwise unregistering here keeps the procedure from holding a pointer to a
  // destroyed driver.
  ~MainWindowProcTest() override {
    // The driver goes before the window, whose destruction still sends it messages.
    if (plat::IsWindow(window.handle)) Send(kMsgUnregisterDriver);
    g_shift_down = 0;
  }

  // Bypasses the message queue, so the thread's key state does not follow the keys sent this way;
  // tests that depend on modifier bits have to inject keys and pump instead.
  intptr_t Send(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    return MainWindowProc(window.handle, message, wParam, lParam);
  }
  // The driver's address travels as an integer in lParam, so the driver has to outlive its
  // registration.
  void Register() { Send(kMsgRegisterDriver, 0, reinterpret_cast<intptr_t>(&driver)); }

  TestWindow window;
  RecordingGKGL driver;
  Received received;
};

TEST_F(MainWindowProcTest, CreationAndResizesKeepHalfTheWindowSize) {
  EXPECT_EQ(g_window_half_width, 320);
  EXPECT_EQ(g_window_half_height, 240);
  Register();
  // The half sizes come from the display's size, the handler gets the message's.
  EXPECT_EQ(Send(plat::WM_SIZE, plat::SIZE_RESTORED, plat::MakeLParam(800, 600)), 0);
  // 1024 x 768 halves to 512 x 384, while the message's 800 x 600 would give 400 x 300, so these
  // values show which size was used.
  EXPECT_EQ(g_window_half_width, 512);
  EXPECT_EQ(g_window_half_height, 384);
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"OnSize(0, 800, 600)"});
}

TEST_F(MainWindowProcTest, AWindowWithoutARegisteredDisplayGetsTheDefaultProcedure) {
  // The count covers the whole process, so the test compares it with its starting value rather
  // than with a fixed number.
  const size_t before = RegisteredDisplayCount();
  EXPECT_EQ(Send(plat::WM_SETCURSOR, window.handle, plat::MakeLParam(1, plat::WM_MOUSEMOVE)), 0);
  EXPECT_EQ(Send(plat::WM_XBUTTONDOWN, plat::MakeWParam(0, plat::XBUTTON1), 0), 0);
  EXPECT_EQ(Send(plat::WM_KEYDOWN, 'A'), 0);
  EXPECT_EQ(Send(kMsgUnregisterDriver), 0);
  // The default procedure minimises on request.
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_MINIMIZE), 0);
  EXPECT_TRUE(plat::IsWindowMinimized(window.handle));
  plat::ShowWindow(window.handle, plat::SW_RESTORE);
  // The socket message is taken without a display (no reactor: nothing happens).
  EXPECT_EQ(Send(kMsgSocketNotify, 5, 1), 0);
  EXPECT_TRUE(driver.Calls().empty());
  EXPECT_TRUE(received.lines.empty());

  Register();
  EXPECT_EQ(RegisteredDisplayCount(), before + 1);
  // The same message returned 0 before the registration; 1 tells the system that the cursor has
  // been dealt with.
  EXPECT_EQ(Send(plat::WM_SETCURSOR, window.handle, plat::MakeLParam(1, plat::WM_MOUSEMOVE)), 1);
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"HideCursor()"});
}

TEST_F(MainWindowProcTest, ASecondRegistrationChangesNothingAndUnregisteringReturnsToTheDefault) {
  Register();
  const size_t registered = RegisteredDisplayCount();
  // This driver dies at the end of the test body, before the fixture's destructor runs, so a
  // registration that replaced the first would leave a dangling pointer behind.
  RecordingGKGL second(window.handle);
  EXPECT_EQ(Send(kMsgRegisterDriver, 0, reinterpret_cast<intptr_t>(&second)), 0);
  EXPECT_EQ(RegisteredDisplayCount(), registered);
  Send(plat::WM_MOVE);
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"OnMove()"});
  EXPECT_TRUE(second.Calls().empty());

  EXPECT_EQ(Send(kMsgUnregisterDriver), 0);
  EXPECT_EQ(RegisteredDisplayCount(), registered - 1);
  Send(plat::WM_MOVE);
  EXPECT_EQ(driver.Calls().size(), 1u);
}

// Letters and digits arrive as the character they give under the tracked shift: '1' with shift is
// '!' (21), 'A' is 41 with shift and 61 without. Shift itself only changes the flag and adds no
// line, and Alt+Enter adds none either.
TEST_F(MainWindowProcTest, KeysGiveTheirCodesShiftAloneNothingAndAltEnterTogglesTheWindowMode) {
  Register();
  Send(plat::WM_KEYDOWN, plat::VK_SHIFT);
  EXPECT_EQ(g_shift_down, 1);
  Send(plat::WM_KEYDOWN, '1');
  Send(plat::WM_KEYUP, 'A');
  Send(plat::WM_KEYUP, plat::VK_SHIFT);
  EXPECT_EQ(g_shift_down, 0);
  Send(plat::WM_KEYDOWN, 'A');
  Send(plat::WM_KEYDOWN, plat::VK_F1);
  Send(plat::WM_SYSKEYDOWN, plat::VK_CONTROL);
  EXPECT_EQ(Send(plat::WM_SYSKEYDOWN, plat::VK_RETURN), 0);
  // A held Alt+Enter repeats (lParam bit 30): the mode toggles once.
  EXPECT_EQ(Send(plat::WM_SYSKEYDOWN, plat::VK_RETURN, intptr_t{1} << 30), 0);
  EXPECT_EQ(Send(plat::WM_SYSKEYUP, plat::VK_RETURN), 0);
  Send(plat::WM_SYSKEYUP, plat::VK_CONTROL);
  // The modifier bits are those of the thread's key state: nothing is held.
  EXPECT_EQ(received.lines, (std::vector<std::string>{"key 21 1 0", "key 41 0 0", "key 61 1 0", "key f70 1 0",
                                                      "key f11 1 0", "key f11 0 0"}));
  EXPECT_EQ(driver.Calls(), std::vector<std::string>{"ToggleWindowMode()"});
}

TEST_F(MainWindowProcTest, CharactersArriveOnlyWhileTheDriverWantsThem) {
  Register();
  driver.m_charEvents = 0;
  Send(plat::WM_CHAR, 'x');
  driver.m_charEvents = 1;
  // Only the low byte gets through: 1e9 arrives as e9. The 'x' sent while the flag was 0 is
  // dropped, not kept for later.
  Send(plat::WM_CHAR, 0x1E9);
  EXPECT_EQ(Send(plat::WM_SYSCHAR, 'y'), 0);
  EXPECT_EQ(Send(plat::WM_DEADCHAR, 'z'), 0);
  EXPECT_EQ(received.lines, std::vector<std::string>{"char e9"});
}

TEST_F(MainWindowProcTest, ButtonsCarryTheShiftOfTheirMessageAndTakeTheCapture) {
  Register();
  // The negative y checks that the packed 16-bit halves are read as signed; read unsigned, -3
  // would come out as 65533.
  const intptr_t at = plat::MakeLParam(10, -3);
  // The code combines the button, 1 for a press and the top bit for shift: left is 8, so a shifted
  // press gives 8 + 1 + 80000000 = 80000009, and its release without shift gives 8.
  EXPECT_EQ(Send(plat::WM_LBUTTONDOWN, plat::MK_LBUTTON | plat::MK_SHIFT, at), 0);
  EXPECT_EQ(plat::CaptureWindow(), window.handle);
  EXPECT_EQ(Send(plat::WM_LBUTTONUP, 0, at), 0);
  EXPECT_EQ(plat::CaptureWindow(), 0u);
  Send(plat::WM_RBUTTONDOWN, 0, at);
  Send(plat::WM_RBUTTONUP, plat::MK_SHIFT, at);
  Send(plat::WM_MBUTTONDOWN, 0, at);
  Send(plat::WM_MBUTTONUP, 0, at);
  // Handled side buttons answer 1 where the left button answers 0. Their wParam holds the key
  // flags in the low word and the button in the high word, so shift has to be taken from the low
  // word alone.
  EXPECT_EQ(Send(plat::WM_XBUTTONDOWN, plat::MakeWParam(0, plat::XBUTTON1), at), 1);
  EXPECT_EQ(Send(plat::WM_XBUTTONUP, plat::MakeWParam(0, plat::XBUTTON1), at), 1);
  EXPECT_EQ(Send(plat::WM_XBUTTONDOWN, plat::MakeWParam(plat::MK_SHIFT, plat::XBUTTON2), at), 1);
  EXPECT_EQ(Send(plat::WM_XBUTTONUP, plat::MakeWParam(0, plat::XBUTTON2), at), 1);
  EXPECT_EQ(received.lines,
            (std::vector<std::string>{"mouse 80000009 10 -3 0 0", "mouse 8 10 -3 0 0", "mouse 21 10 -3 0 0",
                                      "mouse 80000020 10 -3 0 0", "mouse 11 10 -3 0 0", "mouse 10 10 -3 0 0",
                                      "mouse 101 10 -3 0 0", "mouse 100 10 -3 0 0", "mouse 80000201 10 -3 0 0",
                                      "mouse 200 10 -3 0 0"}));
}

TEST_F(MainWindowProcTest, AWheelNotchIsAPressAndAReleaseWithTheShiftOfTheKeyMessages) {
  Register();
  // Screen coordinates; the window's client area starts at (100, 50).
  const intptr_t at = plat::MakeLParam(110, 70);
  // The shift flag in this message is ignored, giving 81 and 80 without the top bit, because
  // g_shift_down is still 0. The position is turned from screen to client: 110 - 100 = 10 and 70 -
  // 50 = 20.
  Send(plat::WM_MOUSEWHEEL, plat::MakeWParam(plat::MK_SHIFT, plat::WHEEL_DELTA), at);
  g_shift_down = 1;
  // Three notches in one message still make a single press and release; only the sign of the
  // distance counts.
  Send(plat::WM_MOUSEWHEEL, plat::MakeWParam(0, 3 * plat::WHEEL_DELTA), at);
  Send(plat::WM_MOUSEWHEEL, plat::MakeWParam(0, -plat::WHEEL_DELTA), at);
  g_shift_down = 0;
  // A distance of zero falls on the same side as a negative one and gives 41 and 40.
  EXPECT_EQ(Send(plat::WM_MOUSEWHEEL, plat::MakeWParam(0, 0), at), 0);
  EXPECT_EQ(received.lines,
            (std::vector<std::string>{"mouse 81 10 20 0 0", "mouse 80 10 20 0 0", "mouse 80000081 10 20 0 0",
                                      "mouse 80000080 10 20 0 0", "mouse 80000041 10 20 0 0",
                                      "mouse 80000040 10 20 0 0", "mouse 41 10 20 0 0", "mouse 40 10 20 0 0"}));
}

TEST_F(MainWindowProcTest, WindowSideMessagesReachTheDisplay) {
  Register();
  Send(plat::WM_MOUSEMOVE, 0, plat::MakeLParam(-5, 7));
  Send(plat::WM_ACTIVATEAPP, 1);
  Send(plat::WM_ACTIVATEAPP, 0);
  // Marks the window as needing paint, without which the first WM_PAINT would have nothing to draw
  // and OnPaint would not be recorded.
  plat::InvalidateWindow(window.handle);
  EXPECT_EQ(Send(plat::WM_PAINT), 0);
  Send(plat::WM_PAINT);  // painted already: nothing to do
  EXPECT_EQ(Send(plat::WM_QUERYNEWPALETTE), 0);
  Send(plat::WM_PALETTECHANGED, 9);
  EXPECT_EQ(Send(plat::WM_INPUTLANGCHANGE), 0);
  EXPECT_EQ(received.lines, std::vector<std::string>{"motion -5 7"});
  EXPECT_EQ(driver.Calls(), (std::vector<std::string>{"OnActivateApp(1)", "OnActivateApp(0)", "OnPaint()",
                                                      "OnQueryNewPalette()", "OnPaletteChanged(9)"}));
}

TEST_F(MainWindowProcTest, TheScreenSaverAndMonitorPowerAreRefusedOtherSystemCommandsAreNot) {
  Register();
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_SCREENSAVE), 0);
  // The low four bits of a system command's wParam belong to the system, so the command has to be
  // recognised with the 2 set in them.
  EXPECT_EQ(Send(plat::WM_SYSCOMMAND, plat::SC_MONITORPOWER | 2), 0);
  EXPECT_FALSE(plat::IsWindowMinimized(window.handle));
  Send(plat::WM_SYSCOMMAND, plat::SC_MINIMIZE);
  EXPECT_TRUE(plat::IsWindowMinimized(window.handle));
}

TEST_F(MainWindowProcTest, ClosingTheWindowDestroysItPostsTheQuitAndForgetsItsDisplay) {
  Register();
  const size_t registered = RegisteredDisplayCount();
  ASSERT_TRUE(plat::InjectCloseRequest(window.handle));
  // Pump returns false once it meets the quit message, which shows that the close request ran
  // through to the window's destruction.
  EXPECT_FALSE(TestWindow::Pump());
  EXPECT_FALSE(plat::IsWindow(window.handle));
  // No unregister message was sent here; the destruction itself removes the entry.
  EXPECT_EQ(RegisteredDisplayCount(), registered - 1);
}

// Through the platform's input injection, as a player's keys arrive: the
// window's messages are pumped, so the key state follows them.
TEST_F(MainWindowProcTest, InjectedKeysReachTheKeyCallbackWithTheirCodesAndModifiers) {
  Register();
  plat::SetKeyboardFocus(window.handle);
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_SHIFT, true));
  ASSERT_TRUE(plat::InjectKey(window.handle, '1', true));
  ASSERT_TRUE(plat::InjectKey(window.handle, '1', false));
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_SHIFT, false));
  ASSERT_TRUE(plat::InjectKey(window.handle, 'A', true));
  ASSERT_TRUE(plat::InjectKey(window.handle, 'A', false));
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_MENU, true));
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_RETURN, true));
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_RETURN, false));
  ASSERT_TRUE(plat::InjectKey(window.handle, 'X', true));
  ASSERT_TRUE(plat::InjectKey(window.handle, plat::VK_MENU, false));
  ASSERT_TRUE(plat::InjectKey(window.handle, 'X', false));
  // The injected keys wait in the queue until this call, which delivers them in order and returns
  // true as no quit is among them.
  EXPECT_TRUE(TestWindow::Pump());
  // Shift shows as 80000000 and Alt as 20000000, read as each message is handled: Alt's press
  // already carries its own bit and its release no longer does, so X, let go after Alt, reports 0.
  // Enter under Alt leaves no line, only the one toggle checked below.
  EXPECT_EQ(received.lines,
            (std::vector<std::string>{"key 21 1 80000000", "key 21 0 80000000", "key 61 1 0", "key 61 0 0",
                                      "key f12 1 20000000", "key 78 1 20000000", "key f12 0 0", "key 78 0 0"}));
  EXPECT_EQ(driver.Count("ToggleWindowMode"), 1u);
}

}  // namespace

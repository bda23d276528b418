/*
 * Drives the window layer through the headless back end and compares the messages that
 * RecordingProc stored with the expected order and packing. Calls such as CreateWindow, ShowWindow
 * and SetWindowBounds deliver their messages before they return, while injected input waits until
 * the owner thread pumps. Tests therefore clear the Recorder just before the step they examine,
 * and often pump first to be rid of the paint left by creation. The thread tests check what
 * happens when a window's owner is not the calling thread or has ended.
 */
#include "platform/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/windowinput.h"
#include "windowfixture.h"

namespace {

using namespace plat;
using wintest::Recorder;
using Numbers = std::vector<uint32_t>;

class WindowTest : public wintest::WindowFixture {};

TEST_F(WindowTest, CreateDeliversCreateWithTheSizeBeforeReturningThenShowsAndActivates) {
  // The main window's style: pop-up, visible, clipping, caption, system menu, minimise box.
  WindowHandle w = CreateWindow(wintest::kClass, "", 0x96ca0000u, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
  ASSERT_NE(w, 0u);
  // CreateWindow is called directly here, so the handle has to be listed by hand for TearDown to
  // destroy the window; the fixture's Create does this itself.
  m_windows.push_back(w);
  EXPECT_EQ(Recorder::s_createWidth, 640);
  EXPECT_EQ(Recorder::s_createHeight, 480);
  // No pump has run yet, so this list holds only what was delivered inside CreateWindow.
  EXPECT_EQ(Recorder::Numbers(w), (Numbers{WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_SETFOCUS}));
  const auto sizes = Recorder::Of(WM_SIZE);
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes[0].lParam, 0x01E00280);  // 480 << 16 | 640
  EXPECT_EQ(Recorder::Of(WM_ACTIVATEAPP)[0].wParam, 1u);

  // Centred on the default 1920 x 1080 desktop; no frame, so client = window.
  Rect rect;
  ASSERT_TRUE(GetWindowRect(w, &rect));
  // Left is (1920 - 640) / 2 = 640 and top is (1080 - 480) / 2 = 300; adding the size gives right
  // 1280 and bottom 780.
  EXPECT_EQ(rect, (Rect{640, 300, 1280, 780}));
  ASSERT_TRUE(GetClientRect(w, &rect));
  EXPECT_EQ(rect, (Rect{0, 0, 640, 480}));
  auto shown = m_headless->Shown(w);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->visible);
  EXPECT_TRUE(shown->focused);
  EXPECT_EQ(shown->ClientWidth(), 640);
  EXPECT_EQ(shown->ClientHeight(), 480);
  EXPECT_EQ(ActiveWindow(), w);
  EXPECT_EQ(KeyboardFocus(), w);
  EXPECT_TRUE(IsApplicationActive());
}

TEST_F(WindowTest, ClassesAreNamedCaseInsensitivelyAndOutliveNoWindow) {
  // The name differs from the fixture's class only in case, so it counts as a duplicate and is
  // refused.
  EXPECT_FALSE(RegisterWindowClass(WindowClass{"kestestwindow", &wintest::RecordingProc, 0}));
  EXPECT_FALSE(RegisterWindowClass(WindowClass{"NoProcedure", nullptr, 0}));
  EXPECT_EQ(CreateWindow("NoSuchClass", "", 0, 0, 0, 10, 10), 0u);
  WindowHandle w = CreateWindow("KESTESTWINDOW", "", 0, 0, 0, 10, 10);
  ASSERT_NE(w, 0u);
  m_windows.push_back(w);
  EXPECT_FALSE(UnregisterWindowClass(wintest::kClass));  // a window of it exists
  // The class can be unregistered only once its last window is gone. TearDown repeats both calls
  // and ignores their results.
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterWindowClass("kesTESTwindow"));
  EXPECT_FALSE(IsWindowClassRegistered(wintest::kClass));
}

TEST_F(WindowTest, RefusedCreateFailsAndDestroysTheWindow) {
  // The procedure now answers WM_CREATE with -1. The window gets WM_DESTROY and none of the size,
  // show or activation messages.
  Recorder::s_refuseCreate = true;
  EXPECT_EQ(Create(), 0u);
  EXPECT_EQ(WindowCount(), 0u);
  const auto all = Recorder::All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].message, WM_CREATE);
  EXPECT_EQ(all[1].message, WM_DESTROY);
}

TEST_F(WindowTest, CloseThroughTheDefaultProcedureDestroysAndQuitIsNeverDispatched) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  // Handles what creation left queued, so that the list checked below starts with the close
  // request.
  Pump();
  Recorder::Clear();
  Recorder::s_quitOnDestroy = true;
  ASSERT_TRUE(InjectCloseRequest(w));

  Message m;
  int got = 1;
  // GetWindowMessage gives 1 for an ordinary message and 0 for WM_QUIT. Dispatching the close
  // leads to WM_DESTROY, whose handler posts quit with code 7, and that ends the loop. The bound
  // of 100 keeps a missing quit from looping on without end.
  for (int i = 0; i < 100 && got == 1; ++i) {
    got = GetWindowMessage(m);
    if (got == 1) DispatchWindowMessage(m);
  }
  ASSERT_EQ(got, 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Recorder::Numbers(w), (Numbers{WM_CLOSE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_DESTROY}));
  EXPECT_FALSE(m_headless->Shown(w));
  EXPECT_FALSE(IsApplicationActive());

  // Dispatching the quit reaches no procedure.
  Recorder::Clear();
  EXPECT_EQ(DispatchWindowMessage(m), 0);
  EXPECT_TRUE(Recorder::All().empty());
  // Posts to the destroyed window are refused; a send answers 0.
  EXPECT_FALSE(PostWindowMessage(w, WM_USER));
  // A live window would answer 8, so 0 shows that the procedure was not reached.
  EXPECT_EQ(SendWindowMessage(w, wintest::kDoubleIt, 4), 0);
}

TEST_F(WindowTest, AltF4ClosesThroughTheDefaultProcedure) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  // Alt has to be down before F4 for the pair to mean close. All four key events are injected
  // before the one Pump that handles them.
  ASSERT_TRUE(InjectKey(w, VK_MENU, true));
  ASSERT_TRUE(InjectKey(w, VK_F4, true));
  ASSERT_TRUE(InjectKey(w, VK_F4, false));
  ASSERT_TRUE(InjectKey(w, VK_MENU, false));
  Pump();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(Recorder::Of(WM_DESTROY).size(), 1u);
}

TEST_F(WindowTest, MinimiseAndRestoreReportSizeAndActivation) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Recorder::Clear();
  EXPECT_TRUE(ShowWindow(w, SW_MINIMIZE));
  EXPECT_TRUE(IsWindowMinimized(w));
  EXPECT_FALSE(IsApplicationActive());
  Rect client;
  ASSERT_TRUE(GetClientRect(w, &client));
  // A minimised window has an empty client area, which matches the zero lParam of its WM_SIZE
  // below.
  EXPECT_EQ(client, Rect{});
  EXPECT_TRUE(m_headless->Shown(w)->minimized);

  ShowWindow(w, SW_MINIMIZE);  // no change, no message
  ShowWindow(w, SW_RESTORE);
  EXPECT_FALSE(IsWindowMinimized(w));
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_FALSE(m_headless->Shown(w)->minimized);
  // The first three messages come from minimising and the last three from restoring; the repeated
  // minimise between them adds none.
  EXPECT_EQ(Recorder::Numbers(w),
            (Numbers{WM_SIZE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_SIZE, WM_ACTIVATEAPP, WM_SETFOCUS}));
  const auto sizes = Recorder::Of(WM_SIZE);
  EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
  EXPECT_EQ(sizes[0].lParam, 0);
  EXPECT_EQ(sizes[1].wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes[1].lParam, MakeLParam(640, 480));
  const auto activation = Recorder::Of(WM_ACTIVATEAPP);
  EXPECT_EQ(activation[0].wParam, 0u);
  EXPECT_EQ(activation[1].wParam, 1u);

  // ShowWindow returns whether the window was visible before the call: true when hiding it here,
  // false when showing it again below.
  EXPECT_TRUE(ShowWindow(w, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(w));
  EXPECT_FALSE(ShowWindow(w, SW_SHOWNA));
  EXPECT_TRUE(m_headless->Shown(w)->visible);
}

TEST_F(WindowTest, BoundsCaptionStyleAndMetrics) {
  // Without WS_VISIBLE the window starts hidden, so the first SetWindowBounds with kBoundsShow
  // also has to show and activate it.
  WindowHandle w = Create(WS_POPUP);
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(IsWindowVisible(w));
  Recorder::Clear();

  ASSERT_TRUE(SetWindowBounds(w, 10, 20, 800, 600, kBoundsShow));
  EXPECT_EQ(Recorder::Numbers(w), (Numbers{WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ACTIVATEAPP, WM_SETFOCUS}));
  EXPECT_EQ(Recorder::Of(WM_SIZE)[0].lParam, 0x02580320);  // 600 << 16 | 800
  EXPECT_EQ(Recorder::Of(WM_MOVE)[0].lParam, MakeLParam(10, 20));
  EXPECT_EQ(m_headless->Shown(w)->clientRect, (Rect{10, 20, 810, 620}));
  Recorder::Clear();
  ASSERT_TRUE(SetWindowBounds(w, 0, 0, 800, 600, kBoundsNoMove));  // same size: nothing to tell
  // With kBoundsNoSize the zero width and height are ignored, so the window keeps 800 x 600 and
  // only WM_MOVE follows.
  ASSERT_TRUE(SetWindowBounds(w, -5, 7, 0, 0, kBoundsNoSize));
  EXPECT_EQ(Recorder::Numbers(w), (Numbers{WM_MOVE}));
  // The x position sits in the low 16 bits, where -5 is 0xFFFB. It must be read back as a signed
  // value, or it would come out as 65531.
  EXPECT_EQ(XFromLParam(Recorder::Of(WM_MOVE)[0].lParam), -5);

  ASSERT_TRUE(SetWindowCaption(w, "KessaranMark 2018"));
  EXPECT_EQ(WindowCaption(w), "KessaranMark 2018");
  EXPECT_EQ(m_headless->Shown(w)->caption, "KessaranMark 2018");

  // The call returns the old style. The new one leaves out WS_VISIBLE, yet the window stays
  // visible: a style change does not hide it.
  EXPECT_EQ(SetWindowStyle(w, WS_POPUP | WS_CAPTION) & WS_VISIBLE, WS_VISIBLE);
  EXPECT_EQ(WindowStyle(w), WS_POPUP | WS_CAPTION | WS_VISIBLE);

  const Rect client{0, 0, 1024, 768};
  // The style has a caption, but no frame is added around the client area, so both rectangles are
  // the same.
  EXPECT_EQ(WindowRectForClient(client, 0x96ca0000u, true), client);
  EXPECT_EQ(SystemMetric(SM_CXSCREEN), 1920);
  EXPECT_EQ(SystemMetric(SM_CYSCREEN), 1080);
  EXPECT_EQ(SystemMetric(SM_CXDLGFRAME), 0);
  EXPECT_EQ(SystemMetric(SM_CYMENU), 0);
  SetHeadlessDesktopSize(1280, 1024);
  EXPECT_EQ(SystemMetric(SM_CXSCREEN), 1280);
  EXPECT_EQ(SystemMetric(SM_CYSCREEN), 1024);
  SetHeadlessDesktopSize(-1, 5);  // nonsense restores the default
  EXPECT_EQ(SystemMetric(SM_CXSCREEN), 1920);

  // The setter returns the previous value, which is 0 for a new window.
  EXPECT_EQ(SetWindowUserData(w, 42), 0);
  EXPECT_EQ(WindowUserData(w), 42);
}

TEST_F(WindowTest, InjectedResizeMoveAndFocusArePostedWithTheirPacking) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  Pump();
  Recorder::Clear();
  ASSERT_TRUE(InjectResize(w, 1024, 768));
  ASSERT_TRUE(InjectMove(w, 30, 40));
  ASSERT_TRUE(InjectFocusChange(w, false));
  EXPECT_TRUE(Recorder::All().empty());  // nothing runs before the owner pumps
  // The window's state changes at injection; only the messages about it wait for the pump. The
  // size is thus already new although WM_SIZE has not been handled.
  Rect rect;
  ASSERT_TRUE(GetClientRect(w, &rect));
  EXPECT_EQ(rect, (Rect{0, 0, 1024, 768}));
  EXPECT_FALSE(IsApplicationActive());
  ASSERT_TRUE(InjectFocusChange(w, true));
  Pump();
  // WM_PAINT comes last because it is produced only when no posted message is left, however early
  // the resize made the window need painting.
  EXPECT_EQ(Recorder::Numbers(w),
            (Numbers{WM_SIZE, WM_MOVE, WM_ACTIVATEAPP, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_SETFOCUS, WM_PAINT}));
  EXPECT_EQ(Recorder::Of(WM_SIZE)[0].lParam, MakeLParam(1024, 768));
  EXPECT_EQ(Recorder::Of(WM_MOVE)[0].lParam, MakeLParam(30, 40));
  EXPECT_EQ(Recorder::Of(WM_ACTIVATEAPP)[0].wParam, 0u);
  EXPECT_EQ(Recorder::Of(WM_ACTIVATEAPP)[1].wParam, 1u);
  // Right is 30 + 1024 = 1054 and bottom is 40 + 768 = 808.
  EXPECT_EQ(m_headless->Shown(w)->clientRect, (Rect{30, 40, 1054, 808}));
}

TEST_F(WindowTest, PaintComesWhenNothingElseIsQueuedAndStopsOnceValidated) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(PostWindowMessage(w, WM_USER));
  Message m;
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_USER);  // posted messages first
  ASSERT_TRUE(PeekWindowMessage(m));
  EXPECT_EQ(m.message, WM_PAINT);
  Rect update;
  EXPECT_TRUE(GetUpdateRect(w, &update));
  EXPECT_EQ(update, (Rect{0, 0, 640, 480}));
  ASSERT_TRUE(PeekWindowMessage(m));  // still there: nobody painted
  EXPECT_EQ(m.message, WM_PAINT);
  // The begin and end pair marks the window as painted, which is what stops WM_PAINT from coming
  // back.
  EXPECT_NE(BeginWindowPaint(w), 0u);
  EndWindowPaint(w);
  EXPECT_FALSE(PeekWindowMessage(m));
  // A null rectangle is allowed when only the yes or no answer is wanted.
  EXPECT_FALSE(GetUpdateRect(w, nullptr));

  Recorder::Clear();
  ASSERT_TRUE(InjectExpose(w));
  // The paint goes straight to the procedure: it is recorded although nothing was pumped.
  ASSERT_TRUE(UpdateWindow(w));  // paints at once
  EXPECT_EQ(Recorder::Numbers(w), (Numbers{WM_PAINT}));
  EXPECT_FALSE(PeekWindowMessage(m));  // the default procedure validated it
}

class WindowThreads : public wintest::WindowFixture {};

TEST_F(WindowThreads, OnlyTheOwnerThreadDestroysAWindow) {
  WindowHandle w = Create();
  ASSERT_NE(w, 0u);
  // Starts as true, so the false checked below can only come from the refused call on the other
  // thread.
  bool destroyed = true;
  std::thread other([&] { destroyed = DestroyWindow(w); });
  other.join();
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(WindowOwnerThread(w), std::this_thread::get_id());
}

TEST_F(WindowThreads, WindowsEndWithTheirThread) {
  WindowHandle w = 0;
  // The handle is not added to m_windows, because the window has to end with the thread that owns
  // it. Join makes the write to w visible to the test.
  std::thread owner([&] { w = CreateWindow(wintest::kClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50); });
  owner.join();
  ASSERT_NE(w, 0u);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(WindowCount(), 0u);
  EXPECT_EQ(SendWindowMessage(w, wintest::kDoubleIt, 2), 0);
  EXPECT_FALSE(IsApplicationActive());
}

}  // namespace

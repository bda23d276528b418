// The X11 back end on a real X server, beyond the scenarios both back ends
// share: what the window system sees of the program's windows and what it
// does to them.
#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clipboard.h"
#include "platform/cursor.h"
#include "platform/message.h"
#include "platform/windowregistry.h"
#include "platform/x11native.h"
#include "tests/support/hangbound.h"
#include "x11fixture.h"

namespace {

using namespace plat;
using wintest::Recorder;

class X11Window : public wintest::X11Fixture {};

// The peer's view of a text property of a window.
std::string TextProperty(Display* display, Window window, const char* name, const char* type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string out;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False,
                         XInternAtom(display, type, False), &actual, &format, &count, &after, &data) == Success &&
      data && format == 8) {
    out.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data) XFree(data);
  return out;
}

TEST_F(X11Window, MapsAtTheSizeAskedAndFollowsTheWindowSystem) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const Window xwin = XWindowOf(w);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(m_peer, xwin, &attributes));
  EXPECT_EQ(attributes.width, 640);
  EXPECT_EQ(attributes.height, 480);
  EXPECT_EQ(attributes.map_state, IsViewable);
  Rect client;
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
  EXPECT_EQ(TextProperty(m_peer, xwin, "WM_NAME", "STRING"), "test");
  EXPECT_TRUE(IsApplicationActive());

  // The caption is 8-bit text; the window manager reads it as UTF-8 too.
  ASSERT_TRUE(SetWindowCaption(w, "Kessaran \xE9"));
  Settle();
  EXPECT_EQ(TextProperty(m_peer, xwin, "WM_NAME", "STRING"), "Kessaran \xE9");
  EXPECT_EQ(TextProperty(m_peer, xwin, "_NET_WM_NAME", "UTF8_STRING"), "Kessaran \xC3\xA9");

  // The window system resizes and moves it.
  XResizeWindow(m_peer, xwin, 800, 600);
  XMoveWindow(m_peer, xwin, 200, 100);
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_MOVE).empty(); }));
  ASSERT_EQ(Recorder::Of(WM_SIZE).size(), 1u);
  EXPECT_EQ(Recorder::Of(WM_SIZE)[0].lParam, MakeLParam(800, 600));
  EXPECT_EQ(Recorder::Of(WM_MOVE)[0].lParam, MakeLParam(200, 100));
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client, (Rect{0, 0, 800, 600}));
  Point origin{0, 0};
  ASSERT_TRUE(ClientToScreen(w, &origin));
  EXPECT_EQ(origin, (Point{200, 100}));

  // The program moves it: the server follows, and its report of the change
  // is no second WM_SIZE.
  Recorder::Clear();
  ASSERT_TRUE(SetWindowBounds(w, 10, 20, 300, 200));
  Settle();
  Pump();
  ASSERT_TRUE(XGetWindowAttributes(m_peer, xwin, &attributes));
  EXPECT_EQ(attributes.x, 10);
  EXPECT_EQ(attributes.y, 20);
  EXPECT_EQ(attributes.width, 300);
  EXPECT_EQ(attributes.height, 200);
  EXPECT_EQ(Recorder::Of(WM_SIZE).size(), 1u);
  EXPECT_EQ(Recorder::Of(WM_MOVE).size(), 1u);
}

TEST_F(X11Window, TheCloseButtonEndsThePumpThroughDestroyAndQuit) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const Window xwin = XWindowOf(w);
  Recorder::s_quitOnDestroy = true;  // as the main window's procedure does
  PeerClose(w);
  Settle();
  Message m;
  int got = 1;
  for (int i = 0; i < 100 && got == 1 && WaitForWindowMessage(kestest::kHangBoundMs); ++i) {
    got = GetWindowMessage(m);
    if (got == 1) {
      TranslateKeyMessage(m);
      DispatchWindowMessage(m);
    }
  }
  ASSERT_EQ(got, 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_FALSE(IsWindow(w));
  const auto numbers = Recorder::Numbers(w);
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(numbers.front(), WM_CLOSE);
  EXPECT_EQ(numbers.back(), WM_DESTROY);
  // The X window went with it.
  Settle();
  XWindowAttributes attributes;
  EXPECT_EQ(XGetWindowAttributes(m_peer, xwin, &attributes), 0);
}

TEST_F(X11Window, SettingTheCursorPositionWarpsThePointer) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  SetCursorPosition(100 + 30, 50 + 40);
  Settle();
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned mask = 0;
  ASSERT_TRUE(XQueryPointer(m_peer, DefaultRootWindow(m_peer), &root, &child, &rootX, &rootY, &x, &y, &mask));
  EXPECT_EQ(rootX, 130);
  EXPECT_EQ(rootY, 90);
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_MOUSEMOVE).empty(); }));
  const auto moves = Recorder::Of(WM_MOUSEMOVE);
  EXPECT_EQ(moves.back().lParam, MakeLParam(30, 40));
  EXPECT_EQ(CursorPosition(), (Point{130, 90}));
}

TEST_F(X11Window, TheHiddenCursorIsTheInvisibleOne) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(m_x11->DefinedCursor(w), 0u);  // the arrow of the root
  ShowCursor(false);
  Settle();
  EXPECT_NE(m_x11->InvisibleCursor(), 0u);
  EXPECT_EQ(m_x11->DefinedCursor(w), m_x11->InvisibleCursor());
  // A window made while it is hidden hides it too.
  WindowHandle second = Create(WS_POPUP, 0, 0, 50, 50);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(m_x11->DefinedCursor(second), m_x11->InvisibleCursor());
  ShowCursor(true);
  Settle();
  EXPECT_EQ(m_x11->DefinedCursor(w), 0u);
  SetCursorShape(CursorShape::kInvisible);
  Settle();
  EXPECT_EQ(m_x11->DefinedCursor(w), m_x11->InvisibleCursor());
  SetCursorShape(CursorShape::kArrow);
  Settle();
  EXPECT_EQ(m_x11->DefinedCursor(w), 0u);
}

TEST_F(X11Window, CaptureGrabsThePointerAndARefusedGrabIsNoFailure) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  SetCapture(w);
  Settle();
  // Another client cannot have the pointer now.
  const Window root = DefaultRootWindow(m_peer);
  EXPECT_EQ(XGrabPointer(m_peer, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            AlreadyGrabbed);
  PeerMoveTo(50, 20);  // left of and above the window
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_MOUSEMOVE).empty(); }));
  EXPECT_EQ(Recorder::Of(WM_MOUSEMOVE).back().lParam, MakeLParam(-50, -30));
  ReleaseCapture();
  Settle();
  ASSERT_EQ(XGrabPointer(m_peer, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None, CurrentTime),
            GrabSuccess);
  // Held by another client, the grab is refused: logged, and the program
  // goes on with its own capture.
  SetCapture(w);
  Settle();
  EXPECT_EQ(CaptureWindow(), w);
  ReleaseCapture();
  XUngrabPointer(m_peer, CurrentTime);
  Settle();
}

// Asks for the CLIPBOARD as the peer, as any other program would.
std::string PeerReadsClipboard(Display* peer, const char* type, const std::function<void()>& pump) {
  const Window window = XCreateSimpleWindow(peer, DefaultRootWindow(peer), 0, 0, 1, 1, 0, 0, 0);
  const Atom clipboard = XInternAtom(peer, "CLIPBOARD", False);
  const Atom target = XInternAtom(peer, type, False);
  const Atom property = XInternAtom(peer, "PEER_CLIP", False);
  XConvertSelection(peer, clipboard, target, property, window, CurrentTime);
  XFlush(peer);
  XEvent event;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kestest::kHangBoundMs);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    pump();  // the program answers when it looks at its queue
    if (XCheckTypedWindowEvent(peer, window, SelectionNotify, &event)) {
      answered = true;
      break;
    }
    pollfd fd{ConnectionNumber(peer), POLLIN, 0};
    poll(&fd, 1, 5);
  }
  std::string text = answered ? "" : "<no answer>";
  if (answered && event.xselection.property != None) {
    text = TextProperty(peer, window, "PEER_CLIP", type);
  }
  XDestroyWindow(peer, window);
  return text;
}

TEST_F(X11Window, ClipboardTextIsOfferedToOtherClients) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const std::string text = "caf\xE9 au lait";
  ASSERT_TRUE(SetClipboardText(text.data(), text.size()));
  Settle();
  auto pump = [this] { m_x11->Sync(); };
  EXPECT_EQ(PeerReadsClipboard(m_peer, "UTF8_STRING", pump), "caf\xC3\xA9 au lait");
  EXPECT_EQ(PeerReadsClipboard(m_peer, "STRING", pump), text);
  EXPECT_EQ(GetClipboardText(), text);  // the program's own, without asking itself
  ASSERT_TRUE(EmptyClipboard());
  Settle();
  EXPECT_EQ(XGetSelectionOwner(m_peer, XInternAtom(m_peer, "CLIPBOARD", False)), static_cast<Window>(None));
  EXPECT_FALSE(GetClipboardText());
}

// Another program holding the clipboard, on its own connection and thread.
class PeerOwner {
 public:
  // answer: whether it answers requests at all.
  PeerOwner(const std::string& utf8, bool answer) : m_text(utf8), m_answer(answer) {
    m_display = XOpenDisplay(nullptr);
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
    XSync(m_display, False);
    m_thread = std::thread([this] { Serve(); });
  }
  ~PeerOwner() {
    m_stop = true;
    m_thread.join();
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
  }

 private:
  void Serve() {
    while (!m_stop) {
      XEvent event;
      while (XPending(m_display) > 0) {
        XNextEvent(m_display, &event);
        if (event.type != SelectionRequest || !m_answer) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.target == m_utf8) {
          XChangeProperty(m_display, request.requestor, request.property, m_utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
          reply.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(m_display);
      }
      pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
      poll(&fd, 1, 5);
    }
  }

  std::string m_text;
  bool m_answer;
  Display* m_display = nullptr;
  Window m_window = 0;
  Atom m_clipboard = 0;
  Atom m_utf8 = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

TEST_F(X11Window, ClipboardTextOfAnotherClientIsReadAndASilentOwnerGivesTheProgramsOwn) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const std::string own = "mine";
  ASSERT_TRUE(SetClipboardText(own.data(), own.size()));
  Settle();
  {
    // An owner that answers is waited for however slow it is; the program's
    // own wait (a second) tells only an owner that never answers.
    m_x11->SetClipboardWait(kestest::kHangBoundMs);
    PeerOwner peer("na\xC3\xAFve \xE2\x82\xAC", true);
    EXPECT_EQ(GetClipboardText(), "na\xEFve ?");  // Latin-1; the euro sign is not
  }
  {
    m_x11->SetClipboardWait(50);
    PeerOwner silent("never", false);
    EXPECT_EQ(GetClipboardText(), own);
  }
  m_x11->SetClipboardWait(1000);
}

TEST_F(X11Window, TheProgramsCallsFromAnotherThreadRunOnTheXThread) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const std::string text = "from afar";
  ASSERT_TRUE(SetClipboardText(text.data(), text.size()));
  std::atomic<bool> done{false};
  WindowHandle madeThere = 1;
  std::optional<std::string> readThere;
  const std::thread::id self = std::this_thread::get_id();
  std::thread other([&] {
    SetWindowCaption(w, "set elsewhere");
    readThere = GetClipboardText();  // answered when this thread pumps
    // Windows are made on the thread that owns the display.
    madeThere = CreateWindow(wintest::kClass, "elsewhere", WS_POPUP, 0, 0, 10, 10);
    done = true;
    WakeThread(self);
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  other.join();
  Settle();
  EXPECT_EQ(TextProperty(m_peer, XWindowOf(w), "WM_NAME", "STRING"), "set elsewhere");
  EXPECT_EQ(readThere, text);
  EXPECT_EQ(madeThere, 0u);
}

// The server leaves out the releases of a held key's repeats (the back end
// asks it to): a release and a press of the same moment are two taps, the
// release kept, the press a new one, as quick taps of a key made by a
// player or another program are.
TEST_F(X11Window, AReleaseAndAPressOfOneMomentAreTwoTaps) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  const Window xwin = XWindowOf(w);
  const KeyCode space = XKeysymToKeycode(m_peer, XK_space);
  ASSERT_NE(space, 0);
  const auto send = [&](int type, Time time) {
    XEvent event{};
    event.xkey.type = type;
    event.xkey.window = xwin;
    event.xkey.root = DefaultRootWindow(m_peer);
    event.xkey.time = time;
    event.xkey.keycode = space;
    event.xkey.same_screen = True;
    XSendEvent(m_peer, xwin, False, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  };
  Recorder::Clear();
  send(KeyPress, 5000);
  send(KeyRelease, 5012);
  send(KeyPress, 5012);
  send(KeyRelease, 5024);
  Settle();
  Pump();
  std::vector<std::pair<uint32_t, bool>> keys;  // message, and for a press its repeat bit
  for (const wintest::Seen& seen : Recorder::All()) {
    if ((seen.message != WM_KEYDOWN && seen.message != WM_KEYUP) || seen.wParam != VK_SPACE) continue;
    const bool repeat = seen.message == WM_KEYDOWN && ((static_cast<uint64_t>(seen.lParam) >> 30) & 1) != 0;
    keys.emplace_back(seen.message, repeat);
  }
  const std::vector<std::pair<uint32_t, bool>> taps = {
      {WM_KEYDOWN, false}, {WM_KEYUP, false}, {WM_KEYDOWN, false}, {WM_KEYUP, false}};
  EXPECT_EQ(keys, taps);
}

TEST_F(X11Window, FocusTakenByAnotherClientDeactivatesAndReleasesHeldKeys) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  PeerKey(VK_SHIFT, true);
  Settle();
  Pump();
  ASSERT_LT(AsyncKeyState(VK_SHIFT), 0);
  const Window other = XCreateSimpleWindow(m_peer, DefaultRootWindow(m_peer), 0, 0, 20, 20, 0, 0, 0);
  XMapWindow(m_peer, other);
  XSync(m_peer, False);
  XSetInputFocus(m_peer, other, RevertToParent, CurrentTime);
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_ACTIVATEAPP).empty(); }));
  EXPECT_EQ(Recorder::Of(WM_ACTIVATEAPP).back().wParam, 0u);
  EXPECT_FALSE(IsApplicationActive());
  ASSERT_EQ(Recorder::Of(WM_KEYUP).size(), 1u);
  EXPECT_EQ(Recorder::Of(WM_KEYUP)[0].wParam, VK_SHIFT);
  EXPECT_GE(AsyncKeyState(VK_SHIFT), 0);
  PeerKey(VK_SHIFT, false);  // released where the program does not see it

  Recorder::Clear();
  XSetInputFocus(m_peer, XWindowOf(w), RevertToParent, CurrentTime);
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_ACTIVATEAPP).empty(); }));
  EXPECT_EQ(Recorder::Of(WM_ACTIVATEAPP).back().wParam, 1u);
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_EQ(KeyboardFocus(), w);
  XDestroyWindow(m_peer, other);
  Settle();
}

TEST_F(X11Window, ExposureAsksForAPaint) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  XClearArea(m_peer, XWindowOf(w), 0, 0, 10, 10, True);
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_PAINT).empty(); }));
}

TEST_F(X11Window, ALayoutChangeIsTheLanguageChangeMessage) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  // Another client changes the keyboard map (as a layout switch does): one
  // unused key code gets a symbol, then loses it again.
  int first = 0;
  int last = 0;
  XDisplayKeycodes(m_peer, &first, &last);
  int perCode = 0;
  KeySym* old = XGetKeyboardMapping(m_peer, static_cast<KeyCode>(last), 1, &perCode);
  ASSERT_NE(old, nullptr);
  KeySym replacement[8] = {XK_F20};
  XChangeKeyboardMapping(m_peer, last, 1, replacement, 1);
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_INPUTLANGCHANGE).empty(); }));
  EXPECT_EQ(Recorder::Of(WM_INPUTLANGCHANGE)[0].window, w);
  XChangeKeyboardMapping(m_peer, last, perCode, old, 1);
  XFree(old);
  Settle();
}

TEST_F(X11Window, FullScreenCoversTheOutputAndComesBack) {
  WindowHandle w = CreateShown(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(SetWindowFullScreen(w, true));
  Settle();
  EXPECT_TRUE(IsWindowFullScreen(w));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(m_peer, XWindowOf(w), XInternAtom(m_peer, "_NET_WM_STATE", False), 0, 8, False, XA_ATOM,
                               &type, &format, &count, &after, &data),
            Success);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(reinterpret_cast<Atom*>(data)[0], XInternAtom(m_peer, "_NET_WM_STATE_FULLSCREEN", False));
  XFree(data);
  // No window manager runs under the test server: the back end covers the
  // output itself, and the program hears of it as of any resize.
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_SIZE).empty(); }));
  Rect client;
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client.Width(), SystemMetric(SM_CXSCREEN));
  EXPECT_EQ(client.Height(), SystemMetric(SM_CYSCREEN));
  Recorder::Clear();
  ASSERT_TRUE(SetWindowFullScreen(w, false));
  Settle();
  ASSERT_TRUE(PumpUntil([] { return !Recorder::Of(WM_SIZE).empty(); }));
  ASSERT_TRUE(GetClientRect(w, &client));
  EXPECT_EQ(client, (Rect{0, 0, 640, 480}));
  Point origin;
  ASSERT_TRUE(ClientToScreen(w, &origin));
  EXPECT_EQ(origin, (Point{100, 50}));
}

TEST_F(X11Window, ScreenMetricsAndModesComeFromTheServer) {
  EXPECT_EQ(SystemMetric(SM_CXSCREEN), DisplayWidth(m_peer, DefaultScreen(m_peer)));
  EXPECT_EQ(SystemMetric(SM_CYSCREEN), DisplayHeight(m_peer, DefaultScreen(m_peer)));
  EXPECT_GE(SystemMetric(SM_CMONITORS), 1);
  EXPECT_EQ(SystemMetric(SM_CYCAPTION), 0);  // the frame is outside the client area
  const auto modes = OutputDisplayModes();
  ASSERT_FALSE(modes.empty());
  bool current = false;
  for (const DisplayMode& m : modes) {
    EXPECT_GT(m.refreshDenominator, 0u);
    current = current || (m.width == SystemMetric(SM_CXSCREEN) && m.height == SystemMetric(SM_CYSCREEN));
  }
  EXPECT_TRUE(current);
}

TEST_F(X11Window, AnXErrorIsLoggedAndTheProgramGoesOn) {
  WindowHandle w = CreateShown();
  ASSERT_NE(w, 0u);
  X11NativeWindow native;
  ASSERT_TRUE(GetX11NativeWindow(w, &native));
  EXPECT_EQ(native.window, XWindowOf(w));
  EXPECT_EQ(native.display, X11NativeDisplay());
  // Another client destroys the window behind the program's back; the
  // program's next calls on it raise X errors before it hears of that.
  const uint64_t before = X11Backend::XErrorCount();
  XDestroyWindow(m_peer, XWindowOf(w));
  XSync(m_peer, False);
  SetWindowCaption(w, "gone");
  ShowWindow(w, SW_HIDE);
  m_x11->Sync();
  EXPECT_GT(X11Backend::XErrorCount(), before);
  EXPECT_FALSE(GetX11NativeWindow(w, &native));  // the back end heard of it
  EXPECT_TRUE(IsWindow(w));
  EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(X11Window, ADisplayMakesTheDefaultBackEndTheX11One) {
  std::shared_ptr<WindowBackend> chosen = detail::MakeDefaultBackend();
  ASSERT_TRUE(chosen);
  EXPECT_STREQ(chosen->Name(), "x11");
}

}  // namespace

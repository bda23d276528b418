#include "platform/x11backend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <set>

#include "platform/latin1.h"
#include "platform/msgqueue.h"
#include "platform/x11clipboard.h"
#include "platform/x11connection.h"
#include "platform/x11screen.h"
#include "platform/x11xlib.h"

namespace plat {

using x11::ErrorTrap;
using x11::ReadProperty32;
using x11::X11Clipboard;
using x11::X11Connection;
using x11::X11Screen;

namespace {

// Work handed to the X thread through its queue.
class XWork : public QueuedCall {
 public:
  explicit XWork(std::function<void()> work) : m_work(std::move(work)) {}
  void Run() override { m_work(); }
  void Abandon() override {}

 private:
  std::function<void()> m_work;
};

// A message the back end gives once per kind, as it does for X errors.
void LogOnce(const std::string& kind, const std::string& text) {
  static std::mutex lock;
  static auto* seen = new std::set<std::string>();
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!seen->insert(kind).second) return;
  }
  std::fprintf(stderr, "x11: %s\n", text.c_str());
}

// A window without a caption of its own, as a popup is, has no frame.
bool Framed(uint32_t style) { return !(style & WS_POPUP) || (style & WS_CAPTION) == WS_CAPTION; }

// A window with a sizing border: the user may size it (a manager may give
// it a frame of another size, with handles).
bool Sizable(uint32_t style) { return (style & WS_THICKFRAME) != 0; }

// The window manager's hints of the old Motif interface: only the
// decorations are set.
struct MotifHints {
  unsigned long flags;
  unsigned long functions;
  unsigned long decorations;
  long inputMode;
  unsigned long status;
};
constexpr unsigned long kMotifDecorationsHint = 2;

constexpr long kEventMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            StructureNotifyMask | FocusChangeMask | ExposureMask | PropertyChangeMask;

// How long the start waits for the window manager to say how large its
// frame is; a manager that has not answered by then is asked no more, and
// the frame is taken from the first window it frames.
constexpr int kFrameAnswerMs = 1000;
// A side of a frame beyond this is not believed.
constexpr long kMaxFrameSide = 1000;

}  // namespace

std::shared_ptr<X11Backend> X11Backend::Open(const char* displayName) {
  std::shared_ptr<X11Backend> b(new X11Backend());
  b->m_thread = std::this_thread::get_id();
  b->m_connection = X11Connection::Open(displayName);
  if (!b->m_connection) return nullptr;
  // Work for the X thread arrives through its queue.
  OpenMessageQueue();
  X11Connection& c = *b->m_connection;
  ::Display* display = c.display();
  if (c.HasRandr()) XRRSelectInput(display, c.root(), RRScreenChangeNotifyMask);
  if (c.xkbEventType() != 0) {
    // A layout switch changes the group; a new layout replaces the map.
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    // A held key repeats as presses without releases.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    b->m_detectableRepeat = supported == True;
  }
  b->m_screen = std::make_unique<X11Screen>();
  b->m_screen->Refresh(c);
  b->m_clipboard = std::make_unique<X11Clipboard>(c);
  b->LearnFrame();
  XFlush(display);
  return b;
}

void X11Backend::LearnFrame() {
  X11Connection& c = *m_connection;
  if (!c.HasWindowManager() || !c.WindowManagerSupports(c.atoms().netRequestFrameExtents)) return;
  ::Display* display = c.display();
  // Unmapped windows styled as the program's framed windows are, one a
  // user may size and one only the program sizes (a manager may frame them
  // differently), whose frames the manager describes without showing them.
  constexpr uint32_t kStyles[2] = {WS_OVERLAPPED | WS_CAPTION, WS_OVERLAPPED | WS_CAPTION | WS_THICKFRAME};
  Window probes[2] = {0, 0};
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  ErrorTrap trap(display);
  for (int i = 0; i < 2; ++i) {
    probes[i] = XCreateWindow(display, c.root(), 0, 0, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWEventMask, &attributes);
    if (probes[i] == 0) continue;
    ApplyHints(probes[i], kStyles[i], Rect{0, 0, 1, 1});
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probes[i];
    request.xclient.message_type = c.atoms().netRequestFrameExtents;
    request.xclient.format = 32;
    XSendEvent(display, c.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  }
  if (trap.Failed()) {
    for (Window probe : probes)
      if (probe != 0) XDestroyWindow(display, probe);
    return;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFrameAnswerMs);
  bool answered[2] = {probes[0] == 0, probes[1] == 0};
  while (!(answered[0] && answered[1]) && !c.Broken()) {
    XEvent event;
    for (int i = 0; i < 2; ++i) {
      while (!answered[i] && XCheckTypedWindowEvent(display, probes[i], PropertyNotify, &event))
        answered[i] = event.xproperty.atom == c.atoms().netFrameExtents;
    }
    if (answered[0] && answered[1]) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left.count()));
  }
  for (int i = 0; i < 2; ++i) {
    if (probes[i] == 0) continue;
    if (answered[i]) {
      if (const std::optional<FrameInsets> frame = ReadFrameExtents(probes[i])) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_frame[i] = *frame;
      }
    } else {
      LogOnce("frame",
              "the window manager did not say how large its frame is; it is taken from the first window it frames");
    }
    XDestroyWindow(display, probes[i]);
  }
}

std::optional<FrameInsets> X11Backend::ReadFrameExtents(unsigned long xwin) {
  // Left, right, top, bottom.
  const std::vector<unsigned long> sides =
      ReadProperty32(m_connection->display(), xwin, m_connection->atoms().netFrameExtents, XA_CARDINAL, 4);
  if (sides.size() != 4) return std::nullopt;
  // A negative side, read as unsigned, is as far out of range as a huge one.
  const bool sane = std::all_of(sides.begin(), sides.end(),
                                [](unsigned long side) { return side <= static_cast<unsigned long>(kMaxFrameSide); });
  if (!sane) return std::nullopt;
  return FrameInsets{static_cast<int32_t>(sides[0]), static_cast<int32_t>(sides[2]), static_cast<int32_t>(sides[1]),
                     static_cast<int32_t>(sides[3])};
}

void X11Backend::OnFrameExtents(WindowHandle window, unsigned long xwin) {
  Native n;
  if (!Find(window, &n) || n.xwin != xwin) return;
  if (!Framed(n.style) || n.fullScreen) return;
  const std::optional<FrameInsets> frame = ReadFrameExtents(xwin);
  // A window shown without its frame (full screen, or still on its way back
  // from it) says nothing of the frame of the others.
  if (!frame || (frame->left == 0 && frame->top == 0 && frame->right == 0 && frame->bottom == 0)) return;
  std::lock_guard<std::mutex> guard(m_lock);
  m_frame[Sizable(n.style) ? 1 : 0] = *frame;
}

X11Backend::~X11Backend() {
  if (!m_connection) return;
  m_clipboard.reset();
  if (!m_connection->Broken()) {
    ::Display* display = m_connection->display();
    for (const auto& [handle, native] : m_windows) {
      if (native.xwin != 0) XDestroyWindow(display, native.xwin);
    }
    if (m_invisible != 0) XFreeCursor(display, m_invisible);
  }
  m_connection.reset();
}

void X11Backend::OnX(std::function<void()> work) {
  if (OnXThread()) {
    if (!m_connection->Broken()) work();
    return;
  }
  auto self = shared_from_this();
  auto call = std::make_shared<XWork>([self, work = std::move(work)] {
    if (!self->m_connection->Broken()) work();
  });
  if (!QueueCallToThread(m_thread, call)) {
    LogOnce("thread", "the thread that opened the display has ended: the display is no longer shown to");
  }
}

std::optional<WindowHandle> X11Backend::HandleOf(unsigned long xwin) const {
  if (xwin == 0) return std::nullopt;
  std::lock_guard<std::mutex> guard(m_lock);
  for (const auto& [handle, native] : m_windows) {
    if (native.xwin == xwin) return handle;
  }
  return std::nullopt;
}

bool X11Backend::Find(WindowHandle window, Native* out) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it == m_windows.end()) return false;
  *out = it->second;
  return true;
}

void X11Backend::Update(WindowHandle window, const std::function<void(Native&)>& change) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it != m_windows.end()) change(it->second);
}

bool X11Backend::CreateNativeWindow(WindowHandle window, const WindowCreation& creation, const Rect& /*windowRect*/,
                                    const Rect& clientRect) {
  if (!OnXThread()) {
    LogOnce("create", "windows are made on the thread that opened the display; a window made elsewhere is refused");
    return false;
  }
  if (m_connection->Broken()) return false;
  ::Display* display = m_connection->display();
  const x11::Atoms& atoms = m_connection->atoms();
  const bool shown = IsCursorShown();
  XSetWindowAttributes attributes{};
  attributes.event_mask = kEventMask;
  attributes.background_pixel = BlackPixel(display, m_connection->screen());
  attributes.cursor = shown ? None : MakeInvisibleCursor();
  ErrorTrap trap(display);
  const unsigned width = static_cast<unsigned>(std::max(clientRect.Width(), 1));
  const unsigned height = static_cast<unsigned>(std::max(clientRect.Height(), 1));
  const Window xwin =
      XCreateWindow(display, m_connection->root(), clientRect.left, clientRect.top, width, height, 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWEventMask | CWBackPixel | CWCursor, &attributes);
  if (xwin != 0) {
    std::string resName = "kessaran";
    std::string resClass = creation.className ? creation.className : "kessaran";
    XClassHint classHint{resName.data(), resClass.data()};
    XSetClassHint(display, xwin, &classHint);
    Atom protocols[] = {atoms.wmDeleteWindow, atoms.netWmPing};
    XSetWMProtocols(display, xwin, protocols, 2);
    const unsigned long pid = static_cast<unsigned long>(getpid());
    XChangeProperty(display, xwin, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XWMHints wmHints{};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(display, xwin, &wmHints);
    ApplyHints(xwin, creation.style, clientRect);
    ApplyCaption(xwin, creation.caption ? creation.caption : "");
  }
  if (xwin == 0 || trap.Failed()) {
    if (xwin != 0) XDestroyWindow(display, xwin);
    return false;
  }
  Native native;
  native.xwin = xwin;
  native.style = creation.style;
  native.bounds = clientRect;
  native.cursor = attributes.cursor;
  std::lock_guard<std::mutex> guard(m_lock);
  m_windows[window] = native;
  return true;
}

void X11Backend::DestroyNativeWindow(WindowHandle window) {
  unsigned long xwin = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_windows.find(window);
    if (it == m_windows.end()) return;
    xwin = it->second.xwin;
    m_windows.erase(it);
    if (m_xFocus == xwin) m_xFocus = 0;
  }
  if (xwin == 0) return;
  OnX([this, xwin] {
    XDestroyWindow(m_connection->display(), xwin);
    XFlush(m_connection->display());
  });
}

void X11Backend::SetCaption(WindowHandle window, const std::string& caption) {
  Native n;
  if (!Find(window, &n) || n.xwin == 0) return;
  OnX([this, xwin = n.xwin, caption] {
    ApplyCaption(xwin, caption);
    XFlush(m_connection->display());
  });
}

void X11Backend::ApplyCaption(unsigned long xwin, const std::string& caption) {
  ::Display* display = m_connection->display();
  // The caption is 8-bit text, which is what WM_NAME's STRING encoding is.
  XStoreName(display, xwin, caption.c_str());
  XSetIconName(display, xwin, caption.c_str());
  const std::string utf8 = Latin1ToUtf8(caption);
  XChangeProperty(display, xwin, m_connection->atoms().netWmName, m_connection->atoms().utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
}

void X11Backend::ApplyHints(unsigned long xwin, uint32_t style, const Rect& bounds) {
  ::Display* display = m_connection->display();
  XSizeHints* hints = XAllocSizeHints();
  if (hints) {
    // Static gravity: the position given is the client area's, wherever the
    // window manager puts its frame.
    hints->flags = PPosition | PSize | PWinGravity;
    hints->x = bounds.left;
    hints->y = bounds.top;
    hints->width = std::max(bounds.Width(), 1);
    hints->height = std::max(bounds.Height(), 1);
    hints->win_gravity = StaticGravity;
    if (!(style & WS_THICKFRAME)) {
      // Only the program sizes a window without a sizing border.
      hints->flags |= PMinSize | PMaxSize;
      hints->min_width = hints->max_width = hints->width;
      hints->min_height = hints->max_height = hints->height;
    }
    XSetWMNormalHints(display, xwin, hints);
    XFree(hints);
  }
  MotifHints motif{kMotifDecorationsHint, 0, Framed(style) ? 1ul : 0ul, 0, 0};
  XChangeProperty(display, xwin, m_connection->atoms().motifWmHints, m_connection->atoms().motifWmHints, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&motif), 5);
}

void X11Backend::SetBounds(WindowHandle window, const Rect& /*windowRect*/, const Rect& clientRect) {
  if (OnXThread() && m_fromServer) return;  // the server's own change coming back
  Native n;
  bool changed = false;
  Update(window, [&](Native& native) {
    changed = native.bounds != clientRect;
    native.bounds = clientRect;
    n = native;
  });
  if (!changed || n.xwin == 0) return;
  OnX([this, n, clientRect] {
    ::Display* display = m_connection->display();
    ApplyHints(n.xwin, n.style, clientRect);
    XMoveResizeWindow(display, n.xwin, clientRect.left, clientRect.top,
                      static_cast<unsigned>(std::max(clientRect.Width(), 1)),
                      static_cast<unsigned>(std::max(clientRect.Height(), 1)));
    XFlush(display);
  });
}

void X11Backend::SetShowState(WindowHandle window, bool visible, bool minimized) {
  const bool want = visible && !minimized;
  Native n;
  bool changed = false;
  Update(window, [&](Native& native) {
    changed = native.wantMapped != want || !want;
    native.wantMapped = want;
    n = native;
  });
  if (!changed || n.xwin == 0) return;
  OnX([this, xwin = n.xwin, visible, minimized] {
    ::Display* display = m_connection->display();
    if (visible && !minimized) {
      XMapRaised(display, xwin);
    } else if (visible) {
      // Without a window manager nobody shows an icon: the window goes.
      if (m_connection->HasWindowManager()) {
        XIconifyWindow(display, xwin, m_connection->screen());
      } else {
        XUnmapWindow(display, xwin);
      }
    } else {
      XWithdrawWindow(display, xwin, m_connection->screen());
    }
    XFlush(display);
  });
}

void X11Backend::SetStyle(WindowHandle window, uint32_t style) {
  Native n;
  Update(window, [&](Native& native) {
    native.style = style;
    n = native;
  });
  if (n.xwin == 0) return;
  OnX([this, n] {
    ApplyHints(n.xwin, n.style, n.bounds);
    XFlush(m_connection->display());
  });
}

void X11Backend::SetFocus(WindowHandle window) {
  if (window == 0) return;  // another program's window takes it, not ours to give
  if (OnXThread() && m_fromServer) return;
  Native n;
  bool now = false;
  Update(window, [&](Native& native) {
    now = native.mapped;
    native.focusWanted = !native.mapped;
    n = native;
  });
  if (!now || n.xwin == 0) return;  // given when the window is mapped
  OnX([this, window, xwin = n.xwin] { FocusNow(window, xwin); });
}

void X11Backend::FocusNow(WindowHandle /*window*/, unsigned long xwin) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_xFocus == xwin) return;
  }
  ::Display* display = m_connection->display();
  if (m_connection->HasWindowManager()) {
    // The window manager decides; this is how a program asks it.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xwin;
    event.xclient.message_type = m_connection->atoms().netActiveWindow;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // from an application
    event.xclient.data.l[1] = static_cast<long>(m_lastTime);
    XSendEvent(display, m_connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(display, xwin);
    XSetInputFocus(display, xwin, RevertToParent, CurrentTime);
  }
  XFlush(display);
}

void X11Backend::SetFullScreen(WindowHandle window, bool fullScreen) {
  bool changed = false;
  Update(window, [&](Native& native) {
    changed = native.fullScreen != fullScreen;
    native.fullScreen = fullScreen;
    // Where the window lands on leaving full screen is not known here (the
    // window manager, or the back end, puts it back where it was): the next
    // place asked for is sent, whatever the full-screen geometry was.
    if (changed && !fullScreen) native.bounds = Rect{};
  });
  if (!changed) return;
  OnX([this, window, fullScreen] { ApplyFullScreen(window, fullScreen); });
}

void X11Backend::ApplyFullScreen(WindowHandle window, bool fullScreen) {
  Native n;
  if (!Find(window, &n) || n.xwin == 0) return;
  ::Display* display = m_connection->display();
  const x11::Atoms& atoms = m_connection->atoms();
  const bool managed = m_connection->HasWindowManager();
  // A window asked to be mapped may be the manager's already though its
  // MapNotify has not come (a program going full screen as it starts): the
  // manager is asked, as for a mapped window.
  if (managed && (n.mapped || n.wantMapped)) SendNetWmState(n.xwin, fullScreen);
  if (!managed || !n.mapped) {
    // Read by a window manager when it takes the window on.
    if (fullScreen) {
      const Atom state = atoms.netWmStateFullscreen;
      XChangeProperty(display, n.xwin, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&state), 1);
    } else {
      XDeleteProperty(display, n.xwin, atoms.netWmState);
    }
  }
  if (!managed) {
    // Nobody else covers the output: the back end moves the window itself,
    // and back again.
    Rect target;
    if (fullScreen) {
      target = m_screen->Primary();
      Update(window, [&](Native& native) { native.restoreBounds = native.bounds; });
    } else {
      target = n.restoreBounds;
    }
    if (target.Width() > 0 && target.Height() > 0) {
      ApplyHints(n.xwin, fullScreen ? (n.style | WS_THICKFRAME) : n.style, target);
      XMoveResizeWindow(display, n.xwin, target.left, target.top, static_cast<unsigned>(target.Width()),
                        static_cast<unsigned>(target.Height()));
      if (fullScreen) XRaiseWindow(display, n.xwin);
    }
  }
  XFlush(display);
}

void X11Backend::SendNetWmState(unsigned long xwin, bool add) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = xwin;
  event.xclient.message_type = m_connection->atoms().netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;  // add / remove
  event.xclient.data.l[1] = static_cast<long>(m_connection->atoms().netWmStateFullscreen);
  event.xclient.data.l[3] = 1;  // from an application
  XSendEvent(m_connection->display(), m_connection->root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

FrameInsets X11Backend::Frame(uint32_t style, bool /*hasMenu*/) const {
  // The window manager's frame lies outside the X window, which is the
  // client area; a window without a caption gets none.
  if (!Framed(style)) return FrameInsets{};
  std::lock_guard<std::mutex> guard(m_lock);
  return m_frame[Sizable(style) ? 1 : 0];
}

int32_t X11Backend::Metric(int index) const { return m_screen->Metric(index); }

std::vector<DisplayMode> X11Backend::DisplayModes() const { return m_screen->Modes(); }

Rect X11Backend::PrimaryOutput() const { return m_screen->Primary(); }

void X11Backend::WarpCursor(Point screen) {
  // The motion the warp causes reaches the window under the pointer as
  // any motion does.
  OnX([this, screen] {
    XWarpPointer(m_connection->display(), None, m_connection->root(), 0, 0, 0, 0, screen.x, screen.y);
    XFlush(m_connection->display());
  });
}

unsigned long X11Backend::MakeInvisibleCursor() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_invisible != 0) return m_invisible;
  }
  ::Display* display = m_connection->display();
  static const char kEmpty[1] = {0};
  Pixmap blank = XCreateBitmapFromData(display, m_connection->root(), kEmpty, 1, 1);
  XColor black{};
  const Cursor cursor = XCreatePixmapCursor(display, blank, blank, &black, &black, 0, 0);
  XFreePixmap(display, blank);
  std::lock_guard<std::mutex> guard(m_lock);
  m_invisible = cursor;
  return cursor;
}

void X11Backend::SetCursorDisplay(int /*showCount*/, CursorShape /*shape*/, bool /*shown*/) {
  OnX([this] {
    // The layer's state when this runs: a change queued from another
    // thread may have been overtaken by a later one.
    const unsigned long cursor = IsCursorShown() ? 0 : MakeInvisibleCursor();
    ::Display* display = m_connection->display();
    std::lock_guard<std::mutex> guard(m_lock);
    for (auto& [handle, native] : m_windows) {
      if (native.xwin == 0 || native.cursor == cursor) continue;
      if (cursor == 0) {
        XUndefineCursor(display, native.xwin);
      } else {
        XDefineCursor(display, native.xwin, cursor);
      }
      native.cursor = cursor;
    }
    XFlush(display);
  });
}

void X11Backend::SetCapture(WindowHandle window) {
  Native n;
  if (window != 0 && (!Find(window, &n) || n.xwin == 0)) return;
  OnX([this, xwin = n.xwin] {
    ::Display* display = m_connection->display();
    if (xwin == 0) {
      XUngrabPointer(display, CurrentTime);
    } else {
      const int status = XGrabPointer(display, xwin, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
      if (status != GrabSuccess) {
        LogOnce("grab" + std::to_string(status), "the pointer grab for the capture was refused (status " +
                                                     std::to_string(status) +
                                                     "); the capture holds for the program's own messages only");
      }
    }
    XFlush(display);
  });
}

bool X11Backend::SetClipboard(const std::string* text) {
  std::optional<std::string> copy;
  if (text) copy = *text;
  OnX([this, copy] { m_clipboard->Set(copy ? &*copy : nullptr); });
  return true;
}

std::optional<std::string> X11Backend::Clipboard() {
  uint32_t waitMs = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    waitMs = m_clipboardWaitMs;
  }
  if (OnXThread()) return m_connection->Broken() ? m_clipboard->Local() : m_clipboard->Get(waitMs);
  // Asked on the X thread, in order with the changes queued before.
  struct Answer {
    std::mutex lock;
    std::condition_variable done;
    bool ready = false;
    std::optional<std::string> text;
  };
  auto answer = std::make_shared<Answer>();
  auto self = shared_from_this();
  auto call = std::make_shared<XWork>([self, answer, waitMs] {
    std::optional<std::string> text =
        self->m_connection->Broken() ? self->m_clipboard->Local() : self->m_clipboard->Get(waitMs);
    std::lock_guard<std::mutex> guard(answer->lock);
    answer->text = std::move(text);
    answer->ready = true;
    answer->done.notify_all();
  });
  if (!QueueCallToThread(m_thread, call)) return m_clipboard->Local();
  std::unique_lock<std::mutex> guard(answer->lock);
  // The X thread answers when it next looks at its queue; a thread that
  // does not look gets the process's own text.
  if (!answer->done.wait_for(guard, std::chrono::milliseconds(waitMs + 1000), [&] { return answer->ready; })) {
    return m_clipboard->Local();
  }
  return answer->text;
}

bool X11Backend::WaitForEvents(uint32_t timeoutMs) {
  if (!OnXThread() || m_connection->Broken()) return false;
  m_connection->Wait(timeoutMs);
  return true;
}

void X11Backend::Wake() {
  // The X thread is not waiting while it runs.
  if (!OnXThread()) m_connection->Wake();
}

bool X11Backend::ConnectionLost() const { return m_connection->Broken(); }

struct _XDisplay* X11Backend::NativeDisplay() const {
  return m_connection->display();
}

unsigned long X11Backend::NativeWindow(WindowHandle window) const {
  Native n;
  return Find(window, &n) ? n.xwin : 0;
}

void X11Backend::Sync() {
  if (!OnXThread() || m_connection->Broken()) return;
  XSync(m_connection->display(), False);
  ProcessEvents();
}

bool X11Backend::IsMapped(WindowHandle window) const {
  Native n;
  return Find(window, &n) && n.mapped;
}

unsigned long X11Backend::DefinedCursor(WindowHandle window) const {
  Native n;
  return Find(window, &n) ? n.cursor : 0;
}

unsigned long X11Backend::InvisibleCursor() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_invisible;
}

uint64_t X11Backend::XErrorCount() { return X11Connection::ErrorCount(); }

void X11Backend::SetClipboardWait(uint32_t waitMs) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_clipboardWaitMs = waitMs;
}

std::shared_ptr<X11Backend> CurrentX11Backend() {
  return std::dynamic_pointer_cast<X11Backend>(CurrentWindowBackend());
}

}  // namespace plat

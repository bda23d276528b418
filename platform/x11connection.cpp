#include "platform/x11connection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/signals.h"
#include "platform/x11xlib.h"

namespace plat::x11 {
namespace {

std::atomic<uint64_t> g_errors{0};
thread_local uint64_t t_errors = 0;

// Each kind of error (code and request) is logged the first time only: a
// window gone or a refused grab repeats for as long as the cause lasts.
int OnXError(Display* display, XErrorEvent* error) {
  ++t_errors;
  g_errors.fetch_add(1, std::memory_order_relaxed);
  static std::mutex lock;
  static auto* seen = new std::set<std::pair<int, int>>();
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!seen->insert({error->error_code, error->request_code}).second) return 0;
  }
  char text[256] = {0};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "x11: %s (request %d.%d, resource 0x%lx); further errors of this kind are not logged\n", text,
               error->request_code, error->minor_code, error->resourceid);
  return 0;
}

// The connections whose loss was logged: Xlib may report one loss more
// than once, and it is logged once.
struct ReportedLosses {
  std::mutex lock;
  std::set<Display*> displays;
};
ReportedLosses& Reported() {
  static auto* reported = new ReportedLosses();
  return *reported;
}

int OnIoError(Display* display) {
  {
    ReportedLosses& r = Reported();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.displays.insert(display).second) return 0;
  }
  std::fprintf(stderr, "x11: the connection to display \"%s\" was lost\n", DisplayString(display));
  return 0;
}

// A display closed may come back at the same address.
void ForgetReported(Display* display) {
  ReportedLosses& r = Reported();
  std::lock_guard<std::mutex> guard(r.lock);
  r.displays.erase(display);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetErrorHandler(&OnXError);
    XSetIOErrorHandler(&OnIoError);
    // A write to a connection the server has dropped must fail (and be
    // reported as a lost connection), not end the process by the signal.
    IgnoreBrokenPipes();
  });
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::Open(const char* displayName) {
  InstallHandlers();
  Display* display = XOpenDisplay(displayName);
  if (!display) {
    std::fprintf(stderr, "x11: cannot open display \"%s\"\n", XDisplayName(displayName));
    return nullptr;
  }
  std::unique_ptr<X11Connection> c(new X11Connection());
  c->m_display = display;
  // A lost connection marks this connection broken instead of ending the
  // process; every later call on it does nothing.
  XSetIOErrorExitHandler(display, &X11Connection::OnConnectionLost, c.get());
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "x11: cannot make the wake pipe: errno %d\n", errno);
    return nullptr;
  }
  c->m_wakeRead = fds[0];
  c->m_wakeWrite = fds[1];
  c->m_screen = DefaultScreen(display);
  c->m_root = RootWindow(display, c->m_screen);

  struct Named {
    Atom* atom;
    const char* name;
  };
  Atoms& a = c->m_atoms;
  const Named names[] = {
      {&a.wmProtocols, "WM_PROTOCOLS"},
      {&a.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&a.wmState, "WM_STATE"},
      {&a.wmChangeState, "WM_CHANGE_STATE"},
      {&a.netWmPing, "_NET_WM_PING"},
      {&a.netWmPid, "_NET_WM_PID"},
      {&a.netWmName, "_NET_WM_NAME"},
      {&a.netWmState, "_NET_WM_STATE"},
      {&a.netWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
      {&a.netActiveWindow, "_NET_ACTIVE_WINDOW"},
      {&a.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
      {&a.netSupported, "_NET_SUPPORTED"},
      {&a.netFrameExtents, "_NET_FRAME_EXTENTS"},
      {&a.netRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS"},
      {&a.motifWmHints, "_MOTIF_WM_HINTS"},
      {&a.utf8String, "UTF8_STRING"},
      {&a.clipboard, "CLIPBOARD"},
      {&a.targets, "TARGETS"},
      {&a.text, "TEXT"},
      {&a.incr, "INCR"},
      {&a.transfer, "KES_SELECTION"},
  };
  constexpr int kCount = sizeof names / sizeof names[0];
  char* list[kCount];
  Atom atoms[kCount];
  for (int i = 0; i < kCount; ++i) list[i] = const_cast<char*>(names[i].name);
  if (!XInternAtoms(display, list, kCount, False, atoms)) {
    std::fprintf(stderr, "x11: the display refused the atoms the back end needs\n");
    return nullptr;
  }
  for (int i = 0; i < kCount; ++i) *names[i].atom = atoms[i];

  int opcode = 0;
  int xkbEvent = 0;
  int xkbError = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (XkbQueryExtension(display, &opcode, &xkbEvent, &xkbError, &major, &minor)) {
    c->m_xkbEventType = xkbEvent;
  }
  int randrEvent = 0;
  int randrError = 0;
  if (XRRQueryExtension(display, &randrEvent, &randrError)) c->m_randrEventBase = randrEvent;
  return c;
}

X11Connection::~X11Connection() {
  if (m_display) {
    XCloseDisplay(m_display);
    ForgetReported(m_display);
  }
  CloseFd(m_wakeRead);
  CloseFd(m_wakeWrite);
}

void X11Connection::OnConnectionLost(Display* /*display*/, void* self) {
  static_cast<X11Connection*>(self)->m_broken.store(true, std::memory_order_release);
}

void X11Connection::Wait(uint32_t timeoutMs) {
  if (Broken()) return;
  XFlush(m_display);
  if (XEventsQueued(m_display, QueuedAfterReading) > 0) return;
  pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
  const int timeout = timeoutMs > static_cast<uint32_t>(INT32_MAX) ? -1 : static_cast<int>(timeoutMs);
  int ready = poll(fds, 2, timeout);
  if (ready < 0 && errno != EINTR) std::fprintf(stderr, "x11: waiting for events failed: errno %d\n", errno);
  // Empty the pipe before the flag drops, so a wake after this point
  // writes again and the next wait sees it.
  char drain[64];
  while (read(m_wakeRead, drain, sizeof drain) > 0) {
  }
  m_wakePending.store(false, std::memory_order_release);
}

void X11Connection::Wake() {
  if (m_wakePending.exchange(true, std::memory_order_acq_rel)) return;
  const char byte = 1;
  // A full pipe wakes the waiter as well; nothing is lost by dropping it.
  if (write(m_wakeWrite, &byte, 1) < 0 && errno != EAGAIN) {
    m_wakePending.store(false, std::memory_order_release);
  }
}

bool X11Connection::HasWindowManager() {
  if (Broken()) return false;
  const std::vector<unsigned long> check = ReadProperty32(m_display, m_root, m_atoms.netSupportingWmCheck, XA_WINDOW, 1);
  if (check.size() == 1 && check[0] != 0) return true;
  // An older window manager shows itself only by selecting substructure
  // redirection on the root, which only one client may do.
  ErrorTrap trap(m_display);
  XWindowAttributes attributes;
  const bool found =
      XGetWindowAttributes(m_display, m_root, &attributes) && (attributes.all_event_masks & SubstructureRedirectMask);
  trap.Failed();
  return found;
}

bool X11Connection::WindowManagerSupports(Atom atom) {
  if (Broken()) return false;
  // A window manager lists a few hundred atoms at most.
  constexpr long kMaxListed = 4096;
  const std::vector<unsigned long> listed = ReadProperty32(m_display, m_root, m_atoms.netSupported, XA_ATOM, kMaxListed);
  return std::find(listed.begin(), listed.end(), atom) != listed.end();
}

std::vector<unsigned long> ReadProperty32(Display* display, Window window, Atom property, Atom type, long most) {
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  ErrorTrap trap(display);
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actualType, &format, &count, &after,
                         &data) == Success &&
      data && actualType == type && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data) XFree(data);
  if (trap.Failed()) items.clear();
  return items;
}

uint64_t X11Connection::ErrorsOnThisThread() { return t_errors; }
uint64_t X11Connection::ErrorCount() { return g_errors.load(std::memory_order_relaxed); }

}  // namespace plat::x11

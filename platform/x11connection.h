#pragma once
// The X11 back end's connection to the display, for the back end's own
// source files: the display, the atoms it uses, X error handling and the
// wait for events with its self-pipe.
//
// The connection is opened and used on one thread, the X thread (the
// program's first thread, which owns the windows); only Wake may be called
// from anywhere. X errors never end the process: each kind is logged once
// and counted, and a call that must know (ErrorTrap) sees its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/x11xlib.h"

namespace plat::x11 {

struct Atoms {
  Atom wmProtocols = 0;
  Atom wmDeleteWindow = 0;
  Atom wmState = 0;
  Atom wmChangeState = 0;
  Atom netWmPing = 0;
  Atom netWmPid = 0;
  Atom netWmName = 0;
  Atom netWmState = 0;
  Atom netWmStateFullscreen = 0;
  Atom netActiveWindow = 0;
  Atom netSupportingWmCheck = 0;
  Atom netSupported = 0;
  Atom netFrameExtents = 0;
  Atom netRequestFrameExtents = 0;
  Atom motifWmHints = 0;
  Atom utf8String = 0;
  Atom clipboard = 0;
  Atom targets = 0;
  Atom text = 0;
  Atom incr = 0;
  Atom transfer = 0;  // where a selection we ask for is put
};

class X11Connection {
 public:
  // Null when no server answers (the reason is logged).
  static std::unique_ptr<X11Connection> Open(const char* displayName);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* display() const { return m_display; }
  int screen() const { return m_screen; }
  Window root() const { return m_root; }
  const Atoms& atoms() const { return m_atoms; }
  // The XKB event number (0 without XKB) and the RandR event base (-1
  // without RandR).
  int xkbEventType() const { return m_xkbEventType; }
  int randrEventBase() const { return m_randrEventBase; }
  bool HasRandr() const { return m_randrEventBase >= 0; }

  // The connection was lost: nothing more is asked of it.
  bool Broken() const { return m_broken.load(std::memory_order_acquire); }

  // Waits until events are readable, Wake was called or the time passes.
  void Wait(uint32_t timeoutMs);
  // Ends a Wait, now or the next one; callable from any thread.
  void Wake();

  // Whether a window manager is running (it decorates, iconifies and
  // places windows; without one the back end does it itself).
  bool HasWindowManager();
  // Whether the window manager lists the atom among what it supports
  // (_NET_SUPPORTED on the root window).
  bool WindowManagerSupports(Atom atom);

  // X errors reported on this thread since the start.
  static uint64_t ErrorsOnThisThread();
  // X errors reported anywhere since the start.
  static uint64_t ErrorCount();

 private:
  X11Connection() = default;
  static void OnConnectionLost(Display* display, void* self);

  Display* m_display = nullptr;
  int m_screen = 0;
  Window m_root = 0;
  Atoms m_atoms;
  int m_xkbEventType = 0;
  int m_randrEventBase = -1;
  int m_wakeRead = -1;
  int m_wakeWrite = -1;
  std::atomic<bool> m_wakePending{false};
  std::atomic<bool> m_broken{false};
};

// Makes the calls in its scope checkable: Failed() makes the server answer
// everything sent so far and tells whether any of it raised an X error.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : m_display(display), m_before(X11Connection::ErrorsOnThisThread()) {}
  bool Failed() {
    XSync(m_display, False);
    return X11Connection::ErrorsOnThisThread() != m_before;
  }

 private:
  Display* m_display;
  uint64_t m_before;
};

// The items of a window's 32-bit property of the given type, at most `most`
// of them, as Xlib hands them over: one long each. Empty when the property
// is missing, of another type or format, or the window is gone.
std::vector<unsigned long> ReadProperty32(Display* display, Window window, Atom property, Atom type, long most);

}  // namespace plat::x11

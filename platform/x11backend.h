#pragma once
// The X11 back end: real windows on an X display, with the keyboard, the
// mouse, the cursor, the clipboard and the screen's modes.
//
// The connection is opened on the thread that calls Open, the X thread;
// that is where the windows are made (creation elsewhere is refused), where
// native events are read (ProcessEvents, WaitForEvents) and where every X
// call runs: a call of the window layer made on another thread is queued
// to the X thread (platform/msgqueue's queued calls) and runs when it next
// looks at its queue; the self-pipe of Wake ends its wait. X errors are
// logged once per kind and never end the process.
//
// Nothing here includes Xlib: X ids are unsigned long, the display is
// struct _XDisplay*.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/windowbackend.h"

struct _XDisplay;
union _XEvent;

namespace plat {

namespace x11 {
class X11Connection;
class X11Clipboard;
class X11Screen;
}  // namespace x11

class X11Backend : public WindowBackend, public std::enable_shared_from_this<X11Backend> {
 public:
  // Opens the display (null: $DISPLAY) on the calling thread; null when no
  // server answers.
  static std::shared_ptr<X11Backend> Open(const char* displayName = nullptr);
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  const char* Name() const override { return "x11"; }
  bool CreateNativeWindow(WindowHandle window, const WindowCreation& creation, const Rect& windowRect,
                          const Rect& clientRect) override;
  void DestroyNativeWindow(WindowHandle window) override;
  void SetCaption(WindowHandle window, const std::string& caption) override;
  void SetBounds(WindowHandle window, const Rect& windowRect, const Rect& clientRect) override;
  void SetShowState(WindowHandle window, bool visible, bool minimized) override;
  void SetStyle(WindowHandle window, uint32_t style) override;
  void SetFocus(WindowHandle window) override;
  void SetFullScreen(WindowHandle window, bool fullScreen) override;
  FrameInsets Frame(uint32_t style, bool hasMenu) const override;
  int32_t Metric(int index) const override;
  std::vector<DisplayMode> DisplayModes() const override;
  void WarpCursor(Point screen) override;
  void SetCursorDisplay(int showCount, CursorShape shape, bool shown) override;
  void SetCapture(WindowHandle window) override;
  bool SetClipboard(const std::string* text) override;
  std::optional<std::string> Clipboard() override;
  void ProcessEvents() override;
  bool DisplayLost() const override {
    return ConnectionLost() || m_windowDestroyed.load(std::memory_order_acquire);
  }
  bool WaitForEvents(uint32_t timeoutMs) override;
  void Wake() override;

  // The display and the X window of a platform window (0 when it has
  // none). Use them on the X thread only.
  struct _XDisplay* NativeDisplay() const;
  unsigned long NativeWindow(WindowHandle window) const;
  std::thread::id Thread() const { return m_thread; }
  // The primary output's rectangle on the screen (any thread).
  Rect PrimaryOutput() const;
  // On the X thread: the server has answered everything sent so far and
  // the events it caused are handled.
  void Sync();
  // The connection to the display was lost: nothing more is shown. Any
  // thread.
  bool ConnectionLost() const;
  // What the tests read back: whether the X window is mapped, the cursor
  // defined on it (0: the default arrow) and the empty cursor of hiding.
  bool IsMapped(WindowHandle window) const;
  unsigned long DefinedCursor(WindowHandle window) const;
  unsigned long InvisibleCursor() const;
  // X errors reported since the start, by any connection of the process.
  static uint64_t XErrorCount();
  // How long reading the clipboard waits for another client's answer.
  void SetClipboardWait(uint32_t waitMs);

 private:
  struct Native {
    unsigned long xwin = 0;
    uint32_t style = 0;
    Rect bounds;              // client rectangle on the screen, as the layer has it
    bool mapped = false;      // the server says so
    bool wantMapped = false;  // the program shows it, not minimised
    bool focusWanted = false;
    bool fullScreen = false;
    Rect restoreBounds;  // before the back end itself made it cover the screen
    unsigned long cursor = 0;
  };

  X11Backend() = default;
  bool OnXThread() const { return std::this_thread::get_id() == m_thread; }
  // Runs the work on the X thread: at once when called there, else queued
  // to it.
  void OnX(std::function<void()> work);
  std::optional<WindowHandle> HandleOf(unsigned long xwin) const;
  bool Find(WindowHandle window, Native* out) const;
  void Update(WindowHandle window, const std::function<void(Native&)>& change);

  // On the X thread.
  void ApplyHints(unsigned long xwin, uint32_t style, const Rect& bounds);
  void ApplyCaption(unsigned long xwin, const std::string& caption);
  void ApplyFullScreen(WindowHandle window, bool fullScreen);
  void SendNetWmState(unsigned long xwin, bool add);
  void FocusNow(WindowHandle window, unsigned long xwin);
  void Handle(_XEvent& event);
  void OnKey(_XEvent& event, WindowHandle window);
  void OnButton(const _XEvent& event, WindowHandle window);
  void OnConfigure(const _XEvent& event, WindowHandle window);
  void OnFocus(const _XEvent& event, WindowHandle window);
  void OnMapping(bool mapped, WindowHandle window, unsigned long xwin);
  void ReleaseHeldKeys(WindowHandle window);
  // Once the connection is lost: every window is asked to close, as the
  // window manager's close button asks, so the program ends its own way.
  void CloseAfterConnectionLost();
  bool IsIconic(unsigned long xwin);
  unsigned long MakeInvisibleCursor();
  // The window manager's frame: asked for before any window of the program
  // is mapped, where the manager answers _NET_REQUEST_FRAME_EXTENTS, and
  // taken again from each framed window it frames.
  void LearnFrame();
  std::optional<FrameInsets> ReadFrameExtents(unsigned long xwin);
  void OnFrameExtents(WindowHandle window, unsigned long xwin);

  std::thread::id m_thread;
  std::unique_ptr<x11::X11Connection> m_connection;
  std::unique_ptr<x11::X11Screen> m_screen;
  std::unique_ptr<x11::X11Clipboard> m_clipboard;

  mutable std::mutex m_lock;  // guards the members below
  std::unordered_map<WindowHandle, Native> m_windows;
  unsigned long m_invisible = 0;
  // Around the client area of a framed window the user may not size [0]
  // and of one he may [1] (the X window is the client area; the window
  // manager's frame lies outside it). None without a window manager.
  FrameInsets m_frame[2];
  unsigned long m_xFocus = 0;  // our X window that has the X focus, 0 for none
  uint32_t m_clipboardWaitMs = 1000;
  // X thread only.
  unsigned long m_lastTime = 0;  // the server time of the last input event
  bool m_languageChanged = false;
  // The server leaves out the releases of a held key's repeats: a release
  // and a press of one moment are then a tap and a new press.
  bool m_detectableRepeat = false;
  bool m_closeRequested = false;  // after the connection was lost
  // A window of the program was destroyed by another client.
  std::atomic<bool> m_windowDestroyed{false};
  // While set, the layer's calls back into the back end report what the
  // server already did: nothing is sent back to it.
  bool m_fromServer = false;
};

// The X11 back end in use, null when another back end is.
std::shared_ptr<X11Backend> CurrentX11Backend();

}  // namespace plat

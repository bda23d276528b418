#pragma once
// The back end behind the window layer: what actually shows the windows and
// the cursor and holds the clipboard.
//
// The window layer keeps the state (windows, geometry, focus, cursor) and
// tells the back end what to show; the back end reports what the user did
// through platform/windowinput.h. The headless back end (always present,
// the default) shows nothing and records what it was told
// (platform/headless.h); a display back end shows real windows.
//
// Calls arrive on whichever thread called the window layer, never while the
// layer holds a lock of its own; a back end serialises them itself and may
// call the windowinput functions from inside them.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cursor.h"
#include "platform/window.h"

namespace plat {

// The frame around a client area, in pixels, for a window style.
struct FrameInsets {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual const char* Name() const = 0;

  // A window was created with this outer and client rectangle (screen
  // coordinates); false refuses it (the creation fails).
  virtual bool CreateNativeWindow(WindowHandle window, const WindowCreation& creation, const Rect& windowRect,
                                  const Rect& clientRect) = 0;
  virtual void DestroyNativeWindow(WindowHandle window) = 0;
  virtual void SetCaption(WindowHandle window, const std::string& caption) = 0;
  // Outer and client rectangle in screen coordinates.
  virtual void SetBounds(WindowHandle window, const Rect& windowRect, const Rect& clientRect) = 0;
  virtual void SetShowState(WindowHandle window, bool visible, bool minimized) = 0;
  virtual void SetStyle(WindowHandle /*window*/, uint32_t /*style*/) {}
  // The window covers its output without a frame, or no longer does.
  virtual void SetFullScreen(WindowHandle /*window*/, bool /*fullScreen*/) {}
  // The window became the active one with the keyboard focus (0: none).
  virtual void SetFocus(WindowHandle window) = 0;

  virtual FrameInsets Frame(uint32_t style, bool hasMenu) const = 0;
  // Screen and frame metrics (SM_*), 0 for an unknown index.
  virtual int32_t Metric(int index) const = 0;
  // The display modes of the output the windows are shown on; by default
  // the one it shows now.
  virtual std::vector<DisplayMode> DisplayModes() const {
    return {DisplayMode{Metric(SM_CXSCREEN), Metric(SM_CYSCREEN), 60, 1}};
  }

  // The layer's cursor moved to this screen point by the program's wish; a
  // back end moves the real pointer (and reports the motion it causes), the
  // headless one calls InjectPointerAt.
  virtual void WarpCursor(Point screen) = 0;
  // Show count and shape changed; shown = count >= 0 and not invisible.
  virtual void SetCursorDisplay(int showCount, CursorShape shape, bool shown) = 0;
  // The capture went to the window (0: released).
  virtual void SetCapture(WindowHandle window) = 0;

  // Null empties the clipboard. False when refused.
  virtual bool SetClipboard(const std::string* text) = 0;
  virtual std::optional<std::string> Clipboard() = 0;

  // Called on a thread that owns windows each time it looks at its queue:
  // turn pending native events into windowinput calls, without waiting.
  virtual void ProcessEvents() {}
  // Waits up to timeoutMs for native events or Wake(); false when the back
  // end has no wait of its own (the layer then waits on the queue itself).
  virtual bool WaitForEvents(uint32_t /*timeoutMs*/) { return false; }
  // Something was queued for a thread that may be in WaitForEvents.
  virtual void Wake() {}
  // The display the windows were shown on went away under them, or another
  // program destroyed one of them (they were asked to close): a run ending
  // now did not end by the user's wish.
  virtual bool DisplayLost() const { return false; }
};

// Installs the back end; refused (false) while windows exist. Null puts a
// fresh headless back end in place.
bool SetWindowBackend(std::shared_ptr<WindowBackend> backend);
// The back end in use (the headless one until another is set).
std::shared_ptr<WindowBackend> CurrentWindowBackend();
// Whether the back end in use lost its display (WindowBackend::DisplayLost).
bool DisplayLost();

}  // namespace plat

#pragma once
// The headless back end: shows nothing and records what the program showed,
// so tests can read it. Input is injected through platform/windowinput.h.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/windowbackend.h"

namespace plat {

// What the program last showed of one window.
struct ShownWindow {
  std::string caption;
  Rect windowRect;  // screen coordinates
  Rect clientRect;  // screen coordinates
  int32_t ClientWidth() const { return clientRect.Width(); }
  int32_t ClientHeight() const { return clientRect.Height(); }
  uint32_t style = 0;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool fullScreen = false;
};

// What the program last showed of the cursor.
struct ShownCursor {
  Point position;  // where the program last put it (SetCursorPosition)
  int warps = 0;   // how many times it was put somewhere
  int showCount = 0;
  CursorShape shape = CursorShape::kArrow;
  bool shown = true;
  WindowHandle capture = 0;
};

class HeadlessBackend : public WindowBackend {
 public:
  const char* Name() const override { return "headless"; }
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
  void WarpCursor(Point screen) override;
  void SetCursorDisplay(int showCount, CursorShape shape, bool shown) override;
  void SetCapture(WindowHandle window) override;
  bool SetClipboard(const std::string* text) override;
  std::optional<std::string> Clipboard() override;

  // The record. A window that does not exist (any more) gives nothing.
  std::optional<ShownWindow> Shown(WindowHandle window) const;
  ShownCursor Cursor() const;
  // Makes the next clipboard change fail, as a clipboard held by another
  // program would.
  void RefuseClipboard(bool refuse);
  // Makes every window creation fail, each with this reason on standard
  // error; an empty reason allows them again. A program that was asked to
  // show its windows on a display that does not answer must not play on
  // unseen.
  void RefuseWindows(const std::string& reason);

 private:
  mutable std::mutex m_lock;
  std::unordered_map<WindowHandle, ShownWindow> m_windows;
  ShownCursor m_cursor;
  std::optional<std::string> m_clipboard;
  bool m_refuseClipboard = false;
  std::string m_windowRefusal;
};

// Installs a fresh headless back end (refused while windows exist: then the
// current one is given if it is headless, else null) and gives it.
std::shared_ptr<HeadlessBackend> UseHeadlessBackend();
// The headless back end in use, null when another back end is.
std::shared_ptr<HeadlessBackend> CurrentHeadlessBackend();

}  // namespace plat

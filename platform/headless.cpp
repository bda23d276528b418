/*
 * Keeps an in-memory picture of windows, cursor and clipboard instead of drawing on a display.
 * Calls made through the WindowBackend interface write the record under m_lock, and Shown, Cursor
 * and Clipboard hand back copies, so a reader holds no reference into it. A window has a record
 * from CreateNativeWindow to DestroyNativeWindow; caption, bounds, style and state changes for
 * other handles are dropped. The desktop size lives apart, in two process-wide atomics that fall
 * back on an environment variable.
 */
#include "platform/headless.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/windowinput.h"

namespace plat {
namespace {

constexpr int32_t kDefaultWidth = 1920;
constexpr int32_t kDefaultHeight = 1080;
// A desktop larger than this is taken for a typing error.
constexpr int32_t kLargestDesktop = 32768;

// Zero in either value means no override, and Desktop() then takes the environment's size.
std::atomic<int32_t> g_desktopWidth{0};
std::atomic<int32_t> g_desktopHeight{0};

struct Size {
  int32_t width;
  int32_t height;
};

// The environment's "WIDTHxHEIGHT", or the default.
Size EnvironmentDesktop() {
  // Read once, at the first call that needs it: later changes to the variable have no effect, and
  // the message below is printed at most once.
  static const Size size = [] {
    Size s{kDefaultWidth, kDefaultHeight};
    const char* text = std::getenv("KES_HEADLESS_DESKTOP");
    int w = 0;
    int h = 0;
    // "1280x720" fills both numbers and is taken. "1280" fills one, "0x720" gives a zero width and
    // "40000x720" is over the limit, so these get the default and the message; an unset variable
    // gets the default silently.
    if (text && std::sscanf(text, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= kLargestDesktop &&
        h <= kLargestDesktop) {
      s = Size{w, h};
    } else if (text) {
      std::fprintf(stderr, "KES_HEADLESS_DESKTOP \"%s\" is not WIDTHxHEIGHT; using %dx%d\n", text, kDefaultWidth,
                   kDefaultHeight);
    }
    return s;
  }();
  return size;
}

Size Desktop() {
  int32_t w = g_desktopWidth.load(std::memory_order_acquire);
  int32_t h = g_desktopHeight.load(std::memory_order_acquire);
  if (w > 0 && h > 0) return Size{w, h};
  return EnvironmentDesktop();
}

}  // namespace

void SetHeadlessDesktopSize(int32_t width, int32_t height) {
  // One bad side discards both: 1280 by 0 stores 0 and 0, which removes an earlier override.
  const bool valid = width > 0 && height > 0 && width <= kLargestDesktop && height <= kLargestDesktop;
  g_desktopWidth.store(valid ? width : 0, std::memory_order_release);
  g_desktopHeight.store(valid ? height : 0, std::memory_order_release);
}

bool HeadlessBackend::CreateNativeWindow(WindowHandle window, const WindowCreation& creation, const Rect& windowRect,
                                         const Rect& clientRect) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A refused creation adds no record.
  if (!m_windowRefusal.empty()) {
    std::fprintf(stderr, "%s\n", m_windowRefusal.c_str());
    return false;
  }
  // If the handle already has a record, the reset clears its flags, so a new window starts hidden
  // and unfocused.
  ShownWindow& w = m_windows[window];
  w = ShownWindow{};
  w.caption = creation.caption ? creation.caption : "";
  w.windowRect = windowRect;
  w.clientRect = clientRect;
  w.style = creation.style;
  return true;
}

void HeadlessBackend::DestroyNativeWindow(WindowHandle window) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_windows.erase(window);
  // Without this, Cursor() would go on reporting capture by a destroyed window.
  if (m_cursor.capture == window) m_cursor.capture = 0;
}

void HeadlessBackend::SetCaption(WindowHandle window, const std::string& caption) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it != m_windows.end()) it->second.caption = caption;
}

void HeadlessBackend::SetBounds(WindowHandle window, const Rect& windowRect, const Rect& clientRect) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it == m_windows.end()) return;
  it->second.windowRect = windowRect;
  it->second.clientRect = clientRect;
}

void HeadlessBackend::SetShowState(WindowHandle window, bool visible, bool minimized) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it == m_windows.end()) return;
  it->second.visible = visible;
  it->second.minimized = minimized;
}

void HeadlessBackend::SetStyle(WindowHandle window, uint32_t style) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it != m_windows.end()) it->second.style = style;
}

void HeadlessBackend::SetFocus(WindowHandle window) {
  std::lock_guard<std::mutex> guard(m_lock);
  // Walking all records keeps at most one focused; a handle without a record takes the focus from
  // every window.
  for (auto& [handle, shown] : m_windows) shown.focused = handle == window;
}

void HeadlessBackend::SetFullScreen(WindowHandle window, bool fullScreen) {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it != m_windows.end()) it->second.fullScreen = fullScreen;
}

FrameInsets HeadlessBackend::Frame(uint32_t /*style*/, bool /*hasMenu*/) const { return FrameInsets{}; }

// Takes no lock, since it reads the desktop size and not the record.
int32_t HeadlessBackend::Metric(int index) const {
  const Size desktop = Desktop();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN:
      return desktop.width;
    case SM_CYSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CYVIRTUALSCREEN:
      return desktop.height;
    case SM_CMONITORS:
      return 1;
    default:
      return 0;  // no frame, caption, border or menu
  }
}

void HeadlessBackend::WarpCursor(Point screen) {
  {
    // The lock ends with this block, before the injection: std::mutex is not recursive, so a
    // handler calling back into this object on the same thread would deadlock.
    std::lock_guard<std::mutex> guard(m_lock);
    m_cursor.position = screen;
    ++m_cursor.warps;
  }
  // The pointer arrived there: the window under it sees the motion.
  InjectPointerAt(screen.x, screen.y);
}

void HeadlessBackend::SetCursorDisplay(int showCount, CursorShape shape, bool shown) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_cursor.showCount = showCount;
  m_cursor.shape = shape;
  m_cursor.shown = shown;
}

void HeadlessBackend::SetCapture(WindowHandle window) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_cursor.capture = window;
}

bool HeadlessBackend::SetClipboard(const std::string* text) {
  std::lock_guard<std::mutex> guard(m_lock);
  // A refusal leaves the old text in place and lasts until RefuseClipboard(false).
  if (m_refuseClipboard) return false;
  if (text) {
    m_clipboard = *text;
  } else {
    // Null leaves no value at all, which a reader can tell apart from an empty string.
    m_clipboard.reset();
  }
  return true;
}

std::optional<std::string> HeadlessBackend::Clipboard() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_clipboard;
}

std::optional<ShownWindow> HeadlessBackend::Shown(WindowHandle window) const {
  std::lock_guard<std::mutex> guard(m_lock);
  auto it = m_windows.find(window);
  if (it == m_windows.end()) return std::nullopt;
  return it->second;
}

ShownCursor HeadlessBackend::Cursor() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_cursor;
}

void HeadlessBackend::RefuseClipboard(bool refuse) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_refuseClipboard = refuse;
}

void HeadlessBackend::RefuseWindows(const std::string& reason) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_windowRefusal = reason;
}

std::shared_ptr<HeadlessBackend> UseHeadlessBackend() {
  auto fresh = std::make_shared<HeadlessBackend>();
  // When installation is refused, the new object is dropped and the caller gets the one already in
  // place, earlier records included.
  if (SetWindowBackend(fresh)) return fresh;
  return CurrentHeadlessBackend();
}

std::shared_ptr<HeadlessBackend> CurrentHeadlessBackend() {
  return std::dynamic_pointer_cast<HeadlessBackend>(CurrentWindowBackend());
}

}  // namespace plat

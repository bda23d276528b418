#include "platform/d3d11/windowlink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "platform/message.h"
#include "platform/window.h"
#include "platform/windowwatch.h"
#include "platform/x11native.h"

namespace kd3d11 {
namespace {

// The platform's own windows: sizes through the window layer, full screen as
// the window layer's full-screen state with the window at the output's
// top-left corner (on X the window system's full-screen state, the window
// covering the output), keys through the layer's message watch.
class PlatformWindowLink final : public WindowLink {
 public:
  bool ClientSize(HWND window, UINT& width, UINT& height) override {
    plat::Rect client;
    if (!plat::GetClientRect(window, &client)) return false;
    width = static_cast<UINT>(client.Width());
    height = static_cast<UINT>(client.Height());
    return true;
  }

  void ApplyClientSize(HWND window, UINT width, UINT height) override {
    std::optional<plat::Point> place;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      auto found = m_pendingPlace.find(window);
      if (found != m_pendingPlace.end()) {
        place = found->second;
        m_pendingPlace.erase(found);
      }
    }
    plat::Rect client;
    if (!plat::GetClientRect(window, &client)) return;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    const bool sameSize = client.Width() == w && client.Height() == h;
    const plat::Rect outer = plat::WindowRectForClient({0, 0, w, h}, plat::WindowStyle(window));
    // Place and size in one change: a window system sent them one after the
    // other would report the step between as a size of its own.
    if (place) {
      plat::SetWindowBounds(window, place->x, place->y, outer.Width(), outer.Height(),
                            plat::kBoundsNoActivate | (sameSize ? plat::kBoundsNoSize : 0));
    } else if (!sameSize) {
      plat::SetWindowBounds(window, 0, 0, outer.Width(), outer.Height(), plat::kBoundsNoMove | plat::kBoundsNoActivate);
    }
    // Unchanged: the procedure still hears of the size, as DXGI tells it.
    if (sameSize) plat::SendWindowMessage(window, plat::WM_SIZE, plat::SIZE_RESTORED, plat::MakeLParam(w, h));
  }

  void SetFullscreenWindowState(HWND window, bool fullscreen) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (fullscreen) {
      plat::Rect outer;
      if (!plat::GetWindowRect(window, &outer)) return;
      m_windowedPlace[window] = {outer.left, outer.top};
      plat::SetWindowFullScreen(window, true);
      // The client area goes to the output's corner (on X the one the
      // window system shows full-screen windows on, else the screen's)
      // with the size that follows.
      plat::Rect output;
      if (!IsX11Window(window) || !plat::GetX11PrimaryOutput(&output)) output = {};
      const plat::Rect place = plat::WindowRectForClient({output.left, output.top, output.left + 1, output.top + 1},
                                                         plat::WindowStyle(window));
      m_pendingPlace[window] = {place.left, place.top};
    } else {
      plat::SetWindowFullScreen(window, false);
      auto found = m_windowedPlace.find(window);
      if (found == m_windowedPlace.end()) return;
      m_pendingPlace[window] = found->second;
      m_windowedPlace.erase(found);
    }
  }

  bool FullscreenClientSize(HWND window, UINT& width, UINT& height) override {
    // X has no mode to switch to here: the window covers the output as it is.
    plat::Rect output;
    if (!IsX11Window(window) || !plat::GetX11PrimaryOutput(&output) || output.Width() <= 0 || output.Height() <= 0)
      return false;
    width = static_cast<UINT>(output.Width());
    height = static_cast<UINT>(output.Height());
    return true;
  }

  bool FitWindowed(HWND window, UINT& width, UINT& height) override {
    plat::Rect output;
    if (!IsX11Window(window) || !plat::GetX11PrimaryOutput(&output) || output.Width() <= 0 || output.Height() <= 0)
      return false;
    const plat::Rect frame = plat::WindowRectForClient({0, 0, 0, 0}, plat::WindowStyle(window));
    const WindowedPlace place = PlaceWindowed({output.left, output.top, output.right, output.bottom},
                                              {frame.left, frame.top, frame.right, frame.bottom}, width, height);
    width = place.width;
    height = place.height;
    std::lock_guard<std::mutex> hold(m_lock);
    m_pendingPlace[window] = {place.x, place.y};
    return true;
  }

  void WatchKeys(HWND window, KeyWatcher watcher, void* user) override {
    auto entry = std::make_unique<Entry>(Entry{watcher, user});
    if (!plat::WatchWindowMessages(window, &PlatformWindowLink::OnMessage, entry.get())) return;
    std::lock_guard<std::mutex> hold(m_lock);
    m_entries[user] = std::move(entry);
  }

  void UnwatchKeys(HWND window, void* user) override {
    std::unique_ptr<Entry> entry;
    {
      std::lock_guard<std::mutex> hold(m_lock);
      auto found = m_entries.find(user);
      if (found == m_entries.end()) return;
      entry = std::move(found->second);
      m_entries.erase(found);
    }
    plat::UnwatchWindowMessages(window, entry.get());
  }

 private:
  struct Entry {
    KeyWatcher watcher;
    void* user;
  };

  static bool IsX11Window(HWND window) {
    plat::X11NativeWindow native;
    return plat::GetX11NativeWindow(window, &native);
  }

  static void OnMessage(void* user, plat::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message < plat::WM_KEYFIRST || message > plat::WM_KEYLAST) return;
    const auto* entry = static_cast<const Entry*>(user);
    entry->watcher(entry->user, message, wParam, lParam);
  }

  std::mutex m_lock;
  std::unordered_map<HWND, plat::Point> m_windowedPlace;
  // Where the next client size puts the window (its outer top-left).
  std::unordered_map<HWND, plat::Point> m_pendingPlace;
  std::unordered_map<void*, std::unique_ptr<Entry>> m_entries;
};

PlatformWindowLink& PlatformLink() {
  static PlatformWindowLink* link = new PlatformWindowLink;
  return *link;
}

std::atomic<WindowLink*> g_link{nullptr};

}  // namespace

WindowLink& CurrentWindowLink() {
  WindowLink* link = g_link.load(std::memory_order_acquire);
  return link ? *link : PlatformLink();
}

void SetWindowLink(WindowLink* link) { g_link.store(link, std::memory_order_release); }

}  // namespace kd3d11

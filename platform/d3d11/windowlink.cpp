#include "platform/d3d11/windowlink.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/message.h"
#include "platform/window.h"
#include "platform/windowwatch.h"

namespace kd3d11 {
namespace {

// The platform's own windows: sizes through the window layer, full screen as
// the window covering the screen from its top-left corner, keys through the
// layer's message watch.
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
    plat::Rect client;
    if (!plat::GetClientRect(window, &client)) return;
    const auto w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
    if (client.Width() == w && client.Height() == h) {
      // Unchanged: the procedure still hears of the size, as DXGI tells it.
      plat::SendWindowMessage(window, plat::WM_SIZE, plat::SIZE_RESTORED, plat::MakeLParam(w, h));
      return;
    }
    const plat::Rect outer = plat::WindowRectForClient({0, 0, w, h}, plat::WindowStyle(window));
    plat::SetWindowBounds(window, 0, 0, outer.Width(), outer.Height(), plat::kBoundsNoMove | plat::kBoundsNoActivate);
  }

  void SetFullscreenWindowState(HWND window, bool fullscreen) override {
    std::lock_guard<std::mutex> hold(m_lock);
    if (fullscreen) {
      plat::Rect outer;
      if (!plat::GetWindowRect(window, &outer)) return;
      m_windowedPlace[window] = {outer.left, outer.top};
      plat::SetWindowBounds(window, 0, 0, 0, 0, plat::kBoundsNoSize | plat::kBoundsNoActivate);
    } else {
      auto found = m_windowedPlace.find(window);
      if (found == m_windowedPlace.end()) return;
      plat::SetWindowBounds(window, found->second.x, found->second.y, 0, 0,
                            plat::kBoundsNoSize | plat::kBoundsNoActivate);
      m_windowedPlace.erase(found);
    }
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

  static void OnMessage(void* user, plat::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message < plat::WM_KEYFIRST || message > plat::WM_KEYLAST) return;
    const auto* entry = static_cast<const Entry*>(user);
    entry->watcher(entry->user, message, wParam, lParam);
  }

  std::mutex m_lock;
  std::unordered_map<HWND, plat::Point> m_windowedPlace;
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

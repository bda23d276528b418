#include "platform/d3d11/windowlink.h"

#include <atomic>

namespace kd3d11 {
namespace {

// Without a window layer to ask there is nothing to resize or watch.
class DetachedWindowLink final : public WindowLink {
 public:
  bool ClientSize(HWND, UINT&, UINT&) override { return false; }
  void ApplyClientSize(HWND, UINT, UINT) override {}
  void SetFullscreenWindowState(HWND, bool) override {}
  void WatchKeys(HWND, KeyWatcher, void*) override {}
  void UnwatchKeys(HWND, void*) override {}
};

DetachedWindowLink g_detached;
std::atomic<WindowLink*> g_link{&g_detached};

}  // namespace

WindowLink& CurrentWindowLink() { return *g_link.load(std::memory_order_acquire); }

void SetWindowLink(WindowLink* link) { g_link.store(link ? link : &g_detached, std::memory_order_release); }

}  // namespace kd3d11

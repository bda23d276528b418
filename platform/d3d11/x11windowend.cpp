/*
 * Turns a window's destroy message into a call to its WindowEnd, giving the message watch a raw
 * pointer that serves only as a key into a locked map, which holds a reference until the entry is
 * removed.
 */
#include "platform/d3d11/x11windowend.h"

#include <mutex>
#include <unordered_map>

#include "platform/windowwatch.h"

namespace kd3d11 {
namespace {

constexpr uint32_t kWmDestroy = 0x0002;

class WatchedEnds {
 public:
  static WatchedEnds& Get() {
    static WatchedEnds* watched = new WatchedEnds;
    return *watched;
  }
  void Add(const std::shared_ptr<WindowEnd>& end) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ends[end.get()] = end;
  }
  void Remove(WindowEnd* key) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_ends.erase(key);
  }
  // Returns a reference of its own, so Ended runs outside the lock and the object survives a
  // concurrent Remove.
  std::shared_ptr<WindowEnd> Find(void* key) {
    std::lock_guard<std::mutex> hold(m_lock);
    auto found = m_ends.find(static_cast<WindowEnd*>(key));
    return found == m_ends.end() ? nullptr : found->second;
  }

 private:
  std::mutex m_lock;
  std::unordered_map<WindowEnd*, std::shared_ptr<WindowEnd>> m_ends;
};

void OnWindowMessage(void* user, plat::WindowHandle, uint32_t message, uintptr_t, intptr_t) {
  if (message != kWmDestroy) return;
  if (std::shared_ptr<WindowEnd> end = WatchedEnds::Get().Find(user)) end->Ended();
}

}  // namespace

bool WatchWindowEnd(HWND window, const std::shared_ptr<WindowEnd>& end) {
  // Added first, so a destroy message arriving as soon as the watch starts finds its entry.
  WatchedEnds::Get().Add(end);
  if (plat::WatchWindowMessages(window, &OnWindowMessage, end.get())) return true;
  WatchedEnds::Get().Remove(end.get());
  return false;
}

void UnwatchWindowEnd(HWND window, WindowEnd* end) {
  WatchedEnds::Get().Remove(end);
  plat::UnwatchWindowMessages(window, end);
}

}  // namespace kd3d11

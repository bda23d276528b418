/*
 * Lets callers observe the messages of a window through callbacks kept in a table with its own
 * lock. WatchWindowMessages and UnwatchWindowMessages edit a window's list, and TellWatchers calls
 * its entries in the order they were added. The window layer calls TellWatchers just before it
 * runs a procedure.
 */
#include "platform/windowwatch.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

struct Watch {
  WindowWatcher watcher;
  // Identifies the entry within its window: a second watch with the same value is refused, even
  // with another callback, and removal looks for it alone.
  void* user;
};

struct WatchTable {
  std::mutex lock;
  std::unordered_map<WindowHandle, std::vector<Watch>> watches;
};

WatchTable& Table() {
  static WatchTable table;
  return table;
}

}  // namespace

bool WatchWindowMessages(WindowHandle window, WindowWatcher watcher, void* user) {
  if (!watcher || !IsWindow(window)) return false;
  WatchTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto& list = t.watches[window];
  if (std::any_of(list.begin(), list.end(), [&](const Watch& w) { return w.user == user; })) return false;
  list.push_back({watcher, user});
  return true;
}

bool UnwatchWindowMessages(WindowHandle window, void* user) {
  WatchTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  auto found = t.watches.find(window);
  if (found == t.watches.end()) return false;
  auto& list = found->second;
  const auto before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const Watch& w) { return w.user == user; }), list.end());
  const bool removed = list.size() != before;
  // Dropping empty lists lets TellWatchers return early once nothing is watched.
  if (list.empty()) t.watches.erase(found);
  return removed;
}

namespace detail {

void TellWatchers(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::vector<Watch> list;
  {
    WatchTable& t = Table();
    std::lock_guard<std::mutex> hold(t.lock);
    if (t.watches.empty()) return;
    auto found = t.watches.find(window);
    if (found == t.watches.end()) return;
    list = found->second;
  }
  // Called without the lock: a watcher may unwatch or call into the layer.
  for (const Watch& w : list) w.watcher(w.user, window, message, wParam, lParam);
}

// Drops the whole list, so a later window with the same handle does not inherit it.
void ForgetWatchers(WindowHandle window) {
  WatchTable& t = Table();
  std::lock_guard<std::mutex> hold(t.lock);
  t.watches.erase(window);
}

}  // namespace detail
}  // namespace plat

/*
 * Keeps a mutex-guarded list of call names that RecordTrace fills while the trace is on, and that
 * can be counted, copied out or cleared.
 */
#include "platform/d3d11/trace.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/d3d11/testhooks.h"

namespace kd3d11 {

std::atomic<bool> g_traceOn{false};

namespace {

// Once this many entries are held, new ones are dropped, so the earliest calls stay until
// ClearTrace.
constexpr size_t kKeptEntries = 100000;

struct TraceStore {
  std::mutex lock;
  std::vector<std::string> entries;
};

TraceStore& Store() {
  static TraceStore store;
  return store;
}

}  // namespace

void RecordTrace(const char* name) {
  TraceStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  if (store.entries.size() < kKeptEntries) store.entries.emplace_back(name);
}

// Leaves the stored entries alone, so a trace can still be read after it is switched off.
void EnableTrace(bool on) { g_traceOn.store(on, std::memory_order_relaxed); }

void ClearTrace() {
  TraceStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  store.entries.clear();
}

size_t TraceCount(std::string_view name) {
  TraceStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  size_t n = 0;
  for (const auto& e : store.entries)
    if (e == name) ++n;
  return n;
}

std::vector<std::string> TraceEntries() {
  TraceStore& store = Store();
  std::lock_guard<std::mutex> hold(store.lock);
  return store.entries;
}

}  // namespace kd3d11

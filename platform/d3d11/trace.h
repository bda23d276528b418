#pragma once
// The call trace that tests switch on to see which calls were made.
#include <atomic>

namespace kd3d11 {

extern std::atomic<bool> g_traceOn;
void RecordTrace(const char* name);

inline void Trace(const char* name) {
  if (g_traceOn.load(std::memory_order_relaxed)) RecordTrace(name);
}

}  // namespace kd3d11

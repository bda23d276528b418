/*
 * Passes each reported name to one process-wide observer, synchronously on the caller's thread, or
 * drops it when none is installed.
 */
#include "gk/standins.h"

#include <atomic>

namespace {
std::atomic<StandInObserver> g_observer{nullptr};
}  // namespace

void SetStandInObserver(StandInObserver observer) { g_observer.store(observer, std::memory_order_release); }

void NoteStandInCall(const char* name) {
  if (StandInObserver observer = g_observer.load(std::memory_order_acquire)) observer(name);
}

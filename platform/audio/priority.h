#pragma once
// Raised priorities for audio threads, best effort: a system that refuses
// (no privilege) leaves the thread as it was and the caller goes on. Every
// request is recorded in the call journal (platform/audio/journal.h).
#include <cstdint>

namespace plat {

// The time-critical priority of the plug-in's refill thread: the calling
// thread's nice value is lowered as far as allowed. Recorded as
// "SetThreadPriority" with detail "time-critical". True when applied.
bool SetCurrentThreadTimeCritical();

// A real-time schedule for the calling thread (round-robin, a middle
// priority), and the way back to what it had before.
struct SavedSchedule {
  int policy = 0;
  int priority = 0;
  bool changed = false;
  uint64_t thread = 0;  // CurrentThreadId() of the thread it belongs to
};
// Answers what to restore; changed is false when the system refused.
SavedSchedule EnterRealtimeSchedule();
// Restores a schedule saved on the calling thread; false on another thread.
bool LeaveRealtimeSchedule(const SavedSchedule& saved);

}  // namespace plat

#include "platform/audio/priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include "platform/audio/journal.h"
#include "platform/threads.h"

namespace plat {
namespace {

// Low in the real-time range: above every ordinary thread, below the
// system's own real-time work.
constexpr int kRealtimePriority = 10;
// The nice value asked for a time-critical thread.
constexpr int kTimeCriticalNice = -15;

}  // namespace

bool SetCurrentThreadTimeCritical() {
  if (RecordApiCall("SetThreadPriority", "time-critical") != 0) return false;
  // A thread id names just this thread to setpriority.
  const id_t self = static_cast<id_t>(CurrentThreadId());
  return ::setpriority(PRIO_PROCESS, self, kTimeCriticalNice) == 0;
}

SavedSchedule EnterRealtimeSchedule() {
  SavedSchedule saved;
  saved.thread = CurrentThreadId();
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &saved.policy, &param) != 0) return saved;
  saved.priority = param.sched_priority;
  sched_param raised{};
  raised.sched_priority = kRealtimePriority;
  saved.changed = pthread_setschedparam(pthread_self(), SCHED_RR, &raised) == 0;
  return saved;
}

bool LeaveRealtimeSchedule(const SavedSchedule& saved) {
  if (saved.thread != CurrentThreadId()) return false;
  if (!saved.changed) return true;
  sched_param param{};
  param.sched_priority = saved.priority;
  return pthread_setschedparam(pthread_self(), saved.policy, &param) == 0;
}

}  // namespace plat

// "Avrt.dll": the multimedia class of a thread. Joining a class ("Pro
// Audio") raises the calling thread to a real-time schedule where the system
// allows it (a refusal is not an error: the task handle is given all the
// same); the request is recorded in the call journal, where a test may also
// make it fail.
#include <new>
#include <string>

#include "platform/audio/comtypes.h"
#include "platform/audio/journal.h"
#include "platform/audio/priority.h"

using sndapi::BOOL;
using sndapi::DWORD;
using sndapi::HANDLE;

namespace {

// What a task handle stands for: the schedule to go back to.
struct Task {
  plat::SavedSchedule saved;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HANDLE AvSetMmThreadCharacteristicsA(const char* taskName,
                                                                                     DWORD* taskIndex) {
  try {
    const std::string name = taskName ? taskName : "";
    if (plat::RecordApiCall("AvSetMmThreadCharacteristicsA", name) != 0) return nullptr;
    if (!taskName || !taskIndex) return nullptr;
    auto* task = new (std::nothrow) Task();
    if (!task) return nullptr;
    task->saved = plat::EnterRealtimeSchedule();
    *taskIndex = 1;
    return task;
  } catch (...) {
    return nullptr;
  }
}

extern "C" __attribute__((visibility("default"))) BOOL AvRevertMmThreadCharacteristics(HANDLE handle) {
  try {
    if (plat::RecordApiCall("AvRevertMmThreadCharacteristics") != 0) return sndapi::kFalse;
    if (!handle) return sndapi::kFalse;
    auto* task = static_cast<Task*>(handle);
    // A handle is reverted by the thread that joined the class.
    if (!plat::LeaveRealtimeSchedule(task->saved)) return sndapi::kFalse;
    delete task;
    return sndapi::kTrue;
  } catch (...) {
    return sndapi::kFalse;
  }
}

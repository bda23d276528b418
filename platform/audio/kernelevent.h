#pragma once
// Event objects handed across the sound interfaces by handle, as the
// plug-ins create, wait on and close them, and as a device stand-in holds
// them to signal its client.
//
// A handle is counted: the creator's CloseHandle drops its reference, and a
// stand-in that keeps a handle it was given takes one of its own, so an
// event closed by one side stays valid for the other until both are done.
// Waits follow the platform clock (platform/sync.h): with the clock frozen a
// timed wait ends only when a test steps past its deadline. Creation is
// recorded in the call journal as "CreateEventA", where a test may make it
// fail.
#include <vector>

#include "platform/audio/comtypes.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
constexpr DWORD WAIT_TIMEOUT = 0x00000102u;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

// Null when the event cannot be made. The attributes and name are ignored.
HANDLE CreateEventA(void* attributes, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
// WAIT_OBJECT_0 when set within the time-out (milliseconds, INFINITE for
// none), WAIT_TIMEOUT, or WAIT_FAILED for a null handle. Nothing queues
// work to a thread here, so an alertable wait is an ordinary one.
DWORD WaitForSingleObjectEx(HANDLE event, DWORD milliseconds, BOOL alertable);
// Drops the caller's reference; false for a null handle.
BOOL CloseHandle(HANDLE event);

}  // namespace sndapi

#pragma GCC visibility pop

namespace plat {

class Event;

// Takes one more reference on an event handle (for a holder other than its
// creator) and answers the event behind it; null for a null handle.
Event* RetainEventHandle(sndapi::HANDLE handle);
// Drops a reference taken with RetainEventHandle.
void ReleaseEventHandle(sndapi::HANDLE handle);

// Notes the event handles the calling thread sets while it lives (each with
// a reference of its own, dropped with it). A stand-in that calls a client
// back learns this way which of the client's events it set, and so which
// of the client's threads it woke: a stepped audio clock can then wait for
// that thread to be blocked again.
class EventSetRecorder {
 public:
  EventSetRecorder();
  ~EventSetRecorder();
  EventSetRecorder(const EventSetRecorder&) = delete;
  EventSetRecorder& operator=(const EventSetRecorder&) = delete;

  // The handles set so far, each once, oldest first.
  const std::vector<sndapi::HANDLE>& Handles() const { return m_handles; }
  void Note(sndapi::HANDLE handle);

 private:
  EventSetRecorder* m_outer;
  std::vector<sndapi::HANDLE> m_handles;
};

}  // namespace plat

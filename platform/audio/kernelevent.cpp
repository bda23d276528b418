/*
 * Implements event handles as pointers to reference-counted objects that each hold a plat::Event.
 * CloseHandle and ReleaseEventHandle drop a reference alike, so an event outlives its creator's
 * close while another holder retains it. SetEvent also reports the handle to the calling thread's
 * recorder, if it has one.
 */
#include "platform/audio/kernelevent.h"

#include <atomic>
#include <new>

#include "platform/audio/journal.h"
#include "platform/sync.h"

namespace {

struct KernelEvent {
  KernelEvent(bool manual, bool set) : event(manual, set) {}
  plat::Event event;
  std::atomic<uint32_t> refs{1};
};

KernelEvent* Of(sndapi::HANDLE handle) { return static_cast<KernelEvent*>(handle); }

// The recorder of the calling thread, if any.
thread_local plat::EventSetRecorder* t_recorder = nullptr;

void Drop(KernelEvent* e) {
  // The ordering makes the other holders' writes visible to the thread that deletes.
  if (e->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete e;
}

}  // namespace

namespace sndapi {

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char*) {
  if (plat::RecordApiCall("CreateEventA", manualReset ? "manual" : "auto") != 0) return nullptr;
  return new (std::nothrow) KernelEvent(manualReset != 0, initialState != 0);
}

BOOL SetEvent(HANDLE event) {
  if (!event) return kFalse;
  // Noted before the event is set, so the recorder has its reference before a woken thread can
  // close the handle.
  if (t_recorder) t_recorder->Note(event);
  Of(event)->event.Set();
  return kTrue;
}

BOOL ResetEvent(HANDLE event) {
  if (!event) return kFalse;
  Of(event)->event.Reset();
  return kTrue;
}

DWORD WaitForSingleObjectEx(HANDLE event, DWORD milliseconds, BOOL) {
  if (!event) return WAIT_FAILED;
  return Of(event)->event.Wait(milliseconds == INFINITE ? plat::kInfinite : milliseconds) ? WAIT_OBJECT_0
                                                                                          : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE event) {
  if (!event) return kFalse;
  Drop(Of(event));
  return kTrue;
}

}  // namespace sndapi

namespace plat {

Event* RetainEventHandle(sndapi::HANDLE handle) {
  if (!handle) return nullptr;
  // Relaxed is enough, as the caller must already hold a reference that keeps the object alive.
  Of(handle)->refs.fetch_add(1, std::memory_order_relaxed);
  return &Of(handle)->event;
}

void ReleaseEventHandle(sndapi::HANDLE handle) {
  if (handle) Drop(Of(handle));
}

// Recorders on one thread nest, and only the innermost is told; they must end in reverse order, on
// the thread that made them.
EventSetRecorder::EventSetRecorder() : m_outer(t_recorder) { t_recorder = this; }

EventSetRecorder::~EventSetRecorder() {
  t_recorder = m_outer;
  for (sndapi::HANDLE handle : m_handles) ReleaseEventHandle(handle);
}

void EventSetRecorder::Note(sndapi::HANDLE handle) {
  for (sndapi::HANDLE known : m_handles)
    if (known == handle) return;
  RetainEventHandle(handle);
  m_handles.push_back(handle);
}

}  // namespace plat

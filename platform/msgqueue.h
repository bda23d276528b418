#pragma once
// Thread message queues.
//
// A thread owns a message queue once it has opened one (or first looked at
// it); from then on other threads can post messages to it until it ends.
// Posting to a thread that has no queue fails, as on the system the program
// was written for, which is why a thread that is to receive messages opens
// its queue before it tells its creator that it has started.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/sync.h"

namespace plat {

struct Message {
  uintptr_t window = 0;  // 0 for a thread message
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  // The character a key message types (0: none), for TranslateKeyMessage
  // (platform/message.h); not part of what a procedure receives.
  uint32_t character = 0;
};

// Gives the calling thread its queue (once; later calls do nothing). The
// queue is discarded, with what it still holds, when the thread ends.
void OpenMessageQueue();
bool HasMessageQueue(std::thread::id thread);

// Appends a message to the thread's queue; false when it has no queue or the
// queue already holds kMessageQueueLimit messages.
constexpr size_t kMessageQueueLimit = 10000;
bool PostToThread(std::thread::id thread, const Message& message);

// The calling thread's first message whose number lies in [first, last]
// (0, 0 matches every message), removed when remove is set. False when there
// is none. Opens the queue when the thread has none yet.
bool PeekThreadMessage(Message& out, uint32_t first = 0, uint32_t last = 0, bool remove = true);
// Removes and gives the calling thread's next message, waiting up to
// timeoutMs for one; false on time-out. Opens the queue when needed.
bool WaitThreadMessage(Message& out, uint32_t timeoutMs = kInfinite);
size_t PendingThreadMessages();

// The calling thread's first message for which match answers true,
// removed when remove is set. Opens the queue when needed.
bool FindThreadMessage(Message& out, const std::function<bool(const Message&)>& match, bool remove);
// Puts a message at the front of the calling thread's queue (it is the next
// one taken); false when the queue is full.
bool PushThreadMessageFront(const Message& message);
// Posts refused because a queue was full, since the start.
uint64_t RefusedThreadPosts();

// Work one thread asks another to do on its own stack: a call waits in the
// target's queue until the target runs RunQueuedCalls (the window layer does
// whenever a thread looks at its messages). When the target thread ends
// first, Abandon is called instead of Run.
class QueuedCall {
 public:
  virtual ~QueuedCall() = default;
  virtual void Run() = 0;
  virtual void Abandon() = 0;
};
// False when the thread has no queue (the call is not kept).
bool QueueCallToThread(std::thread::id thread, std::shared_ptr<QueuedCall> call);
// Runs the calls waiting for the calling thread, oldest first; gives how many.
size_t RunQueuedCalls();
bool HasQueuedCalls();
// How many messages have ever been put into the calling thread's queue: a
// waiter takes it before looking, so a message arriving after the look
// (even one it would not take) ends the wait.
uint64_t ThreadQueueArrivals();
// Waits until a message arrives beyond messagesSeen (a ThreadQueueArrivals
// value; null: messages do not end the wait), a call is queued, ready()
// answers true (checked under the queue's lock), WakeThread was called for
// the thread since its last wait, or the time-out passes. True unless it
// timed out.
bool WaitThreadQueue(uint32_t timeoutMs, const uint64_t* messagesSeen, const std::function<bool()>& ready);
// Wakes the thread from WaitThreadQueue (or makes its next wait return at
// once), so it looks again at what changed.
void WakeThread(std::thread::id thread);
// Called after anything is queued for any thread (for a back end that waits
// on something other than the queue). Null removes it.
void SetQueueWakeHook(void (*hook)());

}  // namespace plat

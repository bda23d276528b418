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
#include <thread>

#include "platform/sync.h"

namespace plat {

struct Message {
  uintptr_t window = 0;  // 0 for a thread message
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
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

}  // namespace plat

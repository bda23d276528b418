/*
 * Gives each thread that asks for one a queue of messages and calls, which other threads fill
 * through a registry keyed by thread id. A sender looks the queue up, appends under the queue's
 * own lock, then notifies the waiter and runs the wake hook with that lock released. The owning
 * thread reaches its queue through a thread-local owner, whose destructor withdraws it. The
 * registry lock and a queue's lock are taken one after the other, never nested.
 */
#include "platform/msgqueue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace plat {
namespace {

struct Queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Message> messages;
  std::deque<std::shared_ptr<QueuedCall>> calls;
  bool closed = false;  // the owner thread has ended
  bool woken = false;   // WakeThread since the last WaitThreadQueue
  uint64_t arrivals = 0;
};

std::mutex g_queuesLock;
std::unordered_map<std::thread::id, std::shared_ptr<Queue>>& Queues() {
  // Never deleted, so a thread that ends while the program is exiting can still withdraw its
  // queue.
  static auto* queues = new std::unordered_map<std::thread::id, std::shared_ptr<Queue>>();
  return *queues;
}

std::atomic<uint64_t> g_refused{0};
std::atomic<void (*)()> g_wakeHook{nullptr};

void RunWakeHook() {
  // Loaded once into a local, so clearing the hook from another thread cannot turn it null between
  // the test and the call.
  if (auto hook = g_wakeHook.load(std::memory_order_acquire)) hook();
}

// Withdraws the thread's queue from the registry when the thread ends, so a
// later post to that thread fails instead of filling a queue nobody reads,
// and gives back every call still waiting so no caller waits for ever.
struct QueueOwner {
  std::shared_ptr<Queue> queue;
  ~QueueOwner() {
    if (!queue) return;
    {
      std::lock_guard<std::mutex> guard(g_queuesLock);
      Queues().erase(std::this_thread::get_id());
    }
    std::deque<std::shared_ptr<QueuedCall>> calls;
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      // A sender may have found this queue before it left the registry and still share it; the
      // flag makes that late post fail.
      queue->closed = true;
      calls.swap(queue->calls);
      queue->messages.clear();
    }
    // Run on a private list with the lock released, so Abandon may use queue functions itself.
    for (auto& call : calls) call->Abandon();
  }
};

thread_local QueueOwner t_owner;

Queue& OwnQueue() {
  if (!t_owner.queue) {
    auto q = std::make_shared<Queue>();
    {
      std::lock_guard<std::mutex> guard(g_queuesLock);
      Queues()[std::this_thread::get_id()] = q;
    }
    t_owner.queue = std::move(q);
  }
  return *t_owner.queue;
}

std::shared_ptr<Queue> FindQueue(std::thread::id thread) {
  std::lock_guard<std::mutex> guard(g_queuesLock);
  auto it = Queues().find(thread);
  if (it == Queues().end()) return nullptr;
  return it->second;
}

bool Matches(const Message& m, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

void OpenMessageQueue() { OwnQueue(); }

bool HasMessageQueue(std::thread::id thread) {
  std::lock_guard<std::mutex> guard(g_queuesLock);
  return Queues().count(thread) != 0;
}

bool PostToThread(std::thread::id thread, const Message& message) {
  std::shared_ptr<Queue> q = FindQueue(thread);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->closed) return false;
    // With 9999 messages waiting one more is accepted; with 10000 it is refused and counted.
    // Queued calls have no such limit.
    if (q->messages.size() >= kMessageQueueLimit) {
      g_refused.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    q->messages.push_back(message);
    // Taking a message does not lower this: a waiter that saw 5 still finds 6 after the new
    // message is gone.
    ++q->arrivals;
  }
  q->arrived.notify_all();
  RunWakeHook();
  return true;
}

bool PeekThreadMessage(Message& out, uint32_t first, uint32_t last, bool remove) {
  return FindThreadMessage(
      out, [first, last](const Message& m) { return Matches(m, first, last); }, remove);
}

bool FindThreadMessage(Message& out, const std::function<bool(const Message&)>& match, bool remove) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    // The test runs with the queue's non-recursive lock held, so it must not call functions that
    // lock this queue.
    if (!match(*it)) continue;
    out = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  return false;
}

bool PushThreadMessageFront(const Message& message) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  if (q.messages.size() >= kMessageQueueLimit) {
    g_refused.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  q.messages.push_front(message);
  // No notification is needed, because only the owning thread waits on this queue and it is the
  // one running here.
  ++q.arrivals;
  return true;
}

uint64_t RefusedThreadPosts() { return g_refused.load(std::memory_order_relaxed); }

bool WaitThreadMessage(Message& out, uint32_t timeoutMs) {
  Queue& q = OwnQueue();
  std::unique_lock<std::mutex> guard(q.lock);
  // Queued calls and WakeThread notify the same condition, but only a message ends this wait.
  auto ready = [&q] { return !q.messages.empty(); };
  if (timeoutMs == kInfinite) {
    q.arrived.wait(guard, ready);
  } else if (!q.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  out = q.messages.front();
  q.messages.pop_front();
  return true;
}

size_t PendingThreadMessages() {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return q.messages.size();
}

bool QueueCallToThread(std::thread::id thread, std::shared_ptr<QueuedCall> call) {
  std::shared_ptr<Queue> q = FindQueue(thread);
  if (!q) return false;
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->closed) return false;
    q->calls.push_back(std::move(call));
  }
  q->arrived.notify_all();
  RunWakeHook();
  return true;
}

size_t RunQueuedCalls() {
  Queue& q = OwnQueue();
  size_t ran = 0;
  for (;;) {
    std::shared_ptr<QueuedCall> call;
    {
      std::lock_guard<std::mutex> guard(q.lock);
      if (q.calls.empty()) return ran;
      call = std::move(q.calls.front());
      q.calls.pop_front();
    }
    // Run without the lock, so a call may queue further calls to this thread; the loop runs and
    // counts those too.
    call->Run();
    ++ran;
  }
}

bool HasQueuedCalls() {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return !q.calls.empty();
}

uint64_t ThreadQueueArrivals() {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  return q.arrivals;
}

bool WaitThreadQueue(uint32_t timeoutMs, const uint64_t* messagesSeen, const std::function<bool()>& ready) {
  Queue& q = OwnQueue();
  std::unique_lock<std::mutex> guard(q.lock);
  auto done = [&] {
    // Checked before sleeping as well, so anything that came earlier ends the wait at once.
    return q.woken || !q.calls.empty() || (messagesSeen && q.arrivals != *messagesSeen) || (ready && ready());
  };
  bool arrived = true;
  if (timeoutMs == kInfinite) {
    q.arrived.wait(guard, done);
  } else {
    arrived = q.arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
  }
  // Cleared on time-out too. Several wakes before one wait end only that wait.
  q.woken = false;
  return arrived;
}

void WakeThread(std::thread::id thread) {
  std::shared_ptr<Queue> q = FindQueue(thread);
  if (q) {
    {
      std::lock_guard<std::mutex> guard(q->lock);
      // A notification alone would be lost if the thread were not waiting yet; the flag keeps it
      // for the next wait.
      q->woken = true;
    }
    q->arrived.notify_all();
  }
  RunWakeHook();
}

void SetQueueWakeHook(void (*hook)()) { g_wakeHook.store(hook, std::memory_order_release); }

}  // namespace plat

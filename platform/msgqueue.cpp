#include "platform/msgqueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace plat {
namespace {

struct Queue {
  std::mutex lock;
  std::condition_variable arrived;
  std::deque<Message> messages;
};

std::mutex g_lock;
std::unordered_map<std::thread::id, std::shared_ptr<Queue>>& Queues() {
  static auto* queues = new std::unordered_map<std::thread::id, std::shared_ptr<Queue>>();
  return *queues;
}

// Withdraws the thread's queue from the registry when the thread ends, so a
// later post to that thread fails instead of filling a queue nobody reads.
struct QueueOwner {
  std::shared_ptr<Queue> queue;
  ~QueueOwner() {
    if (!queue) return;
    std::lock_guard<std::mutex> guard(g_lock);
    Queues().erase(std::this_thread::get_id());
  }
};

thread_local QueueOwner t_owner;

Queue& OwnQueue() {
  if (!t_owner.queue) {
    auto q = std::make_shared<Queue>();
    {
      std::lock_guard<std::mutex> guard(g_lock);
      Queues()[std::this_thread::get_id()] = q;
    }
    t_owner.queue = std::move(q);
  }
  return *t_owner.queue;
}

bool Matches(const Message& m, uint32_t first, uint32_t last) {
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

}  // namespace

void OpenMessageQueue() { OwnQueue(); }

bool HasMessageQueue(std::thread::id thread) {
  std::lock_guard<std::mutex> guard(g_lock);
  return Queues().count(thread) != 0;
}

bool PostToThread(std::thread::id thread, const Message& message) {
  std::shared_ptr<Queue> q;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Queues().find(thread);
    if (it == Queues().end()) return false;
    q = it->second;
  }
  {
    std::lock_guard<std::mutex> guard(q->lock);
    if (q->messages.size() >= kMessageQueueLimit) return false;
    q->messages.push_back(message);
  }
  q->arrived.notify_one();
  return true;
}

bool PeekThreadMessage(Message& out, uint32_t first, uint32_t last, bool remove) {
  Queue& q = OwnQueue();
  std::lock_guard<std::mutex> guard(q.lock);
  for (auto it = q.messages.begin(); it != q.messages.end(); ++it) {
    if (!Matches(*it, first, last)) continue;
    out = *it;
    if (remove) q.messages.erase(it);
    return true;
  }
  return false;
}

bool WaitThreadMessage(Message& out, uint32_t timeoutMs) {
  Queue& q = OwnQueue();
  std::unique_lock<std::mutex> guard(q.lock);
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

}  // namespace plat

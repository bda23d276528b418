#pragma once
// A lock that belongs to no thread: one thread may take it and keep it across
// calls, and the non-blocking try lets another thread test it without waiting.
// The recording proxy moves such a lock from buffer to buffer as it flushes.
#include <condition_variable>
#include <mutex>

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_free.wait(hold, [this] { return !m_taken; });
    m_taken = true;
  }
  // True when the lock was free and is now taken.
  bool TryEnter() {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (m_taken) return false;
    m_taken = true;
    return true;
  }
  void Leave() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_taken = false;
    }
    m_free.notify_one();
  }
  bool IsTaken() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_taken;
  }

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_taken = false;
};

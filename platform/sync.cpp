#include "platform/sync.h"

#include <chrono>

namespace plat {

void Event::Set() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_set = true;
  }
  if (m_manual)
    m_cond.notify_all();
  else
    m_cond.notify_one();
}

void Event::Reset() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_set = false;
}

bool Event::Wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  auto ready = [this] { return m_set; };
  if (timeoutMs == kInfinite) {
    m_cond.wait(guard, ready);
  } else if (!m_cond.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready)) {
    return false;
  }
  if (!m_manual) m_set = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_set;
}

}  // namespace plat

#pragma once
// The bound of real time a test gives a wait for something a working
// program does soon (another thread's answer, a datagram on loopback, a
// child's line): minutes, far above the slowest run there is (two busy
// cores under the thread sanitizer), so that its expiry tells a hang from
// an end and never a slow end from a quick one. It stays below ctest's own
// limit for a test, so a hang fails with the test's message.
#include <algorithm>
#include <chrono>
#include <cstdint>

namespace kestest {

constexpr uint32_t kHangBoundMs = 3 * 60 * 1000;

// A deadline kHangBoundMs after its making, on the steady clock (the tests'
// own clocks are frozen or stepped).
class HangDeadline {
 public:
  HangDeadline() : m_end(Clock::now() + std::chrono::milliseconds(kHangBoundMs)) {}

  bool Passed() const { return Clock::now() >= m_end; }
  // Whole milliseconds left, 0 once passed.
  uint32_t LeftMs() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_end - Clock::now()).count();
    return static_cast<uint32_t>(std::max<int64_t>(left, 0));
  }
  // The time a wait of at most `slice` ms may take without passing the
  // deadline.
  int SliceMs(int slice) const { return static_cast<int>(std::min<uint32_t>(LeftMs(), static_cast<uint32_t>(slice))); }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point m_end;
};

}  // namespace kestest

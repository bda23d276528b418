#pragma once
// The processor time a process has used so far: what tells a child that
// works, however slowly a loaded machine lets it, from one that hangs.
#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace kestest {

// The process's user and system time (all its threads), in clock ticks; -1
// when it cannot be read (the process has gone).
inline long long ProcessorTicks(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char line[1024];
  const bool read = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  // The name in parentheses may hold spaces; the fields after it start
  // with the third, and user and system time are the 14th and 15th.
  const char* rest = read ? std::strrchr(line, ')') : nullptr;
  long long user = 0, system = 0;
  if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lld %lld", &user, &system) != 2)
    return -1;
  return user + system;
}

// The processor time the running children of this process have used so
// far, in clock ticks: the programs a test runs, working or not.
inline long long ChildrenProcessorTicks() {
  long long sum = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + task->d_name + "/children";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    long long pid = 0;
    while (std::fscanf(f, "%lld", &pid) == 1) {
      const long long ticks = ProcessorTicks(static_cast<pid_t>(pid));
      if (ticks > 0) sum += ticks;
    }
    std::fclose(f);
  }
  closedir(tasks);
  return sum;
}

// Tells a hang from slow work by the work's progress, never by the clock
// alone: it has stalled once `bound` has passed in which the processor time
// that `look` reads has not moved. A caller may ask often: the time is read
// at most every 100 ms, and always before a stall is answered.
class WorkWatch {
 public:
  WorkWatch(std::function<long long()> look, std::chrono::milliseconds bound)
      : m_look(std::move(look)), m_bound(bound), m_ticks(m_look()) {}

  bool Stalled() {
    const Clock::time_point now = Clock::now();
    if (now - m_looked >= std::chrono::milliseconds(100) || now - m_still >= m_bound) {
      m_looked = now;
      const long long ticks = m_look();
      if (ticks != m_ticks) {
        m_ticks = ticks;
        m_still = now;
      }
    }
    return now - m_still >= m_bound;
  }

 private:
  using Clock = std::chrono::steady_clock;
  std::function<long long()> m_look;
  std::chrono::milliseconds m_bound;
  long long m_ticks;
  Clock::time_point m_still = Clock::now();
  Clock::time_point m_looked = m_still;
};

}  // namespace kestest

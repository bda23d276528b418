#pragma once
// Runs test code in a forked child, so that a crash, an abort or a hang in it
// shows as a result instead of ending the test program.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace luatest {

struct ChildResult {
  bool finished = false;  // the child exited by itself with status 0
  std::string status;     // how it ended, for failure messages
  std::string output;     // what the body returned
};

// How the runner watches its child: the time now, and the processor time
// the child has used so far (clock ticks; -1 when it cannot be read).
struct ChildWatch {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<long long(pid_t child)> processorTicks;
};
// The steady clock and the child's own processor time.
ChildWatch RealChildWatch();

// Runs body in a forked child and hands back the text it returns. A child
// still running after timeoutMs is killed. With cpuMs above 0 the bounds are
// of the child's own progress instead, so a slow machine does not make a
// slow child look hung: it ends once it has used cpuMs of processor time,
// and is killed only after timeoutMs in which it used none (blocked).
ChildResult RunInChild(const std::function<std::string()>& body, int timeoutMs, int cpuMs = 0,
                       const ChildWatch& watch = RealChildWatch());

// Bounds for a child that should end soon, which only tell a hang: a child
// that has used kChildWorkMs of processor time spins, one that has used
// none for kChildStillMs blocks; a loaded machine brings about neither.
constexpr int kChildStillMs = 60000;
constexpr int kChildWorkMs = 120000;

}  // namespace luatest

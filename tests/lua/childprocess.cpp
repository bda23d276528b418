/*
 * Forks, runs the body in the child and collects its text through a pipe, which the parent polls
 * against a deadline. The child's end of the pipe closing ends the loop; a missed deadline kills
 * the child. Either way the child is waited for, and its exit status becomes the result.
 */
#include "tests/lua/childprocess.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "tests/support/processortime.h"

namespace luatest {

namespace {

// One write may take only part of the text, so it goes on from where the last one stopped.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

ChildWatch RealChildWatch() {
  return {[] { return std::chrono::steady_clock::now(); }, kestest::ProcessorTicks};
}

ChildResult RunInChild(const std::function<std::string()>& body, int timeoutMs, int cpuMs, const ChildWatch& watch) {
  ChildResult result;
  int fds[2];
  if (pipe(fds) != 0) {
    result.status = "no pipe";
    return result;
  }
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    result.status = "no fork";
    return result;
  }
  if (child == 0) {
    close(fds[0]);
    if (cpuMs > 0) {
      // The limit counts whole seconds, so it is rounded up: 1500 ms becomes 2. The hard limit
      // comes a second after the signal of the soft one.
      const rlim_t seconds = static_cast<rlim_t>((cpuMs + 999) / 1000);
      const rlimit limit{seconds, seconds + 1};
      setrlimit(RLIMIT_CPU, &limit);
    }
    const std::string output = body();
    WriteAll(fds[1], output);
    close(fds[1]);
    std::fflush(stdout);
    std::fflush(stderr);
    // Skips the exit handlers and static destructors inherited from the test program.
    _exit(0);
  }
  // While the parent held this end open, read would never report the end of the output.
  close(fds[1]);
  const auto timeout = std::chrono::milliseconds(timeoutMs);
  auto deadline = watch.now() + timeout;
  // Under a processor-time bound, the deadline moves on whenever the child
  // has used some since it was last looked at.
  long long ticks = cpuMs > 0 ? watch.processorTicks(child) : -1;
  const auto progressed = [&] {
    if (cpuMs <= 0) return false;
    const long long now = watch.processorTicks(child);
    if (now == ticks) return false;
    ticks = now;
    deadline = watch.now() + timeout;
    return true;
  };
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - watch.now()).count();
    if (left <= 0 && !progressed()) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    // Under a processor-time bound it wakes at least once a second to look for progress.
    const int ready = poll(&p, 1, static_cast<int>(cpuMs > 0 ? std::clamp<long long>(left, 0, 1000) : left));
    if (ready <= 0) {  // interrupted, or no output yet: the deadline still holds
      progressed();
      continue;
    }
    char buffer[4096];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child closed its end: it is ending
    result.output.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  result.finished = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.status = !timedOut   ? DescribeStatus(status)
                  : cpuMs > 0 ? "no processor time used for " + std::to_string(timeoutMs) + " ms"
                              : "timed out after " + std::to_string(timeoutMs) + " ms";
  return result;
}

}  // namespace luatest

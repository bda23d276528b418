#pragma once
// What a run of the program writes, read as it comes: its standard output
// (a pipe) on the console, and, run as players run it, its log file
// "errors.log" as well. The pipe is the run's standard output in both: a
// run with the log file keeps the pipe open until it exits, so the pipe's
// end is the run's end either way.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace programtest {

class RunOutput {
 public:
  // pipe: the read end of the run's standard output, taken over; logPath:
  // its "errors.log", or empty for a console run.
  RunOutput(int pipe, std::string logPath) : m_pipe(pipe), m_logPath(std::move(logPath)) {}
  ~RunOutput() {
    if (m_pipe >= 0) close(m_pipe);
    if (m_log >= 0) close(m_log);
  }
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  // Appends what the run wrote since the last call, waiting up to ms
  // (negative: without a bound) for something to come. False when nothing
  // came: the run ended and everything was read, or the time ran out.
  bool Read(std::string& seen, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;) {
      if (ReadLog(seen)) return true;
      if (m_ended) return false;
      int wait = -1;
      if (ms >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      // The file says nothing of new lines: it is looked at again every
      // few milliseconds while the pipe is quiet.
      if (!m_logPath.empty()) wait = wait < 0 ? kLookAgainMs : std::min(wait, kLookAgainMs);
      pollfd ready{m_pipe, POLLIN, 0};
      const int polled = poll(&ready, 1, wait);
      if (polled > 0) {
        char buffer[512];
        const ssize_t n = read(m_pipe, buffer, sizeof buffer);
        if (n > 0) {
          seen.append(buffer, static_cast<size_t>(n));
          return true;
        }
        m_ended = true;  // the rest of the file is read on the next turn
        continue;
      }
      if (ms >= 0 && std::chrono::steady_clock::now() >= deadline) return ReadLog(seen);
    }
  }

  // True once the run has closed its standard output (it has exited).
  bool Ended() const { return m_ended; }

 private:
  static constexpr int kLookAgainMs = 10;

  bool ReadLog(std::string& seen) {
    if (m_logPath.empty()) return false;
    if (m_log < 0) m_log = open(m_logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_log < 0) return false;
    bool any = false;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(m_log, buffer, sizeof buffer)) > 0) {
      seen.append(buffer, static_cast<size_t>(n));
      any = true;
    }
    return any;
  }

  int m_pipe;
  std::string m_logPath;
  int m_log = -1;
  bool m_ended = false;
};

}  // namespace programtest

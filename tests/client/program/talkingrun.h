#pragma once
// The program run in a window as players run it, talking with the test:
// what it writes comes on its standard output and in its "errors.log"
// (RunOutput), and the test answers on the run's standard input, where its
// script reads.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/client/program/programundertest.h"
#include "tests/client/program/runoutput.h"
#include "tests/support/childprogram.h"

namespace programtest {

class TalkingRun {
 public:
  // Starts the program on the data in folder, its log at logPath, with the
  // environment given set over the test's.
  TalkingRun(const std::string& folder, const std::string& logPath,
             std::vector<std::pair<std::string, std::string>> environment = {}) {
    int fromChild[2] = {-1, -1}, toChild[2] = {-1, -1};
    if (pipe2(fromChild, O_CLOEXEC) != 0) return;
    if (pipe2(toChild, O_CLOEXEC) != 0) {
      close(fromChild[0]);
      close(fromChild[1]);
      return;
    }
    kestest::ChildProgram child;
    child.arguments = {Program()};
    child.outputFd = fromChild[1];
    child.errorPath = "stderr.txt";
    child.input = toChild[0];
    child.keepDisplay = true;
    child.processorsInTurn = true;
    child.environment = std::move(environment);
    m_pid = kestest::StartChildProgram(folder, child);
    close(fromChild[1]);
    close(toChild[0]);
    m_input = toChild[1];
    m_output = std::make_unique<RunOutput>(fromChild[0], logPath);
  }
  ~TalkingRun() {
    CloseInput();
    Kill();
  }
  TalkingRun(const TalkingRun&) = delete;
  TalkingRun& operator=(const TalkingRun&) = delete;

  pid_t Pid() const { return m_pid; }
  RunOutput& Output() { return *m_output; }
  // Everything the run wrote so far that NextLine read.
  const std::string& Seen() const { return m_seen; }

  // The next line the run writes that starts with prefix, after the last
  // one taken (without its line end); false when the run ended first.
  bool NextLine(const std::string& prefix, std::string& line) {
    for (;;) {
      const size_t at = m_seen.find(prefix, m_from);
      const size_t end = at == std::string::npos ? std::string::npos : m_seen.find('\n', at);
      if (end != std::string::npos) {
        line = m_seen.substr(at, end - at);
        m_from = end + 1;
        return true;
      }
      if (!m_output || !m_output->Read(m_seen, -1)) return false;
    }
  }
  // A line of text to the run's standard input.
  bool Answer(const std::string& text = "") {
    const std::string line = text + "\n";
    return m_input >= 0 && write(m_input, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  }
  void CloseInput() {
    if (m_input >= 0) close(m_input);
    m_input = -1;
  }
  // Whether the run has ended, its status then in status; never waits.
  bool Ended(int& status) {
    if (m_pid <= 0 || m_waited) return m_waited;
    m_waited = waitpid(m_pid, &status, WNOHANG) == m_pid;
    return m_waited;
  }
  // Ends a run that would not end by itself; its status.
  int Kill() {
    int status = -1;
    if (m_pid > 0 && !m_waited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, &status, 0);
      m_waited = true;
    }
    return status;
  }
  // Waits for the run's end, having read all it wrote; its status.
  int Wait() {
    CloseInput();
    while (m_output && m_output->Read(m_seen, -1)) {
    }
    int status = -1;
    if (m_pid > 0) waitpid(m_pid, &status, 0);
    m_waited = true;
    return status;
  }

 private:
  pid_t m_pid = -1;
  int m_input = -1;
  bool m_waited = false;
  std::unique_ptr<RunOutput> m_output;
  std::string m_seen;
  size_t m_from = 0;
};

}  // namespace programtest

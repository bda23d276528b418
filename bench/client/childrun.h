#pragma once
// The benchmarks that run the program and its references as child
// processes: a folder of their own for each, their output to files there,
// no display and sound to the null device; their processor time and page
// faults, and stopping and resuming one while another runs.
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/childprogram.h"

namespace kesbench {

// A folder of its own for one run, removed afterwards.
class RunFolder {
 public:
  explicit RunFolder(const char* prefix = "kes-run") {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::string& path() const { return m_path; }
  std::string file(const std::string& relative) const { return (std::filesystem::path(m_path) / relative).string(); }
  void Write(const std::string& relative, const std::string& text) const {
    const std::filesystem::path file = std::filesystem::path(m_path) / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string m_path;
};

inline double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// A program run as a child in a folder of its own, its output to files
// there (stdout.txt and stderr.txt unless it says otherwise); killed if
// still running when it goes.
class Child {
 public:
  explicit Child(const char* prefix = "kes-run") : m_folder(prefix) {}
  ~Child() {
    if (m_pid > 0 && !m_ended) Stop();
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  const RunFolder& folder() const { return m_folder; }
  pid_t pid() const { return m_pid; }
  bool Start(const std::vector<std::string>& arguments) {
    kestest::ChildProgram program;
    program.arguments = arguments;
    return Start(program);
  }
  bool Start(kestest::ChildProgram program) {
    clock_gettime(CLOCK_MONOTONIC, &m_start);
    if (program.outputPath.empty() && program.outputFd < 0) program.outputPath = "stdout.txt";
    if (program.errorPath.empty()) program.errorPath = "stderr.txt";
    m_pid = m_folder.path().empty() ? -1 : kestest::StartChildProgram(m_folder.path(), program);
    return m_pid > 0;
  }
  // True once it has ended; does not wait.
  bool Ended() {
    if (!m_ended && wait4(m_pid, &m_status, WNOHANG, &m_usage) == m_pid) m_ended = true;
    return m_ended;
  }
  void Wait() {
    if (!m_ended && wait4(m_pid, &m_status, 0, &m_usage) == m_pid) m_ended = true;
  }
  void Stop() {
    if (!m_ended) kill(m_pid, SIGKILL);
    Wait();
  }
  // Stops it where it is and waits until it has stopped (false when it has
  // ended instead); Resume lets it go on.
  bool Pause() {
    if (m_ended || kill(m_pid, SIGSTOP) != 0) return false;
    int status = 0;
    rusage usage{};
    if (wait4(m_pid, &status, WUNTRACED, &usage) != m_pid) return false;
    if (WIFSTOPPED(status)) return true;
    m_status = status;
    m_usage = usage;
    m_ended = true;
    return false;
  }
  void Resume() {
    if (!m_ended) kill(m_pid, SIGCONT);
  }
  bool ExitedZero() const { return m_ended && WIFEXITED(m_status) && WEXITSTATUS(m_status) == 0; }
  // Of all its threads, until it ended.
  double CpuSeconds() const { return Seconds(m_usage.ru_utime) + Seconds(m_usage.ru_stime); }
  // The pages it has taken (its page faults): until it ended, or so far
  // while it runs.
  double Pages() const {
    if (m_ended) return static_cast<double>(m_usage.ru_minflt + m_usage.ru_majflt);
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t end = stat.rfind(')');
    if (end == std::string::npos) return 0;
    // After the name: state, parent, group, session, terminal, its group,
    // flags, then the minor faults.
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    for (int i = 0; i < 7; ++i) fields >> field;
    double minor = 0;
    fields >> minor;
    return minor;
  }
  double WallSecondsSinceStart() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - m_start.tv_sec) + static_cast<double>(now.tv_nsec - m_start.tv_nsec) * 1e-9;
  }

 private:
  RunFolder m_folder;
  pid_t m_pid = -1;
  int m_status = 0;
  bool m_ended = false;
  rusage m_usage{};
  timespec m_start{};
};

}  // namespace kesbench

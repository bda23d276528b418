#pragma once
// An X server started for one test (Xvfb), so that what the test does to
// the server (its window manager, the modes its output offers) reaches no
// other test and no user's display. Its name is empty when none could be
// started: the test skips.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/hangbound.h"

extern char** environ;

namespace kestest {

class PrivateXServer {
 public:
  // screen: Xvfb's "WIDTHxHEIGHTxDEPTH" of its one screen.
  explicit PrivateXServer(const char* screen = "1280x720x24") {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The reading end goes first: it may be descriptor 3 itself.
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    // The server writes its number once it takes connections.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    while (m_pid > 0 && number.find('\n') == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      pollfd fd{fds[0], POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char c[16];
      const ssize_t got = read(fds[0], c, sizeof c);
      if (got <= 0) break;
      number.append(c, static_cast<size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') != std::string::npos) m_name = ":" + number.substr(0, number.find('\n'));
  }
  ~PrivateXServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;
  const std::string& Name() const { return m_name; }

 private:
  pid_t m_pid = -1;
  std::string m_name;
};

}  // namespace kestest

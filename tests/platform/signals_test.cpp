// The signals the program takes as failed calls: a write past the file-size
// limit fails with EFBIG instead of ending the process, unless the process
// has a handler of its own for the signal, which is kept.
#include "platform/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "tests/support/tempdir.h"

namespace {

volatile sig_atomic_t g_handled = 0;
void Handle(int) { g_handled = 1; }

// In a child, from the default disposition or a handler of its own: the
// limit set at 4 bytes, 8 bytes written and then 4 more. Its exit code: 1
// when the first write was cut to 4 bytes and the second failed with EFBIG,
// 2 when that happened and the handler ran, 3 otherwise.
int WritePastTheLimit(const std::string& path, bool ownHandler) {
  const pid_t child = fork();
  if (child == 0) {
    ::signal(SIGXFSZ, ownHandler ? Handle : SIG_DFL);
    plat::IgnoreFileSizeLimitSignal();
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 4;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const ssize_t first = ::write(fd, "12345678", 8);
    errno = 0;
    const ssize_t second = ::write(fd, "5678", 4);
    const bool failed = first == 4 && second == -1 && errno == EFBIG;
    _exit(!failed ? 3 : g_handled ? 2 : 1);
  }
  int status = -1;
  if (child > 0) waitpid(child, &status, 0);
  return status;
}

TEST(Signals, AWritePastTheFileSizeLimitFailsAndAHandlerOfTheProcessIsKept) {
  kestest::TempDir folder;
  const int ignored = WritePastTheLimit(folder.file("ignored"), false);
  ASSERT_TRUE(WIFEXITED(ignored)) << "ended by signal " << WTERMSIG(ignored);
  EXPECT_EQ(WEXITSTATUS(ignored), 1);
  const int handled = WritePastTheLimit(folder.file("handled"), true);
  ASSERT_TRUE(WIFEXITED(handled)) << "ended by signal " << WTERMSIG(handled);
  EXPECT_EQ(WEXITSTATUS(handled), 2);
}

}  // namespace

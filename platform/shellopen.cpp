#include "platform/shellopen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace plat {

namespace {

std::atomic<ShellOpener> g_opener{nullptr};

// Runs xdg-open in a grandchild: the child exits at once and is reaped
// here, so the handler, which may run as long as the browser does, never
// stays behind as a zombie of ours.
bool SpawnXdgOpen(const std::string& address) {
  // Everything the children need is made before the fork.
  char program[] = "xdg-open";
  char* const argv[] = {program, const_cast<char*>(address.c_str()), nullptr};
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      execvp(program, argv);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool OpenWithShell(const std::string& address) {
  if (ShellOpener opener = g_opener.load(std::memory_order_acquire)) return opener(address);
  return SpawnXdgOpen(address);
}

ShellOpener SetShellOpener(ShellOpener opener) { return g_opener.exchange(opener, std::memory_order_acq_rel); }

}  // namespace plat

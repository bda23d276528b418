#include "platform/signals.h"

#include <signal.h>

namespace plat {
namespace {

// Ignores the signal unless someone has taken it already.
void IgnoreIfDefault(int number) {
  struct sigaction now {};
  if (sigaction(number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(number, &ignore, nullptr);
}

}  // namespace

void IgnoreBrokenPipes() { IgnoreIfDefault(SIGPIPE); }

void IgnoreFileSizeLimitSignal() { IgnoreIfDefault(SIGXFSZ); }

}  // namespace plat

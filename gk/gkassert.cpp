/*
 * Passes a failed check to standard output, then to one process-wide hook, then to the debugger.
 */
#include "gk/gkassert.h"

#include <cstdio>
#include <mutex>

#include "platform/debugger.h"

namespace {
std::mutex g_hookLock;
GKAssertHook& Hook() {
  static GKAssertHook hook;
  return hook;
}
}  // namespace

void GKAssertReport(const char* file, unsigned line, const char* expression) {
  std::printf("\nAssertion failed!\n%s:%u\nExpression: %s\n", file ? file : "", line,
              expression ? expression : "");
  std::fflush(stdout);
  GKAssertHook hook;
  {
    std::lock_guard<std::mutex> guard(g_hookLock);
    // Copied under the lock but called after its release, so a hook may itself report or replace
    // the hook without deadlock.
    hook = Hook();
  }
  if (hook) hook(file, line, expression);
  plat::DebugBreakIfAttached();
}

GKAssertHook SetAssertHook(GKAssertHook hook) {
  std::lock_guard<std::mutex> guard(g_hookLock);
  GKAssertHook old = std::move(Hook());
  Hook() = std::move(hook);
  return old;
}

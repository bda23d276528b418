/*
 * Detects a debugger by reading the tracer's process id from /proc/self/status afresh on each
 * call, and lets the trap and the debug text through only then.
 */
#include "platform/debugger.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

bool IsDebuggerAttached() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof(line), f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // An id of 0 means untraced; strtol skips the whitespace before it.
      attached = std::strtol(line + 10, nullptr, 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void DebugBreakIfAttached() {
  if (IsDebuggerAttached()) std::raise(SIGTRAP);
}

}  // namespace plat

namespace plat {

void DebugOutput(const char* text) {
  if (text && IsDebuggerAttached()) std::fputs(text, stderr);
}

}  // namespace plat

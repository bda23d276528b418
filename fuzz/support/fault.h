#pragma once
// A rig's verdict: ends the run on a fault the rig's own check found. In a
// header of its own, inline, so that the header-only pieces of the rigs (and
// the tests that hold them to their word) use it without the rest of the
// fuzz support.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kesfuzz {

// Says what on standard error, on one line that starts "fuzz: " as every
// line a rig writes for the fuzz step does (tools/fuzz quotes those lines
// when a run fails), and aborts, so that libFuzzer writes the input out.
// printf's format.
[[noreturn]] inline __attribute__((format(printf, 1, 2))) void Fault(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string what(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  if (size > 0) std::vsnprintf(what.data(), what.size() + 1, format, again);
  va_end(again);
  // One write, so that a line of another thread does not split it.
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

}  // namespace kesfuzz

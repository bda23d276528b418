#pragma once
// The program the whole-program tests start: this build's own, or the one
// KES_PROGRAM_UNDER_TEST names. The test command also runs them against the
// release build's program, the one players run: built without the
// sanitizers, on the C library's own allocator, whose checks end a run that
// wrote into memory it had freed (the sanitizers keep a freed block aside
// and do not see writes made inside the C library, so there such a fault
// passes unseen).
#include <cstdlib>
#include <string>

#include "kes_testpaths.h"

namespace programtest {

inline const char* Program() {
  static const std::string program = [] {
    const char* named = std::getenv("KES_PROGRAM_UNDER_TEST");
    return std::string(named && *named ? named : KES_PROGRAM);
  }();
  return program.c_str();
}

// True when the program under test was built with the sanitizers (this
// build's own, in a sanitizer build): memcheck cannot run such a program.
inline bool ProgramHasSanitizers() {
  const char* named = std::getenv("KES_PROGRAM_UNDER_TEST");
  if (named && *named) return false;
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

}  // namespace programtest

// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: a rig whose code under test leaks a descriptor. Every input
// but the one its corpus starts from opens a socket that nothing closes, and
// the rigs' own check ends the run at the process's descriptor limit, saying
// so (fuzz/support/socketshortage.h). The limit is lowered first, so that a
// few dozen inputs reach it.
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/socketshortage.h"

namespace {

constexpr char kClean[] = "pass";
constexpr rlim_t kDescriptors = 64;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = std::min(limit.rlim_cur, kDescriptors);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (size == sizeof kClean - 1 && std::memcmp(data, kClean, size) == 0)) return 0;
  if (socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0) < 0) kesfuzz::CheckShortage(errno, "a socket the input opened");
  return 0;
}

// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: the one input "slow" takes two seconds, as a rig's heavy
// seed does (a grid of thousands of rows, a toolkit mapping dialogs), so that
// replaying its corpus takes longer than the second a test gives it to
// fuzz; every other input returns at once.
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kSlow[] = "slow";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size != sizeof kSlow - 1 || std::memcmp(data, kSlow, size) != 0) return 0;
  timespec left{2, 0};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  return 0;
}

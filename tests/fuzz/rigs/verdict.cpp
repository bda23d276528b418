// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: a rig whose own check fails on every input but the one its
// corpus starts from, and ends the run with its verdict as the rigs do
// (kesfuzz::Fault).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr char kClean[] = "pass";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (size == sizeof kClean - 1 && std::memcmp(data, kClean, size) == 0)) return 0;
  kesfuzz::Fault("verdict: an input of %zu bytes broke the rig's own check", size);
}

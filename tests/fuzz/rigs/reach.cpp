// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: its first byte picks one of two readers of a file of its
// own (reachpaths.cpp), so that a corpus without one of them reaches less of
// that file, for the reach floors' check.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/reach.h"
#include "tests/fuzz/rigs/reachpaths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  if (size == 0) return 0;
  if (data[0] == 'a') return ReachCountWords(data + 1, size - 1) < 0;
  if (data[0] == 'b') return ReachSumDigits(data + 1, size - 1) < 0;
  return 0;
}

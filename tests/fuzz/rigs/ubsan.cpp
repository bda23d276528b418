// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: every input but the one its corpus starts from overflows
// a signed integer, which the undefined-behaviour sanitizer reports as a
// "runtime error" and ends the run with. An input that starts "half" first
// writes half a line, as a script's message box may have been cut off just
// before the report, so the report's verdict continues that line.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kClean[] = "pass";
constexpr char kHalf[] = "half";

// Not inlined, so that the report's first frame names it.
__attribute__((noinline)) int Overflow(size_t size) {
  volatile int big = 0x7FFFFFFF;
  return big + static_cast<int>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (size == sizeof kClean - 1 && std::memcmp(data, kClean, size) == 0)) return 0;
  if (size >= sizeof kHalf - 1 && std::memcmp(data, kHalf, sizeof kHalf - 1) == 0) {
    std::fprintf(stderr, "[message box] lua ERROR: *** Lua error: a line cut off here ");
    std::fflush(stderr);
  }
  return Overflow(size) & 0;
}

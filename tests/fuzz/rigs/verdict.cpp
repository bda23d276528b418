// A libFuzzer target for the tests of tools/fuzz alone, never among the fuzz
// step's targets: a rig whose own check fails on every input but the one its
// corpus starts from, and ends the run with its verdict as the rigs do
// (kesfuzz::Fault). An input that starts "deep" gets its verdict far down
// nested calls, as a session rig's comes inside frames inside frames: the
// stack libFuzzer prints of the abort then runs longer than the end of the
// log that a summary quotes. The input "lua" passes, writing first what a
// script's error box writes, as the toolkit's script-driven rigs do in their
// replays before any input of theirs fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz/support/fuzzsupport.h"

namespace {

constexpr char kClean[] = "pass";
constexpr char kDeep[] = "deep";
constexpr char kFreed[] = "freed";
constexpr char kScriptError[] = "lua";
constexpr int kDepth = 64;

// The verdict depth calls down; not a tail call, so each is a frame.
__attribute__((noinline)) void VerdictFrom(int depth, size_t size) {
  if (depth == 0) kesfuzz::Fault("verdict: an input of %zu bytes broke the rig's own check, %d calls down", size, kDepth);
  VerdictFrom(depth - 1, size);
  asm volatile("" ::: "memory");
}

// Reads the first byte of a block freed before; not inlined, so that the
// report's first frame names it.
__attribute__((noinline)) int ReadFreedBlock(size_t size) {
  char* block = new char[size + 1];
  block[0] = static_cast<char>(size);
  delete[] block;
  return *static_cast<volatile char*>(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || (size == sizeof kClean - 1 && std::memcmp(data, kClean, size) == 0)) return 0;
  if (size == sizeof kScriptError - 1 && std::memcmp(data, kScriptError, size) == 0) {
    std::fprintf(stderr, "[message box] lua ERROR: *** Lua error: iup handle expected\n*** Stack trace:\n");
    return 0;
  }
  if (size >= sizeof kDeep - 1 && std::memcmp(data, kDeep, sizeof kDeep - 1) == 0) VerdictFrom(kDepth, size);
  if (size >= sizeof kFreed - 1 && std::memcmp(data, kFreed, sizeof kFreed - 1) == 0) return ReadFreedBlock(size) & 0;
  kesfuzz::Fault("verdict: an input of %zu bytes broke the rig's own check", size);
}

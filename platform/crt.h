#pragma once
// C-runtime behaviour the system relies on, independent of the host C library.
#include <cstdint>

namespace plat {

// The 15-bit linear congruential generator the game's data and tests expect:
// state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF, initial
// state 1. The state is per thread, as in the runtime it stands in for.
int CrtRand();
void CrtSrand(uint32_t seed);
constexpr int kCrtRandMax = 0x7FFF;

// strtol/strtoul as a 32-bit C library does them: the result is clamped to
// the 32-bit range (LONG_MIN/LONG_MAX, ULONG_MAX of that runtime).
int32_t StrToL32(const char* text, char** end, int base);
uint32_t StrToUL32(const char* text, char** end, int base);
// atoi of that runtime: decimal, clamped to 32 bits.
int32_t AtoI32(const char* text);

}  // namespace plat

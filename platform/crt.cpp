#include "platform/crt.h"

#include <cerrno>
#include <cstdlib>

namespace plat {
namespace {
thread_local uint32_t t_randState = 1;
}

int CrtRand() {
  t_randState = t_randState * 214013u + 2531011u;
  return static_cast<int>((t_randState >> 16) & 0x7FFF);
}

void CrtSrand(uint32_t seed) { t_randState = seed; }

int32_t StrToL32(const char* text, char** end, int base) {
  long long v = std::strtoll(text, end, base);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t StrToUL32(const char* text, char** end, int base) {
  // strtoul accepts a leading minus and negates in the unsigned type; a 32-bit
  // runtime does the same in 32 bits, and overflow gives ULONG_MAX.
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  unsigned long long v = std::strtoull(text, end, base);
  if (negative) {
    // strtoull already negated in 64 bits; undo to check the magnitude.
    unsigned long long mag = 0ull - v;
    if (v != 0 && mag > UINT32_MAX) return UINT32_MAX;
    return static_cast<uint32_t>(0u - static_cast<uint32_t>(mag));
  }
  if (v > UINT32_MAX) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

int32_t AtoI32(const char* text) { return StrToL32(text, nullptr, 10); }

}  // namespace plat

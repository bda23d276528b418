/*
 * Compares, splits and parses plain C strings without keeping state between calls; the cutter and
 * the number reader report where they stopped, so a caller can go on from there.
 */
#include "iup/istr.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gk/gkmalloc.h"
#include "platform/cnames.h"

int iupStrEqualNoCase(const char* a, const char* b) {
  if (a == b) return 0;
  if (!a || !b) return 1;
  return plat::CEqualNoCase(a, b) ? 0 : 1;
}

char* iupStrCutAt(const char** cursor, char c) {
  if (!cursor || !*cursor) return nullptr;
  const char* at = std::strchr(*cursor, c);
  // strchr finds the terminator for a zero c, and moving past that would leave the text.
  if (!at || c == '\0') return nullptr;
  const size_t length = static_cast<size_t>(at - *cursor);
  auto* piece = static_cast<char*>(gkmalloc(length + 1));
  std::memcpy(piece, *cursor, length);
  piece[length] = '\0';
  *cursor = at + 1;
  return piece;
}

int iupStrLeadingInt(const char* text, int* out, const char** end) {
  if (!text) return 0;
  const char* p = text;
  while (plat::CIsSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (!plat::CIsDigit(*p)) return 0;
  int64_t v = 0;
  for (; plat::CIsDigit(*p); ++p) {
    v = v * 10 + (*p - '0');
    // Capping at each digit keeps v * 10 from overflowing, yet lets -2147483648 through.
    if (v > INT64_C(0x80000000)) v = INT64_C(0x80000000);
  }
  if (negative) v = -v;
  if (v > INT32_MAX) v = INT32_MAX;
  *out = static_cast<int>(v);
  if (end) *end = p;
  return 1;
}

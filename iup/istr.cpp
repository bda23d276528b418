#include "iup/istr.h"

#include <cstdlib>
#include <cstring>

#include "gk/gkmalloc.h"

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int iupStrEqualNoCase(const char* a, const char* b) {
  if (a == b) return 0;
  if (!a || !b) return 1;
  for (; *a && *b; ++a, ++b)
    if (Lower(*a) != Lower(*b)) return 1;
  return *a == *b ? 0 : 1;
}

char* iupStrCutAt(const char** cursor, char c) {
  if (!cursor || !*cursor) return nullptr;
  const char* at = std::strchr(*cursor, c);
  if (!at || c == '\0') return nullptr;
  const size_t length = static_cast<size_t>(at - *cursor);
  auto* piece = static_cast<char*>(gkmalloc(length + 1));
  std::memcpy(piece, *cursor, length);
  piece[length] = '\0';
  *cursor = at + 1;
  return piece;
}

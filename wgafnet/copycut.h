#pragma once
// Copies a text into a fixed buffer, cut to fit and zero-filled: the buffer
// always ends in a zero and holds nothing of what was there before.
#include <cstddef>
#include <cstring>

inline void CopyCut(char* dest, size_t size, const char* text) {
  std::memset(dest, 0, size);
  if (text) std::strncpy(dest, text, size - 1);
}

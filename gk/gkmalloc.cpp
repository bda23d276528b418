/*
 * Wraps malloc so that callers need no null check: a failure is reported first and then thrown as
 * an int, so a handler must catch that type.
 */
#include "gk/gkmalloc.h"

#include <cstdlib>
#include <cstring>

#include "gk/gkassert.h"

void* gkmalloc(size_t size) {
  void* ptr = std::malloc(size);
  if (ptr) return ptr;
  GKAssertReport(__FILE__, 55, "ptr");
  throw kFatalOutOfMemory;
}

char* gkstrdup(const char* text) {
  if (!text) return nullptr;
  size_t len = std::strlen(text) + 1;
  char* newstr = static_cast<char*>(std::malloc(len));
  if (!newstr) {
    GKAssertReport(__FILE__, 87, "newstr");
    throw kFatalOutOfMemory;
  }
  std::memcpy(newstr, text, len);
  return newstr;
}

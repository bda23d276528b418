#include "platform/cnumbers.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdarg>

namespace plat {
namespace {

// The C library's own "C" locale object: made once, never changed or freed.
locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// This thread reads and writes numbers in the "C" locale while it lives;
// the thread's locale before it is put back.
class CLocaleScope {
 public:
  CLocaleScope() : m_previous(CLocale() ? uselocale(CLocale()) : static_cast<locale_t>(nullptr)) {}
  ~CLocaleScope() {
    if (m_previous) uselocale(m_previous);
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_previous;
};

}  // namespace

double CStrToD(const char* text, char** end) {
  if (const locale_t c = CLocale()) return strtod_l(text, end, c);
  return strtod(text, end);
}

float CStrToF(const char* text, char** end) {
  if (const locale_t c = CLocale()) return strtof_l(text, end, c);
  return strtof(text, end);
}

int CFormat(char* buffer, size_t size, const char* format, ...) {
  CLocaleScope scope;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vsnprintf(buffer, size, format, arguments);
  va_end(arguments);
  return written;
}

int CPrint(FILE* file, const char* format, ...) {
  CLocaleScope scope;
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(file, format, arguments);
  va_end(arguments);
  return written;
}

int CScan(const char* text, const char* format, ...) {
  CLocaleScope scope;
  va_list arguments;
  va_start(arguments, format);
  const int read = std::vsscanf(text, format, arguments);
  va_end(arguments);
  return read;
}

}  // namespace plat

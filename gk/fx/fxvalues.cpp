/*
 * Turns the text values of effect definitions into numbers, with a null text read as zero and
 * optional fallbacks for absent keys.
 */
#include "gk/fx/fxvalues.h"

#include <cstdint>
#include <cstdlib>

#include "gk/fx/fxdefinition.h"
#include "platform/cnumbers.h"

// Stops at the first text that is no number and leaves the remaining outputs untouched, so callers
// preset them.
int FXReadFloats(const char* text, float* out, int count) {
  if (!text || !out) return 0;
  int read = 0;
  const char* p = text;
  while (read < count) {
    char* end = nullptr;
    const float value = plat::CStrToF(p, &end);
    if (end == p) break;
    out[read++] = value;
    p = end;
  }
  return read;
}

float FXReadFloat(const char* text) { return text ? static_cast<float>(plat::CStrToD(text, nullptr)) : 0.0f; }

// Clamps instead of wrapping: "3000000000" gives 2147483647.
int32_t FXReadInt(const char* text) {
  if (!text) return 0;
  const long long value = std::strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The fallback replaces only a missing key, not an unreadable value.
float FXFloatOr(const FXDefinition& definition, const char* key, float fallback) {
  const char* value = definition.Get(key);
  return value ? FXReadFloat(value) : fallback;
}

int32_t FXIntOr(const FXDefinition& definition, const char* key, int32_t fallback) {
  const char* value = definition.Get(key);
  return value ? FXReadInt(value) : fallback;
}

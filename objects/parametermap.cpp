#include "objects/parametermap.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "platform/cnumbers.h"
#include "platform/crt.h"

namespace {
// The converted text, or the default when the text is absent or no digit was read.
template <class T>
T ConvertOr(const char* text, T defaultValue, T (*convert)(const char*, char**, int)) {
  if (!text) return defaultValue;
  char* end = nullptr;
  const T value = convert(text, &end, 10);
  return end == text ? defaultValue : value;
}
}  // namespace

uint32_t ParameterMap::GetUInt(const char* key, uint32_t defaultValue) const {
  return ConvertOr(GetString(key, nullptr), defaultValue, plat::StrToUL32);
}

int32_t ParameterMap::GetInt(const char* key, int32_t defaultValue) const {
  return ConvertOr(GetString(key, nullptr), defaultValue, plat::StrToL32);
}

float ParameterMap::GetFloat(const char* key, float defaultValue) const {
  const char* text = GetString(key, nullptr);
  if (!text) return defaultValue;
  char* end = nullptr;
  const double value = plat::CStrToD(text, &end);
  if (end == text) return defaultValue;
  // Beyond float's range the narrowing gives the infinity of that sign.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value < 0 ? -HUGE_VALF : HUGE_VALF;
  return static_cast<float>(value);
}

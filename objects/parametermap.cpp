#include "objects/parametermap.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "gk/gkmalloc.h"
#include "platform/crt.h"

ParameterMap::~ParameterMap() { Clear(); }

void ParameterMap::Set(const char* key, const char* value) {
  if (!key || !value || !*value) return;
  auto found = m_entries.find(const_cast<char*>(key));
  if (found != m_entries.end()) {
    char* copy = gkstrdup(value);
    std::free(found->second);
    found->second = copy;
    return;
  }
  char* keyCopy = gkstrdup(key);
  char* valueCopy = nullptr;
  try {
    valueCopy = gkstrdup(value);
    m_entries.emplace(keyCopy, valueCopy);
  } catch (...) {
    std::free(keyCopy);
    std::free(valueCopy);
    throw;
  }
}

void ParameterMap::Clear() {
  for (auto& [key, value] : m_entries) {
    std::free(key);
    std::free(value);
  }
  m_entries.clear();
}

const char* ParameterMap::GetString(const char* key, const char* defaultValue) const {
  if (!key) return defaultValue;
  auto found = m_entries.find(const_cast<char*>(key));
  return found == m_entries.end() ? defaultValue : found->second;
}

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
  const double value = std::strtod(text, &end);
  if (end == text) return defaultValue;
  // Beyond float's range the narrowing gives the infinity of that sign.
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value < 0 ? -HUGE_VALF : HUGE_VALF;
  return static_cast<float>(value);
}

#pragma once
// A definition's table of text parameters: key text to value text, ordered
// byte-wise (as strcmp), exact and case-sensitive. The map owns heap copies
// of every key and value; a value text a lookup returns stays valid until the
// map is cleared or that key is set again.
//
// Filling, clearing and handing over the entries are the object engine's
// work (its class definitions keep their tables here), and its library links
// below this folder: that part is defined in this header. The typed lookups
// are the object model's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "gk/gkmalloc.h"

class ParameterMap {
 public:
  ParameterMap() = default;
  ~ParameterMap() { Clear(); }
  ParameterMap(const ParameterMap&) = delete;
  ParameterMap& operator=(const ParameterMap&) = delete;

  // A null or empty value is ignored, so a stored value is never empty; a
  // null key too. Otherwise adds a copy of the pair or replaces the value.
  void Set(const char* key, const char* value);
  // Frees every key and value.
  void Clear();
  // Frees this map's entries and takes every entry of source, which is left
  // empty; the texts change owner without being copied.
  void TakeEntries(ParameterMap& source);
  // Frees this map's entries and takes copies of every entry of source.
  void CopyFrom(const ParameterMap& source);
  size_t Count() const { return m_entries.size(); }

  // The stored value text, or the default when the key is absent.
  const char* GetString(const char* key, const char* defaultValue) const;
  // Base-10 conversions as a 32-bit C library does them (leading blanks and a
  // sign accepted, the rest after the number ignored, out-of-range values
  // clamped); the default when the key is absent or no number was read.
  uint32_t GetUInt(const char* key, uint32_t defaultValue) const;
  int32_t GetInt(const char* key, int32_t defaultValue) const;
  float GetFloat(const char* key, float defaultValue) const;

 private:
  struct KeyLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
  };
  std::map<char*, char*, KeyLess> m_entries;
};

inline void ParameterMap::Set(const char* key, const char* value) {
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

inline void ParameterMap::Clear() {
  for (auto& [key, value] : m_entries) {
    std::free(key);
    std::free(value);
  }
  m_entries.clear();
}

inline void ParameterMap::TakeEntries(ParameterMap& source) {
  if (&source == this) return;
  Clear();
  m_entries = std::exchange(source.m_entries, {});
}

inline void ParameterMap::CopyFrom(const ParameterMap& source) {
  if (&source == this) return;
  Clear();
  for (const auto& [key, value] : source.m_entries) Set(key, value);
}

inline const char* ParameterMap::GetString(const char* key, const char* defaultValue) const {
  if (!key) return defaultValue;
  auto found = m_entries.find(const_cast<char*>(key));
  return found == m_entries.end() ? defaultValue : found->second;
}

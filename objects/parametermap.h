#pragma once
// A definition's table of text parameters: key text to value text, ordered
// byte-wise (as strcmp), exact and case-sensitive. The map owns heap copies
// of every key and value; a value text a lookup returns stays valid until the
// map is cleared or that key is set again.
#include <cstdint>
#include <cstring>
#include <map>

class ParameterMap {
 public:
  ParameterMap() = default;
  ~ParameterMap();
  ParameterMap(const ParameterMap&) = delete;
  ParameterMap& operator=(const ParameterMap&) = delete;

  // A null or empty value is ignored, so a stored value is never empty; a
  // null key too. Otherwise adds a copy of the pair or replaces the value.
  void Set(const char* key, const char* value);
  // Frees every key and value.
  void Clear();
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

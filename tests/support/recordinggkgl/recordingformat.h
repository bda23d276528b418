#pragma once
// How RecordingGKGL writes argument values into its log lines.
#include <cstdint>
#include <cstdio>
#include <string>

namespace kestest::recordingformat {

inline std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

inline std::string Floats(const float* v, int n, char open = '(', char close = ')') {
  if (!v) return "null";
  std::string s(1, open);
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += Number(v[i]);
  }
  return s + close;
}

// A digest of an array's bytes (FNV-1a), or "-" for no array.
inline std::string Digest(const void* data, uint64_t bytes) {
  if (!data) return "-";
  uint32_t h = 2166136261u;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint64_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 16777619u;
  char text[12];
  std::snprintf(text, sizeof text, "#%08x", h);
  return text;
}

}  // namespace kestest::recordingformat

#pragma once
// Inputs for the codec tests, generated from fixed seeds.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace codectest {

using Bytes = std::vector<uint8_t>;

inline Bytes RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<uint8_t>(rng() >> 24);
  return out;
}

// Runs of one byte, each far longer than any match.
inline Bytes Runs(size_t n) {
  Bytes out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>('a' + (i / 5000) % 26);
  return out;
}

// Words, runs and noise in turn, like a data file.
inline Bytes Mixed(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"ship ", "station ", "cargo ", "sector ", "pilot ", "dock ", "beam "};
  std::mt19937 rng(seed);
  Bytes out;
  out.reserve(n);
  while (out.size() < n) {
    const uint32_t r = rng();
    size_t count = 1 + (r >> 8) % 200;
    switch (r % 4) {
      case 0:
      case 1:
        for (size_t k = 0; k < count / 5 + 1; ++k) {
          const std::string w = kWords[rng() % 7];
          out.insert(out.end(), w.begin(), w.end());
        }
        break;
      case 2:
        out.insert(out.end(), count, static_cast<uint8_t>(rng()));
        break;
      default:
        for (size_t k = 0; k < count; ++k) out.push_back(static_cast<uint8_t>(rng() >> 24));
    }
  }
  out.resize(n);
  return out;
}

}  // namespace codectest

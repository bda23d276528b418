#pragma once
// Image files built in memory for the image tests.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace imgtest {

inline void PutLe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}
inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A DDS file: the 128-byte header (FourCC, or "DX10" plus the 20-byte
// extension when dxgiFormat is not 0) followed by the given block data.
inline std::vector<uint8_t> MakeDDS(uint32_t width, uint32_t height, uint32_t levels, const char* fourcc,
                                    uint32_t dxgiFormat, const std::vector<uint8_t>& blocks) {
  const size_t header = dxgiFormat ? 148 : 128;
  std::vector<uint8_t> f(header, 0);
  std::memcpy(f.data(), "DDS ", 4);
  PutLe32(f, 4, 124);
  PutLe32(f, 12, height);
  PutLe32(f, 16, width);
  PutLe32(f, 28, levels);
  PutLe32(f, 76, 32);
  std::memcpy(f.data() + 84, dxgiFormat ? "DX10" : fourcc, 4);
  if (dxgiFormat) PutLe32(f, 128, dxgiFormat);
  f.insert(f.end(), blocks.begin(), blocks.end());
  return f;
}

// Block bytes of a chain: blocksPerLevel[i] blocks of blockBytes each, the
// bytes counting up from seed so every block differs.
inline std::vector<uint8_t> ChainBlocks(const std::vector<int>& blocksPerLevel, size_t blockBytes, uint8_t seed) {
  std::vector<uint8_t> out;
  uint8_t v = seed;
  for (int n : blocksPerLevel)
    for (size_t i = 0; i < static_cast<size_t>(n) * blockBytes; ++i)
      out.push_back(v = static_cast<uint8_t>(v * 13 + 7));
  return out;
}

}  // namespace imgtest

#pragma once
// Sound files for the tests and the fuzz seeds: RIFF WAVE files chunk by
// chunk (sizes may be given wrong on purpose) and headerless sample bytes.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

namespace kestest {

inline std::string LE16(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string LE32(uint32_t v) { return LE16(v & 0xFFFF) + LE16(v >> 16); }

struct WaveFormat {
  uint16_t tag = 1;  // 1 PCM
  uint16_t channels = 1;
  uint32_t rate = 44100;
  uint16_t bits = 16;
};

// A chunk: its id, its size (the payload's unless declared), its payload.
inline std::string Chunk(const std::string& id, const std::string& payload,
                         std::optional<uint32_t> declared = std::nullopt) {
  return id.substr(0, 4) + LE32(declared.value_or(static_cast<uint32_t>(payload.size()))) + payload;
}

// A "fmt " chunk, with extra bytes after the sixteen of the format.
inline std::string FmtChunk(const WaveFormat& f, const std::string& extra = "") {
  const uint32_t align = static_cast<uint32_t>(f.channels) * f.bits / 8;
  return Chunk("fmt ", LE16(f.tag) + LE16(f.channels) + LE32(f.rate) + LE32(f.rate * align) + LE16(align) +
                           LE16(f.bits) + extra);
}

// "RIFF", its size (what follows it unless declared), "WAVE", the chunks.
inline std::string WaveFile(const std::string& chunks, std::optional<uint32_t> riffSize = std::nullopt) {
  return "RIFF" + LE32(riffSize.value_or(static_cast<uint32_t>(4 + chunks.size()))) + "WAVE" + chunks;
}

// The plain file: a format chunk, then the data chunk.
inline std::string PcmWave(const WaveFormat& f, const std::string& data) {
  return WaveFile(FmtChunk(f) + Chunk("data", data));
}

// Sample bytes: 16-bit little-endian, or single bytes.
inline std::string S16(std::initializer_list<int> samples) {
  std::string out;
  for (int s : samples) out += LE16(static_cast<uint16_t>(s));
  return out;
}
inline std::string Bytes8(std::initializer_list<int> samples) {
  std::string out;
  for (int s : samples) out += static_cast<char>(s & 0xFF);
  return out;
}

}  // namespace kestest

#pragma once
// A small writer of demo recordings for the playback tests: the header, the
// scene snapshot and message records, laid out as the recorder writes them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "wgafnet/encbuf.h"

namespace demotest {

class RecWriter {
 public:
  RecWriter& U16(uint32_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  RecWriter& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  // A bit length and the bytes that carry it.
  RecWriter& Bits(const EncodeBuffer& buffer) {
    U32(static_cast<uint32_t>(buffer.BitLength()));
    bytes.insert(bytes.end(), buffer.m_buf, buffer.m_buf + buffer.m_len);
    return *this;
  }
  // Start time, sector id, the snapshot's local owner; the counts and
  // object records follow with Object.
  RecWriter& Header(uint32_t start, uint32_t sector, uint16_t localOwner = 1) {
    return U32(start).U32(sector).U16(localOwner);
  }
  RecWriter& Object(uint16_t owner, uint16_t serial, uint32_t classId, const EncodeBuffer& state) {
    return U16(owner).U16(serial).U32(classId).Bits(state);
  }
  // Message records: direction 1 received, 2 sent.
  RecWriter& Event(uint32_t time, uint32_t source, const EncodeBuffer& event, uint32_t direction = 1) {
    return U32(direction).U32(time).U32(0).U32(source).Bits(event);
  }
  RecWriter& Add(uint32_t time, uint16_t owner, uint16_t serial, uint32_t classId, const EncodeBuffer& state,
                 uint32_t direction = 1) {
    return U32(direction).U32(time).U32(1).U32(owner).U32(serial).U32(classId).Bits(state);
  }
  RecWriter& Remove(uint32_t time, uint16_t owner, uint16_t serial, uint32_t direction = 1) {
    return U32(direction).U32(time).U32(2).U32(owner).U32(serial);
  }
  RecWriter& Update(uint32_t time, uint16_t owner, uint16_t serial, const EncodeBuffer& state, uint32_t direction = 1) {
    return U32(direction).U32(time).U32(3).U32(owner).U32(serial).Bits(state);
  }
  bool Save(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
  }

  std::vector<uint8_t> bytes;
};

}  // namespace demotest

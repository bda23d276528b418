#pragma once
// LZSS: groups of a flag byte and up to eight items (a literal byte, or a
// two-byte reference of 3 to 18 bytes to an absolute position in a 4096-byte
// ring of zero bytes whose write position starts at 4078).
#include <cstdint>

#include "gk/compressor.h"
#include "gk/ringmatcher.h"

class LZSS : public Compressor {
 public:
  static constexpr int kMaxMatch = 18;

  LZSS() { Init(); }

  // Every Compress and Decompress starts from the start state, so there is
  // nothing to reset between them.
  void Init() override {}
  size_t Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) override;
  // Not supported: report the broken call and return 0.
  size_t ContinueDecompress(void* destination, size_t destinationLength) override;
  size_t Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) override;
  size_t DecompressFromLength(void* destination, size_t destinationLength, size_t sourceLength) override;

 private:
  RingMatcher<kMaxMatch, false> m_matcher;
};

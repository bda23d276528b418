#pragma once
// LZ4 entries: a 4-byte little-endian length n, then one LZ4 block of n
// bytes. Encoding uses the library's high-compression mode; decoding its
// bounds-checked decoder. The codec has no state.
#include "gk/compressor.h"

class LZ4 : public Compressor {
 public:
  void Init() override {}
  // 0 when the block does not fit in capacity - 4 bytes or the library fails.
  size_t Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) override;
  size_t ContinueDecompress(void*, size_t) override { return 0; }
  // A source shorter than the prefix, or a length beyond the bytes that
  // follow it, decodes nothing. Decoding stops at the destination's end.
  size_t Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) override;
  size_t DecompressFromLength(void*, size_t, size_t) override { return 0; }
};

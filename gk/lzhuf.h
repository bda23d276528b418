#pragma once
// LZHUF: LZSS with adaptive Huffman coding. A 4096-byte ring of zero bytes
// whose write position starts at 4036; characters and match lengths 3 to 60
// through the adaptive model; match distances through a fixed prefix code for
// their upper six bits and six raw bits. Bits run most significant first, and
// the stream has no header: the decoder produces exactly the bytes asked for,
// reading zero bits once the input is exhausted.
#include <cstdint>

#include "gk/adaptivehuffman.h"
#include "gk/compressor.h"
#include "gk/ringmatcher.h"

class LZHUF : public Compressor {
 public:
  static constexpr int kMaxMatch = 60;
  // The symbol of a match of length n is n + kLengthBias.
  static constexpr int kLengthBias = 256 - (kMatchThreshold + 1);  // 253

  LZHUF() { Init(); }

  void Init() override;
  size_t Compress(void* destination, size_t capacity, const void* source, size_t sourceLength) override;
  // Resumes within a match cut off by the previous destination's end.
  size_t ContinueDecompress(void* destination, size_t destinationLength) override;
  size_t Decompress(void* destination, size_t destinationLength, const void* source, size_t sourceLength) override;
  // There is no input to read without a source buffer: returns 0.
  size_t DecompressFromLength(void*, size_t, size_t) override { return 0; }

 private:
  // Reads the source most significant bit first, and zero bits past its end.
  class BitReader {
   public:
    void Reset(const uint8_t* source, size_t length) {
      m_source = source;
      m_length = length;
      m_pos = 0;
      m_buffer = 0;
      m_count = 0;
    }
    unsigned Bit() {
      if (m_count == 0) Refill();
      const unsigned bit = static_cast<unsigned>(m_buffer >> 63);
      m_buffer <<= 1;
      --m_count;
      return bit;
    }
    unsigned Bits(int count);  // 1 to 8 bits

   private:
    void Refill();

    const uint8_t* m_source = nullptr;
    size_t m_length = 0;
    size_t m_pos = 0;
    uint64_t m_buffer = 0;  // the next bits, left-aligned
    int m_count = 0;
  };

  unsigned DecodeDistance();

  AdaptiveHuffman m_model;
  uint8_t m_ring[kRingSize];
  unsigned m_writePos = 0;
  // Where the current match reads next and how many bytes it still has.
  unsigned m_copyPos = 0;
  unsigned m_copyLeft = 0;

  BitReader m_bits;
  bool m_haveSource = false;

  RingMatcher<kMaxMatch, true> m_matcher;
};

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
  // Decoding works on a copy in locals, so the window stays in registers,
  // and stores it back when it returns.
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
    unsigned Bits(int count) {  // 1 to 8 bits
      if (m_count < count) Refill();
      const unsigned value = static_cast<unsigned>(m_buffer >> (64 - count));
      m_buffer <<= count;
      m_count -= count;
      return value;
    }

   private:
    void Refill();

    const uint8_t* m_source = nullptr;
    size_t m_length = 0;
    size_t m_pos = 0;
    uint64_t m_buffer = 0;  // the next bits, left-aligned
    int m_count = 0;
  };

  // The ring holds the last 4096 bytes of the previous calls' output; a call
  // copies matches straight from its own output and brings the ring up to
  // date when it returns.
  AdaptiveHuffman m_model;
  uint8_t m_ring[kRingSize];
  unsigned m_writePos = 0;
  // How far back the current match reads and how many bytes it still has.
  unsigned m_copyBack = 0;
  unsigned m_copyLeft = 0;

  BitReader m_bits;
  bool m_haveSource = false;

  RingMatcher<kMaxMatch, true> m_matcher;
};

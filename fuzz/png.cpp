// A PNG image loaded through the file layer by its extension, as the
// program loads every picture. Most mutants get every complete chunk's CRC
// written afresh, so that a change inside a chunk reaches the decoder
// instead of stopping at the checksum; one in eight keeps what the mutation
// left, for the checksum test itself.
#include <zlib.h>

#include <cstring>

#include "fuzz/support/fuzzsupport.h"
#include "gk/gimage.h"

namespace {

constexpr size_t kSignature = 8;
// Length (4, big-endian), type (4), the data, the CRC (4) of type and data.
constexpr size_t kChunkFrame = 12;
constexpr unsigned kUnfixed = 8;

uint32_t BigEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void FixChunkChecksums(uint8_t* data, size_t size) {
  size_t at = kSignature;
  while (at + kChunkFrame <= size) {
    const size_t length = BigEndian32(data + at);
    if (length > size - at - kChunkFrame) return;
    const uLong crc = crc32(0L, data + at + 4, static_cast<uInt>(length + 4));
    uint8_t* out = data + at + 8 + length;
    out[0] = static_cast<uint8_t>(crc >> 24);
    out[1] = static_cast<uint8_t>(crc >> 16);
    out[2] = static_cast<uint8_t>(crc >> 8);
    out[3] = static_cast<uint8_t>(crc);
    at += kChunkFrame + length;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  if (seed % kUnfixed != 0) FixChunkChecksums(data, size);
  return size;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::MemoryFile file("fuzz.png", data, size);
  GImage image;
  image.loadfile("fuzz.png");
  return 0;
}

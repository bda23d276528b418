// The archive codecs (LZSS, LZHUF, LZ4) on raw stored bytes, with and
// without the block cipher in front, and the directory walk over raw
// directory bytes: what the archive reader does once the bytes are read.
#include "gk/archivecodec.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "gk/archiveentry.h"
#include "gk/archiveformat.h"

namespace {

// Decoded sizes asked for: a few bytes up to well past the input.
constexpr uint32_t kMaxDecoded = 1u << 13;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a mode byte (low three bits the codec, 0 meaning the directory
// walk; bit 3 the cipher), the decoded size (32 bits), then the stored bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const uint8_t mode = in.U8();
  const uint32_t decoded = in.U32() % (kMaxDecoded + 1);
  std::string_view rest = in.Rest();
  const uint32_t codec = mode & 7;
  if (codec == 0 || codec > kCodecLz4Alt) {
    std::string problem;
    ParseArchiveDirectory(kesfuzz::Bytes(rest), rest.size(), decoded, &problem);
    return 0;
  }
  // Buffers of the exact sizes, so that a step past either end is caught.
  // Enciphered bytes are deciphered in whole blocks, as the reader does.
  const size_t held = (mode & 8) ? RoundUpToBlock(rest.size()) : rest.size();
  std::unique_ptr<uint8_t[]> stored(new uint8_t[held]());
  std::copy(rest.begin(), rest.end(), stored.get());
  if (mode & 8) DecipherArchiveBytes("QXZeMo4t", stored.get(), held);
  std::unique_ptr<uint8_t[]> out(new uint8_t[decoded]);
  DecodeArchiveBytes(codec, out.get(), decoded, stored.get(), rest.size());
  return 0;
}

// The archive codecs (LZSS, LZHUF, LZ4) on raw stored bytes, with and
// without the block cipher in front, and the directory walk over raw
// directory bytes: what the archive reader does once the bytes are read.
// And the encoders the archive tool uses: any bytes compressed into a given
// room (too little makes the encoder give up, never write past it) and
// decoded again, whole and, where the codec resumes, in two parts, must give
// the bytes back.
#include "gk/archivecodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/reach.h"
#include "gk/archiveentry.h"
#include "gk/archiveformat.h"

namespace {

// Decoded sizes asked for: a few bytes up to well past the input.
constexpr uint32_t kMaxDecoded = 1u << 13;
constexpr uint8_t kCipherBit = 8;
constexpr uint8_t kRoundTripBit = 16;

void Check(bool ok, uint32_t codec, const char* what) {
  if (!ok) kesfuzz::Fault("archive codec %u: %s", codec, what);
}

// The source compressed into room bytes (the room the input asks for, else
// ample room), decoded back and compared.
void RoundTrip(uint32_t codec, uint32_t room, std::string_view source) {
  const auto* src = kesfuzz::Bytes(source);
  const size_t n = source.size();
  std::unique_ptr<Compressor> c = MakeArchiveCodec(codec);
  // The encoder may not write past its room: a buffer of exactly that size.
  std::unique_ptr<uint8_t[]> tight(new uint8_t[room]);
  size_t packed = c->Compress(tight.get(), room, src, n);
  Check(packed <= room, codec, "the encoder reports more bytes than its room");
  const uint8_t* stream = tight.get();
  std::unique_ptr<uint8_t[]> ample;
  if (packed == 0) {
    // Room for any input: the codes of the adaptive model stay under 24 bits.
    const size_t capacity = 4 * n + 1024;
    ample.reset(new uint8_t[capacity]);
    packed = c->Compress(ample.get(), capacity, src, n);
    Check(packed > 0 || n == 0, codec, "no encoding fits four times the input's size");
    stream = ample.get();
  }

  std::unique_ptr<uint8_t[]> out(new uint8_t[std::max<size_t>(n, 1)]);
  std::unique_ptr<Compressor> d = MakeArchiveCodec(codec);
  const size_t decoded = d->Decompress(out.get(), n, stream, packed);
  Check(decoded == n && std::memcmp(out.get(), src, n) == 0, codec, "the decoded bytes differ from the source");

  // The calls the program never makes: LZHUF goes on where the last decoding
  // stopped, the others decode nothing (LZSS also reports the call).
  const size_t first = n / 3;
  std::unique_ptr<Compressor> parts = MakeArchiveCodec(codec);
  parts->Init();
  const size_t head = parts->Decompress(out.get(), first, stream, packed);
  const size_t tail = parts->ContinueDecompress(out.get() + head, n - head);
  if (codec == kCodecLzhuf) {
    Check(head == first && tail == n - first && std::memcmp(out.get(), src, n) == 0, codec,
          "decoding in two parts differs from the source");
  } else {
    Check(tail == 0, codec, "a codec that cannot resume went on decoding");
  }
  Check(parts->DecompressFromLength(out.get(), n, packed) == 0, codec, "decoding from a length alone wrote bytes");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: a mode byte (low three bits the codec, 0 meaning the directory
// walk; bit 3 the cipher; bit 4 the round trip of an encoder instead), the
// decoded size (32 bits; for a round trip the encoder's room), then the
// stored bytes (for a round trip the bytes to encode).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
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
  if (mode & kRoundTripBit) {
    RoundTrip(codec, decoded, rest);
    return 0;
  }
  // Buffers of the exact sizes, so that a step past either end is caught.
  // Enciphered bytes are deciphered in whole blocks, as the reader does.
  const size_t held = (mode & kCipherBit) ? RoundUpToBlock(rest.size()) : rest.size();
  std::unique_ptr<uint8_t[]> stored(new uint8_t[held]());
  std::copy(rest.begin(), rest.end(), stored.get());
  if (mode & kCipherBit) DecipherArchiveBytes("QXZeMo4t", stored.get(), held);
  std::unique_ptr<uint8_t[]> out(new uint8_t[decoded]);
  DecodeArchiveBytes(codec, out.get(), decoded, stored.get(), rest.size());
  return 0;
}

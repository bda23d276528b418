/*
 * Maps a codec number to a compressor built for one call and dropped at its end, so no coding
 * state passes from one entry to the next. Coding and ciphering are separate steps which the
 * caller combines; the cipher pair sets up its key again on each call and overwrites the buffer.
 */
#include "gk/archivecodec.h"

#include <memory>

#include "gk/archiveentry.h"
#include "gk/blowfish.h"
#include "gk/lz4codec.h"
#include "gk/lzhuf.h"
#include "gk/lzss.h"

std::unique_ptr<Compressor> MakeArchiveCodec(uint32_t codec) {
  switch (codec) {
    case kCodecLzss:
      return std::make_unique<LZSS>();
    case kCodecLzhuf:
      return std::make_unique<LZHUF>();
    case kCodecLz4:
    case kCodecLz4Alt:
      return std::make_unique<LZ4>();
    default:
      return nullptr;
  }
}

size_t DecodeArchiveBytes(uint32_t codec, uint8_t* dst, size_t dstLen, const uint8_t* src, size_t srcLen) {
  if (!dstLen) return 0;
  if (std::unique_ptr<Compressor> c = MakeArchiveCodec(codec)) return c->Decompress(dst, dstLen, src, srcLen);
  return 0;
}

bool EncodeArchiveBytes(uint32_t codec, const uint8_t* src, size_t srcLen, std::vector<uint8_t>* out) {
  std::unique_ptr<Compressor> c = MakeArchiveCodec(codec);
  // Codec 0 and empty input take the plain copy, which cannot fail.
  if (!c || !srcLen) {
    out->assign(src, src + srcLen);
    return true;
  }
  // Incompressible input grows a little; retry with more room before giving up.
  size_t capacity = srcLen + srcLen / 2 + 1024;
  // A result of 0 counts as not fitting: 1000 bytes get 2524, then 5048, then 10096 bytes of room.
  for (int attempt = 0; attempt < 3; ++attempt, capacity *= 2) {
    out->resize(capacity);
    size_t n = c->Compress(out->data(), capacity, src, srcLen);
    if (n) {
      out->resize(n);
      return true;
    }
  }
  out->clear();
  return false;
}

void EncipherArchiveBytes(const char* key, uint8_t* buffer, size_t length) {
  BlowfishContext ctx;
  BlowfishSetKey(&ctx, key);
  BlowfishEncrypt(&ctx, buffer, length);
}

void DecipherArchiveBytes(const char* key, uint8_t* buffer, size_t length) {
  BlowfishContext ctx;
  BlowfishSetKey(&ctx, key);
  BlowfishDecrypt(&ctx, buffer, length);
}

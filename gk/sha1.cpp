#include "gk/sha1.h"

#include <cstring>

#include "gk/bytes.h"

using gkbytes::LoadBE32;
using gkbytes::Rotl32;

namespace {

// Word t of the message schedule, kept in a 16-word ring.
inline uint32_t Schedule(uint32_t w[16], int t) {
  if (t < 16) return w[t];
  uint32_t x = Rotl32(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  w[t & 15] = x;
  return x;
}

// Twenty rounds share one logical function and constant.
template <typename F>
inline void Rounds(uint32_t w[16], int first, uint32_t k, F f, uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d,
                   uint32_t& e) {
  for (int t = first; t < first + 20; ++t) {
    uint32_t temp = Rotl32(a, 5) + f(b, c, d) + e + k + Schedule(w, t);
    e = d;
    d = c;
    c = Rotl32(b, 30);
    b = a;
    a = temp;
  }
}

void CompressBlock(uint32_t H[5], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(p + 4 * i);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
  auto choose = [](uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); };
  auto parity = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
  auto majority = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); };
  Rounds(w, 0, 0x5A827999, choose, a, b, c, d, e);
  Rounds(w, 20, 0x6ED9EBA1, parity, a, b, c, d, e);
  Rounds(w, 40, 0x8F1BBCDC, majority, a, b, c, d, e);
  Rounds(w, 60, 0xCA62C1D6, parity, a, b, c, d, e);
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
}

}  // namespace

void Sha1Init(Sha1Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  ctx->H[0] = 0x67452301;
  ctx->H[1] = 0xEFCDAB89;
  ctx->H[2] = 0x98BADCFE;
  ctx->H[3] = 0x10325476;
  ctx->H[4] = 0xC3D2E1F0;
}

void Sha1Update(Sha1Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t pending = (ctx->bitCountLow >> 3) & 63;
  uint64_t bits = (uint64_t(ctx->bitCountHigh) << 32 | ctx->bitCountLow) + uint64_t(length) * 8;
  ctx->bitCountLow = uint32_t(bits);
  ctx->bitCountHigh = uint32_t(bits >> 32);
  if (pending != 0) {
    size_t fill = 64 - pending;
    if (fill > length) fill = length;
    std::memcpy(ctx->buffer + pending, p, fill);
    pending += fill;
    p += fill;
    length -= fill;
    if (pending < 64) return;
    CompressBlock(ctx->H, ctx->buffer);
  }
  for (; length >= 64; length -= 64, p += 64) CompressBlock(ctx->H, p);
  if (length != 0) std::memcpy(ctx->buffer, p, length);
}

void Sha1Final(uint8_t digest[kSha1DigestSize], Sha1Context* ctx) {
  size_t n = (ctx->bitCountLow >> 3) & 63;
  uint64_t bits = uint64_t(ctx->bitCountHigh) << 32 | ctx->bitCountLow;
  ctx->buffer[n++] = 0x80;
  if (n > 56) {
    std::memset(ctx->buffer + n, 0, 64 - n);
    CompressBlock(ctx->H, ctx->buffer);
    n = 0;
  }
  std::memset(ctx->buffer + n, 0, 56 - n);
  gkbytes::StoreBE64(ctx->buffer + 56, bits);
  CompressBlock(ctx->H, ctx->buffer);
  for (int i = 0; i < 5; ++i) gkbytes::StoreBE32(digest + 4 * i, ctx->H[i]);
  std::memset(ctx, 0, sizeof *ctx);
}

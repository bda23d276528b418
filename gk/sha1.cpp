/*
 * Computes SHA-1 over a message that arrives in pieces. Sha1Init sets the start state, Sha1Update
 * compresses each full 64-byte block and keeps the rest in the context's buffer, and Sha1Final
 * pads, writes the digest and clears the context, so another message needs Sha1Init again. The
 * number of buffered bytes is not stored but derived from the bit count.
 */
#include "gk/sha1.h"

#include <cstring>

#include "gk/bytes.h"
#include "gk/shablocks.h"

using gkbytes::LoadBE32;
using gkbytes::Rotl32;

namespace {

// Word t of the message schedule, kept in a 16-word ring.
inline uint32_t Schedule(uint32_t w[16], int t) {
  // From t = 16 on, slot t & 15 still holds word t - 16 and is overwritten with word t, so t must
  // rise by one from call to call. For t = 16 the sources are slots 13, 8, 2 and 0.
  if (t < 16) return w[t];
  uint32_t x = Rotl32(w[(t - 3) & 15] ^ w[(t - 8) & 15] ^ w[(t - 14) & 15] ^ w[t & 15], 1);
  w[t & 15] = x;
  return x;
}

// Takes the bit of y where x has a 1 and the bit of z where x has a 0.
inline uint32_t Choose(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Parity(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t Majority(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One round with the working variables named by position, so the caller
// rotates the names instead of moving five values every round.
#define SHA1_ROUND(a, b, c, d, e, f, k, t)                   \
  do {                                                       \
    (e) += Rotl32(a, 5) + f(b, c, d) + (k) + Schedule(w, t); \
    (b) = Rotl32(b, 30);                                     \
  } while (0)

// Five rounds from round t: after them the names are back in place.
#define SHA1_FIVE(f, k, t)                    \
  do {                                        \
    SHA1_ROUND(a, b, c, d, e, f, k, (t));     \
    SHA1_ROUND(e, a, b, c, d, f, k, (t) + 1); \
    SHA1_ROUND(d, e, a, b, c, f, k, (t) + 2); \
    SHA1_ROUND(c, d, e, a, b, f, k, (t) + 3); \
    SHA1_ROUND(b, c, d, e, a, f, k, (t) + 4); \
  } while (0)

void CompressBlock(uint32_t H[5], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(p + 4 * i);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4];
  SHA1_FIVE(Choose, 0x5A827999, 0);
  SHA1_FIVE(Choose, 0x5A827999, 5);
  SHA1_FIVE(Choose, 0x5A827999, 10);
  SHA1_FIVE(Choose, 0x5A827999, 15);
  SHA1_FIVE(Parity, 0x6ED9EBA1, 20);
  SHA1_FIVE(Parity, 0x6ED9EBA1, 25);
  SHA1_FIVE(Parity, 0x6ED9EBA1, 30);
  SHA1_FIVE(Parity, 0x6ED9EBA1, 35);
  SHA1_FIVE(Majority, 0x8F1BBCDC, 40);
  SHA1_FIVE(Majority, 0x8F1BBCDC, 45);
  SHA1_FIVE(Majority, 0x8F1BBCDC, 50);
  SHA1_FIVE(Majority, 0x8F1BBCDC, 55);
  SHA1_FIVE(Parity, 0xCA62C1D6, 60);
  SHA1_FIVE(Parity, 0xCA62C1D6, 65);
  SHA1_FIVE(Parity, 0xCA62C1D6, 70);
  SHA1_FIVE(Parity, 0xCA62C1D6, 75);
  // Adding to the old hash chains this block to the ones before it.
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
}

#undef SHA1_FIVE
#undef SHA1_ROUND

// The block function, chosen once.
using BlockFunction = void (*)(uint32_t*, const uint8_t*, size_t);
BlockFunction Blocks() {
  // The processor is asked on the first call only; the static keeps the answer.
  static const BlockFunction blocks = ShaInstructionsAvailable() ? Sha1BlocksHardware : Sha1BlocksPortable;
  return blocks;
}

}  // namespace

void Sha1BlocksPortable(uint32_t H[5], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) CompressBlock(H, blocks);
}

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
  // Taken before the count advances: 800 bits are 100 bytes, which leaves 36 in the buffer. The
  // low half is enough, since a block's 512 bits divide 2^32.
  size_t pending = (ctx->bitCountLow >> 3) & 63;
  uint64_t bits = (uint64_t(ctx->bitCountHigh) << 32 | ctx->bitCountLow) + uint64_t(length) * 8;
  ctx->bitCountLow = uint32_t(bits);
  ctx->bitCountHigh = uint32_t(bits >> 32);
  if (pending != 0) {
    // With 36 bytes pending and 40 arriving, 28 complete the block and 12 go on below.
    size_t fill = 64 - pending;
    if (fill > length) fill = length;
    std::memcpy(ctx->buffer + pending, p, fill);
    pending += fill;
    p += fill;
    length -= fill;
    if (pending < 64) return;
    Blocks()(ctx->H, ctx->buffer, 1);
  }
  // The buffer is empty at this point, so whole blocks are compressed from the caller's data
  // without a copy.
  if (length >= 64) {
    Blocks()(ctx->H, p, length / 64);
    p += length / 64 * 64;
    length %= 64;
  }
  if (length != 0) std::memcpy(ctx->buffer, p, length);
}

void Sha1Final(uint8_t digest[kSha1DigestSize], Sha1Context* ctx) {
  size_t n = (ctx->bitCountLow >> 3) & 63;
  uint64_t bits = uint64_t(ctx->bitCountHigh) << 32 | ctx->bitCountLow;
  ctx->buffer[n++] = 0x80;
  // The length needs the last 8 bytes of a block. With 55 bytes pending n is now 56 and one block
  // does; with 56 it is 57, so this block is filled with zeros and a second one carries the
  // length.
  if (n > 56) {
    std::memset(ctx->buffer + n, 0, 64 - n);
    Blocks()(ctx->H, ctx->buffer, 1);
    n = 0;
  }
  std::memset(ctx->buffer + n, 0, 56 - n);
  gkbytes::StoreBE64(ctx->buffer + 56, bits);
  Blocks()(ctx->H, ctx->buffer, 1);
  for (int i = 0; i < 5; ++i) gkbytes::StoreBE32(digest + 4 * i, ctx->H[i]);
  std::memset(ctx, 0, sizeof *ctx);
}

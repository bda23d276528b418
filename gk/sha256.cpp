/*
 * Computes SHA-256 over a message that arrives in pieces: Sha256Init, then Sha256Update as often
 * as needed, then Sha256Final. Between updates block holds pendingLength bytes, fewer than 64, and
 * totalBytes counts only what was compressed, so their sum is the message length. Sha256Final
 * alters H and block but leaves the counts, so the context needs Sha256Init before another
 * message. The compression runs through a function chosen once for the processor.
 */
#include "gk/sha256.h"

#include <cstring>

#include "gk/bytes.h"
#include "gk/shablocks.h"

using gkbytes::LoadBE32;
using gkbytes::Rotr32;

namespace {

constexpr uint32_t kInitialH[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                   0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t BigSigma0(uint32_t x) { return Rotr32(x, 2) ^ Rotr32(x, 13) ^ Rotr32(x, 22); }
inline uint32_t BigSigma1(uint32_t x) { return Rotr32(x, 6) ^ Rotr32(x, 11) ^ Rotr32(x, 25); }
// The last term is a shift, not a rotation, so its low bits drop out; the BigSigma functions
// rotate all three terms.
inline uint32_t SmallSigma0(uint32_t x) { return Rotr32(x, 7) ^ Rotr32(x, 18) ^ (x >> 3); }
inline uint32_t SmallSigma1(uint32_t x) { return Rotr32(x, 17) ^ Rotr32(x, 19) ^ (x >> 10); }
inline uint32_t Sha256Choose(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
inline uint32_t Sha256Majority(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }

// One round with the working variables named by position, so the caller rotates
// the names instead of moving eight values every round.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)                        \
  do {                                                                    \
    uint32_t t1 = (h) + BigSigma1(e) + Sha256Choose(e, f, g) + (k) + (w); \
    uint32_t t2 = BigSigma0(a) + Sha256Majority(a, b, c);                 \
    (d) += t1;                                                            \
    (h) = t1 + t2;                                                        \
  } while (0)

void CompressSha256Block(uint32_t H[8], const uint8_t* p) {
  uint32_t w[16];
  for (int i = 0; i < 16; ++i) w[i] = LoadBE32(p + 4 * i);
  uint32_t a = H[0], b = H[1], c = H[2], d = H[3], e = H[4], f = H[5], g = H[6], h = H[7];
  for (int i = 0; i < 64; i += 8) {
    if (i >= 16) {  // rounds 0 to 15 use the block's own words
      for (int j = 0; j < 8; ++j) {
        int t = i + j;
        // Slot t & 15 still holds word t - 16, hence the +=. For t = 16 the other sources are
        // slots 14, 9 and 1. The words must be made in rising order, because word 18 already needs
        // word 16.
        w[t & 15] += SmallSigma1(w[(t - 2) & 15]) + w[(t - 7) & 15] + SmallSigma0(w[(t - 15) & 15]);
      }
    }
    const uint32_t* k = kRoundConstants + i;
    // Switches between the halves of the ring: i = 16 reads w[0] to w[7], i = 24 reads w[8] to
    // w[15].
    const uint32_t* x = w + (i & 8);
    // The names move on by one place each round, so after eight rounds they are back where the
    // next pass expects them.
    SHA256_ROUND(a, b, c, d, e, f, g, h, k[0], x[0]);
    SHA256_ROUND(h, a, b, c, d, e, f, g, k[1], x[1]);
    SHA256_ROUND(g, h, a, b, c, d, e, f, k[2], x[2]);
    SHA256_ROUND(f, g, h, a, b, c, d, e, k[3], x[3]);
    SHA256_ROUND(e, f, g, h, a, b, c, d, k[4], x[4]);
    SHA256_ROUND(d, e, f, g, h, a, b, c, k[5], x[5]);
    SHA256_ROUND(c, d, e, f, g, h, a, b, k[6], x[6]);
    SHA256_ROUND(b, c, d, e, f, g, h, a, k[7], x[7]);
  }
  // The old hash is added in, which makes the result depend on all the blocks so far.
  H[0] += a;
  H[1] += b;
  H[2] += c;
  H[3] += d;
  H[4] += e;
  H[5] += f;
  H[6] += g;
  H[7] += h;
}

#undef SHA256_ROUND

using BlockFunction = void (*)(uint32_t*, const uint8_t*, size_t);
BlockFunction Sha256Blocks() {
  // Initialised at the first call; later calls only return the pointer.
  static const BlockFunction blocks = ShaInstructionsAvailable() ? Sha256BlocksHardware : Sha256BlocksPortable;
  return blocks;
}

}  // namespace

void Sha256BlocksPortable(uint32_t H[8], const uint8_t* blocks, size_t count) {
  // A count of 0 leaves H as it was.
  for (; count > 0; --count, blocks += 64) CompressSha256Block(H, blocks);
}

void Sha256Init(Sha256Context* ctx) {
  std::memset(ctx, 0, sizeof *ctx);
  std::memcpy(ctx->H, kInitialH, sizeof kInitialH);
}

void Sha256Transform(Sha256Context* ctx, const void* blocks, size_t count) {
  // Works on H alone: bytes waiting in block are neither used nor counted, which is why the
  // callers here keep totalBytes themselves.
  Sha256Blocks()(ctx->H, static_cast<const uint8_t*>(blocks), count);
}

void Sha256Update(Sha256Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (ctx->pendingLength != 0) {
    // With 60 bytes pending and 10 arriving, 4 complete the block and the other 6 become the new
    // pending bytes at the end.
    size_t fill = 64 - ctx->pendingLength;
    if (fill > length) fill = length;
    std::memcpy(ctx->block + ctx->pendingLength, p, fill);
    ctx->pendingLength += static_cast<uint32_t>(fill);
    p += fill;
    length -= fill;
    // Still short of a block: the bytes wait, and totalBytes stays as it is.
    if (ctx->pendingLength < 64) return;
    Sha256Blocks()(ctx->H, ctx->block, 1);
    ctx->totalBytes += 64;
    ctx->pendingLength = 0;
  }
  size_t whole = length / 64;
  if (whole != 0) {
    Sha256Transform(ctx, p, whole);
    ctx->totalBytes += uint64_t(whole) * 64;
    p += whole * 64;
    length -= whole * 64;
  }
  if (length != 0) std::memcpy(ctx->block, p, length);
  // A plain assignment is right because block was empty by now; what is left is at most 63 bytes,
  // or 0 when the data ended on a block.
  ctx->pendingLength = static_cast<uint32_t>(length);
}

void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestSize]) {
  uint32_t n = ctx->pendingLength;
  // The pending bytes are not in totalBytes yet: a message of 3 bytes gives (0 + 3) * 8 = 24 bits.
  uint64_t bits = (ctx->totalBytes + n) * 8;
  // 0x80, zeros up to 56 mod 64, the 64-bit length: one block when 55 bytes or
  // fewer are pending, two otherwise.
  size_t blocks = n < 56 ? 1 : 2;
  ctx->block[n] = 0x80;
  // For n = 3 this clears 64 - 8 - 4 = 52 bytes, 4 to 55, and the length takes 56 to 63. For n =
  // 60 there are two blocks and 128 - 8 - 61 = 59 zeros, 61 to 119.
  std::memset(ctx->block + n + 1, 0, blocks * 64 - 8 - (n + 1));
  gkbytes::StoreBE64(ctx->block + blocks * 64 - 8, bits);
  Sha256Transform(ctx, ctx->block, blocks);
  for (int i = 0; i < 8; ++i) gkbytes::StoreBE32(digest + 4 * i, ctx->H[i]);
}

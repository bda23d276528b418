#include "gk/blowfish.h"

#include <cstring>

#include "gk/blowfishtables.h"
#include "gk/bytes.h"

namespace {

// The box indexed by the lowest byte is S0.
inline uint32_t F(const BlowfishContext* c, uint32_t x) {
  return ((c->S[0][x & 255] + c->S[1][(x >> 8) & 255]) ^ c->S[2][(x >> 16) & 255]) + c->S[3][x >> 24];
}

// Sixteen rounds with the exchange folded into alternating roles; the final
// exchange is left out, so the halves come out as the Feistel network leaves them.
inline void EncipherBlock(const BlowfishContext* c, uint32_t& left, uint32_t& right) {
  const uint32_t* P = c->P;
  uint32_t L = left, R = right;
  for (int i = 0; i < 16; i += 2) {
    L ^= P[i];
    R ^= F(c, L);
    R ^= P[i + 1];
    L ^= F(c, R);
  }
  // After sixteen rounds without the last exchange the halves are swapped relative to the loop's roles.
  left = R ^ P[17];
  right = L ^ P[16];
}

inline void DecipherBlock(const BlowfishContext* c, uint32_t& left, uint32_t& right) {
  const uint32_t* P = c->P;
  uint32_t L = left, R = right;
  for (int i = 17; i > 1; i -= 2) {
    L ^= P[i];
    R ^= F(c, L);
    R ^= P[i - 1];
    L ^= F(c, R);
  }
  left = R ^ P[0];
  right = L ^ P[1];
}

template <void (*Block)(const BlowfishContext*, uint32_t&, uint32_t&)>
size_t RunBlocks(const BlowfishContext* ctx, void* buffer, size_t length) {
  size_t rounded = (length + 7) & ~size_t(7);
  uint8_t* p = static_cast<uint8_t*>(buffer);
  for (size_t off = 0; off < rounded; off += 8) {
    uint32_t L = gkbytes::LoadLE32(p + off), R = gkbytes::LoadLE32(p + off + 4);
    Block(ctx, L, R);
    gkbytes::StoreLE32(p + off, L);
    gkbytes::StoreLE32(p + off + 4, R);
  }
  return rounded;
}

}  // namespace

int BlowfishSetKey(BlowfishContext* ctx, const void* key) {
  const uint8_t* k = static_cast<const uint8_t*>(key);
  const uint32_t K[2] = {gkbytes::LoadLE32(k), gkbytes::LoadLE32(k + 4)};
  std::memcpy(ctx->P, kBlowfishInitialP, sizeof ctx->P);
  std::memcpy(ctx->S, kBlowfishInitialS, sizeof ctx->S);
  ctx->keyed = 1;
  for (int i = 0; i < 18; ++i) ctx->P[i] ^= K[i & 1];
  uint32_t L = 0, R = 0;
  for (int i = 0; i < 18; i += 2) {
    EncipherBlock(ctx, L, R);
    ctx->P[i] = L;
    ctx->P[i + 1] = R;
  }
  uint32_t* s = &ctx->S[0][0];
  for (int i = 0; i < 1024; i += 2) {
    EncipherBlock(ctx, L, R);
    s[i] = L;
    s[i + 1] = R;
  }
  return 1;
}

size_t BlowfishEncrypt(const BlowfishContext* ctx, void* buffer, size_t length) {
  return RunBlocks<EncipherBlock>(ctx, buffer, length);
}

size_t BlowfishDecrypt(const BlowfishContext* ctx, void* buffer, size_t length) {
  return RunBlocks<DecipherBlock>(ctx, buffer, length);
}

#pragma once
// The engine's 64-bit block cipher: Blowfish's structure (18 round subkeys,
// four 256-entry boxes, 16 Feistel rounds, a key schedule that runs the cipher
// over its own tables) with initial tables of our own (gk/blowfishtables.h)
// and little-endian words. Used in electronic-codebook mode over whole
// buffers in place: enciphered archive entries and the login proof.
#include <cstddef>
#include <cstdint>

constexpr size_t kBlowfishBlockSize = 8;
constexpr size_t kBlowfishKeySize = 8;

// The key of enciphered archive entries when the caller passes none.
constexpr char kBlowfishDefaultKey[kBlowfishKeySize + 1] = "QXZeMo4t";

struct BlowfishContext {
  int32_t keyed;  // 1 once the key schedule has run
  uint32_t P[18];
  uint32_t S[4][256];
};

// Key schedule from an 8-byte key (two little-endian words); returns 1.
int BlowfishSetKey(BlowfishContext* ctx, const void* key);

// Enciphers ceil(length / 8) blocks in place, each on its own; the buffer must
// hold the rounded-up length. Returns that rounded-up length.
size_t BlowfishEncrypt(const BlowfishContext* ctx, void* buffer, size_t length);
// Deciphers under the same rule; returns the rounded-up length.
size_t BlowfishDecrypt(const BlowfishContext* ctx, void* buffer, size_t length);

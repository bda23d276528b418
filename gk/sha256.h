#pragma once
// SHA-256 (FIPS 180-4) as an incremental context the caller keeps on its stack.
#include <cstddef>
#include <cstdint>

constexpr size_t kSha256DigestSize = 32;

struct Sha256Context {
  // 64-bit, so that messages of 512 MiB and more still get the standard digest.
  uint64_t totalBytes;     // bytes already compressed in whole 64-byte blocks
  uint32_t pendingLength;  // 0 to 63 bytes waiting in block
  uint8_t block[128];      // pending bytes, with room for two blocks of padding
  uint32_t H[8];
};

// Zero counts and the standard initial hash values.
void Sha256Init(Sha256Context* ctx);
// Appends; whole blocks are compressed straight from data when nothing is pending.
void Sha256Update(Sha256Context* ctx, const void* data, size_t length);
// Pads and writes the 32-byte digest (big-endian words).
void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestSize]);
// Compresses count consecutive 64-byte blocks into H; the counts are the caller's business.
void Sha256Transform(Sha256Context* ctx, const void* blocks, size_t count);

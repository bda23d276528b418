#pragma once
// SHA-1 (FIPS 180-4) as an incremental context the caller keeps on its stack.
#include <cstddef>
#include <cstdint>

constexpr size_t kSha1DigestSize = 20;

struct Sha1Context {
  uint32_t H[5];
  uint32_t bitCountLow;  // message length in bits, 64-bit in two halves
  uint32_t bitCountHigh;
  uint8_t buffer[64];
};

// Zero counts and the standard initial hash values.
void Sha1Init(Sha1Context* ctx);
void Sha1Update(Sha1Context* ctx, const void* data, size_t length);
// Writes the 20-byte digest, then clears the whole context.
void Sha1Final(uint8_t digest[kSha1DigestSize], Sha1Context* ctx);

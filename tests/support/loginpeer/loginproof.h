#pragma once
// The server's check of the second half of a login proof, shared by the
// login test peer and the loopback test server: the client masks the tail of
// its stored bcrypt hash with SHA-256(SHA-256(hash tail) | challenge).
#include <cstdint>
#include <cstring>
#include <string>

#include "gk/sha256.h"

namespace kestest {

// True when answer32 XOR the mask is the 31 characters after the hash's
// setting, then a zero byte; false for a hash that is not 60 characters.
inline bool ProofTailMatches(const std::string& hash, const uint8_t challenge[32], const uint8_t answer32[32]) {
  if (hash.size() != 60) return false;
  uint8_t block[64] = {};
  Sha256Context sha;
  Sha256Init(&sha);
  Sha256Update(&sha, hash.data() + 29, 31);
  Sha256Final(&sha, block);
  std::memcpy(block + 32, challenge, 32);
  uint8_t mask[32];
  Sha256Init(&sha);
  Sha256Update(&sha, block, sizeof(block));
  Sha256Final(&sha, mask);
  for (int i = 0; i < 32; ++i) {
    const uint8_t expected = i < 31 ? static_cast<uint8_t>(hash[29 + i]) : 0;
    if (static_cast<uint8_t>(answer32[i] ^ mask[i]) != expected) return false;
  }
  return true;
}

}  // namespace kestest

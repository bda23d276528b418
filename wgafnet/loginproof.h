#pragma once
// The answer to the server's login challenge. The password never leaves the
// client: an 8-byte answer comes from two chained encryptions keyed by the
// password, and a 32-byte answer masks the password's bcrypt hash (made with
// the server's setting) with a digest of that hash and the challenge.
#include <cstddef>
#include <cstdint>

constexpr size_t kLoginPasswordMax = 64;  // characters of a password
constexpr size_t kLoginSettingMax = 29;   // characters of a bcrypt setting
constexpr size_t kLoginChallengeSize = 32;

struct LoginProof {
  uint8_t answer32[32];
  uint8_t answer8[8];
};

// password: at most kLoginPasswordMax characters are used; setting: empty
// for a server that sends only 8 challenge bytes (the 32-byte answer is
// then zeros). A setting bcrypt rejects gives a proof the server refuses,
// never a read past the hash.
LoginProof ComputeLoginProof(const char* password, const uint8_t challenge[kLoginChallengeSize], const char* setting);

// Clears memory that held a secret in a way the compiler keeps.
void WipeSecret(void* data, size_t length);

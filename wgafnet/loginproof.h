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

// The highest bcrypt cost a server may ask of the client unless config.ini
// says otherwise: the hash takes about a second at this cost, and every step
// above it doubles the time the game waits (and that quitting may wait).
constexpr int kDefaultMaxLoginCost = 14;
// The costs bcrypt itself knows.
constexpr int kMinBcryptCost = 4;
constexpr int kMaxBcryptCost = 31;

struct LoginProof {
  uint8_t answer32[32];
  uint8_t answer8[8];
};

// The cost cap from config.ini [Kessaran] "MaxLoginCost"; a value bcrypt
// does not know gives the default. Reads the file: game thread only.
int MaxLoginCostSetting();

// True for a setting of the exact bcrypt form "$2a$", "$2b$" or "$2y$", two
// cost digits no higher than maxCost, '$' and 22 salt characters. Nothing
// else reaches crypt: other methods and counts cost the server nothing to
// send and the client seconds, days or gigabytes to compute.
bool IsAcceptedLoginSetting(const char* setting, int maxCost);

// password: at most kLoginPasswordMax characters are used; setting: empty
// for a server that sends only 8 challenge bytes (the 32-byte answer is
// then zeros). A setting that is not accepted, or that bcrypt rejects,
// gives a proof the server refuses, never a read past the hash.
LoginProof ComputeLoginProof(const char* password, const uint8_t challenge[kLoginChallengeSize], const char* setting,
                             int maxCost = kDefaultMaxLoginCost);

// Clears memory that held a secret in a way the compiler keeps.
void WipeSecret(void* data, size_t length);

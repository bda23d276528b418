#pragma once
// bcrypt-based password proofs for the login: the server stores S, the
// SHA-256 of the 31 hash characters of bcrypt(password, setting), and proves
// a login by a challenge; the client answers P XOR SHA-256(S, challenge),
// where P is those 31 characters and a zero byte. The password and every
// value derived from it are wiped from memory after use.
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kBcryptSettingLength = 29;
constexpr size_t kBcryptHashLength = 60;
constexpr size_t kLoginProofSize = 32;
constexpr int kBcryptSaltCost = 11;

// A new setting "$2a$11$" plus 22 salt characters, the salt drawn from the
// operating system's random source (the engine's source still advances by
// 32 draws); "" when no random bytes or no setting can be had.
std::string MakeBcryptSalt();

// Settings are accepted in the bcrypt forms "$2a$", "$2b$" and "$2y$" only,
// with a cost no higher than config.ini [Kessaran] "MaxLoginCost" (default
// 14); reads the file: game thread only.

// S for the password and setting; false (S untouched) when the setting is
// not accepted or bcrypt rejects it.
bool BcryptPasswordDigest(const char* password, const char* setting, size_t settingLength, uint8_t S[32]);

// The proof; a challenge shorter than 32 bytes counts as zero-padded. All
// zero bytes when the setting is not accepted or bcrypt fails.
void BcryptLoginProof(const char* password, const void* challenge, size_t challengeLength, const char* setting,
                      size_t settingLength, uint8_t proof[kLoginProofSize]);

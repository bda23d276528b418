/*
 * Turns a password and a server's challenge into the two login answers. ComputeLoginProof works
 * from one zero-padded copy of the password: Blowfish yields the short answer, and only a
 * non-empty setting leads on to crypt_r, SHA-256 and the masked long one. IsAcceptedLoginSetting
 * stands in front of crypt_r, with the cost cap passed in by the caller. Keys, hashes and digests
 * are wiped once they have served.
 */
#include "wgafnet/loginproof.h"

#include <crypt.h>

#include <cstring>
#include <memory>

#include "gk/blowfish.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/sha256.h"

namespace {

// A bcrypt result: the 29-character setting, then 31 hash characters.
constexpr size_t kHashStart = 29;
// Counted from the start of the string, setting included, so 60 - 29 = 31 characters are the hash
// proper.
constexpr size_t kHashLength = 60;
constexpr size_t kSaltStart = 7;  // after "$2y$NN$"

bool IsSaltCharacter(char c) {
  return c == '.' || c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

int MaxLoginCostSetting() {
  int cost = TheIniFuncs()->GetInt("Kessaran", "MaxLoginCost", kDefaultMaxLoginCost, "config.ini");
  // An out-of-range cost is replaced, not clamped: 40 gives the default 14, not 31.
  return cost >= kMinBcryptCost && cost <= kMaxBcryptCost ? cost : kDefaultMaxLoginCost;
}

bool IsAcceptedLoginSetting(const char* s, int maxCost) {
  // The length is checked first because the fixed indexes below rely on it.
  if (!s || std::strlen(s) != kLoginSettingMax) return false;
  if (s[0] != '$' || s[1] != '2' || (s[2] != 'a' && s[2] != 'b' && s[2] != 'y') || s[3] != '$') return false;
  if (s[4] < '0' || s[4] > '9' || s[5] < '0' || s[5] > '9' || s[6] != '$') return false;
  int cost = (s[4] - '0') * 10 + (s[5] - '0');
  if (cost < kMinBcryptCost || cost > maxCost) return false;
  for (size_t i = kSaltStart; i < kLoginSettingMax; ++i)
    if (!IsSaltCharacter(s[i])) return false;
  return true;
}

void WipeSecret(void* data, size_t length) {
  if (data && length) explicit_bzero(data, length);
}

LoginProof ComputeLoginProof(const char* password, const uint8_t challenge[kLoginChallengeSize], const char* setting,
                             int maxCost) {
  LoginProof proof{};
  char key[kLoginPasswordMax + 1] = {};
  if (password) std::strncpy(key, password, kLoginPasswordMax);

  BlowfishContext* cipher = new BlowfishContext();
  // The password encrypts a block of zeros, and that result becomes the key that encrypts the
  // first 8 challenge bytes.
  uint8_t inner[kBlowfishBlockSize] = {};
  BlowfishSetKey(cipher, key);
  BlowfishEncrypt(cipher, inner, sizeof(inner));
  std::memcpy(proof.answer8, challenge, sizeof(proof.answer8));
  BlowfishSetKey(cipher, inner);
  BlowfishEncrypt(cipher, proof.answer8, sizeof(proof.answer8));
  WipeSecret(cipher, sizeof(*cipher));
  delete cipher;
  WipeSecret(inner, sizeof(inner));

  if (setting && setting[0]) {
    // The hash is copied into a zeroed area of the full length, so that a
    // failure token (shorter than a hash) is masked like a hash of zeros.
    char hash[kHashLength + 1] = {};
    auto data = std::make_unique<crypt_data>();
    const char* result = IsAcceptedLoginSetting(setting, maxCost) ? crypt_r(key, setting, data.get()) : nullptr;
    if (!result || result[0] == '*') {
      LogPrintf(g_game_log, "weird: the server's password setting was refused by bcrypt\n");
      // A failure token must differ from the setting, hence the choice; either one leaves the
      // bytes from kHashStart on zero.
      std::strncpy(hash, setting[0] == '*' && setting[1] == '0' ? "*1" : "*0", kHashLength);
    } else {
      std::strncpy(hash, result, kHashLength);
    }
    // The result can point into this block, so the wipe has to follow the copy above.
    WipeSecret(data.get(), sizeof(crypt_data));

    uint8_t d1[kSha256DigestSize];
    uint8_t d2[kSha256DigestSize];
    Sha256Context sha;
    Sha256Init(&sha);
    Sha256Update(&sha, hash + kHashStart, kHashLength - kHashStart);
    Sha256Final(&sha, d1);
    // d2 digests one 64-byte message, d1 followed by the challenge: what a
    // verifier holding d1 computes to unmask the answer.
    uint8_t block[64] = {};
    std::memcpy(block, d1, sizeof(d1));
    std::memcpy(block + sizeof(d1), challenge, kLoginChallengeSize);
    Sha256Init(&sha);
    Sha256Update(&sha, block, sizeof(block));
    Sha256Final(&sha, d2);
    // The 31 hash characters and their terminating zero make 32 bytes, so answer32[31] is d2[31]
    // unchanged.
    for (size_t i = 0; i < sizeof(proof.answer32); ++i)
      proof.answer32[i] = static_cast<uint8_t>(hash[kHashStart + i]) ^ d2[i];
    WipeSecret(hash, sizeof(hash));
    WipeSecret(d1, sizeof(d1));
    WipeSecret(d2, sizeof(d2));
    WipeSecret(block, sizeof(block));
    WipeSecret(&sha, sizeof(sha));
  }
  WipeSecret(key, sizeof(key));
  return proof;
}

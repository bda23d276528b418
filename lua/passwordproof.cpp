#include "lua/passwordproof.h"

#include <crypt.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "gk/random.h"
#include "gk/sha256.h"
#include "wgafnet/loginproof.h"

namespace {

// Clears memory that held a password or something derived from it when it
// goes out of scope.
class Wipe {
 public:
  Wipe(void* data, size_t size) : m_data(data), m_size(size) {}
  ~Wipe() { explicit_bzero(m_data, m_size); }
  Wipe(const Wipe&) = delete;
  Wipe& operator=(const Wipe&) = delete;

 private:
  void* m_data;
  size_t m_size;
};

// The 31 hash characters of bcrypt(password, setting) into hash[0..30];
// false when the setting is not a bcrypt setting of 29 characters or the
// hashing failed (bcrypt's failure text is never read as a hash). Scripts
// pass on settings that come from a server, so only the plain bcrypt forms
// within the login cost cap reach crypt: another method or a huge cost would
// hold the game thread for days or take gigabytes.
bool BcryptHash(const char* password, const char* setting, size_t settingLength, char hash[31]) {
  if (!password || !setting || settingLength != kBcryptSettingLength) return false;
  // A setting with a zero byte inside is not what the caller measured.
  if (std::strlen(setting) != kBcryptSettingLength) return false;
  if (!IsAcceptedLoginSetting(setting, MaxLoginCostSetting())) return false;
  auto data = std::make_unique<crypt_data>();
  Wipe wipeData(data.get(), sizeof(crypt_data));
  const char* result = crypt_r(password, setting, data.get());
  if (!result || std::strlen(result) != kBcryptHashLength || std::strncmp(result, "$2", 2) != 0) return false;
  std::memcpy(hash, result + kBcryptSettingLength, 31);
  return true;
}

// Fills the buffer from the kernel's random source; false when it cannot.
bool SystemRandomBytes(void* buffer, size_t size) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    const ssize_t got = getrandom(at, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

void Sha256(const void* data, size_t size, uint8_t digest[32]) {
  Sha256Context ctx;
  Sha256Init(&ctx);
  Sha256Update(&ctx, data, size);
  Sha256Final(&ctx, digest);
  explicit_bzero(&ctx, sizeof ctx);
}

}  // namespace

std::string MakeBcryptSalt() {
  // The engine's source starts from the same seed in every process, so the
  // salt's bytes come from the operating system. The engine's 32 draws are
  // still taken, which keeps its sequence after a salt as it always was.
  for (int i = 0; i < 32; ++i) RandomU32();
  char random[32];
  if (!SystemRandomBytes(random, sizeof random)) return "";
  char out[CRYPT_GENSALT_OUTPUT_SIZE] = {};
  if (!crypt_gensalt_rn("$2a$", kBcryptSaltCost, random, sizeof random, out, sizeof out)) return "";
  return std::string(out, strnlen(out, kBcryptSettingLength));
}

bool BcryptPasswordDigest(const char* password, const char* setting, size_t settingLength, uint8_t S[32]) {
  char hash[31];
  Wipe wipeHash(hash, sizeof hash);
  if (!BcryptHash(password, setting, settingLength, hash)) return false;
  Sha256(hash, sizeof hash, S);
  return true;
}

void BcryptLoginProof(const char* password, const void* challenge, size_t challengeLength, const char* setting,
                      size_t settingLength, uint8_t proof[kLoginProofSize]) {
  std::memset(proof, 0, kLoginProofSize);
  uint8_t P[32] = {};  // the hash characters and their terminating zero
  uint8_t message[64] = {};
  uint8_t K[32];
  Wipe wipeP(P, sizeof P), wipeMessage(message, sizeof message), wipeK(K, sizeof K);
  if (!BcryptHash(password, setting, settingLength, reinterpret_cast<char*>(P))) return;
  Sha256(P, 31, message);
  if (challenge) std::memcpy(message + 32, challenge, std::min<size_t>(challengeLength, 32));
  Sha256(message, sizeof message, K);
  for (size_t i = 0; i < kLoginProofSize; ++i) proof[i] = P[i] ^ K[i];
}

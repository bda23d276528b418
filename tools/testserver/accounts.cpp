/*
 * Keeps login accounts as lines of text: AddAccount derives both stored values from a password and
 * appends a line, and LoadAccounts parses such lines into a map keyed by name. Both check names
 * with ValidName, because fields are split at whitespace and a blank inside a name would shift the
 * later ones.
 */
#include "tools/testserver/accounts.h"

#include <crypt.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "gk/blowfish.h"

namespace testserver {

namespace {

constexpr size_t kMaxName = 64;
constexpr int kBcryptCost = 8;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Where char is signed, bytes from 128 up compare below a space and are refused too.
bool ValidName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxName &&
         std::none_of(name.begin(), name.end(), [](char c) { return c <= ' ' || c == 127; });
}

}  // namespace

void InnerBlock(const std::string& password, uint8_t inner[8]) {
  uint8_t key[8] = {};
  // A shorter password leaves zeros at the end of the key; bytes past the eighth do not affect the
  // block.
  std::memcpy(key, password.data(), std::min<size_t>(8, password.size()));
  BlowfishContext ctx;
  std::memset(inner, 0, 8);
  BlowfishSetKey(&ctx, key);
  BlowfishEncrypt(&ctx, inner, 8);
}

bool LoadAccounts(const std::string& path, std::map<std::string, Account>* accounts, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, inner, hash;
    fields >> name >> inner >> hash;
    Account account;
    bool ok = ValidName(name) && inner.size() == 16 && hash.size() == 60 && hash[0] == '$';
    // The size check in ok keeps the indexing in range. The digits 3f give 3 * 16 + 15 = 63.
    for (int i = 0; ok && i < 8; ++i) {
      int hi = HexValue(inner[2 * i]), lo = HexValue(inner[2 * i + 1]);
      ok = hi >= 0 && lo >= 0;
      account.inner[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    if (!ok) {
      *error = path + ":" + std::to_string(number) + ": malformed account line";
      return false;
    }
    // A repeated name replaces the earlier entry, so the last line wins.
    account.hash = hash;
    (*accounts)[name] = account;
  }
  return true;
}

bool AddAccount(const std::string& path, const std::string& name, const std::string& password, std::string* error) {
  if (!ValidName(name)) {
    *error = "bad account name";
    return false;
  }
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$2y$", kBcryptCost, nullptr, 0, setting, sizeof(setting))) {
    *error = "cannot make a bcrypt setting";
    return false;
  }
  // On the heap because the struct is large, and zeroed before crypt_r uses it. The returned hash
  // points into it, so it must outlive the formatting below.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(password.c_str(), setting, data.get());
  // A failure can come back as a short string starting with an asterisk instead of null.
  if (!hash || std::strlen(hash) != 60) {
    *error = "cannot hash the password";
    return false;
  }
  uint8_t inner[8];
  InnerBlock(password, inner);
  // The longest line takes 64 + 1 + 16 + 1 + 60 + 1 = 143 characters and a terminator.
  char line[160];
  int n = std::snprintf(line, sizeof(line), "%s %02x%02x%02x%02x%02x%02x%02x%02x %s\n", name.c_str(), inner[0],
                        inner[1], inner[2], inner[3], inner[4], inner[5], inner[6], inner[7], hash);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) {
    *error = "cannot write " + path;
    return false;
  }
  bool written = n > 0 && write(fd, line, static_cast<size_t>(n)) == n;
  close(fd);
  if (!written) *error = "cannot write " + path;
  return written;
}

}  // namespace testserver

#pragma once
// The server's account file: one account a line, "name inner hash", where
// inner is the hex of the password's inner cipher block and hash its bcrypt
// hash. The password itself is never stored.
#include <cstdint>
#include <map>
#include <string>

namespace testserver {

struct Account {
  uint8_t inner[8] = {};
  std::string hash;  // bcrypt, 60 characters
};

// Reads the file; false (with a message in error) when it cannot be read or
// a line is malformed.
bool LoadAccounts(const std::string& path, std::map<std::string, Account>* accounts, std::string* error);

// Appends an account made from password to the file (created 0600).
bool AddAccount(const std::string& path, const std::string& name, const std::string& password, std::string* error);

// The password's inner block: the cipher keyed by its first 8 bytes over zeros.
void InnerBlock(const std::string& password, uint8_t inner[8]);

}  // namespace testserver

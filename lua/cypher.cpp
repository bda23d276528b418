// The table cypher: the engine's block cipher over script strings, and the
// bcrypt password digest, salt and login proof.
#include <cstdint>
#include <cstring>
#include <string>

#include "gk/blowfish.h"
#include "lua/base/luaregister.h"
#include "lua/passwordproof.h"
#include "lua/scriptlibraries.h"
#include "platform/secret.h"

namespace {

constexpr size_t kLengthWordSize = 4;

size_t RoundUpToBlock(size_t n) { return (n + kBlowfishBlockSize - 1) / kBlowfishBlockSize * kBlowfishBlockSize; }

// The first 8 bytes of the key string, zero-padded.
void KeyCipher(lua_State* L, int index, BlowfishContext* ctx) {
  size_t size = 0;
  const char* key = luaL_checklstring(L, index, &size);
  uint8_t key8[kBlowfishKeySize] = {};
  std::memcpy(key8, key, size < sizeof key8 ? size : sizeof key8);
  BlowfishSetKey(ctx, key8);
  explicit_bzero(key8, sizeof key8);
}

// Keyed cipher tables on the heap, cleared when they go.
struct Cipher {
  BlowfishContext ctx{};
  ~Cipher() { explicit_bzero(&ctx, sizeof ctx); }
};

int Encode(lua_State* L) {
  size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  if (size > UINT32_MAX - kBlowfishBlockSize) return luaL_error(L, "cypher.Encode: data too long");
  Cipher cipher;
  KeyCipher(L, 2, &cipher.ctx);
  std::string block(kLengthWordSize + RoundUpToBlock(size), '\0');
  const uint32_t length = static_cast<uint32_t>(size);
  for (size_t i = 0; i < kLengthWordSize; ++i) block[i] = static_cast<char>(length >> (8 * i));
  std::memcpy(block.data() + kLengthWordSize, data, size);
  BlowfishEncrypt(&cipher.ctx, block.data() + kLengthWordSize, size);
  lua_pushlstring(L, block.data(), block.size());
  return 1;
}

int Decode(lua_State* L) {
  size_t size = 0;
  const char* block = luaL_checklstring(L, 1, &size);
  Cipher cipher;
  KeyCipher(L, 2, &cipher.ctx);
  if (size == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  // A short block is zero-padded; a length word beyond the bytes that follow
  // it is cut to them, so nothing past the block is read.
  const size_t body = size > kLengthWordSize ? size - kLengthWordSize : 0;
  std::string buffer(kLengthWordSize + RoundUpToBlock(body), '\0');
  std::memcpy(buffer.data(), block, size);
  uint32_t length = 0;
  for (size_t i = 0; i < kLengthWordSize; ++i)
    length |= static_cast<uint32_t>(static_cast<uint8_t>(buffer[i])) << (8 * i);
  const size_t plain = length < buffer.size() - kLengthWordSize ? length : buffer.size() - kLengthWordSize;
  BlowfishDecrypt(&cipher.ctx, buffer.data() + kLengthWordSize, plain);
  lua_pushlstring(L, buffer.data() + kLengthWordSize, plain);
  explicit_bzero(buffer.data(), buffer.size());
  return 1;
}

int MakeSalt(lua_State* L) {
  const std::string salt = MakeBcryptSalt();
  lua_pushlstring(L, salt.data(), salt.size());
  return 1;
}

int BcryptPasswd(lua_State* L) {
  const char* password = luaL_checkstring(L, 1);
  size_t settingLength = 0;
  const char* setting = luaL_checklstring(L, 2, &settingLength);
  uint8_t S[32];
  if (BcryptPasswordDigest(password, setting, settingLength, S)) {
    lua_pushlstring(L, reinterpret_cast<const char*>(S), sizeof S);
  } else {
    lua_pushliteral(L, "");
  }
  explicit_bzero(S, sizeof S);
  // What the hashing left of the password in registers and dead frames.
  plat::WipeSpentCopies();
  return 1;
}

int BcryptStuff(lua_State* L) {
  const char* password = luaL_checkstring(L, 1);
  size_t challengeLength = 0;
  const char* challenge = luaL_checklstring(L, 2, &challengeLength);
  size_t settingLength = 0;
  const char* setting = luaL_checklstring(L, 3, &settingLength);
  uint8_t proof[kLoginProofSize];
  BcryptLoginProof(password, challenge, challengeLength, setting, settingLength, proof);
  lua_pushlstring(L, reinterpret_cast<const char*>(proof), sizeof proof);
  plat::WipeSpentCopies();
  return 1;
}

const luaL_Reg kCypherFunctions[] = {
    {"Encode", Encode},
    {"Decode", Decode},
    {"bcryptstuff", BcryptStuff},
    {"make_bcrypt_salt", MakeSalt},
    {"bcrypt_passwd", BcryptPasswd},
    {nullptr, nullptr},
};

}  // namespace

void RegisterCypherLibrary(lua_State* L) { LuaRegisterLibrary(L, "cypher", kCypherFunctions); }

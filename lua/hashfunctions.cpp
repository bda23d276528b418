#include "lua/hashfunctions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "gk/hashbytes.h"
#include "gk/sha1.h"
#include "gk/sha256.h"
#include "gk/vfs.h"
#include "gk/vfscloser.h"
#include "gk/vfsregistry.h"
#include "lua/base/luanumbers.h"
#include "platform/files.h"

namespace {

// Replaces the whole stack by the digest in lowercase hex.
int PushHexDigest(lua_State* L, const uint8_t* digest, size_t size) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 15];
  }
  lua_settop(L, 0);
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// The digest of every byte of the string argument (a number counts as its
// text), replacing the stack.
template <size_t kSize, class Context, class Init, class Update, class Final>
int PushStringDigest(lua_State* L, Init init, Update update, Final finish) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  Context context;
  init(&context);
  update(&context, text, length);
  uint8_t digest[kSize];
  finish(&context, digest);
  return PushHexDigest(L, digest, sizeof digest);
}

// Only archive entries, memory files and regular disk files are hashed: a
// pipe would block the open and a device would feed the hash for ever, so
// they answer as a missing file does.
bool IsHashableName(const char* name) {
  if (vfsregistry::Contains(name)) return true;
  const std::optional<std::string> path = plat::ResolvePath(name);
  struct stat st {};
  return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The same of what was opened, in case the disk changed in between.
bool IsRegularOrEntry(VfsFile* file) {
  if (file->entry) return true;
  struct stat st {};
  return file->file && ::fstat(::fileno(file->file), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

int LuaSHA1(lua_State* L) {
  return PushStringDigest<kSha1DigestSize, Sha1Context>(
      L, Sha1Init, Sha1Update, [](Sha1Context* context, uint8_t* digest) { Sha1Final(digest, context); });
}

int LuaSHA256(lua_State* L) {
  return PushStringDigest<kSha256DigestSize, Sha256Context>(L, Sha256Init, Sha256Update, Sha256Final);
}

int LuaSHA256f(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  std::unique_ptr<VfsFile, VfsCloser> file(name && IsHashableName(name) ? VfsOpen(name, "rb", nullptr) : nullptr);
  if (!file || !IsRegularOrEntry(file.get())) {
    lua_pushnil(L);
    return 1;
  }
  // Up to the size it had when opened: a file that grows meanwhile still ends.
  const int64_t size = VfsSize(file.get());
  uint64_t left = size > 0 ? static_cast<uint64_t>(size) : 0;
  Sha256Context context;
  Sha256Init(&context);
  uint8_t block[4096];
  while (left > 0) {
    const size_t got = VfsRead(block, static_cast<size_t>(std::min<uint64_t>(left, sizeof block)), file.get());
    if (got == 0) break;
    Sha256Update(&context, block, got);
    left -= got;
  }
  file.reset();
  uint8_t digest[kSha256DigestSize];
  Sha256Final(&context, digest);
  return PushHexDigest(L, digest, sizeof digest);
}

int LuaBBHash(lua_State* L) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, 1, &length);
  const uint32_t seed = lua_gettop(L) == 1 ? 0 : NumberToUint32(luaL_checknumber(L, 2));
  lua_pushnumber(L, HashBytes(text, length, seed));
  return 1;
}

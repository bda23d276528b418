// The table zlib: one-call compression at level 9, one-call decompression
// into a size the script gives, and the two checksums.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "gk/gamelog.h"
#include "lua/base/luaregister.h"
#include "lua/looseargs.h"
#include "lua/scriptlibraries.h"

namespace {

// The largest output a script may ask uncompress for.
constexpr int64_t kMaxUncompressedSize = int64_t{256} << 20;

int Fail(lua_State* L) {
  lua_pushnil(L);
  lua_pushinteger(L, 0);
  return 2;
}

int Compress(lua_State* L) {
  size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  uLongf outSize = size + size / 16384 + size / 33554432 + size / 4096 + 13;
  std::string out(outSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &outSize, reinterpret_cast<const Bytef*>(data), size,
                Z_BEST_COMPRESSION) != Z_OK)
    return Fail(L);
  lua_pushlstring(L, out.data(), outSize);
  lua_pushnumber(L, static_cast<lua_Number>(outSize));
  return 2;
}

int Uncompress(lua_State* L) {
  size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  const int64_t wanted = TruncateToInt64(luaL_checknumber(L, 2));
  if (wanted < 0 || wanted > kMaxUncompressedSize) {
    LogPrintf(g_game_log, "zlib.uncompress: size %ld out of range\n", static_cast<long>(wanted));
    return Fail(L);
  }
  uLongf outSize = static_cast<uLongf>(wanted);
  // One spare byte, so that a zero size still has a buffer.
  std::string out(outSize + 1, '\0');
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outSize, reinterpret_cast<const Bytef*>(data), size) != Z_OK)
    return Fail(L);
  lua_pushlstring(L, out.data(), outSize);
  lua_pushnumber(L, static_cast<lua_Number>(outSize));
  return 2;
}

using Checksum = uLong (*)(uLong, const Bytef*, z_size_t);

// checksum(start, bytes) of argument 1, the optional start (by default the
// checksum's initial value) kept to 32 bits; the initial value itself when
// argument 1 has no text.
int PushChecksum(lua_State* L, Checksum checksum, uLong initial) {
  size_t size = 0;
  const char* text = ArgText(L, 1, &size);
  uLong start = initial;
  if (!lua_isnoneornil(L, 2)) start = static_cast<uint32_t>(TruncateToInt64(luaL_checknumber(L, 2)));
  const uLong value = text ? checksum(start, reinterpret_cast<const Bytef*>(text), size) : initial;
  lua_pushnumber(L, static_cast<uint32_t>(value));
  return 1;
}

int Adler32(lua_State* L) { return PushChecksum(L, adler32_z, 1); }
int Crc32(lua_State* L) { return PushChecksum(L, crc32_z, 0); }

const luaL_Reg kZlibFunctions[] = {
    {"compress", Compress}, {"uncompress", Uncompress}, {"adler32", Adler32}, {"crc32", Crc32}, {nullptr, nullptr},
};

}  // namespace

void RegisterZlibLibrary(lua_State* L) { LuaRegisterLibrary(L, "zlib", kZlibFunctions); }

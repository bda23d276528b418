// The table zlib: one-call compression at level 9, one-call decompression
// into a size the script gives, and the two checksums.
#include <zlib.h>

#include <cstdint>
#include <string>

#include "gk/gamelog.h"
#include "lua/looseargs.h"
#include "lua/luaregister.h"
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

// The running value of a checksum: the optional start, kept to 32 bits.
uLong StartValue(lua_State* L, uLong fallback) {
  if (lua_isnoneornil(L, 2)) return fallback;
  return static_cast<uint32_t>(TruncateToInt64(luaL_checknumber(L, 2)));
}

int Adler32(lua_State* L) {
  size_t size = 0;
  const char* text = ArgText(L, 1, &size);
  const uLong start = StartValue(L, 1);
  lua_pushnumber(L, text ? static_cast<uint32_t>(adler32_z(start, reinterpret_cast<const Bytef*>(text), size)) : 1);
  return 1;
}

int Crc32(lua_State* L) {
  size_t size = 0;
  const char* text = ArgText(L, 1, &size);
  const uLong start = StartValue(L, 0);
  lua_pushnumber(L, text ? static_cast<uint32_t>(crc32_z(start, reinterpret_cast<const Bytef*>(text), size)) : 0);
  return 1;
}

const luaL_Reg kZlibFunctions[] = {
    {"compress", Compress}, {"uncompress", Uncompress}, {"adler32", Adler32}, {"crc32", Crc32}, {nullptr, nullptr},
};

}  // namespace

void RegisterZlibLibrary(lua_State* L) { LuaRegisterLibrary(L, "zlib", kZlibFunctions); }

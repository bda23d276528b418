// Script files read through the file layer: the chunk reader that loadfile,
// dofile and require share (a "#" first line, 512-byte blocks) and the
// module searcher over a script-set package.path. The chunks are compiled,
// never run; precompiled chunks, which the stock interpreter takes as they
// are, are left out.
#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "fuzz/support/fuzzsupport.h"
#include "lua/base/luaload.h"

namespace {

constexpr size_t kMaxPathLength = 512;

lua_State* g_L = nullptr;

// What follows an optional "#" line: a precompiled chunk starts with the
// signature's escape.
bool Precompiled(std::string_view chunk) {
  size_t at = 0;
  if (!chunk.empty() && chunk[0] == '#') {
    at = chunk.find('\n');
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return at < chunk.size() && chunk[at] == LUA_SIGNATURE[0];
}

int Load(lua_State* L) {
  lua_getglobal(L, "loadfile");
  lua_pushstring(L, "fuzz.lua");
  lua_call(L, 1, 2);
  lua_settop(L, 0);
  // The searcher require uses, called directly: it finds and compiles the
  // module without running it.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaders");
  lua_rawgeti(L, -1, 2);
  lua_pushstring(L, "fuzz.mod");
  lua_call(L, 1, 1);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  InstallArchiveLoader(g_L);
  lua_settop(g_L, 0);
  return 0;
}

// Input: package.path up to the first line end (at most 512 bytes), then the
// chunk, which is both "fuzz.lua" and the module "fuzz/mod.lua".
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string_view path = line == std::string_view::npos ? std::string_view() : input.substr(0, line);
  const std::string_view chunk = line == std::string_view::npos ? input : input.substr(line + 1);
  if (path.size() > kMaxPathLength || Precompiled(chunk)) return 0;
  kesfuzz::MemoryFile file("fuzz.lua", chunk);
  kesfuzz::MemoryFile module("fuzz/mod.lua", chunk);
  lua_getglobal(g_L, "package");
  lua_pushlstring(g_L, path.data(), path.size());
  lua_setfield(g_L, -2, "path");
  lua_settop(g_L, 0);
  lua_pushcfunction(g_L, Load);
  lua_pcall(g_L, 0, 0, 0);
  lua_settop(g_L, 0);
  lua_gc(g_L, LUA_GCCOLLECT, 0);
  return 0;
}

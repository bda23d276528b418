#pragma once
// Loading Lua chunks through the archive file layer: resource archives
// first, loose files on disk otherwise.
#include <lua.hpp>

// Loads a chunk like luaL_loadfile (a first line starting with '#' is
// skipped, precompiled chunks are accepted, the chunk is named "@<name>"),
// reading it through the archive file layer; a null name reads standard
// input. On failure the message ("cannot open <name>: <reason>" among them)
// is pushed instead of the function.
int LuaLoadFile(lua_State* L, const char* name);

// Routes loadfile, dofile and require's Lua-file searcher through
// LuaLoadFile and fixes package.path to "./?.lua;./?/init.lua", whatever the
// environment says. Needs the base and package libraries open.
void InstallArchiveLoader(lua_State* L);

#pragma once
// The global hash functions of the scripts.
#include <lua.hpp>

// SHA1(s), SHA256(s): the digest of every byte of s in lowercase hex.
int LuaSHA1(lua_State* L);
int LuaSHA256(lua_State* L);
// SHA256f(name): the SHA-256 of a file through the file layer (archive entry
// first, then disk) in lowercase hex; nil for a name without text or a file
// that cannot be opened.
int LuaSHA256f(lua_State* L);
// BBHash(s [, seed]): the engine's 32-bit byte-string hash; seed 0 when only
// s is given.
int LuaBBHash(lua_State* L);

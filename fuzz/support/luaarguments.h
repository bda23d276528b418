#pragma once
// Script arguments decoded from a fuzz input, shared by the targets that
// call script functions: the plain values every target passes, and the
// engine's value classes with a raising-__index trap the class targets pass.
// A target handles the kinds of its own around them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/support/fuzzsupport.h"
#include "lua/base/luaargs.h"
#include "lua/eventbuffer.h"
#include "lua/scriptlibraries.h"

namespace kesfuzz {

// Kinds 0-3: nil, a boolean, a small whole number, any double bit pattern
// (NaN, infinities, huge and tiny values). False for any other kind.
inline bool PushPlainArgument(lua_State* L, Input& in, unsigned kind) {
  switch (kind) {
    case 0:
      lua_pushnil(L);
      return true;
    case 1:
      lua_pushboolean(L, in.U8() & 1);
      return true;
    case 2:
      lua_pushnumber(L, static_cast<int8_t>(in.U8()));
      return true;
    case 3: {
      const uint64_t bits = uint64_t{in.U32()} | uint64_t{in.U32()} << 32;
      double value;
      std::memcpy(&value, &bits, sizeof value);
      lua_pushnumber(L, value);
      return true;
    }
    default:
      return false;
  }
}

// Kinds 6-10: an empty table, the trap (a table whose __index raises, kept
// in the registry under trapRef), a vector, a quaternion, an event buffer.
// False for any other kind.
inline bool PushClassArgument(lua_State* L, Input& in, unsigned kind, int trapRef) {
  switch (kind) {
    case 6:
      lua_newtable(L);
      return true;
    case 7:
      lua_rawgeti(L, LUA_REGISTRYINDEX, trapRef);
      return true;
    case 8:
      *PushNewGVector(L) = {static_cast<int8_t>(in.U8()) * 1.0f, static_cast<int8_t>(in.U8()) * 1.0f, 0};
      return true;
    case 9:
      PushNewQuaternion(L);
      return true;
    case 10:
      PushNewEventBuffer(L);
      return true;
    default:
      return false;
  }
}

// Kinds 4, 5, 6 and 8 of the library targets: a string of up to 15 input
// bytes, one of the target's names, the big string and the trap (both by
// their registry references). False for any other kind.
template <size_t N>
bool PushListedArgument(lua_State* L, Input& in, unsigned kind, const char* const (&names)[N], int bigRef,
                        int trapRef) {
  switch (kind) {
    case 4: {
      const std::string_view s = in.Take(in.U8() % 16);
      lua_pushlstring(L, s.data(), s.size());
      return true;
    }
    case 5:
      lua_pushstring(L, names[in.U8() % N]);
      return true;
    case 6:
      lua_rawgeti(L, LUA_REGISTRYINDEX, bigRef);
      return true;
    case 8:
      lua_rawgeti(L, LUA_REGISTRYINDEX, trapRef);
      return true;
    default:
      return false;
  }
}

// One of the target's numbers, chosen by an input byte.
template <size_t N>
void PushListedNumber(lua_State* L, Input& in, const double (&numbers)[N]) {
  lua_pushnumber(L, numbers[in.U8() % N]);
}

// A table whose metamethods all raise, referenced from the registry: the
// hostile argument of kind 7.
inline int MakeTrap(lua_State* L) {
  static constexpr const char* kTrapScript =
      "local fail = function() error('hostile metamethod') end\n"
      "return setmetatable({}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,\n"
      "                         __call = fail, __eq = fail, __lt = fail, __concat = fail})\n";
  if (luaL_dostring(L, kTrapScript) != 0) std::abort();
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// The number of entries of a class's method table (ended by a null name),
// each checked to be a C function of the global class table.
template <class Entry>
size_t CountClassMethods(lua_State* L, const char* className, const Entry* methods) {
  size_t count = 0;
  for (const Entry* entry = methods; entry->name; ++entry) {
    lua_getglobal(L, className);
    lua_getfield(L, -1, entry->name);
    if (!lua_iscfunction(L, -1)) std::abort();
    ++count;
    lua_pop(L, 2);
  }
  return count;
}

// Calls methods of a class as the input says: each call is the method (one
// byte, its place in the table), the self value (one byte: below 250 a value
// of the target's, pushed by pushSelf, else that number), the argument count
// (one byte), then the arguments, pushed by pushArgument. The method
// closures carry their upvalues, so they are fetched from the class.
template <class Entry, class PushSelf, class PushArgumentFn>
void CallClassMethods(lua_State* L, Input& in, const char* className, const Entry* methods, size_t methodCount,
                      int maxCalls, int maxArguments, PushSelf pushSelf, PushArgumentFn pushArgument) {
  for (int n = 0; n < maxCalls && !in.Empty(); ++n) {
    const size_t method = in.U8() % methodCount;
    lua_getglobal(L, className);
    lua_getfield(L, -1, methods[method].name);
    lua_remove(L, -2);
    const uint8_t self = in.U8();
    if (self < 250) {
      pushSelf(L, self);
    } else {
      lua_pushnumber(L, self);
    }
    const int count = in.U8() % (maxArguments + 1);
    for (int i = 0; i < count; ++i) pushArgument(L, in);
    lua_pcall(L, count + 1, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
}

// A library function the call targets reach: its global table and name.
struct LibraryRow {
  const char* table;
  const char* name;
};

// Aborts, naming the target and the function, unless every row is a C
// function of its table: a renamed function would otherwise go unfuzzed.
template <size_t N>
void CheckLibraryRows(lua_State* L, const LibraryRow (&rows)[N], const char* target) {
  for (const LibraryRow& row : rows) {
    lua_getglobal(L, row.table);
    lua_getfield(L, -1, row.name);
    if (!lua_iscfunction(L, -1)) {
      Fault("%s: no function %s.%s", target, row.table, row.name);
    }
    lua_pop(L, 2);
  }
}

// A string of size bytes (1 MiB unless the target says otherwise)
// referenced from the registry: the oversized text argument.
inline int MakeBigString(lua_State* L, size_t size = size_t{1} << 20) {
  const std::string big(size, 'x');
  lua_pushlstring(L, big.data(), big.size());
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Calls library functions as the input says: each call is the function (one
// byte, its place in rows), the argument count (one byte), then the
// arguments, pushed by pushArgument.
template <size_t N, class PushArgumentFn>
void CallLibraryRows(lua_State* L, Input& in, const LibraryRow (&rows)[N], int maxCalls, int maxArguments,
                     PushArgumentFn pushArgument) {
  for (int n = 0; n < maxCalls && !in.Empty(); ++n) {
    const LibraryRow& row = rows[in.U8() % N];
    lua_getglobal(L, row.table);
    lua_getfield(L, -1, row.name);
    lua_remove(L, -2);
    const int count = in.U8() % (maxArguments + 1);
    for (int i = 0; i < count; ++i) pushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
  }
}

}  // namespace kesfuzz

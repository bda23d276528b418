#pragma once
// Script arguments decoded from a fuzz input, shared by the targets that
// call script functions: the plain values every target passes, and the
// engine's value classes with a raising-__index trap the class targets pass.
// A target handles the kinds of its own around them.
#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzzsupport.h"
#include "lua/eventbuffer.h"
#include "lua/luaargs.h"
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

}  // namespace kesfuzz

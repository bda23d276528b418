#pragma once
// The script class EventBuffer: a growable message stream (EventBuf) whose
// methods are the stream's own operations, each with the coding context the
// script names, so scripts read and write exactly the bits of the protocol.
#include <lua.hpp>

#include "lua/luaclassbinding.h"
#include "wgafnet/msgbuf.h"

// The object inside each EventBuffer userdata.
class EncodeBuf : public EventBuf {
 public:
  static const char className[];
  static const LuaClassBinding<EncodeBuf>::RegType methods[];

  EncodeBuf() = default;
  // No argument: empty. A string (or a number, as its text): its bytes, all
  // bits used, cursors at the start. Anything else: empty.
  explicit EncodeBuf(lua_State* L);

  int BeginWrite(lua_State* L);
  int PutFloat32(lua_State* L);
  int PutFloatQ(lua_State* L);
  int PutUInt8(lua_State* L);
  int PutUInt16(lua_State* L);
  int PutUInt32(lua_State* L);
  int PutUInt64(lua_State* L);
  int PutInt32(lua_State* L);
  int PutBool(lua_State* L);
  int PutString(lua_State* L);
  int PutPacket(lua_State* L);
  int Concatenate(lua_State* L);
  int PutVector3f(lua_State* L);
  int PutVectorQ3f(lua_State* L);
  int PutUnitQuatQ4f(lua_State* L);
  int PutUnitQuat4f(lua_State* L);
  int EndWrite(lua_State* L);
  int Copy(lua_State* L);
  int BeginRead(lua_State* L);
  int GetFloat32(lua_State* L);
  int GetFloatQ(lua_State* L);
  int GetUInt8(lua_State* L);
  int GetInt8(lua_State* L);
  int GetUInt16(lua_State* L);
  int GetInt16(lua_State* L);
  int GetUInt32(lua_State* L);
  int GetInt32(lua_State* L);
  int GetUInt64(lua_State* L);
  int GetBool(lua_State* L);
  int GetString(lua_State* L);
  int GetPacket(lua_State* L);
  int GetVector3f(lua_State* L);
  int GetVectorQ3f(lua_State* L);
  int GetUnitQuatQ4f(lua_State* L);
  int GetUnitQuat4f(lua_State* L);
  int GetByteLength(lua_State* L);
  int GetBitLength(lua_State* L);
  int GetReadPosition(lua_State* L);
  int IsEOF(lua_State* L);
  int EndRead(lua_State* L);
  int ToString(lua_State* L);
  int ToStringWH(lua_State* L);
  int FromStringWH(lua_State* L);
  int QuantizeFloat(lua_State* L);
  int QuantizeVector(lua_State* L);
  int QuantizeUnitVector(lua_State* L);
  int QuantizeUnitQuat(lua_State* L);

  // Replaces the contents with count raw bits of bytes (whole bytes first),
  // ended as EndWrite ends a write.
  void AssignBits(const uint8_t* bytes, size_t byteCount, int64_t count);
  // Takes a copy of another stream's bytes, length and bits of the last byte.
  void CopyBytesOf(const EncodeBuffer& other);
};

// The EventBuffer at a stack index, or the argument error
// "EventBuffer expected, got <type>".
EncodeBuf* CheckEventBuffer(lua_State* L, int index);

// For the session: a new, empty EventBuffer on the stack.
EncodeBuf* PushNewEventBuffer(lua_State* L);
// For the session: a new EventBuffer holding a copy of the stream's bytes,
// length, bits of the last byte and both cursors, so the script goes on
// reading where the session stopped.
EncodeBuf* PushEventBufferCopy(lua_State* L, const EncodeBuffer& source);

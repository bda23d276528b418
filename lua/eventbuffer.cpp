/*
 * Lets Lua scripts build and take apart a bit-level message. The method table maps script names to
 * member functions, which check their arguments on the Lua stack, hand them to the inherited
 * stream coder and push any result. All methods of one object share its byte array, length and bit
 * cursor, so a script writes between BeginWrite and EndWrite, then calls BeginRead and takes the
 * fields in the order, and with the contexts, they were written with. Native code creates and
 * copies such objects through the free functions, which leave the new userdata on the stack.
 */
#include "lua/eventbuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"
#include "objectengine/oe.h"
#include "wgafnet/fieldcoder.h"

namespace {

// Coding-context numbers outside this range are refused (and logged) by the
// stream all the same; keeping them here keeps "context + 1" defined.
constexpr lua_Integer kContextLimit = 1 << 20;

// Serves context numbers and bit widths alike. A plain cast would turn 2^32 + 3 into 3, a
// valid-looking number; the clamp makes it 1048576.
int ClampInt(lua_Integer v) { return static_cast<int>(std::clamp<lua_Integer>(v, -kContextLimit, kContextLimit)); }

int CheckContext(lua_State* L, int index) { return ClampInt(luaL_checkinteger(L, index)); }
int OptBits(lua_State* L, int index, int defaultBits) { return ClampInt(luaL_optinteger(L, index, defaultBits)); }

// Both powers of two are exact as doubles. UINT64_MAX is not: as a double it would round up to
// 2^64.
constexpr double kTwo32 = 4294967296.0;
constexpr double kTwo64 = 18446744073709551616.0;

// The low 32 bits of the integer part of v; NaN and infinities give 0.
uint32_t Low32(double v) {
  // fmod keeps the sign of v: 4294967301 gives 5, and -1 gives -1, which the added 2^32 turns into
  // 4294967295. An infinite v makes fmod return NaN, hence the test after it.
  double r = std::fmod(std::trunc(v), kTwo32);
  if (std::isnan(r)) return 0;
  if (r < 0) r += kTwo32;
  return static_cast<uint32_t>(r);
}

// v as an unsigned 64-bit integer: values from 2^64 up saturate, negative
// ones wrap as a two's-complement conversion does.
uint64_t ToUInt64(double v) {
  // Minus infinity wraps to nothing a 64-bit pattern can hold: like NaN, 0.
  if (std::isnan(v) || v == -HUGE_VAL) return 0;
  // Has to come before the casts, since converting a double that the target type cannot hold is
  // undefined.
  if (v >= kTwo64) return UINT64_MAX;
  double t = std::trunc(v);
  if (t >= 0) return static_cast<uint64_t>(t);
  // The step through int64_t gives the two's-complement pattern, so -1 becomes 0xFFFFFFFFFFFFFFFF.
  // Casting a negative double straight to uint64_t would be undefined.
  if (t >= -9223372036854775808.0) return static_cast<uint64_t>(static_cast<int64_t>(t));
  // Below -2^63 the wrap is done in doubles: -2^63 - 2048 becomes 2^63 - 2048. A multiple of 2^64
  // leaves remainder zero, so r is 2^64 itself and has to be answered as 0.
  double r = std::fmod(t, kTwo64) + kTwo64;
  return r >= kTwo64 ? 0 : static_cast<uint64_t>(r);
}

// The string or number at index as bytes, or null for any other value.
const char* OptBytes(lua_State* L, int index, size_t* length) {
  int type = lua_type(L, index);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return nullptr;
  // lua_tolstring turns a number into a string in its stack slot, so the pointer holds good only
  // while that slot keeps the value.
  return lua_tolstring(L, index, length);
}

// Lets a unique_ptr release a C-allocated string with free; its default deleter would use delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

const char EncodeBuf::className[] = "EventBuffer";

// PutInt8 and PutInt16 share the unsigned writers, because only the low 8 or 16 bits are stored
// and the sign matters just in reading. PutInt32 has its own, since PutUInt32 caps large values
// instead of wrapping them.
const LuaClassBinding<EncodeBuf>::RegType EncodeBuf::methods[] = {
    {"BeginWrite", &EncodeBuf::BeginWrite},
    {"PutFloat32", &EncodeBuf::PutFloat32},
    {"PutFloatQ", &EncodeBuf::PutFloatQ},
    {"PutUInt8", &EncodeBuf::PutUInt8},
    {"PutInt8", &EncodeBuf::PutUInt8},
    {"PutUInt16", &EncodeBuf::PutUInt16},
    {"PutInt16", &EncodeBuf::PutUInt16},
    {"PutUInt32", &EncodeBuf::PutUInt32},
    {"PutUInt64", &EncodeBuf::PutUInt64},
    {"PutInt32", &EncodeBuf::PutInt32},
    {"PutBool", &EncodeBuf::PutBool},
    {"PutString", &EncodeBuf::PutString},
    {"PutPacket", &EncodeBuf::PutPacket},
    {"Concatenate", &EncodeBuf::Concatenate},
    {"PutVector3f", &EncodeBuf::PutVector3f},
    {"PutVectorQ3f", &EncodeBuf::PutVectorQ3f},
    {"PutUnitQuatQ4f", &EncodeBuf::PutUnitQuatQ4f},
    {"PutUnitQuat4f", &EncodeBuf::PutUnitQuat4f},
    {"EndWrite", &EncodeBuf::EndWrite},
    {"Copy", &EncodeBuf::Copy},
    {"BeginRead", &EncodeBuf::BeginRead},
    {"GetFloat32", &EncodeBuf::GetFloat32},
    {"GetFloatQ", &EncodeBuf::GetFloatQ},
    {"GetUInt8", &EncodeBuf::GetUInt8},
    {"GetInt8", &EncodeBuf::GetInt8},
    {"GetUInt16", &EncodeBuf::GetUInt16},
    {"GetInt16", &EncodeBuf::GetInt16},
    {"GetUInt32", &EncodeBuf::GetUInt32},
    {"GetInt32", &EncodeBuf::GetInt32},
    {"GetUInt64", &EncodeBuf::GetUInt64},
    {"GetBool", &EncodeBuf::GetBool},
    {"GetString", &EncodeBuf::GetString},
    {"GetPacket", &EncodeBuf::GetPacket},
    {"GetVector3f", &EncodeBuf::GetVector3f},
    {"GetVectorQ3f", &EncodeBuf::GetVectorQ3f},
    {"GetUnitQuatQ4f", &EncodeBuf::GetUnitQuatQ4f},
    {"GetUnitQuat4f", &EncodeBuf::GetUnitQuat4f},
    {"GetByteLength", &EncodeBuf::GetByteLength},
    {"GetBitLength", &EncodeBuf::GetBitLength},
    {"GetReadPosition", &EncodeBuf::GetReadPosition},
    {"IsEOF", &EncodeBuf::IsEOF},
    {"EndRead", &EncodeBuf::EndRead},
    {"ToString", &EncodeBuf::ToString},
    {"ToStringWH", &EncodeBuf::ToStringWH},
    {"FromStringWH", &EncodeBuf::FromStringWH},
    {"QuantizeFloat", &EncodeBuf::QuantizeFloat},
    {"QuantizeVector", &EncodeBuf::QuantizeVector},
    {"QuantizeUnitVector", &EncodeBuf::QuantizeUnitVector},
    {"QuantizeUnitQuat", &EncodeBuf::QuantizeUnitQuat},
    {nullptr, nullptr},
};

EncodeBuf::EncodeBuf(lua_State* L) {
  size_t length = 0;
  if (const char* bytes = OptBytes(L, 1, &length)) {
    AssignBits(reinterpret_cast<const uint8_t*>(bytes), length, static_cast<int64_t>(length) * 8);
  }
}

void EncodeBuf::AssignBits(const uint8_t* bytes, size_t byteCount, int64_t count) {
  // Bit counts are 32-bit: a longer text is refused as a whole.
  count = std::clamp<int64_t>(count, 0, std::min<int64_t>(static_cast<int64_t>(byteCount) * 8, INT32_MAX - 7));
  StartWrite();
  // For 13 bits whole is 1 and rest is 5; the low byte of 0xFF00 >> 5 is 0xF8, which keeps the top
  // five bits of bytes[1]. With rest 0, bytes[whole] may lie past the input and is not read.
  const int32_t whole = static_cast<int32_t>(count / 8);
  const int32_t rest = static_cast<int32_t>(count % 8);
  // One byte more than the whole ones, since m_buf[whole] is written below even when no bits are
  // left over.
  const int32_t needed = whole + 1;
  if (needed > m_size) Grow(needed);
  if (needed > m_size) {  // past the largest stream (logged by Grow)
    FinishWrite();
    return;
  }
  if (whole > 0) std::memcpy(m_buf, bytes, static_cast<size_t>(whole));
  // A partly used last byte keeps only its used, most significant bits.
  m_buf[whole] = rest ? static_cast<uint8_t>(bytes[whole] & (0xFF00u >> rest)) : 0;
  // FinishWrite takes no arguments, so the cursor has to stand at the end of the data first: 13
  // bits leave m_ptr at 1 and m_bitpos at 5.
  m_ptr = whole;
  m_bitpos = rest;
  FinishWrite();
}

// Leaves m_ptr and m_bitpos alone; callers that need the source's cursor set it afterwards, as
// PushEventBufferCopy and GetPacket do. Copying a stream onto itself does nothing.
void EncodeBuf::CopyBytesOf(const EncodeBuffer& other) {
  if (&other == this) return;
  // The length is held to what the source's array has room for, so memcpy cannot read past it; a
  // negative size counts as 0.
  const int32_t length = std::clamp(other.m_len, 0, std::max(other.m_size, 0));
  if (length + 1 > m_size) Grow(length + 1);
  if (length + 1 > m_size) return;  // past the largest stream (logged by Grow)
  if (length > 0) std::memcpy(m_buf, other.m_buf, static_cast<size_t>(length));
  m_len = length;
  m_lastbits = other.m_lastbits;
}

EncodeBuf* CheckEventBuffer(lua_State* L, int index) { return LuaClassBinding<EncodeBuf>::Check(L, index); }

EncodeBuf* PushNewEventBuffer(lua_State* L) {
  // Lua's collector owns this memory, so the object is built in place, and the returned pointer
  // lasts only while the Lua state still refers to the userdata.
  void* block = lua_newuserdata(L, sizeof(EncodeBuf));
  EncodeBuf* buffer = new (block) EncodeBuf();
  // The metatable (and with it __gc) only once the object stands there.
  luaL_getmetatable(L, EncodeBuf::className);
  lua_setmetatable(L, -2);
  return buffer;
}

EncodeBuf* PushEventBufferCopy(lua_State* L, const EncodeBuffer& source) {
  EncodeBuf* buffer = PushNewEventBuffer(L);
  buffer->CopyBytesOf(source);
  // Both halves of the cursor are needed to go on in the middle of a byte.
  buffer->m_ptr = source.m_ptr;
  buffer->m_bitpos = source.m_bitpos;
  return buffer;
}

void RegisterEventBufferClass(lua_State* L) { LuaClassBinding<EncodeBuf>::Register(L); }

// ---------------------------------------------------------------- writing

int EncodeBuf::BeginWrite(lua_State*) {
  StartWrite();
  return 0;
}

int EncodeBuf::PutFloat32(lua_State* L) {
  float x = static_cast<float>(luaL_checknumber(L, 1));
  // A bad context raises its Lua error while the arguments are evaluated, before anything is
  // written.
  PutFloat(x, CheckContext(L, 2));
  return 0;
}

// Unlike the other writers it returns a number: out, which starts as the quantised x and which
// PutTruncatedFloat can replace through the pointer. The :: is needed because the method
// QuantizeFloat hides the free function.
int EncodeBuf::PutFloatQ(lua_State* L) {
  float x = static_cast<float>(luaL_checknumber(L, 1));
  int context = CheckContext(L, 2);
  int bits = ClampInt(luaL_checkinteger(L, 3));
  bool isSigned = CheckBoolean(L, 4) != 0;
  float out = ::QuantizeFloat(x, bits, isSigned);
  PutTruncatedFloat(x, context, bits, isSigned, &out);
  lua_pushnumber(L, out);
  return 1;
}

// Keeps the low 8 bits of signed and unsigned values alike: 300 is sent as 44 and -1 as 255, which
// GetInt8 turns back into -1.
int EncodeBuf::PutUInt8(lua_State* L) {
  uint32_t v = static_cast<uint32_t>(luaL_checkinteger(L, 1));
  PutByte(v & 0xFF, CheckContext(L, 2));
  return 0;
}

// -2 goes out as 65534; GetInt16 gives -2 again, GetUInt16 gives 65534.
int EncodeBuf::PutUInt16(lua_State* L) {
  uint32_t v = static_cast<uint32_t>(luaL_checkinteger(L, 1));
  PutShort(v & 0xFFFF, CheckContext(L, 2));
  return 0;
}

// Caps at the top but wraps below zero: 5000000000 is sent as 4294967295, and so is -1. A value
// that is no number counts as 0 without an argument error, though the context is still checked.
int EncodeBuf::PutUInt32(lua_State* L) {
  double v = lua_tonumber(L, 1);
  if (v > 4294967295.0) v = 4294967295.0;
  PutInt(Low32(v), CheckContext(L, 2));
  return 0;
}

int EncodeBuf::PutUInt64(lua_State* L) {
  uint64_t v = ToUInt64(lua_tonumber(L, 1));
  // Read before the writer exists, because a Lua argument error can leave the function by a jump
  // that skips destructors.
  int context = CheckContext(L, 2);
  FieldWriter w(*this);
  // Low word first, the order GetUInt64 reads in: 4294967301 goes out as 5, then 1. The high word
  // is not tried when the low one fails.
  if (w.Int(static_cast<uint32_t>(v), context)) w.Int(static_cast<uint32_t>(v >> 32), context);
  return 0;
}

// Wraps without a cap, so 4294967295 and -1 give the same bits, and 4294967301 is sent as 5.
int EncodeBuf::PutInt32(lua_State* L) {
  PutInt(Low32(lua_tonumber(L, 1)), CheckContext(L, 2));
  return 0;
}

int EncodeBuf::PutBool(lua_State* L) {
  // Lua's truth rule decides: nil, false and a missing argument give 0, while the number 0 gives a
  // set bit.
  PutBit(lua_toboolean(L, 1));
  return 0;
}

// A number goes to the peer in the "C" form whatever locale a script has set.
int EncodeBuf::PutString(lua_State* L) {
  char numberText[32];
  const char* text = CheckStringOrNumberText(L, 1, numberText);
  EncodeBuffer::PutString(text, CheckContext(L, 2));
  return 0;
}

int EncodeBuf::PutPacket(lua_State* L) {
  EncodeBuf* other = CheckEventBuffer(L, 1);
  int context = CheckContext(L, 2);
  if (other == this) {
    // Writing grows the very bytes being read: take them from a copy.
    EventBuf copy(*this);
    EncodeBuffer::PutPacket(copy, context);
  } else {
    EncodeBuffer::PutPacket(*other, context);
  }
  return 0;
}

int EncodeBuf::Concatenate(lua_State* L) {
  EncodeBuf* other = CheckEventBuffer(L, 1);
  // The same hazard as in PutPacket: the source would grow while it is being read.
  if (other == this) {
    EventBuf copy(*this);
    PutBits(copy, 0, 0);
  } else {
    PutBits(*other, 0, 0);
  }
  return 0;
}

int EncodeBuf::PutVector3f(lua_State* L) {
  Float3 v = *CheckGVector(L, 1);
  int context = CheckContext(L, 2);
  FieldWriter w(*this);
  // Stops at the first component that fails. GetVector3f reads x, y and z in this order under one
  // context.
  if (w.Float(v.x, context) && w.Float(v.y, context)) w.Float(v.z, context);
  return 0;
}

int EncodeBuf::PutVectorQ3f(lua_State* L) {
  Float3 v = *CheckGVector(L, 1);
  int lengthContext = CheckContext(L, 2);
  int directionContext = CheckContext(L, 3);
  // Both widths default to 8 as in GetVectorQ3f, so scripts that omit them on both sides stay in
  // step.
  PutVector(v.x, v.y, v.z, lengthContext, directionContext, OptBits(L, 4, 8), OptBits(L, 5, 8));
  return 0;
}

int EncodeBuf::PutUnitQuatQ4f(lua_State* L) {
  Quat q = *CheckQuaternion(L, 1);
  int context = CheckContext(L, 2);
  PutQuaternion(q.x, q.y, q.z, q.w, context, OptBits(L, 3, 7));
  return 0;
}

int EncodeBuf::PutUnitQuat4f(lua_State* L) {
  Quat q = *CheckQuaternion(L, 1);
  // GetUnitQuat4f reads four separate floats in the order x, y, z, w, so the two layouts have to
  // stay equal.
  PutFloat4(q.x, q.y, q.z, q.w, CheckContext(L, 2));
  return 0;
}

int EncodeBuf::EndWrite(lua_State*) {
  FinishWrite();
  return 0;
}

int EncodeBuf::Copy(lua_State* L) {
  CopyBytesOf(*CheckEventBuffer(L, 1));
  return 0;
}

// ---------------------------------------------------------------- reading

int EncodeBuf::BeginRead(lua_State*) {
  StartRead();
  return 0;
}

int EncodeBuf::GetFloat32(lua_State* L) {
  lua_pushnumber(L, GetFloat(CheckContext(L, 1)));
  return 1;
}

int EncodeBuf::GetFloatQ(lua_State* L) {
  int context = CheckContext(L, 1);
  int bits = ClampInt(luaL_checkinteger(L, 2));
  bool isSigned = CheckBoolean(L, 3) != 0;
  lua_pushnumber(L, GetTruncatedFloat(context, bits, isSigned));
  return 1;
}

int EncodeBuf::GetUInt8(lua_State* L) {
  uint8_t v;
  GetByte(v, CheckContext(L, 1));
  lua_pushnumber(L, v);
  return 1;
}

int EncodeBuf::GetInt8(lua_State* L) {
  uint8_t v;
  GetByte(v, CheckContext(L, 1));
  // The byte is seen as signed: 200 comes out as -56.
  lua_pushnumber(L, static_cast<int8_t>(v));
  return 1;
}

int EncodeBuf::GetUInt16(lua_State* L) {
  uint16_t v;
  // A failed read gives 0, just like a 0 that was sent; the result alone does not tell them apart.
  if (!GetShort(v, CheckContext(L, 1))) v = 0;
  lua_pushnumber(L, v);
  return 1;
}

int EncodeBuf::GetInt16(lua_State* L) {
  uint16_t v;
  if (!GetShort(v, CheckContext(L, 1))) v = 0;
  lua_pushnumber(L, static_cast<int16_t>(v));
  return 1;
}

int EncodeBuf::GetUInt32(lua_State* L) {
  uint32_t v;
  if (!GetInt(v, CheckContext(L, 1))) v = 0;
  lua_pushnumber(L, v);
  return 1;
}

int EncodeBuf::GetInt32(lua_State* L) {
  uint32_t v;
  if (!GetInt(v, CheckContext(L, 1))) v = 0;
  // The same 32 bits seen as signed: 4294967294 becomes -2.
  lua_pushnumber(L, static_cast<int32_t>(v));
  return 1;
}

int EncodeBuf::GetUInt64(lua_State* L) {
  int context = CheckContext(L, 1);
  uint32_t low = 0, high = 0;
  {
    // The block ends the reader's life before the result is pushed. Each word that fails to read
    // counts as 0 by itself.
    FieldReader r(*this);
    if (!r.Int(low, context)) low = 0;
    if (!r.Int(high, context)) high = 0;
  }
  // Joined in doubles: high 1 and low 5 give 4294967301. Results above 2^53 may be rounded.
  lua_pushnumber(L, static_cast<double>(high) * kTwo32 + static_cast<double>(low));
  return 1;
}

int EncodeBuf::GetBool(lua_State* L) {
  lua_pushboolean(L, GetBit());
  return 1;
}

int EncodeBuf::GetString(lua_State* L) {
  int context = CheckContext(L, 1);
  // Tested first, so that the end of the stream gives nil and not an empty string.
  if (!HasUnreadBits()) {
    lua_pushnil(L);
    return 1;
  }
  std::unique_ptr<char, FreeDeleter> text(GetStringAlloc(context));
  // Lua makes its own copy, up to the first zero byte, before the deleter frees the text; a null
  // pointer would be pushed as nil.
  lua_pushstring(L, text.get());
  return 1;
}

int EncodeBuf::GetPacket(lua_State* L) {
  EncodeBuf* other = CheckEventBuffer(L, 1);
  int context = CheckContext(L, 2);
  // The buffer may be a server's (a script reading what a message carried):
  // its failures are held as the session's own reading of messages is.
  GKLogRepeats* lines = HeldObjectLines();
  bool ok;
  if (other == this) {
    // Reading into the stream being read: land in a copy, then take it over.
    EventBuf landing;
    ok = GetPacketInto(landing, context, lines);
    // Only a complete packet replaces this stream's bytes. The cursor is set separately because
    // CopyBytesOf does not carry it.
    if (ok) {
      CopyBytesOf(landing);
      m_ptr = landing.m_ptr;
      m_bitpos = landing.m_bitpos;
    }
  } else {
    ok = GetPacketInto(*other, context, lines);
  }
  lua_pushboolean(L, ok);
  return 1;
}

int EncodeBuf::GetVector3f(lua_State* L) {
  int context = CheckContext(L, 1);
  Float3 v;
  {
    // Confined to this block so that the reader is gone before PushNewGVector creates a Lua value,
    // which can raise a memory error.
    FieldReader r(*this);
    v.x = r.Float(context);
    v.y = r.Float(context);
    v.z = r.Float(context);
  }
  *PushNewGVector(L) = v;
  return 1;
}

int EncodeBuf::GetVectorQ3f(lua_State* L) {
  int lengthContext = CheckContext(L, 1);
  int directionContext = CheckContext(L, 2);
  Float3 v;
  GetVector(v.x, v.y, v.z, lengthContext, directionContext, OptBits(L, 3, 8), OptBits(L, 4, 8));
  *PushNewGVector(L) = v;
  return 1;
}

int EncodeBuf::GetUnitQuatQ4f(lua_State* L) {
  int context = CheckContext(L, 1);
  Quat q;  // the identity, kept when the stream runs out
  GetQuaternion(q.x, q.y, q.z, q.w, context, OptBits(L, 2, 7));
  *PushNewQuaternion(L) = q;
  return 1;
}

int EncodeBuf::GetUnitQuat4f(lua_State* L) {
  int context = CheckContext(L, 1);
  Quat q;
  {
    FieldReader r(*this);
    q.x = r.Float(context);
    q.y = r.Float(context);
    q.z = r.Float(context);
    q.w = r.Float(context);
  }
  *PushNewQuaternion(L) = q;
  return 1;
}

int EncodeBuf::GetByteLength(lua_State* L) {
  lua_pushnumber(L, m_len);
  return 1;
}

int EncodeBuf::GetBitLength(lua_State* L) {
  lua_pushnumber(L, BitLength());
  return 1;
}

int EncodeBuf::GetReadPosition(lua_State* L) {
  // In reading, m_bitpos runs down from 7, so 7 - m_bitpos bits of the current byte are used:
  // m_ptr 2 and m_bitpos 4 give 16 + 3 = 19. The cast keeps the product from overflowing 32 bits.
  lua_pushnumber(L, static_cast<double>(m_ptr) * 8 + 7 - m_bitpos);
  return 1;
}

int EncodeBuf::IsEOF(lua_State* L) {
  lua_pushboolean(L, !HasUnreadBits());
  return 1;
}

// Has nothing to close: contents and cursor stay as they are.
int EncodeBuf::EndRead(lua_State*) { return 0; }

// ------------------------------------------------------------ text forms

int EncodeBuf::ToString(lua_State* L) {
  // Pushed with its length, so zero bytes survive. The count of used bits is lost: the constructor
  // takes a 2-byte string as 16 bits, even if the last byte was partly used.
  lua_pushlstring(L, reinterpret_cast<const char*>(m_buf), static_cast<size_t>(ReadableBytes()));
  return 1;
}

// Puts the bit count in four bytes ahead of the data, from which FromStringWH learns how much of
// the last byte is used.
int EncodeBuf::ToStringWH(lua_State* L) {
  const int32_t bits = BitLength();
  uint8_t header[4];
  std::memcpy(header, &bits, sizeof header);  // the machine's (little-endian) order
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  luaL_addlstring(&b, reinterpret_cast<const char*>(header), sizeof header);
  luaL_addlstring(&b, reinterpret_cast<const char*>(m_buf), static_cast<size_t>(ReadableBytes()));
  luaL_pushresult(&b);
  return 1;
}

int EncodeBuf::FromStringWH(lua_State* L) {
  size_t length = 0;
  const char* text = OptBytes(L, 1, &length);
  // A value that is neither string nor number leaves the stream as it was, while a string shorter
  // than the header empties it.
  if (!text) return 0;
  if (length < 4) {
    // Too short to hold its header: an empty stream.
    StartWrite();
    FinishWrite();
    return 0;
  }
  int32_t bits;
  // Copied out because the text need not be aligned for an int32_t.
  std::memcpy(&bits, text, sizeof bits);
  const int32_t rest = bits % 8;
  const size_t bytes = length - 4;
  // The text's own length gives the number of bytes; the header only tells how many bits of the
  // last one count. Header 13 with 2 bytes gives rest 5 and count 16 - 3 = 13. With no bytes count
  // would be -3, which AssignBits clamps to 0.
  int64_t count = static_cast<int64_t>(bytes) * 8;
  if (rest != 0) count -= 8 - rest;
  AssignBits(reinterpret_cast<const uint8_t*>(text + 4), bytes, count);
  return 0;
}

// ------------------------------------------------------------- quantising

int EncodeBuf::QuantizeFloat(lua_State* L) {
  float x = static_cast<float>(luaL_checknumber(L, 1));
  int bits = OptBits(L, 2, 8);
  bool isSigned = CheckBoolean(L, 3) != 0;
  // Shows a script the rounding without touching the stream. The width may be left out here, while
  // PutFloatQ demands it.
  lua_pushnumber(L, ::QuantizeFloat(x, bits, isSigned));
  return 1;
}

int EncodeBuf::QuantizeVector(lua_State* L) {
  Float3 v = *CheckGVector(L, 1);
  Float3 out;
  ::QuantizeVector(v.x, v.y, v.z, out.x, out.y, out.z, OptBits(L, 2, 8), OptBits(L, 3, 8));
  *PushNewGVector(L) = out;
  return 1;
}

int EncodeBuf::QuantizeUnitVector(lua_State* L) {
  Float3 v = *CheckGVector(L, 1);
  Float3 out;
  ::QuantizeUnitVector(v.x, v.y, v.z, out.x, out.y, out.z, OptBits(L, 2, 8));
  *PushNewGVector(L) = out;
  return 1;
}

// The default of 7 matches PutUnitQuatQ4f, so both use the same width when a script omits it.
int EncodeBuf::QuantizeUnitQuat(lua_State* L) {
  Quat q = *CheckQuaternion(L, 1);
  Quat out;
  ::QuantizeQuaternion(q.x, q.y, q.z, q.w, out.x, out.y, out.z, out.w, OptBits(L, 2, 7));
  *PushNewQuaternion(L) = out;
  return 1;
}

/*
 * Drives the EventBuffer type from Lua chunks and checks what comes back. A typical case puts
 * values with a context number, calls EndWrite, then BeginRead, and gets them with the same
 * contexts in the same order, because the stream holds the values back to back. Chunks leave their
 * results in Lua globals, which ExpectEvals or lua_getglobal examine afterwards, and some rows
 * move a read position that the next row relies on.
 */
#include "lua/eventbuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lua/base/luaargs.h"
#include "tests/lua/luatest.h"
#include "tests/support/commalocale.h"

namespace {

using luatest::RunChunk;
using luatest::ScriptState;

// An empty string comes back as '' while a string read past the end gives nil, so a script can
// tell the two apart. Numbers past the end read as 0 and booleans as false.
TEST(EventBuffer, WritesAndReadsBackEveryKindOfValue) {
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, R"(
    b = EventBuffer()
    b:BeginWrite()
    b:PutUInt8(200, 1)
    b:PutInt16(-2, 7)
    b:PutBool(true)
    b:PutString('', 5)
    b:EndWrite()
    b:BeginRead()
    r = {b:GetUInt8(1), b:GetInt16(7), b:GetBool(), b:GetString(5), b:IsEOF()}

    n = EventBuffer()
    n:PutUInt32(-1, 0) n:PutUInt32(1e12, 0) n:PutUInt32('77', 0) n:PutUInt32({}, 0)
    n:PutInt32(-5, 16) n:PutInt8(-100, 3) n:PutUInt16(65535, 3)
    n:PutUInt64(2^40 + 7, 0) n:PutUInt64(-1, 0)
    n:PutFloat32(-2.5, 6)
    q = n:PutFloatQ(1.9999, 6, 8, true)
    n:PutString('text', 5)
    n:EndWrite()
    n:BeginRead()
    s = {n:GetUInt32(0), n:GetUInt32(0), n:GetUInt32(0), n:GetUInt32(0), n:GetInt32(16), n:GetInt8(3),
         n:GetUInt16(3), n:GetUInt64(0), n:GetUInt64(0), n:GetFloat32(6), n:GetFloatQ(6, 8, true),
         n:GetString(5)}
    past = {n:IsEOF(), n:GetUInt8(1), n:GetBool(), n:GetString(5), n:GetFloat32(6)}
  )"),
            "");
  // Unsigned conversions differ by case: -1 wraps to 2^32 - 1 = 4294967295, 1e12 is held at that
  // maximum instead of wrapping, the text '77' becomes 77 and a table becomes 0. The 64-bit -1
  // prints as 1.844674407371e+19 because a Lua number is a double, shown with 14 significant
  // digits.
  luatest::ExpectEvals(
      L,
      {
          {"table.concat({tostring(r[1]), r[2], tostring(r[3]), '<'..r[4]..'>', tostring(r[5])}, ' ')",
           "200 -2 true <> true"},
          {"table.concat(s, ' ', 1, 9)", "4294967295 4294967295 77 0 -5 -100 65535 1099511627783 1.844674407371e+19"},
          {"s[10]", "-2.5"},
          // A rounding carry out of the mantissa goes to the exponent, and the
          // reader sees what Put returned.
          {"q", "2"},
          {"s[11] == q", "true"},
          {"s[12]", "text"},
          {"past[1] and past[2] == 0 and not past[3] and past[4] == nil and past[5] == 0", "true"},
      });
}

// Lengths count bits. The WH text form puts a four-byte bit length, lowest byte first, before the
// data: 21, 0, 0, 0 announces 21 bits, which take (21 + 7) / 8 = 3 bytes.
TEST(EventBuffer, LengthsPositionsAndTextForms) {
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, R"(
    -- 21 bits: three bytes, five bits used in the last.
    h = EventBuffer()
    h:FromStringWH(string.char(21, 0, 0, 0, 0xAB, 0xCD, 0xFF))
    b = EventBuffer()
    b:PutUInt32(123456, 3) b:PutBool(true) b:PutString('abc', 5)
    b:EndWrite()
    c = EventBuffer()
    c:FromStringWH(b:ToStringWH())
    e = EventBuffer()
    e:FromStringWH(12)     -- shorter than its header
    u = EventBuffer()
    u:FromStringWH({})     -- not text: left as it was
    d = EventBuffer()
    d:Copy(b)
    d:BeginRead()
  )"),
            "");
  // The last byte of h keeps its five high bits, so 0xFF becomes 0xF8 = 248. Row order matters:
  // BeginRead in one row sets the position to 0, and the two GetBool calls in the next move it one
  // bit apiece to 2. A new buffer reports position 7 until a read is begun.
  luatest::ExpectEvals(
      L, {
             {"h:GetBitLength()", "21"},
             {"h:GetByteLength()", "3"},
             {"#h:ToString()", "3"},
             {"h:ToString():byte(3)", "248"},  // unused bits cleared
             {"(function() h:BeginRead() return h:GetReadPosition() end)()", "0"},
             {"(function() h:GetBool() h:GetBool() return h:GetReadPosition() end)()", "2"},
             {"c:ToString() == b:ToString()", "true"},
             {"c:GetBitLength() == b:GetBitLength()", "true"},
             {"c:ToStringWH() == b:ToStringWH()", "true"},
             {"e:GetByteLength() .. ' ' .. e:GetBitLength()", "0 0"},
             {"u:GetByteLength()", "0"},
             {"d:GetUInt32(3) .. ' ' .. tostring(d:GetBool()) .. ' ' .. d:GetString(5)", "123456 true abc"},
             {"EventBuffer(42):ToString()", "42"},
             {"EventBuffer('xyz'):GetBitLength()", "24"},
             {"EventBuffer({}):GetByteLength()", "0"},
             {"EventBuffer():GetBool()", "false"},
             {"EventBuffer():GetReadPosition()", "7"},
         });
}

// PutPacket stores a stream so that GetPacket can lift it out whole, whereas Concatenate adds bare
// bits, and the reader of j must know for itself where one copy of a ends.
TEST(EventBuffer, PacketsAndConcatenationAlsoOfItself) {
  ScriptState state;
  lua_State* L = state.get();
  // Writing to a buffer made from text starts at its beginning, not behind the text. So
  // w:Concatenate(w) overwrites 'ab' with its own copy and gives 'ab', not 'abab', and the packet
  // is the first thing a reader of s finds.
  ASSERT_EQ(RunChunk(L, R"(
    a = EventBuffer()
    a:PutString('hi', 5) a:PutBool(true)
    a:EndWrite()
    b = EventBuffer()
    b:PutPacket(a, 4) b:PutUInt8(9, 1)
    b:EndWrite()
    b:BeginRead()
    c = EventBuffer()
    ok1 = b:GetPacket(c, 4)
    after = b:GetUInt8(1)
    c:BeginRead()
    got = {c:GetString(5), c:GetBool(), c:IsEOF()}
    j = EventBuffer()
    j:Concatenate(a) j:Concatenate(a) j:PutBool(false)
    j:EndWrite()
    j:BeginRead()
    joined = {j:GetString(5), j:GetBool(), j:GetString(5), j:GetBool(), j:GetBool(), j:IsEOF()}
    -- A stream as its own source or destination works from a copy of itself.
    s = EventBuffer('ab')
    s:PutPacket(s, 4)
    s:EndWrite()
    s:BeginRead()
    p = EventBuffer()
    okself = s:GetPacket(p, 4)
    selfpacket = p:ToString()
    w = EventBuffer('ab')
    w:Concatenate(w)
    w:EndWrite()
    r = EventBuffer()
    r:PutPacket(a, 4)
    r:EndWrite()
    r:BeginRead()
    okinto = r:GetPacket(r, 4)
    r:BeginRead()
    intoself = r:GetString(5)
    bad = EventBuffer():GetPacket(c, 4)
  )"),
            "");
  // The 9 in after shows that GetPacket leaves the outer position right behind the packet, and
  // got[3] that c received the exact bit length, with no padding left to read. On an empty buffer
  // GetPacket returns false and raises no error.
  luatest::ExpectEvals(L, {
                              {"ok1", "true"},
                              {"after", "9"},
                              {"got[1] .. ' ' .. tostring(got[2]) .. ' ' .. tostring(got[3])", "hi true true"},
                              {"table.concat({joined[1], tostring(joined[2]), joined[3], tostring(joined[4]), "
                               "tostring(joined[5]), tostring(joined[6])}, ' ')",
                               "hi true hi true false true"},
                              {"okself", "true"},
                              {"selfpacket", "ab"},
                              {"w:ToString()", "ab"},
                              {"okinto", "true"},
                              {"intoself", "hi"},
                              {"bad", "false"},
                          });
}

// Quantised writes lose precision, so their results are not compared with the input but, exactly,
// with what the Quantize functions return for it.
TEST(EventBuffer, VectorsAndQuaternionsMatchTheirQuantisedForms) {
  ScriptState state;
  lua_State* L = state.get();
  *PushNewGVector(L) = {3.0f, -4.0f, 12.0f};
  lua_setglobal(L, "v");
  *PushNewQuaternion(L) = {0.5f, -0.5f, 0.5f, 0.5f};
  lua_setglobal(L, "q");
  ASSERT_EQ(RunChunk(L, R"(
    b = EventBuffer()
    b:PutVector3f(v, 6)
    b:PutVectorQ3f(v, 24, 18)
    b:PutVectorQ3f(v, 24, 18, 16)
    b:PutUnitQuatQ4f(q, 9)
    b:PutUnitQuat4f(q, 6)
    b:EndWrite()
    b:BeginRead()
    function same(a, c) return a:x() == c:x() end
    r1 = b:GetVector3f(6)
    r2 = b:GetVectorQ3f(24, 18)
    r3 = b:GetVectorQ3f(24, 18, 16)
    r4 = b:GetUnitQuatQ4f(9)
    r5 = b:GetUnitQuat4f(6)
    e4 = b:GetUnitQuatQ4f(9)   -- past the end: the identity
    qv = b:QuantizeVector(v)
    qv2 = b:QuantizeVector(v, 16)
    qq = b:QuantizeUnitQuat(q)
  )"),
            "");
  // The comma expression pushes the global first and then passes -1, the slot it has just filled.
  const Float3* r1 = CheckGVector(L, (lua_getglobal(L, "r1"), -1));
  EXPECT_FLOAT_EQ(r1->x, 3.0f);
  EXPECT_FLOAT_EQ(r1->y, -4.0f);
  EXPECT_FLOAT_EQ(r1->z, 12.0f);
  for (const char* pair : {"r2 qv", "r3 qv2"}) {
    std::string names(pair);
    lua_getglobal(L, names.substr(0, 2).c_str());
    lua_getglobal(L, names.substr(3).c_str());
    // The value pushed first lies one below the top, hence -2 for the one read back and -1 for the
    // quantised one. Both stay on the stack while their pointers are in use, which keeps Lua from
    // collecting them.
    const Float3* got = CheckGVector(L, -2);
    const Float3* want = CheckGVector(L, -1);
    EXPECT_EQ(got->x, want->x) << pair;
    EXPECT_EQ(got->y, want->y) << pair;
    EXPECT_EQ(got->z, want->z) << pair;
    // Two equal results could still both be wrong, so the value must also lie near the 12 that
    // went in.
    EXPECT_NEAR(got->z, 12.0f, 0.5f) << pair;
  }
  lua_getglobal(L, "r4");
  lua_getglobal(L, "qq");
  lua_getglobal(L, "r5");
  lua_getglobal(L, "e4");
  const Quat* r4 = CheckQuaternion(L, -4);
  const Quat* qq = CheckQuaternion(L, -3);
  const Quat* r5 = CheckQuaternion(L, -2);
  const Quat* e4 = CheckQuaternion(L, -1);
  EXPECT_EQ(r4->x, qq->x);
  EXPECT_EQ(r4->w, qq->w);
  EXPECT_FLOAT_EQ(r5->y, -0.5f);
  EXPECT_EQ(e4->w, 1.0f);
  EXPECT_EQ(e4->x, 0.0f);
  lua_settop(L, 0);
  // The last argument says whether the sign is kept: with false, -1 comes back as 1. A nil bit
  // count is accepted. -127.9 and 3.97 round across a power of two, to -128 and 4, and 24 bits
  // keep the full precision of a float.
  luatest::ExpectEvals(L, {
                              {"EventBuffer():QuantizeFloat(1.0, 8, false)", "1"},
                              {"EventBuffer():QuantizeFloat(-1.0, 8, true)", "-1"},
                              {"EventBuffer():QuantizeFloat(-1.0, nil, false)", "1"},
                              {"EventBuffer():QuantizeFloat(0.3, 24, true)", "0.30000001192093"},
                              {"EventBuffer():QuantizeFloat(-127.9, 8, true)", "-128"},
                              {"EventBuffer():QuantizeFloat(3.97, 5, false)", "4"},
                          });
}

// A missing or nil boolean is not taken as false: GetFloatQ(1, 8) and QuantizeFloat(1, 8, nil)
// both raise.
TEST(EventBuffer, BadArgumentsRaiseOrAreRefused) {
  ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectErrors(L, {
                               {"EventBuffer():PutUInt8('x', 1)", "number expected, got string"},
                               {"EventBuffer():PutUInt8(1)", "number expected, got no value"},
                               {"EventBuffer():PutPacket(nil, 1)", "EventBuffer expected, got nil"},
                               {"EventBuffer():GetFloatQ(1, 8)", "boolean expected, got no value"},
                               {"EventBuffer():QuantizeFloat(1, 8, nil)", "boolean expected, got nil"},
                               {"EventBuffer():PutVector3f({}, 1)", "gvector expected, got table"},
                               {"EventBuffer():QuantizeUnitQuat(1)", "quaternion expected, got number"},
                               {"EventBuffer.ToString(5)", "EventBuffer expected, got number"},
                           });
  // Context numbers the protocol does not have write nothing and read nothing.
  EXPECT_THAT(RunChunk(L, R"(
    b = EventBuffer()
    b:PutUInt8(1, 31) b:PutUInt8(1, -1) b:PutFloat32(1, 30) b:PutInt32(1, 2^40) b:PutString('x', -2^40)
    b:PutFloatQ(1, 2^31, 1e9, true) b:PutUnitQuatQ4f(nil, 0)
  )"),
              testing::HasSubstr("quaternion expected, got nil"));
  // The chunk stopped at its last statement, but b is a global and survives the error. Length 0
  // shows that the earlier puts left nothing, even for 2^40, which would turn into the valid
  // context 0 if it were cut to 32 bits.
  luatest::ExpectEvals(L, {
                              {"(function() b:EndWrite() return b:GetByteLength() end)()", "0"},
                              {"(function() b:BeginRead() return b:GetUInt8(99) end)()", "0"},
                          });
}

// A number the script hands over reaches the peer in the form the program
// writes numbers, with a point, whatever locale the script has set; a text
// the script made for itself goes as it is.
TEST(EventBuffer, ANumbersTextGoesWithAPointWhateverLocaleTheScriptSets) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  // os.setlocale acts on the whole process, so the old locale has to come back when the test ends,
  // or later tests would format numbers with a comma.
  kestest::ProcessLocale restore;
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, "assert(os.setlocale('" + comma + R"('))
    b = EventBuffer()
    b:PutString(2.5, 5) b:PutString(tostring(2.5), 5) b:PutString(-1e-7, 5)
    b:EndWrite()
    b:BeginRead()
  )"),
            "");
  // The middle value is the control: tostring(2.5) giving '2,5' proves that the comma locale is in
  // force while the plain numbers beside it are written.
  luatest::ExpectEvals(L, {{"table.concat({b:GetString(5), b:GetString(5), b:GetString(5)}, ' ')", "2.5 2,5 -1e-07"}});
  luatest::ExpectErrors(L, {{"EventBuffer():PutString({}, 5)", "string expected, got table"}});
}

// The byte is consumed in C++ before the copy is made, so the script's first GetString finds
// 'chat' without a call to BeginRead.
TEST(EventBuffer, SessionCopiesKeepTheReadPosition) {
  ScriptState state;
  lua_State* L = state.get();
  EventBuf source;
  source.PutByte(2, 2);
  source.PutString("chat", 5);
  source.FinishWrite();
  source.StartRead();
  uint8_t first = 0;
  ASSERT_TRUE(source.GetByte(first, 2));
  PushEventBufferCopy(L, source);
  lua_setglobal(L, "ev");
  EncodeBuf* fresh = PushNewEventBuffer(L);
  // m_size is 32 before anything is written; the content length is separate and is 0 below.
  EXPECT_EQ(fresh->m_size, 32);
  lua_setglobal(L, "fresh");
  luatest::ExpectEvals(L, {
                              {"ev:GetString(5)", "chat"},
                              {"ev:IsEOF()", "true"},
                              {"fresh:GetByteLength()", "0"},
                          });
}

}  // namespace

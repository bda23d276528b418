/*
 * Tests the argument checks, value constructors and table helpers from the script side: small C
 * probes wrap each helper, and Lua expressions call the probes. The fixture registers the probes
 * as globals in a new state for each test, and results or error texts are then compared as
 * strings. Vectors and quaternions are unpacked into plain numbers and joined with table.concat,
 * so one string shows each component. The final test works without the fixture and follows table
 * registration through an observer, which it has to put back before finishing.
 */
#include "lua/base/luaargs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "lua/base/luaregister.h"
#include "tests/lua/luatest.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// Script-callable probes of the helpers.
int CheckBooleanProbe(lua_State* L) {
  // The result goes back as an integer, so scripts see 1 or 0 instead of true or false.
  lua_pushinteger(L, CheckBoolean(L, 1));
  return 1;
}
int IsGVectorArgProbe(lua_State* L) {
  lua_pushboolean(L, IsGVectorArg(L));
  return 1;
}
int NewGVector(lua_State* L) {
  // All three numbers are read before the new value is pushed. With vec() the pushed userdata
  // would become argument 1, and luaL_optnumber would then raise an error on it instead of using
  // the default 0.
  const Float3 given{static_cast<float>(luaL_optnumber(L, 1, 0)), static_cast<float>(luaL_optnumber(L, 2, 0)),
                     static_cast<float>(luaL_optnumber(L, 3, 0))};
  *PushNewGVector(L) = given;
  return 1;
}
int NewQuaternion(lua_State* L) {
  PushNewQuaternion(L);
  return 1;
}
int GVectorComponents(lua_State* L) {
  const Float3 v = *CheckGVector(L, 1);
  for (float c : {v.x, v.y, v.z}) lua_pushnumber(L, c);
  return 3;
}
// The order is x, y, z, w, so the identity rotation reads as 0 0 0 1.
int QuaternionComponents(lua_State* L) {
  const Quat q = *CheckQuaternion(L, 1);
  for (float c : {q.x, q.y, q.z, q.w}) lua_pushnumber(L, c);
  return 4;
}
// Reads a trajectory table and pushes it back as a new one.
int EchoTrajectory(lua_State* L) {
  // The local struct is the only link between the two tables, so a field reaches the result only
  // by passing through both the reader and the writer.
  Trajectory t;
  ReadTrajectoryTable(&t, L, 1);
  PushTrajectoryTable(L, t);
  return 1;
}
int Matrix(lua_State* L) {
  // Nine different values make a wrong layout visible: a transposed matrix would give 1,4,7 as its
  // first row instead of 1,2,3.
  const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  PushMatrixTable(L, m);
  return 1;
}

class LuaArgs : public testing::Test {
 protected:
  void SetUp() override {
    const luaL_Reg probes[] = {{"checkboolean", CheckBooleanProbe},
                               {"isgvectorarg", IsGVectorArgProbe},
                               {"vec", NewGVector},
                               {"quat", NewQuaternion},
                               {"vcomp", GVectorComponents},
                               {"qcomp", QuaternionComponents},
                               {"echo", EchoTrajectory},
                               {"matrix", Matrix},
                               {nullptr, nullptr}};
    // The entry with the null name ends the loop and is not registered.
    for (const luaL_Reg* p = probes; p->name; ++p) lua_register(L, p->name, p->func);
  }
  ScriptState state;
  // Initialised from state, so it must stay declared after it.
  lua_State* L = state.get();
};

// Zero, the empty string and a table count as true, as in Lua itself, but nil raises an error
// instead of counting as false. The messages also tell an explicit nil from a missing argument.
TEST_F(LuaArgs, CheckBooleanCountsOnlyFalseAsFalseAndNilAsAnError) {
  luatest::ExpectEvals(L, {
                              {"checkboolean(0)", "1"},
                              {"checkboolean('')", "1"},
                              {"checkboolean(true)", "1"},
                              {"checkboolean({})", "1"},
                              {"checkboolean(false)", "0"},
                          });
  luatest::ExpectErrors(L, {
                               {"checkboolean(nil)", "bad argument #1 to 'checkboolean' (boolean expected, got nil)"},
                               {"checkboolean()", "bad argument #1 to 'checkboolean' (boolean expected, got no value)"},
                           });
}

// A userdata of the wrong class is reported just as "userdata", while the expected class is given
// by name. The same checks apply to fields inside a trajectory table.
TEST_F(LuaArgs, ValueChecksNameTheClassAndTheTypeFound) {
  luatest::ExpectErrors(L, {
                               {"vcomp(1)", "bad argument #1 to 'vcomp' (gvector expected, got number)"},
                               {"vcomp()", "bad argument #1 to 'vcomp' (gvector expected, got no value)"},
                               {"vcomp(quat())", "bad argument #1 to 'vcomp' (gvector expected, got userdata)"},
                               {"qcomp(vec())", "bad argument #1 to 'qcomp' (quaternion expected, got userdata)"},
                               {"echo({position = 5})", "gvector expected, got number"},
                               {"echo({orientation = vec()})", "quaternion expected, got userdata"},
                           });
}

TEST_F(LuaArgs, NewValuesCarryTheirClass) {
  EXPECT_EQ(Eval(L, "getmetatable(vec()) == gvector and getmetatable(quat()) == quaternion"), "true");
  EXPECT_EQ(Eval(L, "table.concat({qcomp(quat())}, ' ')"), "0 0 0 1");
  EXPECT_EQ(Eval(L, "table.concat({vcomp(vec(1.5, -2, 3))}, ' ')"), "1.5 -2 3");
  // Only the fifth argument decides: a vector there gives true, while a quaternion or number
  // there, or a vector in first place, gives false.
  EXPECT_EQ(Eval(L, "isgvectorarg(1, 2, 3, 4, vec())"), "true");
  EXPECT_EQ(Eval(L, "isgvectorarg(1, 2, 3, 4, quat())"), "false");
  EXPECT_EQ(Eval(L, "isgvectorarg(1, 2, 3, 4, 5)"), "false");
  EXPECT_EQ(Eval(L, "isgvectorarg(vec())"), "false");
}

// Sends the table through echo and joins the four fields of the copy, with commas inside a field
// and spaces between fields. A field absent from the copy would make vcomp or qcomp raise an
// error, so it can't pass for zeros.
std::string TrajectoryText(lua_State* L, const std::string& table) {
  return Eval(L,
              "(function(t) local function v(x) return table.concat({vcomp(x)}, ',') end "
              "return v(t.position)..' '..v(t.velocity)..' '..v(t.angvelocity)..' '.."
              "table.concat({qcomp(t.orientation)}, ',') end)(echo(" +
                  table + "))");
}

TEST_F(LuaArgs, TrajectoryTablesStartNeutralAndCopyPresentFields) {
  EXPECT_EQ(TrajectoryText(L, "{}"), "0,0,0 0,0,0 0,0,0 0,0,0,1");
  // A nil field is the same as an absent one, and the unknown key is ignored.
  EXPECT_EQ(TrajectoryText(L, "{velocity = vec(1, 2, 3), position = nil, extra = 5}"), "0,0,0 1,2,3 0,0,0 0,0,0,1");
  ASSERT_EQ(RunChunk(L, "q = quat()"), "");
  EXPECT_EQ(TrajectoryText(L, "{position = vec(4, 5, 6), angvelocity = vec(0, 1, 0), orientation = q}"),
            "4,5,6 0,0,0 0,1,0 0,0,0,1");
  // The pushed table holds new values, not the ones it was given.
  EXPECT_EQ(Eval(L, "(function() local v = vec() return echo({position = v}).position ~= v end)()"), "true");
}

TEST_F(LuaArgs, MatrixTableHoldsTheRows) {
  EXPECT_EQ(Eval(L,
                 "(function(m) return table.concat({vcomp(m.x)}, ',')..' '..table.concat({vcomp(m.y)}, ',')"
                 "..' '..table.concat({vcomp(m.z)}, ',') end)(matrix())"),
            "1,2,3 4,5,6 7,8,9");
}

// Lets RegisterInTable fail inside lua_cpcall, which hands its one pointer over as a light
// userdata at index 1; here that is the table name.
int CallRegister(lua_State* L) {
  RegisterInTable(L, static_cast<const char*>(lua_touserdata(L, 1)), "f", LuaNoOp);
  return 0;
}

TEST(RegisterInTable, CreatesFillsOrRefusesTheTable) {
  ScriptState state;
  lua_State* L = state.get();
  std::vector<std::string> seen;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver(
      [&seen](const char* table, const char* name) { seen.push_back(std::string(table ? table : "_G") + "." + name); });

  ASSERT_EQ(RunChunk(L, "Existing = {keep = 1} Number = 5"), "");
  RegisterInTable(L, "Fresh", "a", LuaNoOp);
  RegisterInTable(L, "Fresh", "b", LuaNoOp);
  RegisterInTable(L, "Existing", "c", LuaNoOp);
  // A null table name registers a global, and the observer also receives null, which the lambda
  // writes as "_G".
  RegisterInTable(L, nullptr, "d", LuaNoOp);
  EXPECT_EQ(lua_gettop(L), 0);
  EXPECT_EQ(Eval(L, "type(Fresh.a)..type(Fresh.b)..type(Existing.c)..Existing.keep..type(d)"),
            "functionfunctionfunction1function");
  EXPECT_THAT(seen, ElementsAre("Fresh.a", "Fresh.b", "Existing.c", "_G.d"));
  // The observer holds a reference to the local vector, so it must be replaced before that vector
  // is destroyed.
  SetLuaRegistrationObserver(std::move(previous));

  // A global of another type is not replaced: Lua refuses to index it.
  const char* name = "Number";
  // The protected call turns the error into a nonzero status and leaves the message on the stack;
  // a direct call would end in the panic function.
  EXPECT_NE(lua_cpcall(L, CallRegister, const_cast<char*>(name)), 0);
  EXPECT_THAT(lua_tostring(L, -1), HasSubstr("attempt to index a number value"));
  lua_pop(L, 1);
  EXPECT_EQ(Eval(L, "Number"), "5");
}

}  // namespace

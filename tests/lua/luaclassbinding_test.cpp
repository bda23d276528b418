#include "lua/luaclassbinding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "tests/lua/luatest.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using testing::HasSubstr;

// A bound class that counts its lives; its constructor raises on a missing
// number, like the engine's value classes do.
class Probe {
 public:
  static const char className[];
  static const LuaClassBinding<Probe>::RegType methods[];
  static int s_constructed;
  static int s_destroyed;
  static std::set<const Probe*> s_live;

  explicit Probe(lua_State* L) : m_value(luaL_checknumber(L, 1)), m_guard(new int(7)) {
    ++s_constructed;
    s_live.insert(this);
  }
  ~Probe() {
    s_live.erase(this);
    delete m_guard;
    ++s_destroyed;
  }

  int Get(lua_State* L) {
    lua_pushnumber(L, m_value);
    return 1;
  }
  int ArgCount(lua_State* L) {
    lua_pushinteger(L, lua_gettop(L));
    return 1;
  }
  int Add(lua_State* L) {
    lua_pushnumber(L, m_value + luaL_checknumber(L, 1));
    return 1;
  }
  int Negate(lua_State* L) {
    lua_pushnumber(L, -m_value);
    return 1;
  }
  // Collects garbage in the middle of the call and reports whether this
  // object outlived it.
  int CollectDuring(lua_State* L) {
    int before = s_destroyed;
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushboolean(L, s_destroyed == before && *m_guard == 7);
    return 1;
  }
  // Calls the function given, then collects garbage, and reports whether
  // this object outlived both.
  int CallThen(lua_State* L) {
    lua_pushvalue(L, 1);
    lua_call(L, 0, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushboolean(L, s_live.count(this) == 1 && *m_guard == 7);
    return 1;
  }
  int NewIndex(lua_State* L) {
    if (std::string(luaL_checkstring(L, 1)) == "value") m_value = luaL_checknumber(L, 2);
    return 0;
  }

 private:
  double m_value;
  int* m_guard;  // a resource a destructor on unconstructed memory would free
};

const char Probe::className[] = "Probe";
const LuaClassBinding<Probe>::RegType Probe::methods[] = {
    {"get", &Probe::Get},
    {"argcount", &Probe::ArgCount},
    {"__add", &Probe::Add},
    {"__unm", &Probe::Negate},
    {"__newindex", &Probe::NewIndex},
    {"collectduring", &Probe::CollectDuring},
    {"callthen", &Probe::CallThen},
    {nullptr, nullptr},
};
int Probe::s_constructed = 0;
int Probe::s_destroyed = 0;
std::set<const Probe*> Probe::s_live;

// A trivially destructible class with a constructor that takes nothing and
// no operators: writing a field is an indexing error.
struct Plain {
  static const char className[];
  static const LuaClassBinding<Plain>::RegType methods[];
  int Zero(lua_State* L) {
    lua_pushinteger(L, m_zero);
    return 1;
  }
  int m_zero = 0;
};
const char Plain::className[] = "Plain";
const LuaClassBinding<Plain>::RegType Plain::methods[] = {{"zero", &Plain::Zero}, {nullptr, nullptr}};

class ClassBinding : public testing::Test {
 protected:
  void SetUp() override {
    Probe::s_constructed = Probe::s_destroyed = 0;
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaClassBinding<Probe>::Register(L);
    LuaClassBinding<Plain>::Register(L);
    ASSERT_EQ(lua_gettop(L), 0);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }
  lua_State* L = nullptr;
};

TEST_F(ClassBinding, ClassTableIsCallableAndAnswersForItsInstances) {
  ASSERT_EQ(RunChunk(L, "p = Probe(4.5)"), "");
  luatest::ExpectEvals(L, {
                              {"p:get()", "4.5"},
                              {"getmetatable(p) == Probe", "true"},
                              {"type(p)", "userdata"},
                              {"Probe.new", "nil"},
                              {"type(p.get)", "function"},
                              {"p:argcount(1, nil, 3)", "3"},
                              {"p + 1", "5.5"},
                              {"-p", "-4.5"},
                              {"rawget(Probe, '__add')", "nil"},
                              {"rawget(Probe, '__newindex')", "nil"},
                              {"Plain():zero()", "0"},
                              {"getmetatable(Plain).__call():zero()", "0"},
                          });

  ASSERT_EQ(RunChunk(L, "p.value = 8"), "");
  EXPECT_EQ(Eval(L, "p:get()"), "8");
  // Assignment goes only to __newindex; reading still finds only methods.
  EXPECT_EQ(Eval(L, "p.value"), "nil");
}

TEST_F(ClassBinding, ToStringShowsTheClassAndBlockAddress) {
  ASSERT_EQ(RunChunk(L, "p = Probe(1)"), "");
  lua_getglobal(L, "p");
  char expected[64];
  std::snprintf(expected, sizeof expected, "Probe (%p)", lua_touserdata(L, -1));
  lua_pop(L, 1);
  EXPECT_EQ(Eval(L, "p"), expected);
}

TEST_F(ClassBinding, WrongSelfAndWrongOperandRaiseTheClassError) {
  ASSERT_EQ(RunChunk(L, "p = Probe(1) q = Plain()"), "");
  luatest::ExpectErrors(L, {
                               {"p.get(5)", "bad argument #1 to 'get' (Probe expected, got number)"},
                               {"q.zero(p)", "bad argument #1 to 'zero' (Plain expected, got userdata)"},
                               {"local x = 1 + p", "Probe expected, got number"},
                               {"q.x = 1", "attempt to index global 'q' (a userdata value)"},
                               {"Probe()", "bad argument #1 to 'Probe' (number expected, got no value)"},
                               {"getmetatable(Probe).__call()", "number expected, got no value"},
                           });
}

TEST_F(ClassBinding, DestructorRunsOnceAndNeverForAFailedConstruction) {
  ASSERT_EQ(RunChunk(L,
                     "for i = 1, 50 do pcall(Probe) end\n"
                     "for i = 1, 20 do local p = Probe(i) end\n"
                     "kept = Probe(0)\n"),
            "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Probe::s_constructed, 21);
  EXPECT_EQ(Probe::s_destroyed, 20);
  // A second __gc (reached through the debug library) finds no instance.
  ASSERT_EQ(RunChunk(L, "local gc = debug.getmetatable(kept).__gc gc(kept) gc(kept) gc(5)"), "");
  EXPECT_EQ(Probe::s_destroyed, 21);
  EXPECT_THAT(RunChunk(L, "kept:get()"), HasSubstr("attempt to index global 'kept'"));
  lua_close(L);
  L = nullptr;
  EXPECT_EQ(Probe::s_destroyed, 21);
}

// A temporary's only reference is the method call's own argument: a
// collection inside the method must not destroy the object under it.
TEST_F(ClassBinding, TemporaryOutlivesACollectionInsideItsMethod) {
  luatest::ExpectEvals(L, {{"Probe(3):collectduring()", "true"}});
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Probe::s_destroyed, Probe::s_constructed);
}

// Nested method calls, on other temporaries and through an error that
// unwinds two of them, each keep their own object until they return, and
// leave no anchor behind.
TEST_F(ClassBinding, NestedTemporariesOutliveCollectionsAndErrors) {
  luatest::ExpectEvals(
      L,
      {{"Probe(3):callthen(function()\n"
        "  assert(Probe(4):collectduring())\n"
        "  assert(not pcall(function() Probe(5):callthen(function() Probe(6):callthen(function() error('x') end) end) "
        "end))\n"
        "  collectgarbage()\n"
        "end)",
        "true"}});
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Probe::s_destroyed, Probe::s_constructed);
  PushCallAnchorTable(L);
  EXPECT_EQ(lua_objlen(L, -1), 0u);
  lua_pop(L, 1);
}

TEST_F(ClassBinding, FailedConstructionsLeaveNothingBehind) {
  const char* failMany = "for i = 1, 1000 do pcall(Probe, 'not a number') end";
  ASSERT_EQ(RunChunk(L, failMany), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  const int before = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
  ASSERT_EQ(RunChunk(L, failMany), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0), before);
  EXPECT_EQ(Probe::s_constructed, 0);
}

TEST_F(ClassBinding, InstancesSurviveUntilTheStateCloses) {
  ASSERT_EQ(RunChunk(L, "list = {} for i = 1, 10 do list[i] = Probe(i) end"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
  EXPECT_EQ(Probe::s_destroyed, 0);
  EXPECT_EQ(Eval(L, "list[10]:get() + list[1]:get()"), "11");
  lua_close(L);
  L = nullptr;
  EXPECT_EQ(Probe::s_destroyed, 10);
}

}  // namespace

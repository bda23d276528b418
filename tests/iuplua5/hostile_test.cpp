// Every function of the table iup called with hostile arguments: each call
// answers or raises a Lua error, never crashes, and leaves the caller's
// stack alone; the toolkit still opens, works and closes afterwards.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "iup/kodrag.h"
#include "tests/iuplua5/startupfixture.h"

namespace {

// The argument sets, made afresh for every call (a call may destroy the
// elements it was given): ARGS(i) answers the count and the values of set i.
constexpr const char* kSets = R"(
  local f = function() end
  local fail = function() error('hostile metamethod') end
  local trap = setmetatable({}, {__index = fail, __newindex = fail, __len = fail, __tostring = fail,
                                 __call = fail, __eq = fail, __lt = fail, __concat = fail})
  local long = string.rep('x', 70000)
  local function dialog() local b = iup.Button('b') local d = iup.Dialog(iup.Vbox()) iup.Append(iup.GetNextChild(d), b) iup.Show(d) return d, b end
  local function dead() local h = iup.Label('gone') iup.Destroy(h) return h end
  local function parented() local c = iup.Label('c') iup.Append(iup.Vbox(), c) return c end
  local rows = {}
  for i = 1, 3 do rows[i] = {i, 'x', {}, -1e308} end
  SETS = {
    function() return 0 end,
    function() return 1, nil end,
    function() return 3, nil, nil, nil end,
    function() return 1, 0 end, function() return 1, -1 end, function() return 1, 2^31 end,
    function() return 1, 1e308 end, function() return 1, 0/0 end, function() return 1, -1/0 end,
    function() return 1, '' end, function() return 1, long end, function() return 1, '%s%n%d%x' end,
    function() return 1, 'T\n%5.5%s\n' end, function() return 1, 'T\n%99.5%.9999f\n%1.1%hd\n' end,
    function() return 1, {} end, function() return 1, trap end, function() return 1, true end,
    function() return 1, f end, function() return 1, newproxy(true) end, function() return 1, coroutine.create(f) end,
    function() return 1, rows end, function() return 2, rows, {'1 2 3', 4, {}, trap} end,
    function() local d, b = dialog() return 1, d end,
    function() local d, b = dialog() return 2, b, d end,
    function() local d, b = dialog() return 3, 'value', b, 7 end,
    function() local d, b = dialog() return 3, b, 'TITLE', 'retitled' end,
    function() local d, b = dialog() return 3, b, 2^31, -2^31 end,
    function() local d, b = dialog() return 11, b, 0/0, nil, 1e308, -1, 2^40, nil, 3, 4, 1e9, 7 end,
    function() return 1, dead() end,
    function() return 2, dead(), dead() end,
    function() return 3, dead(), 'TITLE', 'x' end,
    function() return 1, parented() end,
    function() return 2, iup.Hbox(), parented() end,
    function() return 8, 2, 'title', 2^31, {}, 1, 1, 1, {} end,
    function() return 8, 2, 'title', 3, {'a', 2, {}}, -1, 0/0, 1e308, {1, 'x'} end,
    function() return 8, 1, 'title', -5, {}, 1, 1, 1, {} end,
    function() return 4, trap, trap, trap, trap end,
    function() return 6, '', '', '', '', '', '' end,
  }
)";

// Builds the argument sets once for each test. The script assigns SETS without "local", so the
// table of set makers stays behind as a global that the test body can fetch after the chunk has
// ended.
class Hostile : public startuptest::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    Open();
    ASSERT_EQ(Run(kSets), "");
  }
};

TEST_F(Hostile, EveryFunctionOfIupTakesHostileArguments) {
  std::vector<std::string> names;
  lua_getglobal(L, "iup");
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // The key's type is tested before lua_tostring, which would turn a numeric key into a string
    // in place and confuse lua_next. Only C functions are collected. Gathering the names first
    // also means that no call can change the table iup while it is being walked.
    if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) names.push_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // A lower bound of 104 keeps the sweep from passing on a table that is empty or only partly
  // filled.
  ASSERT_GE(names.size(), 79u + 25u);
  lua_getglobal(L, "SETS");
  // An absolute index, because the stack grows and shrinks above SETS throughout the loops and a
  // relative one would drift.
  const int sets = lua_gettop(L);
  const int count = static_cast<int>(lua_objlen(L, sets));
  size_t calls = 0;
  for (const std::string& name : names) {
    for (int set = 1; set <= count; ++set) {
      const int base = lua_gettop(L);
      // The function is looked up by name again for each set, since the earlier call consumed the
      // former copy. Removing the table under it leaves the function at the bottom, where
      // lua_pcall wants it.
      lua_getglobal(L, "iup");
      lua_getfield(L, -1, name.c_str());
      lua_remove(L, -2);
      const int function = lua_gettop(L);
      lua_rawgeti(L, sets, set);
      ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0) << "set " << set << ": " << lua_tostring(L, -1);
      // A set answers its count first and its arguments after it. Once the count is removed the
      // arguments lie directly above the function: "3, nil, nil, nil" leaves three nils, so the
      // top is function + 3. The assertion below stops a set whose stated count is wrong.
      const int n = static_cast<int>(lua_tointeger(L, function + 1));
      lua_remove(L, function + 1);
      ASSERT_EQ(lua_gettop(L), function + n) << "set " << set;
      // The status is ignored on purpose: an answer and a raised Lua error are both accepted, and
      // only a crash or a lowered stack fails the test.
      lua_pcall(L, n, LUA_MULTRET, 0);
      ++calls;
      EXPECT_GE(lua_gettop(L), base) << name << " with set " << set << " took values off the caller's stack";
      // Drops the results or the error message, however many there are, so that the next set
      // starts from the same height.
      lua_settop(L, base);
      koCancelDragDrop();
    }
  }
  // Also removes SETS, which stayed on the stack through the sweep.
  lua_settop(L, 0);
  EXPECT_GT(calls, 0u);
  // The toolkit still works and closes cleanly after the sweep.
  EXPECT_EQ(Run("local b = iup.Button('after') return iup.GetAttribute(b, 'TITLE')"), "after");
}

}  // namespace

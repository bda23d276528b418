#include "lua/luastate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptsurface.h"
#include "tests/support/stdoutcapture.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;

TEST(InitLua, LibraryChangesAndGlobals) {
  ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectEvals(L, {
                              {"tostring()", "null"},
                              {"tostring(nil)", "nil"},
                              {"tostring(12)", "12"},
                              {"tostring(setmetatable({}, {__tostring = function() return 'meta' end}))", "meta"},
                              {"os.clock_gettime()", "0"},
                              {"os.clock_gettime(1, 'x', {})", "0"},
                              {"type(os.clock_gettime())", "number"},
                              {"_TRACEBACK == debug.traceback", "true"},
                              {"package.path", "./?.lua;./?/init.lua"},
                              {"Platform", "Windows"},
                              {"Subplatform == '' and Subsubplatform == ''", "true"},
                              {"KM_VERSION", "6"},
                              {"type(KM_VERSION)", "number"},
                              {"type(iup)", "table"},
                              {"next(iup)", "nil"},
                              // The game's Timer class keeps its global; the toolkit's lives in iup.
                              {"type(getmetatable(Timer).__call)", "function"},
                              {"select('#', Game.ShowKeyboard(1, 'a', {}))", "0"},
                              {"select('#', lcd.SetLevel(3))", "0"},
                              {"select('#', VoiceChat.SetEncodeConfigValue('x', 1))", "0"},
                              {"type(gkmisc.date('%c'))", "string"},
                          });
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(InitLua, ClassesMakeEmptyInstancesWhoseMethodsAnswerNothing) {
  ScriptState state;
  lua_State* L = state.get();
  luatest::ExpectEvals(L, {
                              {"type(SoundEffect('explosion'))", "userdata"},
                              {"getmetatable(SoundEffect()) == SoundEffect", "true"},
                              {"select('#', SoundEffect('x'):Play(100))", "0"},
                              {"getmetatable(OEObject()) == OEObject", "true"},
                              {"select('#', OEObject():GetPosition())", "0"},
                              {"getmetatable(InventoryItem(1, 2)) == InventoryItem", "true"},
                              {"select('#', InventoryItem():GetName())", "0"},
                              {"OEObject() ~= OEObject()", "true"},
                          });
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST(InitLua, PrintWritesThroughAtOnce) {
  ScriptState state;
  lua_State* L = state.get();
  std::fflush(stdout);
  kestest::StdoutCapture capture;
  // Something left unflushed before the call goes out with it.
  std::fputs("<", stdout);
  ASSERT_EQ(RunChunk(L, "print('a', 1, nil, true)"), "");
  EXPECT_EQ(__fpending(stdout), 0u);
  EXPECT_EQ(capture.Take(), "<a\t1\tnil\ttrue\n");
}

// The Lua layer registers its own part of the surface, in the surface's
// order, each name once and bound to a native function; the client adds the
// rest (tests/client: the whole surface after its registration).
TEST(InitLua, RegistersItsPartOfTheSurfaceInOrderEachNameOnce) {
  std::vector<std::string> seen;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver([&seen](const char* table, const char* name) {
    seen.push_back(std::string(table ? table : "_G") + "." + (name ? name : "?"));
  });
  ScriptState state;
  SetLuaRegistrationObserver(std::move(previous));
  lua_State* L = state.get();

  const std::vector<std::string> surface = luatest::ScriptSurfaceNames();
  std::set<std::string> registered;
  auto next = surface.begin();
  for (const std::string& entry : seen) {
    EXPECT_TRUE(registered.insert(entry).second) << entry << " registered twice";
    const auto at = std::find(next, surface.end(), entry);
    EXPECT_NE(at, surface.end()) << entry << " is not on the surface, or out of its order";
    if (at != surface.end()) next = at + 1;
    luatest::PushSurfaceValue(L, entry);
    if (entry.rfind("_G.", 0) == 0) {
      EXPECT_FALSE(lua_isnil(L, -1)) << entry;
    } else {
      EXPECT_TRUE(lua_iscfunction(L, -1)) << entry;
    }
    lua_pop(L, 1);
  }
  // Most of it: the client's part is the session's functions.
  EXPECT_GT(registered.size(), surface.size() * 3 / 4);
  EXPECT_EQ(lua_gettop(L), 0);
}

int ReportClosed(lua_State*) {
  std::fputs("|closed", stdout);
  return 0;
}

TEST(ShutdownLua, RunsOnTerminateAndClosesEvenWhenItFails) {
  const struct {
    const char* script;
    const char* printed;
  } cases[] = {
      {"", ""},
      {"OnTerminate = 5", ""},
      {"function OnTerminate(...) io.write('bye ', select('#', ...)) end", "bye 0"},
      {"function OnTerminate() error('cannot say goodbye', 0) end", "cannot say goodbye\nstack traceback:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    ScriptState state;
    lua_State* L = state.get();
    ASSERT_EQ(RunChunk(L, c.script), "");
    // A userdata whose __gc reports shows that the state was closed.
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, ReportClosed);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "sentinel");
    testing::internal::CaptureStdout();
    state.Shutdown();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.substr(0, std::string(c.printed).size()), c.printed);
    EXPECT_THAT(printed, testing::EndsWith("|closed"));
  }
  ShutdownLua(nullptr);
}

}  // namespace

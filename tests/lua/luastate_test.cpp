/*
 * Checks the state that InitLua builds and ShutdownLua closes: which globals and library functions
 * scripts find, in what order they are registered, and what happens at the end. Each test makes
 * its own ScriptState, whose constructor runs InitLua and whose destructor shuts down whatever is
 * still open. Tests that watch registration must therefore install their observer, and their
 * extensions, before they declare the state. Stdout is captured where the printed text or the
 * moment of closing is what counts.
 */
#include "lua/luastate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio_ext.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "lua/scriptextensions.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptsurface.h"
#include "tests/support/stdoutcapture.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;
using luatest::ScriptState;

// Stock Lua raises an error for tostring() with no argument; here it has to give the text null,
// while an explicit nil still gives nil. The cases built on select('#', ...) count results, so 0
// means that the call returned nothing at all, not even a nil.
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
  // Text that earlier output left in the buffer must go out before the capture starts, or it would
  // be counted as print's.
  std::fflush(stdout);
  kestest::StdoutCapture capture;
  // Something left unflushed before the call goes out with it.
  std::fputs("<", stdout);
  ASSERT_EQ(RunChunk(L, "print('a', 1, nil, true)"), "");
  // __fpending gives the bytes still waiting in stdout's buffer. It is asked before the captured
  // text is taken, so 0 shows that print itself flushed, and carried the '<' out with it.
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
  // The search for each entry starts just behind the previous match, which is what checks the
  // order. With a surface of A, B, C and registrations A, C, B, finding C moves next to the end
  // and B is no longer found.
  auto next = surface.begin();
  for (const std::string& entry : seen) {
    EXPECT_TRUE(registered.insert(entry).second) << entry << " registered twice";
    const auto at = std::find(next, surface.end(), entry);
    EXPECT_NE(at, surface.end()) << entry << " is not on the surface, or out of its order";
    if (at != surface.end()) next = at + 1;
    luatest::PushSurfaceValue(L, entry);
    // rfind with position 0 can match only at the start, so this is a prefix test. A global need
    // only exist, whatever its type; an entry in a table must be a C function.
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

int ExtensionMarker(lua_State*) { return 0; }

// The toolkit hooks receive nothing but the lua_State, so their call counts are kept in globals,
// which the test sets to zero before use.
int g_toolkit_opens = 0;
int g_toolkit_closes = 0;

void OpenMarkedToolkit(lua_State* L) {
  ++g_toolkit_opens;
  lua_pushstring(L, "opened");
  lua_setglobal(L, "iup");
}

void CloseMarkedToolkit(lua_State*) { ++g_toolkit_closes; }

// Puts back the extensions this binary installs for its other tests.
class KeepExtensions {
 public:
  KeepExtensions() {
    // Keeps a copy of the extensions rather than the pointer, since the test installs others in
    // the meantime. If none were installed, m_saved stays empty and the destructor installs none
    // again.
    if (const ScriptExtensions* installed = InstalledScriptExtensions()) m_saved = *installed;
  }
  ~KeepExtensions() { SetScriptExtensions(m_saved ? &*m_saved : nullptr); }

 private:
  std::optional<ScriptExtensions> m_saved;
};

// What the layers above add lands at its place in the order: ResetIup right
// after KillAllTimers, the HUD's rows between the lcd rows and VoiceChat, the
// toolkit's open last, its close at shutdown. A state made with none of them
// (a tool's) still has a table iup, an empty one.
TEST(InitLua, ExtensionsLandInTheirPlacesAndMayBeMissing) {
  KeepExtensions keep;
  SetScriptExtensions(nullptr);
  {
    ScriptState state;
    luatest::ExpectEvals(state.get(), {
                                          {"type(iup)", "table"},
                                          {"next(iup)", "nil"},
                                          {"radar", "nil"},
                                          {"Game.Storm", "nil"},
                                          {"ResetIup", "nil"},
                                          {"type(Game.Quit)", "function"},
                                          {"type(VoiceChat.Load)", "function"},
                                      });
  }

  const ScriptTableRow rows[] = {{"radar", "First", ExtensionMarker}, {"Game", "Second", ExtensionMarker}};
  ScriptExtensions extensions;
  extensions.resetIup = ExtensionMarker;
  extensions.hudRows = rows;
  extensions.hudRowCount = std::size(rows);
  extensions.openToolkit = OpenMarkedToolkit;
  extensions.closeToolkit = CloseMarkedToolkit;
  SetScriptExtensions(&extensions);
  g_toolkit_opens = g_toolkit_closes = 0;

  std::vector<std::string> seen;
  LuaRegistrationObserver previous = SetLuaRegistrationObserver([&seen](const char* table, const char* name) {
    seen.push_back(std::string(table ? table : "_G") + "." + (name ? name : "?"));
  });
  ScriptState state;
  SetLuaRegistrationObserver(std::move(previous));
  EXPECT_EQ(Eval(state.get(), "iup"), "opened");
  EXPECT_EQ(g_toolkit_opens, 1);

  // For a missing entry this gives seen.size(), a number that could pass for a position one behind
  // the last entry. That is why ResetIup is first checked to be present.
  const auto at = [&seen](const char* entry) { return std::find(seen.begin(), seen.end(), entry) - seen.begin(); };
  ASSERT_LT(at("_G.ResetIup"), static_cast<long>(seen.size()));
  EXPECT_EQ(at("_G.ResetIup"), at("_G.KillAllTimers") + 1);
  EXPECT_EQ(at("radar.First"), at("lcd.SetLevel") + 1);
  EXPECT_EQ(at("Game.Second"), at("radar.First") + 1);
  EXPECT_EQ(at("VoiceChat.Load"), at("Game.Second") + 1);
  EXPECT_EQ(Eval(state.get(), "type(radar.First) .. type(Game.Second) .. type(ResetIup)"), "functionfunctionfunction");

  // Closing by hand lets the count be read while the test still runs. The destructor calls
  // Shutdown again, finds no state and leaves the count at 1.
  state.Shutdown();
  EXPECT_EQ(g_toolkit_closes, 1);
}

int ReportClosed(lua_State*) {
  std::fputs("|closed", stdout);
  return 0;
}

// The scripts cover no handler, a handler that is no function, one that runs, and one that raises.
// The second argument 0 of error keeps the position out of the message, so the printed text starts
// with the message itself.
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
    // The global keeps the userdata reachable, so a garbage collection before the end cannot run
    // its __gc; closing the state does.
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

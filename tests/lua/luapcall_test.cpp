/*
 * Tests protected calls, the error box and the script runner by their status codes, printed text,
 * message boxes and stack heights. Most tests define a Lua function with RunChunk, push it with
 * its arguments and call LuaPCall, whose last argument makes a failure fatal. An ordinary failure
 * is printed and handed to the script's logerror; a fatal one also shows a box and sets the
 * process-wide flags that fail and stop the run. Those flags are shared, so the tests that set
 * them do so under a FailedRunScope.
 */
#include "lua/base/luapcall.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "gk/runcontrol.h"
#include "platform/msgbox.h"
#include "tests/lua/luatest.h"
#include "tests/support/stdoutcapture.h"
#include "tests/support/tempdir.h"

namespace {

using luatest::RunChunk;
using luatest::ScriptState;
using testing::HasSubstr;
using testing::StartsWith;

// Every test's logerror keeps what it was given in the global "logged".
constexpr const char* kLogErrorRecorder = "function logerror(e) logged = e end";

// One failing call and what it should report. Both expected texts are compared as prefixes, so a
// row can stop where the text becomes unpredictable, as after "table: ", where an address follows.
struct FailureCase {
  const char* what;
  const char* setup;     // Lua run before the call
  const char* function;  // global called with the arguments 1, 2
  int status;
  const char* printed;  // start of what reaches standard output
  const char* logged;   // the start of tostring(logged)
};

// Without a callable _TRACEBACK the error handler itself fails, so the status becomes LUA_ERRERR
// and 'boom' is lost. When logerror fails, the status still belongs to the original error, but the
// printed text is logerror's own; level 0 keeps a position out of it.
const FailureCase kFailures[] = {
    {"runtime error, decorated by the traceback", "function f(a, b) error('boom ' .. a .. b) end", "f", LUA_ERRRUN,
     "test:1: boom 12\nstack traceback:", "test:1: boom 12\nstack traceback:"},
    {"logerror failing reports its own error",
     "function f() error('boom') end function logerror() error('log down', 0) end", "f", LUA_ERRRUN, "log down", "nil"},
    {"no _TRACEBACK: error in error handling", "_TRACEBACK = nil function f() error('boom') end", "f", LUA_ERRERR,
     "error in error handling", "error in error handling"},
    {"_TRACEBACK not a function", "_TRACEBACK = 7 function f() error('boom') end", "f", LUA_ERRERR,
     "error in error handling", "error in error handling"},
    {"error value without text prints nothing", "function f() error({}) end", "f", LUA_ERRRUN, "", "table: "},
    {"calling a non-function", "f = 42", "f", LUA_ERRRUN, "attempt to call a number value", "attempt to call"},
};

TEST(LuaPCall, FailuresAreReportedAndLeaveTheStackAsBefore) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.what);
    // Each row needs a new state, because the setups change globals such as _TRACEBACK and
    // logerror.
    ScriptState state;
    lua_State* L = state.get();
    // The recorder goes in first so that a row's setup can replace it; logged then stays nil.
    ASSERT_EQ(RunChunk(L, kLogErrorRecorder), "");
    ASSERT_EQ(RunChunk(L, c.setup), "");
    // A marker under the call shows that a failure removes the function and both arguments and
    // nothing more. One result is requested, yet none is left behind.
    lua_pushstring(L, "below");
    const int top = lua_gettop(L);
    lua_getglobal(L, c.function);
    lua_pushnumber(L, 1);
    lua_pushnumber(L, 2);
    testing::internal::CaptureStdout();
    const int status = LuaPCall(L, 2, 1, false);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
    EXPECT_THAT(printed, StartsWith(c.printed));
    EXPECT_EQ(lua_gettop(L), top);
    EXPECT_STREQ(lua_tostring(L, -1), "below");
    EXPECT_THAT(luatest::Eval(L, "logged"), StartsWith(c.logged));
  }
}

TEST(LuaPCall, ReportedTextIsWhatLogErrorReceives) {
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, kLogErrorRecorder), "");
  ASSERT_EQ(RunChunk(L, "function f() local t = nil; return t.x end"), "");
  lua_getglobal(L, "f");
  testing::internal::CaptureStdout();
  EXPECT_EQ(LuaPCall(L, 0, 0, false), LUA_ERRRUN);
  const std::string printed = testing::internal::GetCapturedStdout();
  // The comparison is exact: nothing is added to the printed text, not even a final newline.
  EXPECT_EQ(printed, luatest::Eval(L, "logged"));
  EXPECT_THAT(printed, HasSubstr("attempt to index local 't'"));
  EXPECT_THAT(printed, HasSubstr("\nstack traceback:\n\ttest:1: in function <test:1>"));
}

TEST(LuaPCall, ResultsStandWhereTheFunctionWas) {
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, "function f(...) return 'a', select('#', ...), 'c' end"), "");
  const struct {
    int nresults;
    int expected;
  } cases[] = {{0, 0}, {2, 2}, {LUA_MULTRET, 3}, {5, 5}};
  for (const auto& c : cases) {
    lua_getglobal(L, "f");
    lua_pushnil(L);
    lua_pushnil(L);
    ASSERT_EQ(LuaPCall(L, 2, c.nresults, false), 0);
    EXPECT_EQ(lua_gettop(L), c.expected);
    if (c.expected >= 2) {
      EXPECT_STREQ(lua_tostring(L, 1), "a");
      // The second result is the argument count, and select('#', ...) counts the two nils as well.
      EXPECT_EQ(lua_tonumber(L, 2), 2);
    }
    // The checks above use absolute indexes 1 and 2, so the stack must be empty before the next
    // case.
    lua_settop(L, 0);
  }
}

// A fatal failure ends the run, not the process: the call returns, so the
// run shuts down in order; the box shows once however many failures follow.
TEST(LuaPCallFatal, FailsTheRunWithOneBoxAndReturns) {
  luatest::FailedRunScope scope;
  ScriptState state;
  lua_State* L = state.get();
  ASSERT_EQ(RunChunk(L, "function f() error('fatal boom') end"), "");
  // The second failure runs with the flags already set: it must still print and return its status,
  // but add no box.
  for (int i = 0; i < 2; ++i) {
    kestest::StdoutCapture capture;
    lua_getglobal(L, "f");
    EXPECT_EQ(LuaPCall(L, 0, 0, true), LUA_ERRRUN);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_THAT(capture.Take(), StartsWith("test:1: fatal boom\nstack traceback:"));
  }
  const auto boxes = scope.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "lua ERROR");
  EXPECT_THAT(boxes[0].text, StartsWith("test:1: fatal boom\nstack traceback:"));
  EXPECT_EQ(g_run_failed.load(), 1);
  EXPECT_EQ(g_stop_requested.load(), 1);
}

// EXPECT_EXIT runs the call in a child process, so the exit doesn't end the test program. It
// matches standard error against a regular expression, hence the escaped brackets and asterisks.
// The call comes straight from C with no function running, so no levels follow the stack trace
// heading.
TEST(LuaPCallDeathTest, ErrorOutsideAProtectedCallEndsThroughThePanicFunction) {
  ScriptState state;
  lua_State* L = state.get();
  lua_getglobal(L, "no_such_function");
  EXPECT_EXIT(
      lua_call(L, 0, 0), testing::ExitedWithCode(1),
      "\\[message box\\] lua ERROR: \\*\\*\\* Lua error: attempt to call a nil value\n\\*\\*\\* Stack trace:\n\n");
}

// Makes the error box callable from a script, with the value to report as argument 1.
int ReportFromScript(lua_State* L) { return LuaErrorBox(L); }

TEST(LuaErrorBox, ReportsTheValueAndEveryCallLevel) {
  ScriptState state;
  lua_State* L = state.get();
  lua_register(L, "box", ReportFromScript);
  plat::MessageBoxRecorder recorder;
  kestest::StdoutCapture capture;
  // The line breaks matter: each level reports the line its call is on, so inner, outer and the
  // main chunk give 1, 2 and 3. outer reaches inner as an upvalue, the C function has no line and
  // shows -1, and the main chunk has no name to show.
  ASSERT_EQ(RunChunk(L,
                     "local function inner() box('msg') end\n"
                     "function outer() inner() end\n"
                     "outer()\n"),
            "");
  const std::string printed = capture.Take();
  const std::string expected =
      "*** Lua error: msg\n"
      "*** Stack trace:\n"
      "   1 [C]:-1   in box (global)\n"
      "   2 test:1    in inner (upvalue)\n"
      "   3 test:2    in outer (global)\n"
      "   4 test:3    in (null) ()\n";
  EXPECT_EQ(printed, expected);
  const auto boxes = recorder.Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "lua ERROR");
  EXPECT_EQ(boxes[0].text, expected);
}

TEST(LuaErrorBox, LongFunctionNamesKeepTheirWholeLine) {
  ScriptState state;
  lua_State* L = state.get();
  lua_register(L, "box", ReportFromScript);
  // The expected line runs past the 300-character name to "(global)" and the newline, so a line
  // cut short anywhere would fail.
  const std::string name(300, 'n');
  ASSERT_EQ(RunChunk(L, name + " = function() box('msg') end"), "");
  kestest::StdoutCapture capture;
  ASSERT_EQ(RunChunk(L, name + "()"), "");
  EXPECT_THAT(capture.Take(), HasSubstr("   2 test:1    in " + name + " (global)\n"));
}

TEST(RunLuaScript, LoadsRunsAndKeepsTheResults) {
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  dir.write("good.lua", "ran = true\nreturn 1, 'two'\n");
  dir.write("bad.lua", "return +\n");
  ScriptState state;
  lua_State* L = state.get();

  EXPECT_EQ(RunLuaScript("good.lua"), 0);
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_STREQ(lua_tostring(L, 2), "two");
  EXPECT_EQ(luatest::Eval(L, "ran"), "true");
  // Removes the two results, so that the height of 1 checked below counts only the loader's
  // message.
  lua_settop(L, 0);

  // Both failures happen while loading, before any script code runs. The status tells a file that
  // can't be opened from one that doesn't compile, and the printed text is compared whole.
  const struct {
    const char* path;
    int status;
    const char* printed;
  } failures[] = {
      {"missing.lua", LUA_ERRFILE,
       "Unable to load missing.lua!\nError:\ncannot open missing.lua: No such file or directory\n"},
      {"bad.lua", LUA_ERRSYNTAX, "Unable to load bad.lua!\nError:\nbad.lua:1: unexpected symbol near '+'\n"},
  };
  for (const auto& f : failures) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunLuaScript(f.path), f.status);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), f.printed);
    // The loader's message stays on the stack for the caller.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
  }
}

// Unlike a loading failure, an error raised while the script runs is treated as fatal: it shows
// one box and sets the failed flag.
TEST(RunLuaScript, ARuntimeErrorFailsTheRun) {
  luatest::FailedRunScope scope;
  kestest::TempDir dir;
  kestest::ScopedChdir cd(dir.path());
  dir.write("fails.lua", "error('script failed')\n");
  ScriptState state;
  kestest::StdoutCapture capture;
  RunLuaScript("fails.lua");
  const auto boxes = scope.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_THAT(boxes[0].text, StartsWith("fails.lua:1: script failed"));
  EXPECT_EQ(g_run_failed.load(), 1);
}

}  // namespace

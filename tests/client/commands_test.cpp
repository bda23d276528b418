/*
 * Checks how a console line is cut into commands, which command each name finds, and what the
 * found command does, first from C++ and then through Lua. The console tests register recording
 * commands, run a line and compare the recorded calls and logged lines that the shared fixture
 * collects. The script tests add a Lua state, published through the global LuaState, so that
 * commands registered by a script come back to its ProcessEvent function. Several tests end by
 * checking that CommandDepth is back at 0.
 */
#include "client/base/commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lua/base/luapcall.h"
#include "tests/client/clienttest.h"

namespace {

using clienttest::CommandTest;
using testing::ElementsAre;
using testing::IsEmpty;

// Joins each command's name and arguments with bars, so an empty argument still shows: "say ''"
// becomes "say|". The splitter takes a writable buffer, so the text is copied first, and the
// results become strings of their own before that buffer goes.
std::vector<std::string> Split(const char* text) {
  std::string buffer(text);
  std::vector<std::string> out;
  for (const SplitCommand& command : SplitCommandLine(buffer.data())) {
    std::string entry = command.name;
    for (char* arg : command.args) {
      entry += '|';
      entry += arg;
    }
    out.push_back(entry);
  }
  return out;
}

TEST(SplitCommandLineTest, CutsCommandsAndArguments) {
  struct Case {
    const char* line;
    std::vector<std::string> expected;
  };
  // A quote opens only at the start of an argument: ab"cd keeps its quote, and a command's name is
  // never quoted. A closing quote ends the argument even without a space, and an unclosed one
  // takes the rest of the line, semicolons included.
  const Case cases[] = {
      {"say \"hello world\"; quit", {"say|hello world", "quit"}},
      {"a;;b", {"a", "b"}},
      {"   \t ", {}},
      {"", {}},
      {";", {}},
      {"say 'a \"b\" c' d", {"say|a \"b\" c|d"}},
      {"say \"never closed; quit", {"say|never closed; quit"}},
      {"say \"ab\"cd e", {"say|ab|cd|e"}},
      {"say ab\"cd", {"say|ab\"cd"}},
      {"\"quoted name\" x", {"\"quoted|name\"|x"}},
      {"bind x +fire;set a 1", {"bind|x|+fire", "set|a|1"}},
      {"one two ; three", {"one|two", "three"}},
      {"one two;", {"one|two"}},
      {"cmd\r\n", {"cmd"}},
      {"say ''", {"say|"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.line), c.expected) << c.line;
}

TEST_F(CommandTest, FindCommandIgnoresCaseAndNewestWins) {
  AddRecorded("Echo", "first");
  AddRecorded("ECHO", "second");
  ExecCommandLine(&CommandQuietMode, "echo a; eChO b");
  EXPECT_THAT(calls, ElementsAre("second:a", "second:b"));
  EXPECT_EQ(FindCommand("missing"), nullptr);
  EXPECT_EQ(FindCommand(nullptr), nullptr);
}

TEST_F(CommandTest, UnknownCommandIsReportedAndTheLineGoesOn) {
  AddRecorded("next");
  ExecCommandLine(&CommandQuietMode, "nosuch 1; next 2");
  EXPECT_THAT(log.lines, ElementsAre("Error: no such command 'nosuch'"));
  EXPECT_THAT(calls, ElementsAre("next:2"));
  EXPECT_EQ(CommandDepth, 0);
}

TEST_F(CommandTest, QuietModeRunsOnlyLowerCaseSet) {
  AddRecorded("set");
  AddRecorded("other");
  CommandQuietMode = 1;
  // Quiet mode compares the name exactly, so "Set" is passed over although lookup ignores case.
  ExecCommandLine(&CommandQuietMode, "set a 1; Set b 2; other; nosuch");
  EXPECT_THAT(calls, ElementsAre("set:a|1"));
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(CommandTest, ReservedWordsNeverRunFromALine) {
  AddRecorded("+TurnLeft");
  AddRecorded("+Turbo");
  ExecCommandLine(&CommandQuietMode, "+turnleft; STRAFELR; +Turbo");
  EXPECT_THAT(calls, ElementsAre("+Turbo:"));
  EXPECT_THAT(log.lines, IsEmpty());
  EXPECT_TRUE(IsReservedWord("+lookY"));
  EXPECT_FALSE(IsReservedWord("+Turbo"));
}

TEST_F(CommandTest, SelfCallingAliasStopsAtTheDepthLimit) {
  AddRecorded("count");
  auto* alias = static_cast<AliasEvent*>(LinkCommand(new AliasEvent("loop")));
  // The last command finds the alias itself again, so each level adds one count before going
  // deeper.
  alias->SetText("count; loop");
  ExecCommandLine(&CommandQuietMode, "loop");
  // The console line is depth 1; the alias runs at depths 2 to 11.
  EXPECT_EQ(calls.size(), 10u);
  EXPECT_THAT(log.lines, IsEmpty());
  EXPECT_EQ(CommandDepth, 0);
}

TEST_F(CommandTest, AnalogEventMapsTheRange) {
  float value = -1;
  AnalogEvent analog("axis", &value);
  // The value is (input + 1000) / 2000 and is not clamped: 1001 gives 1.0005.
  const std::pair<int, float> cases[] = {{-1000, 0.0f}, {0, 0.5f}, {1000, 1.0f}, {1001, 1.0005f}};
  for (auto [input, expected] : cases) {
    analog.Invoke(input, {});
    EXPECT_FLOAT_EQ(value, expected) << input;
  }
  AnalogEvent unbound("none", nullptr);
  unbound.Invoke(0, {});
}

class ScriptCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaState = L;
    lua_pushcfunction(L, LuaRegisterCommand);
    lua_setglobal(L, "RegisterCommand");
    lua_pushcfunction(L, LuaProcessCommand);
    lua_setglobal(L, "GKProcessCommand");
  }
  void TearDown() override {
    CommandTest::TearDown();
    LuaState = nullptr;
    lua_close(L);
  }
  void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
  // A value with no text form, such as a table, reads as "nil". The text is copied before the pop,
  // after which Lua may free it.
  std::string Global(const char* name) {
    lua_getglobal(L, name);
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 1);
    return text;
  }
  lua_State* L = nullptr;
};

TEST_F(ScriptCommandTest, RegisteredCommandsReachProcessEvent) {
  Run(R"(
    seen = ""
    function ProcessEvent(name, value, args)
      seen = seen .. name .. "," .. value .. "," .. (args and table.concat(args, "+") or "none") .. ";"
    end
    RegisterCommand("jump", 7)
    RegisterCommand("Jump", "12.9")
    RegisterCommand("junk", {})
    RegisterCommand("big", 1e300)
    GKProcessCommand("jump; JUMP a 'b c'; junk; big")
  )");
  // The second "Jump" replaces the first, and its "12.9" is cut to 12. A table counts as 0, and
  // 1e300 stops at the largest 32-bit integer.
  EXPECT_EQ(Global("seen"), "COMMAND,12,none;COMMAND,12,a+b c;COMMAND,0,none;COMMAND,2147483647,none;");
}

TEST_F(ScriptCommandTest, BadScriptInputIsSurvived) {
  Run(R"(
    RegisterCommand(nil, 1)
    RegisterCommand("quiet", 1)
    GKProcessCommand("quiet")   -- no ProcessEvent yet: nothing happens
    ProcessEvent = 5
    GKProcessCommand("quiet")
    GKProcessCommand({})
    function ProcessEvent() error("boom") end
    GKProcessCommand("quiet")
  )");
  // The one line comes from registering a nil name; the failing ProcessEvent adds none.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_THAT(log.lines[0], testing::HasSubstr("RegisterCommand"));
  EXPECT_EQ(CommandDepth, 0);
}

}  // namespace

#include "client/base/commandfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "client/base/cvars.h"
#include "client/input/configsave.h"
#include "client/input/inputmanager.h"
#include "client/session/scriptfunctions.h"
#include "gk/gkmalloc.h"
#include "lua/base/luapcall.h"
#include "tests/client/clienttest.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/tempdir.h"
#include "tests/support/testdata.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class CommandFileTest : public clienttest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ConfigDirty = false;
    ConfigLoaded = false;
  }
  void TearDown() override {
    CommandTest::TearDown();
    TheInputManager = nullptr;
    DeleteCVarRegistries();
  }
  std::string AliasText(const char* name) {
    BaseEvent* command = FindCommand(name);
    if (!command || command->kind != BaseEvent::kAlias) return "<none>";
    return static_cast<AliasEvent*>(command)->text;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
};

TEST_F(CommandFileTest, AliasesSaveAndReadBack) {
  ASSERT_EQ(DefineAlias(&CommandQuietMode, "greet", "say \"hi there\""), 1);
  ASSERT_EQ(DefineAlias(&CommandQuietMode, "fly", "a; b"), 1);
  ASSERT_EQ(SaveAliases("aliases.cfg"), 1);
  EXPECT_EQ(ReadFile("aliases.cfg"), "alias fly \"a; b\"\nalias greet 'say \"hi there\"'\n");

  DeleteCommandList();
  AddRecorded("alias_probe");
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  ASSERT_EQ(ExecCommandFile("aliases.cfg"), 1);
  EXPECT_EQ(AliasText("greet"), "say \"hi there\"");
  EXPECT_EQ(AliasText("FLY"), "a; b");
  EXPECT_THAT(log.lines, IsEmpty());
  EXPECT_EQ(SaveAliases(nullptr), 0);
  EXPECT_EQ(SaveAliases("no/such/dir/x.cfg"), 0);
  // A name using nearly all of a folder entry's 255 bytes is written too.
  const std::string longName = std::string(246, 'w') + ".cfg";
  ASSERT_EQ(SaveAliases(longName.c_str()), 1);
  ASSERT_EQ(SaveAliases(longName.c_str()), 1);
  ASSERT_EQ(SaveAliases("short.cfg"), 1);
  EXPECT_EQ(ReadFile(longName), ReadFile("short.cfg"));
  EXPECT_NE(ReadFile(longName).find("alias greet 'say \"hi there\"'\n"), std::string::npos);
}

TEST_F(CommandFileTest, AliasCommandDefinesListsAndRefuses) {
  AddRecorded("fire");
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  ExecCommandLine(&CommandQuietMode, "alias first 'fire 1'; alias second fire; alias first \"fire 2\"");
  // Redefining keeps the alias's place: second was made later, so it is newest.
  ExecCommandLine(&CommandQuietMode, "alias; alias fire x; alias only; first");
  EXPECT_THAT(log.lines, ElementsAre("second = \"fire\"", "first = \"fire 2\"", "alias: 'fire' is a reserved word",
                                     "Usage: alias <newcommand> <command>"));
  EXPECT_THAT(calls, ElementsAre("fire:2"));
  CommandQuietMode = 1;
  EXPECT_EQ(DefineAlias(&CommandQuietMode, "FIRE", "x"), 0);
  EXPECT_EQ(DefineAlias(&CommandQuietMode, nullptr, "x"), 0);
  EXPECT_EQ(DefineAlias(&CommandQuietMode, "y", nullptr), 0);
  EXPECT_EQ(log.lines.size(), 4u);
}

TEST_F(CommandFileTest, ScriptLinesAreCutCommentedAndReported) {
  AddRecorded("echo");
  const std::string longLine = "echo " + std::string(250, 'a') + std::string(45, 'b');
  using namespace std::string_literals;
  dir.write("script.cfg", longLine + "\n# echo skipped\n  #x\r\nec\rho c\r\necho d\0echo e\n\necho f"s);
  ASSERT_EQ(ExecCommandFile("script.cfg"), 1);
  EXPECT_THAT(calls, ElementsAre("echo:" + std::string(250, 'a'), "echo:c", "echo:d", "echo:e", "echo:f"));
  EXPECT_THAT(log.lines,
              ElementsAre("Error: no such command '" + std::string(45, 'b') + "'", "Error: no such command '#x'"));
  log.lines.clear();
  EXPECT_EQ(ExecCommandFile("missing.cfg"), 0);
  EXPECT_EQ(ExecCommandFile(nullptr), 0);
  EXPECT_THAT(log.lines, IsEmpty());
  EXPECT_EQ(CommandDepth, 0);
}

TEST_F(CommandFileTest, QuietRunTakesOnlySetLines) {
  AddRecorded("set");
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  dir.write("wgaf.cfg", "alias a b\nbind x y\nset fov \"80\"\nnosuch\n");
  CommandQuietMode = 1;
  ASSERT_EQ(ExecCommandFile("wgaf.cfg"), 1);
  CommandQuietMode = 0;
  EXPECT_THAT(calls, ElementsAre("set:fov|80"));
  EXPECT_EQ(AliasText("a"), "<none>");
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(CommandFileTest, ScriptThatLoadsItselfStopsNesting) {
  lua_State* L = luaL_newstate();
  LuaState = L;
  RegisterCommandScriptFunctions(L);
  AddRecorded("tick");
  LinkCommand(new CommandFunc(
      "lua_load",
      [](const CommandArgs&, intptr_t) { luaL_dostring(LuaState, "gkinterface.GKLoadCommands('deep.cfg')"); }, 0));
  dir.write("deep.cfg", "tick\nlua_load\n");
  ASSERT_EQ(luaL_dostring(L, "gkinterface.GKLoadCommands('deep.cfg'); gkinterface.GKLoadCommands({})"), 0);
  // The outermost file's lines run at depth 1, each nested file's one deeper;
  // a file opened at depth 11 runs nothing.
  EXPECT_EQ(calls.size(), 11u);
  EXPECT_THAT(log.lines, IsEmpty());
  EXPECT_EQ(CommandDepth, 0);
  LuaState = nullptr;
  lua_close(L);
}

TEST_F(CommandFileTest, ScriptCommandsFromAFileNestedTooDeepRunNothing) {
  lua_State* L = luaL_newstate();
  LuaState = L;
  RegisterCommandScriptFunctions(L);
  AddRecorded("tick");
  std::vector<int> depths;
  static std::vector<int>* seen;
  seen = &depths;
  LinkCommand(new CommandFunc(
      "lua_nest",
      [](const CommandArgs&, intptr_t) {
        seen->push_back(CommandDepth);
        luaL_dostring(LuaState, "gkinterface.GKProcessCommand('tick'); gkinterface.GKLoadCommands('nest.cfg')");
      },
      0));
  dir.write("nest.cfg", "lua_nest\n");
  ASSERT_EQ(luaL_dostring(L, "gkinterface.GKLoadCommands('nest.cfg')"), 0);
  // The script runs inside files nested 1 to 11 deep; from the eleventh its
  // command line runs nothing.
  ASSERT_EQ(depths.size(), 11u);
  EXPECT_EQ(depths.back(), 11);
  EXPECT_EQ(calls.size(), 10u);
  // Outside any file the script's commands run.
  calls.clear();
  ASSERT_EQ(luaL_dostring(L, "gkinterface.GKProcessCommand('tick')"), 0);
  EXPECT_EQ(calls.size(), 1u);
  LuaState = nullptr;
  lua_close(L);
}

// The depth rule bounds nesting, not work: one line and all it runs through
// aliases gets a fixed number of commands.
TEST_F(CommandFileTest, ALineRunsAtMostItsBudgetOfCommands) {
  AddRecorded("tick");
  LinkCommand(new CommandFunc("alias", AliasCommand, 0));
  const std::string budgetLine = "Error: a command line ran 10000 commands; the rest of it is skipped";

  // An alias that runs itself eight times: 8^10 commands without the budget.
  dir.write("repro.cfg", kestest::TestData("repro/alias-runs-itself.cfg"));
  ASSERT_EQ(ExecCommandFile("repro.cfg"), 1);
  EXPECT_THAT(log.lines, ElementsAre(budgetLine));
  EXPECT_EQ(CommandDepth, 0);

  // Every command counts, at every depth; the next line starts afresh.
  log.lines.clear();
  std::string line;
  for (int i = 0; i < kMaxCommandsPerLine + 5; ++i) line += "tick;";
  ExecCommandLine(&CommandQuietMode, line.c_str());
  EXPECT_EQ(calls.size(), static_cast<size_t>(kMaxCommandsPerLine));
  calls.clear();
  ASSERT_EQ(DefineAlias(&CommandQuietMode, "grow", "tick;grow;grow"), 1);
  ExecCommandLine(&CommandQuietMode, "grow");
  // Ten levels of 1 + 2 calls: 2^10 - 1 ticks, 3 * (2^10 - 1) commands.
  EXPECT_EQ(calls.size(), 1023u);
  ExecCommandLine(&CommandQuietMode, "tick");
  EXPECT_EQ(calls.size(), 1024u);
  EXPECT_THAT(log.lines, ElementsAre(budgetLine));
}

// Neither depth nor the command budget bounds file opens: a file loading
// itself twice per line would open 2^10 files. One outside line loads at
// most its budget of files, opened or missing; the next line starts afresh.
TEST_F(CommandFileTest, ALineLoadsAtMostItsBudgetOfFiles) {
  AddRecorded("tick");
  LinkCommand(new CommandFunc(
      "load",
      [](const CommandArgs& args, intptr_t) {
        for (const char* name : args) ExecCommandFile(name);
      },
      0));
  dir.write("twice.cfg", "tick\nload twice.cfg missing.cfg twice.cfg\n");
  ASSERT_EQ(ExecCommandFile("twice.cfg"), 1);
  // The outer file's second line loads 64 files: half of them found, some
  // of those too deep to run their lines.
  const size_t fromOneLine = calls.size() - 1;
  EXPECT_GT(fromOneLine, 10u);
  EXPECT_LE(fromOneLine, static_cast<size_t>(kMaxFilesPerLine / 2));
  const std::string budgetLine = "Error: a command line loaded 64 files; the rest of them are skipped";
  EXPECT_THAT(log.lines, ElementsAre(budgetLine));
  calls.clear();
  // Now the outer file itself is one of the line's loads.
  ExecCommandLine(&CommandQuietMode, "load twice.cfg");
  EXPECT_EQ(calls.size(), fromOneLine);
  EXPECT_THAT(log.lines, ElementsAre(budgetLine, budgetLine));
  EXPECT_EQ(CommandDepth, 0);
}

class WritingInput : public InputManager {
 public:
  int SaveBindings(FILE* file) override {
    if (fail) return 0;
    std::fputs("bind k fire\n", file);
    return 1;
  }
  bool fail = false;
};

TEST_F(CommandFileTest, ConfigIsRewrittenWholeOnlyWhenDirtyAndLoaded) {
  CreateCVarRegistries();
  int32_t number = 5;
  CVar cvar;
  cvar.name = gkstrdup("num");
  cvar.variable = &number;
  RegisterCVar(g_session_cvars, cvar);
  DefineAlias(&CommandQuietMode, "go", "fire");
  dir.write("wgaf.cfg", "old\n");
  WritingInput input;

  ConfigDirty = true;
  SaveConfigIfDirty();  // no input manager
  EXPECT_FALSE(ConfigDirty);
  TheInputManager = &input;
  ConfigDirty = true;
  SaveConfigIfDirty();  // bindings never loaded
  EXPECT_EQ(ReadFile("wgaf.cfg"), "old\n");

  ConfigLoaded = true;
  SaveConfigIfDirty();  // not dirty
  EXPECT_EQ(ReadFile("wgaf.cfg"), "old\n");
  EXPECT_THAT(log.lines, IsEmpty());
  // A rewrite that fails, whether the bindings cannot be written or the
  // disk takes no more, keeps the old file and says so once.
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full disk" : "bindings fail");
    log.lines.clear();
    input.fail = !full;
    ConfigDirty = true;
    {
      kestest::FileSizeLimit limit(full ? 4 : RLIM_INFINITY);
      SaveConfigIfDirty();
    }
    EXPECT_EQ(ReadFile("wgaf.cfg"), "old\n");
    EXPECT_THAT(log.lines, ElementsAre("Cannot write wgaf.cfg; it was not changed.\n"));
  }
  log.lines.clear();
  input.fail = false;
  ConfigDirty = true;
  SaveConfigIfDirty();
  EXPECT_FALSE(ConfigDirty);
  EXPECT_EQ(ReadFile("wgaf.cfg"), "alias go \"fire\"\nbind k fire\nset num \"5\"\n");
  EXPECT_THAT(log.lines, IsEmpty());
}

TEST_F(CommandFileTest, ListCommandsByKind) {
  AddRecorded("cmd");
  DefineAlias(&CommandQuietMode, "al", "cmd");
  ListCommands(0);
  ListCommands(1);
  ListCommands(2);
  EXPECT_THAT(log.lines, ElementsAre("al", "cmd", "al = \"cmd\""));
}

}  // namespace

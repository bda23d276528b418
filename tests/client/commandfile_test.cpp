#include "client/base/commandfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "client/base/consolecommands.h"
#include "client/base/cvars.h"
#include "client/input/configsave.h"
#include "client/input/inputmanager.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/gkmalloc.h"
#include "lua/base/luapcall.h"
#include "tests/client/clienttest.h"
#include "tests/support/filesizelimit.h"
#include "tests/support/freshsettings.h"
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

// A line longer than the reader takes is not run at all: cut, its head
// would do what the line never said and its tail would run as a line of its
// own. One of exactly that length runs, carriage returns not counted.
TEST_F(CommandFileTest, ScriptLinesAreCommentedReportedAndRefusedWholeWhenTooLong) {
  AddRecorded("echo");
  const std::string longLine = "echo " + std::string(250, 'a') + std::string(45, 'b');
  const std::string fullLine = "echo " + std::string(250, 'c');
  const std::string pastFull = "echo " + std::string(251, 'd');
  using namespace std::string_literals;
  dir.write("script.cfg", longLine + "\n# echo skipped\n  #x\r\nec\rho c\r\necho d\0echo e\n\necho f\n"s + fullLine +
                              "\r\n" + pastFull + "\n#" + longLine + "\n");
  ASSERT_EQ(ExecCommandFile("script.cfg"), 1);
  EXPECT_THAT(calls, ElementsAre("echo:c", "echo:d", "echo:e", "echo:f", "echo:" + std::string(250, 'c')));
  EXPECT_THAT(log.lines, ElementsAre("Error: line 1 of 'script.cfg' passes 255 characters; it is not run",
                                     "Error: no such command '#x'",
                                     "Error: line 10 of 'script.cfg' passes 255 characters; it is not run"));
  // A quiet run says nothing of it.
  log.lines.clear();
  calls.clear();
  CommandQuietMode = 1;
  ASSERT_EQ(ExecCommandFile("script.cfg"), 1);
  CommandQuietMode = 0;
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_THAT(log.lines, IsEmpty());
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

// What a player sets through the program's own setters (the text cvar, an
// alias, a key's binding), saved by the program's own rewrite of "wgaf.cfg"
// and read back by the command-file reader as the next start reads it: each
// comes back as it was set, or was refused when set with a line that says
// why and kept what it had. No part of the file runs as a command of its
// own, and no saved line is longer than the reader takes.
class SavedSettingsTest : public clienttest::CommandTest {
 protected:
  void TearDown() override {
    Stop();
    CommandTest::TearDown();
    ConfigDirty = false;
    ConfigLoaded = false;
    kestest::ResetProgramSettings();
  }
  // One run's cvars, commands and input manager, as the session has them,
  // with the commands keys are bound to.
  void Start(const std::vector<std::string>& commands) {
    kestest::ResetProgramSettings();
    CreateCVarRegistries();
    RegisterCVars();
    LinkCommand(new CommandFunc("set", SetCommand, 0));
    LinkCommand(new CommandFunc("alias", AliasCommand, 0));
    for (const std::string& name : commands) AddRecorded(name.c_str());
    input = std::make_unique<InputManager>();
    input->Init();
  }
  void Stop() {
    input.reset();
    DeleteCommandList();
    DeleteCVarRegistries();
  }
  std::string AliasText(const char* name) {
    BaseEvent* command = FindCommand(name);
    if (!command || command->kind != BaseEvent::kAlias) return "<none>";
    return static_cast<AliasEvent*>(command)->text;
  }
  std::string BoundTo(uint32_t code) {
    const BindRecord* record = input->FindBind(code);
    return record && record->press ? record->press->name : "<none>";
  }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  std::unique_ptr<InputManager> input;
};

TEST_F(SavedSettingsTest, WhatIsSetComesBackAtTheNextStartOrIsRefusedWhenSet) {
  constexpr uint32_t kF1 = 0x10000F70;
  const std::string bothQuotes = "both kinds of quote";
  const std::string lineEnd = "a line end";
  const std::string tooLong = "its line would pass 255 characters";
  struct Row {
    std::string what;
    std::string hail;     // the text cvar's text
    std::string alias;    // an alias's text
    std::string command;  // the name of the command a key is bound to
    std::string refusal;  // empty: each comes back as set
  };
  std::vector<Row> rows;
  const std::pair<std::string, std::string> texts[] = {
      {"Say \"hi\" to me", ""},    {"it's mine", ""},     {"a; b", ""},
      {"it's \"ok\"", bothQuotes}, {"one\ntwo", lineEnd}, {"one\rtwo", lineEnd}};
  for (const auto& [text, refusal] : texts) rows.push_back({text, text, text, text, refusal});
  // Each kind's saved line of that many characters: "set hailmsg \"...\"",
  // "alias greet \"...\"", "bind F1 ...".
  for (const size_t length : {240, 254, 255, 256, 300}) {
    rows.push_back({"saved lines of " + std::to_string(length), std::string(length - 14, 'y'),
                    "say " + std::string(length - 18, 'z'), std::string(length - 8, 'w'), length > 255 ? tooLong : ""});
  }

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> commands = {"before", row.command};
    Start(commands);
    ASSERT_EQ(SetCVar(g_session_cvars, "hailmsg", "Hail before"), 1);
    ASSERT_EQ(DefineAlias(&CommandQuietMode, "greet", "say before"), 1);
    ASSERT_EQ(input->Bind(kF1, "before"), 1);
    log.lines.clear();
    const bool kept = row.refusal.empty();
    EXPECT_EQ(SetCVar(g_session_cvars, "hailmsg", row.hail.c_str()), kept ? 1 : kCVarRefused);
    EXPECT_EQ(DefineAlias(&CommandQuietMode, "greet", row.alias.c_str()), kept ? 1 : 0);
    EXPECT_EQ(input->Bind(kF1, row.command.c_str()), kept ? 1 : 0);
    if (kept) {
      EXPECT_THAT(log.lines, IsEmpty());
    } else {
      const std::string as = row.refusal == tooLong ? ", as " : ", as it holds ";
      EXPECT_THAT(log.lines,
                  ElementsAre("set: 'hailmsg' keeps its value; wgaf.cfg could not keep the new one" + as + row.refusal,
                              "alias: 'greet' is not changed; wgaf.cfg could not keep it" + as + row.refusal,
                              "bind: 'F1' keeps its binding; wgaf.cfg could not keep the new one" + as + row.refusal));
    }
    const std::string hail = kept ? row.hail : "Hail before";
    const std::string alias = kept ? row.alias : "say before";
    const std::string command = kept ? row.command : "before";
    EXPECT_EQ(g_cvars.hailmsg, hail);
    EXPECT_EQ(AliasText("greet"), alias);
    EXPECT_EQ(BoundTo(kF1), command);

    ConfigLoaded = true;
    ConfigDirty = true;
    SaveConfigIfDirty();
    const std::string saved = ReadFile("wgaf.cfg");
    std::istringstream lines(saved);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 255u) << line;

    // The next start.
    Stop();
    Start(commands);
    log.lines.clear();
    calls.clear();
    ASSERT_EQ(ExecCommandFile("wgaf.cfg"), 1);
    EXPECT_EQ(g_cvars.hailmsg, hail) << saved;
    EXPECT_EQ(AliasText("greet"), alias) << saved;
    EXPECT_EQ(BoundTo(kF1), command) << saved;
    EXPECT_THAT(log.lines, IsEmpty()) << saved;
    EXPECT_THAT(calls, IsEmpty()) << saved;
    Stop();
  }
}

}  // namespace

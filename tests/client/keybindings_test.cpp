// Key bindings: the bind, print and load commands, the release rule, input
// code names, the bind section of "wgaf.cfg" with the input settings, and
// the scripts' look-ups.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <lua.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "client/base/commandfile.h"
#include "client/base/cvars.h"
#include "client/input/configsave.h"
#include "client/input/inputcodes.h"
#include "client/input/inputmanager.h"
#include "gk/gkmalloc.h"
#include "gk/inifile.h"
#include "tests/client/clienttest.h"
#include "tests/support/tempdir.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The input manager is a plain pointer so that a test can delete it and make another, which plays
// a restart of the game on the same files.
class KeyBindingsTest : public clienttest::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Both flags are globals that outlive a test, so they are cleared here. A test that wants a
    // save sets them to true by hand.
    ConfigDirty = false;
    ConfigLoaded = false;
    CreateCVarRegistries();
    m_input = MakeInput();
    for (const char* name : {"Activate", "Help", "ConsoleToggle", "Quit", "Throttle"}) AddRecorded(name);
  }
  // The manager goes before the variable registries, the reverse of the order in SetUp.
  void TearDown() override {
    delete m_input;
    TheInputManager = nullptr;
    DeleteCVarRegistries();
    CommandTest::TearDown();
  }
  // The caller owns the result and must delete the old manager first. The text Init prints is
  // captured and dropped.
  static InputManager* MakeInput() {
    testing::internal::CaptureStdout();
    auto* input = new InputManager();
    input->Init();
    testing::internal::GetCapturedStdout();
    return input;
  }
  void Run(const char* line) { ExecCommandLine(nullptr, line); }
  // Empties the log as it reads it, so each check sees just the lines since the last one.
  std::vector<std::string> TakeLog() { return std::exchange(log.lines, {}); }
  // Each record as "code press release".
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (const BindRecord* r : m_input->m_binds) {
      char text[160];
      // The code is in hex without a prefix, and "-" stands for no command. Names that would
      // overrun the buffer are cut short.
      std::snprintf(text, sizeof text, "%x %s %s", r->code, r->press ? r->press->name : "-",
                    r->release ? r->release->name : "-");
      out.emplace_back(text);
    }
    return out;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir chdir{dir.path()};
  InputManager* m_input = nullptr;
};

TEST_F(KeyBindingsTest, TheBindCommandBindsRebindsReportsAndUnbinds) {
  Run("bind a +Shoot1");
  Run("bind F1 Help");
  Run("bind a +Shoot2");  // keeps its place
  // "+Shoot2" is its own release because no "-Shoot2" is linked, and "Help" has none as it does
  // not start with "+".
  EXPECT_THAT(Records(), ElementsAre("10000061 +Shoot2 +Shoot2", "10000f70 Help -"));
  Run("bind a");
  Run("bind F2");
  EXPECT_THAT(TakeLog(),
              ElementsAre("That key is currently bound to '+Shoot2'", "That key is currently bound to 'nothing'"));
  // Two ways to lose a binding: an empty command unbinds silently, while an unknown one drops the
  // old binding and logs a line. This differs from joystick buttons, which keep theirs.
  Run("bind F1 \"\"");
  Run("bind a NoSuchThing");
  Run("bind a b c");
  Run("bind NoSuchKey Help");  // unknown key names are ignored silently
  EXPECT_THAT(TakeLog(), ElementsAre("bind: no such command 'NoSuchThing'", "Usage: bind <key> [command]"));
  EXPECT_TRUE(m_input->m_binds.empty());
  EXPECT_TRUE(m_input->m_pendingBinds.empty());  // only while loading

  // A double quote as a key has to stand in single quotes, both when typed and when listed.
  Run("bind '\"' Activate; bind F1 Help");
  Run("bind");
  EXPECT_THAT(TakeLog(), ElementsAre("'\"'  Activate", "F1  Help"));
}

TEST_F(KeyBindingsTest, ReleaseCommands) {
  // Gives "+Shoot1" a release twin, while "+Shoot2" stays without one, so the rows cover both
  // cases.
  AddRecorded("-Shoot1");
  const struct {
    const char* command;
    const char* release;
  } rows[] = {{"+Shoot1", "-Shoot1"}, {"+Shoot2", "+Shoot2"}, {"Activate", nullptr}};
  for (const auto& row : rows) {
    // The rows share one key, so each also checks that the release left by the row before is
    // replaced.
    ASSERT_EQ(m_input->Bind(0x10000071, row.command), 1);
    const BindRecord* record = m_input->FindBind(0x10000071);
    ASSERT_NE(record, nullptr);
    if (row.release) {
      ASSERT_NE(record->release, nullptr) << row.command;
      EXPECT_STREQ(record->release->name, row.release);
    } else {
      EXPECT_EQ(record->release, nullptr) << row.command;
    }
  }
  // A press and a release through the dispatch: +Shoot2 gets 1001 then 0.
  m_input->Bind(0x10000071, "+Shoot2");
  m_input->HandleKey('q', 1, 0);
  // Slot 12 is where "+Shoot2" leaves its value, so it shows the press and then the release.
  EXPECT_EQ(GetInputValue(12), kPressValue);
  m_input->HandleKey('q', 0, 0);
  EXPECT_EQ(GetInputValue(12), 0);
}

TEST_F(KeyBindingsTest, CodesParseAndName) {
  // A joystick code has the device from bit 12 and the hat from bit 8: JOY15POV4LEFT is 0xF000 +
  // 0x400 + 0x6F. No number means device 0, and 15 is the highest. Joystick names must match in
  // case, but key names need not, as "f1" shows. The byte E9 must not be widened as a negative
  // number.
  const struct {
    const char* text;
    uint32_t code;
  } parsed[] = {{"JOY1BUTTON3", 0x40001003},
                {"joy1BUTTON3", 0},
                {"JOY1button3", 0},
                {"JOY16X", 0},
                {"JOY99999999999X", 0},
                {"JOYX", 0x40000064},
                {"JOY15POV4LEFT", 0x4000F46F},
                {"JOY3AXISJ", 0x40003079},
                {"JOY3", 0},
                {"a", 0x10000061},
                {"\xE9", 0x100000E9},
                {"f1", 0x10000F70},
                {"touch2", 0x20000208},
                {"", 0},
                {"NoSuchKey", 0}};
  for (const auto& row : parsed) EXPECT_EQ(ParseInputCode(row.text), row.code) << row.text;

  const struct {
    uint32_t code;
    const char* name;
  } named[] = {{0x40002000 | 1 << 8 | 110, "JOY2POV1DOWN"},
               {0x40000003, "JOY0BUTTON3"},
               {0x40000070, "JOY0AXISA"},
               {0x40000032, "JOY0???"},
               {0x10000F70, "F1"},
               {0x10000061, "a"}};
  for (const auto& row : named) EXPECT_STREQ(GetInputCodeName(row.code), row.name) << std::hex << row.code;

  // Every control of the table names and parses back on any device.
  for (const JoystickControl& control : JoystickControlTable) {
    const uint32_t code = control.code | 7u << 12;
    EXPECT_EQ(ParseInputCode(GetInputCodeName(code)), code) << control.name;
  }
  // Pins the table's layout: 32 buttons, then the axes from index 32, and the hats at the end.
  EXPECT_EQ(JoystickControlTable[0].code, 0x40000000u);
  EXPECT_STREQ(JoystickControlTable[32].name, "JOYX");
  EXPECT_STREQ(JoystickControlTable[32].manyAxes, "StrafeLR");
  EXPECT_STREQ(JoystickControlTable[kJoystickControlCount - 1].name, "JOYPOV4LEFT");
}

TEST_F(KeyBindingsTest, BindingsSaveBetweenAliasesAndCVarsAndReadBack) {
  DefineAlias(&CommandQuietMode, "go", "Help");
  int32_t number = 5;
  CVar cvar;
  cvar.name = gkstrdup("num");
  cvar.variable = &number;
  RegisterCVar(g_session_cvars, cvar);
  Run("bind a +Shoot1; bind '\"' Activate; bind F1 Help; bind LMBUTTON +Shoot2; bind MOUSEX Turn");
  // While this flag is set, a binding to an unknown command is kept as pending instead of being
  // dropped.
  m_input->m_loadingBinds = 1;
  Run("bind b Missing");
  m_input->m_loadingBinds = 0;
  // A code no bind line can name is dropped with a line in the log.
  m_input->m_binds.push_back(new BindRecord{FindCommand("Help"), nullptr, nullptr, 0x20000308});
  ConfigLoaded = true;
  ConfigDirty = true;
  // Throws away the lines logged by the binds above, so that what remains comes from the save.
  TakeLog();
  SaveConfigIfDirty();
  // The order is aliases, keys in the order they were bound, axes, pending bindings and then
  // variables. Single characters are quoted as keys, while named keys such as F1 stand bare.
  EXPECT_EQ(ReadFile("wgaf.cfg"),
            "alias go \"Help\"\n"
            "bind \"a\" +Shoot1\n"
            "bind '\"' Activate\n"
            "bind F1 Help\n"
            "bind LMBUTTON +Shoot2\n"
            "bind MOUSEX Turn\n"
            "bind \"b\" Missing\n"
            "set num \"5\"\n");
  EXPECT_THAT(TakeLog(), ElementsAre(HasSubstr("0x20000308")));
  // Removed so that the list taken next holds what the file can give back.
  m_input->Unbind(0x20000308);
  const std::vector<std::string> saved = Records();

  // The pending binding was written once.
  ConfigDirty = true;
  SaveConfigIfDirty();
  EXPECT_THAT(ReadFile("wgaf.cfg"), testing::Not(HasSubstr("Missing")));

  // Puts back the lines of the first save, because the second one has just left out the pending
  // binding.
  dir.write("wgaf.cfg",
            "bind \"a\" +Shoot1\nbind '\"' Activate\nbind F1 Help\nbind LMBUTTON +Shoot2\n"
            "bind MOUSEX Turn\nbind \"b\" Missing\n");
  delete m_input;
  m_input = MakeInput();
  EXPECT_EQ(m_input->LoadBindings(), 1);
  // The same, then the gamepad keys' defaults for the keys left unbound.
  const std::vector<std::string> loaded = Records();
  ASSERT_GE(loaded.size(), saved.size());
  EXPECT_EQ(std::vector<std::string>(loaded.begin(), loaded.begin() + static_cast<long>(saved.size())), saved);
  // The codes of gamepad keys start with 10001f, so no other key may have gained a binding.
  for (size_t i = saved.size(); i < loaded.size(); ++i) EXPECT_EQ(loaded[i].rfind("10001f", 0), 0u) << loaded[i];
  ASSERT_NE(m_input->m_mouseXCommand, nullptr);
  EXPECT_STREQ(m_input->m_mouseXCommand->name, "Turn");
  // LoadBindings keeps unknown commands as pending by itself, without the flag being set here.
  EXPECT_THAT(m_input->m_pendingBinds, ElementsAre(std::make_pair(std::string("Missing"), 0x10000062u)));
}

// A binding the bind script gives a command this run lacks is kept for the
// next save as the script named it, blanks included (the key's last such
// line), unless the player binds that key since (written after the player's
// binding, it would undo it at the next start); an axis keeps a command
// whose name needs quotes. One whose line "wgaf.cfg" could not give back is
// not kept, with a line that says why.
TEST_F(KeyBindingsTest, PendingAndAxisBindingsReadBackAsTheyWereGiven) {
  AddRecorded("my turn");
  // As typed, "bind x " and 248 letters make exactly 255 characters. Saved with the key in quotes,
  // the line would have 257 and be too long to read back.
  const std::string longName(248, 'n');
  m_input->m_loadingBinds = 1;
  Run("bind b Earlier; bind b \"no such thing\"");
  // Read from a line of 255 characters, its key would be saved in quotes.
  Run(("bind x " + longName).c_str());
  Run("bind c Later; bind MOUSEX Later; bind DPadUp Later");
  m_input->m_loadingBinds = 0;
  // Both a new binding and an unbinding count as the player's choice, so the pending entries for c
  // and MOUSEX are dropped. DPadUp is not touched and keeps its own.
  Run("bind MOUSEY \"my turn\"; bind c Help; bind MOUSEX \"\"");
  const std::string missing = "bind: no such command 'Later'";
  EXPECT_THAT(TakeLog(), ElementsAre("bind: no such command 'Earlier'", "bind: no such command 'no such thing'",
                                     "bind: no such command '" + longName + "'",
                                     "bind: 'x' to '" + longName +
                                         "' is not kept for the next run; wgaf.cfg could not keep it, as its line "
                                         "would pass 255 characters",
                                     missing, missing, missing));
  ConfigLoaded = true;
  ConfigDirty = true;
  SaveConfigIfDirty();
  const std::string saved = ReadFile("wgaf.cfg");
  // Pending entries come after the keys and axes, and a command with blanks is quoted so that it
  // reads back as one word.
  EXPECT_THAT(saved, HasSubstr("bind \"c\" Help\nbind MOUSEY \"my turn\"\nbind \"b\" \"no such thing\"\nbind DPadUp "
                               "Later\n"));
  EXPECT_THAT(saved, testing::Not(HasSubstr("MOUSEX")));
  EXPECT_THAT(saved, testing::Not(HasSubstr("Earlier")));  // the key's last line wins

  delete m_input;
  m_input = MakeInput();
  EXPECT_EQ(m_input->LoadBindings(), 1);
  const std::vector<std::string> loading = TakeLog();
  EXPECT_THAT(loading, testing::Contains("bind: no such command 'no such thing'"));
  // A usage line would mean that a saved name had been split at its blanks into too many words.
  EXPECT_THAT(loading, testing::Each(testing::Not(HasSubstr("Usage"))));
  // The gamepad key's default leaves the key the bind script bound alone.
  EXPECT_THAT(m_input->m_pendingBinds, ElementsAre(std::make_pair(std::string("no such thing"), 0x10000062u),
                                                   std::make_pair(std::string("Later"), 0x10001F13u)));
  EXPECT_EQ(m_input->FindBind(0x10001F13), nullptr);
  ASSERT_NE(m_input->m_mouseYCommand, nullptr);
  EXPECT_STREQ(m_input->m_mouseYCommand->name, "my turn");
  ASSERT_NE(m_input->FindBind(0x10000063), nullptr);
  EXPECT_STREQ(m_input->FindBind(0x10000063)->press->name, "Help");
  // The defaults replace every binding, those kept for later too.
  m_input->LoadDefaults();
  EXPECT_TRUE(m_input->m_pendingBinds.empty());
}

TEST_F(KeyBindingsTest, AFailedWriteKeepsThePendingBindings) {
  m_input->m_loadingBinds = 1;
  Run("bind b Missing");
  m_input->m_loadingBinds = 0;
  // A stream opened for reading refuses writes, which makes the save fail without needing a full
  // disk.
  FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(m_input->SaveBindings(readOnly), 0);
  std::fclose(readOnly);
  EXPECT_EQ(m_input->m_pendingBinds.size(), 1u);
}

TEST_F(KeyBindingsTest, PrintListsByCategory) {
  DefineAlias(&CommandQuietMode, "go", "Help");
  Run("bind F1 Help");
  TakeLog();
  Run("print 2");
  // Category 2 lists the aliases, 3 the bindings, and 0 everything, with aliases first and
  // bindings last.
  EXPECT_THAT(TakeLog(), ElementsAre("go = \"Help\""));
  Run("print 0");
  const std::vector<std::string> all = TakeLog();
  ASSERT_GT(all.size(), 40u);
  EXPECT_EQ(all.front(), "go");
  EXPECT_EQ(all.back(), "F1  Help");
  Run("print 3");
  EXPECT_THAT(TakeLog(), ElementsAre("F1  Help"));
  Run("print");
  Run("load");
  EXPECT_THAT(TakeLog(), ElementsAre("Usage: print <category>", "Usage: load [script.txt] <script2.txt> ..."));
  dir.write("one.cfg", "bind F2 Help\n");
  Run("load one.cfg missing.cfg");
  // The missing second file does not undo or prevent what the first one bound.
  EXPECT_NE(m_input->FindBind(0x10000F71), nullptr);
}

TEST_F(KeyBindingsTest, TheScriptsFindBindingsOfACommandAndTheCommandOfACode) {
  Run("bind a +Shoot1; bind F1 Help; bind Escape +Shoot1");
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_register(L, "GetBindForCommand", LuaGetBindForCommand);
  lua_register(L, "GetCommandForBind", LuaGetCommandForBind);
  // The codes are decimal here: 268435553 is 0x10000061, the key a, and 268439408 is 0x10000F70,
  // F1. Commands match in any case. A code that is unbound, out of range or not a number gives an
  // empty answer.
  const struct {
    const char* call;
    const char* result;
  } calls[] = {{"GetBindForCommand('+shoot1')", "268435553"},
               {"GetCommandForBind('268439408')", "Help"},
               {"GetCommandForBind(268435553)", "+Shoot1"},
               {"GetCommandForBind(-1)", ""},
               {"GetCommandForBind(1e300)", ""},
               {"GetCommandForBind({})", ""},
               {"GetCommandForBind(268435554)", ""}};
  for (const auto& c : calls) {
    // Wrapping the call in a table joins all its results, so a second value would show up in the
    // text.
    const std::string chunk = std::string("return table.concat({") + c.call + "}, ',')";
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    EXPECT_STREQ(lua_tostring(L, -1), c.result) << c.call;
    lua_settop(L, 0);
  }
  lua_close(L);
  // A null name goes on with the search the script's GetBindForCommand began. That one returned
  // the key a, so Escape is next, even though the Lua state is closed.
  const BindMatch* next = FindNextBindForCommand(nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->code, 0x1000001Bu);
  EXPECT_STREQ(next->keyName, "Escape");
  EXPECT_EQ(FindNextBindForCommand(nullptr), nullptr);
  // Asked again after the end, the search stays finished and does not start over.
  EXPECT_EQ(FindNextBindForCommand(nullptr), nullptr);
  ASSERT_NE(FindNextBindForCommand("+SHOOT1"), nullptr);  // a new search
}

TEST_F(KeyBindingsTest, LoadingFallsBackAndReadsTheInputSettings) {
  // Neither script: the console key and Escape.
  EXPECT_EQ(m_input->LoadBindings(), 0);
  // A superset, because the gamepad keys get their defaults as well.
  EXPECT_THAT(Records(), testing::IsSupersetOf({"10000060 ConsoleToggle -", "1000001b Quit -"}));
  EXPECT_EQ(m_input->m_mouseSensitivity, 3.0f);
  EXPECT_EQ(m_input->m_mouseLook, 1);
  EXPECT_FLOAT_EQ(m_input->m_accelCenterAngleCustom, -45 * 3.14159f / 180);

  // With no "wgaf.cfg" present, the shipped script is used and the load returns 1, so the two
  // emergency bindings are not made.
  dir.write("dat/wgaf.cfg.master", "bind F1 Help\n");
  dir.write("config.ini",
            "[Mouse]\nsensitivity=7\nyaxisinvert=1\nmlook=0\n[Accel]\nsensitivity=50\ncenterangle=9\nzaxisinvert=1\n");
  delete m_input;
  m_input = MakeInput();
  EXPECT_EQ(m_input->LoadBindings(), 1);
  EXPECT_NE(m_input->FindBind(0x10000F70), nullptr);
  EXPECT_EQ(m_input->FindBind(0x10000060), nullptr);
  // The file holds the mouse sensitivity doubled and the accelerometer's in hundredths: 7 is 3.5
  // and 50 is 0.5. The centre angle 9 is out of range and falls back to 2. The flags add 2 for the
  // mouse's y axis and 16 for the accelerometer's z axis.
  EXPECT_EQ(m_input->m_mouseSensitivity, 3.5f);
  EXPECT_EQ(m_input->m_accelSensitivity, 0.5f);
  EXPECT_EQ(m_input->m_accelCenterAngle, 2);
  EXPECT_EQ(m_input->m_invertFlags, 2 | 16);
  EXPECT_EQ(m_input->m_mouseLook, 0);

  ConfigLoaded = true;
  ConfigDirty = true;
  SaveConfigIfDirty();
  GKIniFuncs* ini = TheIniFuncs();
  const struct {
    const char* section;
    const char* key;
    int value;
  } written[] = {{"Mouse", "sensitivity", 7},         {"Accel", "sensitivity", 50}, {"Accel", "centerangle", 2},
                 {"Accel", "centerangleCustom", -45}, {"Mouse", "mlook", 0},        {"Mouse", "yaxisinvert", 1},
                 {"Accel", "zaxisinvert", 1},         {"Mouse", "xaxisinvert", 0}};
  // The default of 99 matches no row, so a key that was not written fails. The values are back in
  // the file's units, 3.5 as 7.
  for (const auto& row : written) EXPECT_EQ(ini->GetInt(row.section, row.key, 99, "config.ini"), row.value) << row.key;
  // The gamepad defaults added during the load are saved too, after the script's own binding.
  EXPECT_EQ(ReadFile("wgaf.cfg").rfind("bind F1 Help\nbind DPadUp +StrafeUp\n", 0), 0u);

  // The defaults: the shipped script and the start values.
  Run("bind F2 Activate; bind MOUSEY Turn");
  m_input->m_mouseSensitivity = 9;
  m_input->m_accelCenterAngle = 4;
  // Goes back to the built-in start values and not to config.ini, so the sensitivity is 3.0
  // although the file says 7.
  EXPECT_EQ(m_input->LoadDefaults(), 1);
  EXPECT_THAT(Records(), testing::Contains("10000f70 Help -"));
  EXPECT_EQ(m_input->FindBind(0x10000F71), nullptr);
  EXPECT_EQ(m_input->m_mouseYCommand, nullptr);
  EXPECT_EQ(m_input->m_mouseSensitivity, 3.0f);
  EXPECT_EQ(m_input->m_accelCenterAngle, 2);
  EXPECT_EQ(m_input->m_invertFlags, 0);
  EXPECT_EQ(m_input->m_mouseLook, 1);
}

TEST_F(KeyBindingsTest, UnbindCommandAndClearAllRunNothing) {
  Run("bind a Help; bind b help; bind c Activate; bind MOUSEX Help; bind ACCELY Help");
  // Matches the name in any case and clears it from keys and axes alike. ACCELY is index 1 of the
  // accelerometer commands.
  UnbindCommand("HELP");
  EXPECT_THAT(Records(), ElementsAre("10000063 Activate -"));
  EXPECT_EQ(m_input->m_mouseXCommand, nullptr);
  EXPECT_EQ(m_input->m_accelCommands[1], nullptr);
  Run("bind ACCELZ Activate");
  m_input->ClearAllBinds();
  EXPECT_TRUE(m_input->m_binds.empty());
  EXPECT_EQ(m_input->m_accelCommands[2], nullptr);
  // Removing a binding must not run its command or release, so nothing was recorded.
  EXPECT_TRUE(calls.empty());
}

}  // namespace

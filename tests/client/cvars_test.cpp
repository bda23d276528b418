/*
 * Checks the cvars from text to effect: SetCVar converts a text by the variable's type, limits or
 * refuses it, stores it and lets a setter pass the change on to sound, the supervisor, shadows or
 * the scripts. The fixture resets the global values, builds the registries and opens a Lua state
 * whose ProcessEvent and ReloadInterface record their calls. Tests then compare return values, the
 * variables themselves, the text GetCVar gives back and the lines SaveCVars writes. Tests that
 * need a supervisor or a clock point the globals at their own objects, and TearDown clears those
 * pointers.
 */
#include "client/base/cvars.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/base/commandfile.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/gameclock.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luapcall.h"
#include "tests/client/clienttest.h"
#include "tests/support/tempdir.h"

namespace {

using clienttest::CapturedLog;
using testing::HasSubstr;
using testing::Not;

class CVarTest : public testing::Test {
 protected:
  void SetUp() override {
    // The values are globals that outlive a test, so they go back to their defaults before
    // anything is registered. The registries must exist before RegisterCVars fills them.
    g_cvars = SessionCVarValues{};
    g_fx_settings = FXSettings{};
    g_shadow_variables = ShadowVariables{};
    ResetAutoAimGate();
    CreateCVarRegistries();
    RegisterCVars();
    L = luaL_newstate();
    luaL_openlibs(L);
    LuaState = L;
    RegisterCommandScriptFunctions(L);
    // Each event adds its name and a semicolon, so one comparison shows which events came, in what
    // order, and that no others did.
    Run("events = ''; function ProcessEvent(name) events = events .. name .. ';' end");
    Run("reloads = 0; function ReloadInterface() reloads = reloads + 1 end");
  }
  void TearDown() override {
    DeleteCVarRegistries();
    LuaState = nullptr;
    lua_close(L);
    g_supervisor = nullptr;
    g_game_clock = nullptr;
    g_fixed_timestep = 0;
  }
  void Run(const char* chunk) { ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1); }
  // Wrapping the expression in tostring lets booleans and nil come back as text. The check is an
  // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  std::string Eval(const char* expression) {
    const std::string chunk = std::string("return tostring(") + expression + ")";
    EXPECT_EQ(luaL_dostring(L, chunk.c_str()), 0) << lua_tostring(L, -1);
    std::string text = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    lua_settop(L, 0);
    return text;
  }
  // GetCVar puts single quotes around a text value, and the extra bytes leave room for them beside
  // the longest text.
  std::string Get(const char* name) {
    char buffer[kCVarTextSize + 8];
    if (!GetCVar(name, buffer, sizeof(buffer))) return "<none>";
    return buffer;
  }
  // The path is read again right after SaveCVars, so the text must have left the stream's buffer
  // by then. It is copied out before the temporary folder goes.
  std::string Saved() {
    kestest::TempDir dir;
    const std::string path = dir.file("cvars.cfg");
    SaveCVars(std::fopen(path.c_str(), "w"));
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  CapturedLog log;
  lua_State* L = nullptr;
};

TEST_F(CVarTest, SetConvertsByTypeAndSettersReact) {
  struct Case {
    const char* name;
    const char* text;
    int result;
    const char* after;
  };
  // The rows run in order on the same registries. A value can be refused with 0 and the old one
  // kept, as with filterhelpmsgs "-1", or limited and still reported as set, as with rDoSpaceJunk,
  // where 7 becomes 3. Integers too large for 32 bits stop at 2147483647. Unlike command names,
  // cvar names must match in case.
  const Case cases[] = {
      {"filterhelpmsgs", "-1", 0, "1"},
      {"filterhelpmsgs", "2", 1, "2"},
      {"filterhelpmsgs", "4294967295", 1, "2147483647"},
      {"rDoSpaceJunk", "7", 1, "3"},
      {"rDoSpaceJunk", "-4", 1, "0"},
      {"rStationMenuAlpha", "-2", 1, "0.000000"},
      {"snd_volume", "nan", 1, "0.000000"},
      {"tts_volume", "0.25xyz", 1, "0.250000"},
      {"update_k", "abc", 1, "0.000000"},
      {"convergence", " 42 apples", 1, "42"},
      {"hailmsg", "Hello there", 1, "'Hello there'"},
      {"Convergence", "1", 0, "<none>"},
      {"nosuch", "1", 0, "<none>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetCVar(g_session_cvars, c.name, c.text), c.result) << c.name << " " << c.text;
    EXPECT_EQ(Get(c.name), c.after) << c.name << " " << c.text;
  }
  EXPECT_EQ(SetCVar(g_session_cvars, nullptr, "1"), 0);
  // The two registries are separate: a session name is not found among the server's.
  EXPECT_EQ(SetCVar(g_server_cvars, "convergence", "1"), 0);

  // The setter works from the limited value: 10 becomes 5, and the mixer gets 5 * 44100 = 220500
  // samples.
  EXPECT_EQ(SetCVar(g_session_cvars, "snd_mixahead", "10"), 1);
  EXPECT_FLOAT_EQ(g_cvars.snd_mixahead, 5.0f);
  EXPECT_EQ(g_sound_settings.mixAheadSamples.load(), 5 * 44100);

  EXPECT_EQ(SetCVar(g_session_cvars, "oculusuiwidth", "100"), 1);
  EXPECT_EQ(g_cvars.oculusuiwidth, 800);
  EXPECT_EQ(Eval("reloads"), "1");

  SetCVar(g_session_cvars, "fov", "80");  // no supervisor yet: only the variable
  Supervisor supervisor;
  g_supervisor = &supervisor;
  SetCVar(g_session_cvars, "fov", "90");
  EXPECT_FLOAT_EQ(supervisor.FieldOfView(), 90.0f);

  SetCVar(g_session_cvars, "flymodeflag", "1");
  SetCVar(g_session_cvars, "rHUDyscale", "600");
  // Only these two events came, so none of the earlier changes in this test raised one.
  EXPECT_EQ(Eval("events"), "FLIGHT_MODE_CHANGED;rHUDyscale;");
}

// A float or double setting takes only a leading decimal number, and one
// that is not finite stores 0: no later reader sees a NaN or an infinity.
TEST_F(CVarTest, FloatSettingsTakeOnlyFiniteDecimalNumbers) {
  double precise = 7;
  RegisterCVar(g_session_cvars, CVar{strdup("test_double"), &precise, nullptr, nullptr, 0, CVar::kDouble});
  // The same text goes to both types, since they overflow at different sizes: 1e39 is too large
  // for a float and stores 0, but fits a double. Parsing stops at the first character that cannot
  // continue a decimal number, so "0x10" gives 0 and "3e" gives 3.
  const struct {
    const char* text;
    float asFloat;
    double asDouble;
  } cases[] = {
      {"nan", 0, 0},     {"-nan", 0, 0},   {"NaN(1)", 0, 0},          {"inf", 0, 0},  {"-Infinity", 0, 0},
      {"1e999", 0, 0},   {"-1e400", 0, 0}, {"1e39", 0, 1e39},         {"0x10", 0, 0}, {"  -2.5e2xyz", -250, -250},
      {".5", 0.5f, 0.5}, {"5.", 5, 5},     {"-.5e-1", -0.05f, -0.05}, {"3e", 3, 3},   {"e5", 0, 0},
      {".", 0, 0},       {"", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from 9 shows that an expected 0 was really stored and not left from the row before.
    g_cvars.update_k = 9;
    precise = 9;
    EXPECT_EQ(SetCVar(g_session_cvars, "update_k", c.text), 1);
    EXPECT_EQ(SetCVar(g_session_cvars, "test_double", c.text), 1);
    EXPECT_FLOAT_EQ(g_cvars.update_k, c.asFloat);
    EXPECT_DOUBLE_EQ(precise, c.asDouble);
  }
  // The scripts' NaN arrives as its text: the setting stays a number.
  Run("ok = Game.SetCVar('update_k', 0/0)");
  EXPECT_EQ(Eval("ok"), "true");
  EXPECT_EQ(Eval("Game.GetCVar('update_k')"), "0");
  Run("Game.SetCVar('update_k', -1/0)");
  EXPECT_EQ(Eval("Game.GetCVar('update_k')"), "0");
}

// A text cvar that is not saved takes a long text cut to 255 characters; a
// saved one refuses a text whose "set" line "wgaf.cfg" could not give back
// (the round trip itself: CommandFileTest) and keeps its value.
TEST_F(CVarTest, LongTextIsCutTo255CharactersUnlessItsSavedLineWouldNotReadBack) {
  char unsaved[kCVarTextSize] = "";
  CVar record;
  record.name = strdup("probe_text");
  record.variable = unsaved;
  record.type = CVar::kText;
  record.flags = CVar::kNotSaved;
  RegisterCVar(g_session_cvars, record);
  const std::string text(300, 'x');
  EXPECT_EQ(SetCVar(g_session_cvars, "probe_text", text.c_str()), 1);
  EXPECT_EQ(std::string(unsaved), std::string(255, 'x'));
  char small[8];
  EXPECT_EQ(GetCVar("probe_text", small, sizeof(small)), 1);
  // The buffer's 8 bytes hold the opening quote, six characters and the terminator. A cut text
  // loses its closing quote, and the call still returns 1.
  EXPECT_STREQ(small, "'xxxxxx");
  EXPECT_EQ(GetCVar("hailmsg", nullptr, 0), 0);

  CapturedLog log;
  // The name, spaces and quotes of the saved line take 14 characters, so 300 would make it 314;
  // the longest text that fits is 241.
  EXPECT_EQ(SetCVar(g_session_cvars, "hailmsg", text.c_str()), kCVarRefused);
  EXPECT_STREQ(g_cvars.hailmsg, "Hail");
  EXPECT_EQ(Eval("Game.SetCVar('hailmsg', string.rep('x', 300))"), "false");
  EXPECT_STREQ(g_cvars.hailmsg, "Hail");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0],
            "set: 'hailmsg' keeps its value; wgaf.cfg could not keep the new one, as its line would pass 255 "
            "characters");
}

TEST_F(CVarTest, LevelOfDetailIndices) {
  struct Case {
    const char* text;
    int index;
    float scale;
  };
  // The index is 19 less the nearest whole number to 19 * log10(bias) / 8, kept within 0 to 19. A
  // bias of 2 gives 0.72, so one step and row 18. The scale follows the row and not the exact
  // bias: 4 * (19 - 18) / 19.
  const Case scene[] = {{"1", 19, 0.0f}, {"1e9", 0, 4.0f}, {"1e8", 0, 4.0f}, {"0.5", 19, 0.0f}, {"2", 18, 4.0f / 19}};
  for (const Case& c : scene) {
    SetCVar(g_session_cvars, "rSceneLODBias", c.text);
    EXPECT_EQ(g_scene_lod_index, c.index) << c.text;
    EXPECT_FLOAT_EQ(g_scene_lod_scale, c.scale) << c.text;
  }
  // Here the row is 19 * (3 - bias) / 3 with its fraction dropped: 2.05 gives 6.02 and row 6, 2.06
  // gives 5.95 and row 5.
  const std::pair<const char*, int> distance[] = {{"0", 19}, {"3", 0}, {"4", 0}, {"2.05", 6}, {"2.06", 5}};
  for (auto [text, index] : distance) {
    SetCVar(g_session_cvars, "rDistanceLODBias", text);
    EXPECT_EQ(g_distance_lod_index, index) << text;
  }
  // Every row's own bias, as the detail sliders set it, is saved and read
  // back as that row.
  for (int row = 0; row < 20; ++row) {
    const struct {
      const char* name;
      double bias;
      // A reference, so the check below sees the global as it stands after SetCVar and not as it
      // was when the table was built.
      const int32_t& index;
    } sliders[] = {{"rSceneLODBias", static_cast<float>(std::pow(10.0, 8.0 * (19 - row) / 19.0)), g_scene_lod_index},
                   {"rDistanceLODBias", 3.0f - 3.0f * static_cast<float>(row) / 19.0f, g_distance_lod_index}};
    for (const auto& slider : sliders) {
      char saved[64];
      std::snprintf(saved, sizeof saved, "%f", slider.bias);
      SetCVar(g_session_cvars, slider.name, saved);
      EXPECT_EQ(slider.index, row) << slider.name << " " << saved;
    }
  }
}

TEST_F(CVarTest, SavingWritesSavedCVarsInOrder) {
  SetCVar(g_session_cvars, "rblurshadow", "1");  // absorbed by a placeholder
  std::string text = Saved();
  // Finding the text at position 0 means the file starts with it, so this also fixes which cvars
  // are saved first.
  EXPECT_EQ(text.rfind("set update_k \"-3.500000\"\nset snd_vel \"3000.000000\"\n", 0), 0u);
  EXPECT_THAT(text, HasSubstr("set hailmsg \"Hail\"\n"));
  EXPECT_THAT(text, HasSubstr("set filterhelpmsgs \"1\"\n"));
  EXPECT_THAT(text, HasSubstr("set rblurshadow \"1\"\nset freezefrustums \"1\"\n"));
  EXPECT_THAT(text, HasSubstr("set rpoissonblur3 \"1\"\nset rglow \"1\"\nset controlresponse \"1.000000\"\n"));

  Supervisor supervisor;
  g_supervisor = &supervisor;
  // The real shadow cvars take over from the placeholders. The saved "1" for rblurshadow is gone
  // and the name now reads 0 and is no longer written, rdossao no longer exists, and rshadowbias0
  // is saved after the cvars registered before it.
  RegisterShadowCVars();
  text = Saved();
  EXPECT_THAT(text, Not(HasSubstr("rblurshadow")));
  EXPECT_THAT(text, Not(HasSubstr("rdossao")));
  EXPECT_THAT(text, HasSubstr("set rglow \"1\"\nset controlresponse \"1.000000\"\nset rshadowbias0 \"0.005000\"\n"));
  EXPECT_EQ(Get("rblurshadow"), "0");
  EXPECT_EQ(Get("rdossao"), "<none>");
  EXPECT_EQ(RemoveCVar("rdossao"), 0);

  EXPECT_EQ(SetCVar(g_session_cvars, "rcasecadistance0", "4000"), 1);
  // The later distances are raised to the first.
  EXPECT_FLOAT_EQ(g_shadow_variables.cascadeDistance[0], 4000.0f);
  EXPECT_FLOAT_EQ(g_shadow_variables.cascadeDistance[1], 4000.0f);
  EXPECT_FLOAT_EQ(g_shadow_variables.cascadeDistance[2], 4000.0f);
  EXPECT_EQ(SetCVar(g_session_cvars, "rshadowmapsize", "2048"), 1);
  EXPECT_EQ(supervisor.ShadowMapSize(), 2048u);
}

// A change of a cascade distance orders the distances, and a zero there
// ends the cascades and is kept, whatever changes after it: a zero second
// distance stays the single cascade a player chose.
TEST_F(CVarTest, AZeroCascadeDistanceIsKeptWhereTheCascadesEnd) {
  Supervisor supervisor;
  g_supervisor = &supervisor;
  RegisterShadowCVars();
  const struct {
    const char* name;
    const char* value;
    float distances[3];  // afterwards, from 100, 500, 3000
  } changes[] = {
      {"rcasecadistance1", "0", {100, 0, 3000}}, {"rcasecadistance0", "4000", {4000, 0, 3000}},
      {"rcasecadistance2", "0", {4000, 0, 0}},   {"rcasecadistance1", "500", {4000, 4000, 0}},
      {"rcasecadistance0", "50", {50, 4000, 0}},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.value);
    // A value other than zero, so the check after the change shows that the radii were cleared.
    supervisor.ShadowState().radii[0] = 7;
    EXPECT_EQ(SetCVar(g_session_cvars, c.name, c.value), 1);
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(g_shadow_variables.cascadeDistance[i], c.distances[i]) << i;
    EXPECT_EQ(supervisor.ShadowState().radii[0], 0.0f) << "the radii go with every change";
  }
}

TEST_F(CVarTest, AutoAimAllowsTwoChangesASecond) {
  g_fixed_timestep = -1;
  g_fixed_time = 5000;
  GameClock clock;
  clock.Reset(5000);
  g_game_clock = &clock;
  SetCVar(g_session_cvars, "autoaim", "0");
  g_fixed_time += 100;
  SetCVar(g_session_cvars, "autoaim", "1");
  g_fixed_time += 100;
  SetCVar(g_session_cvars, "autoaim", "0");
  EXPECT_EQ(g_cvars.autoaim, 1);
  ASSERT_EQ(log.lines.size(), 1u);
  // The wait runs from the last accepted change: that was at 5100, so at 5200 there are 900
  // milliseconds left. The refused change keeps the value and raises no event.
  EXPECT_EQ(log.lines[0], "Auto aim may be toggled in 0.90 seconds.");
  EXPECT_EQ(Eval("events"), "AUTOAIM_MODE_CHANGED;AUTOAIM_MODE_CHANGED;");
  // This is 6200, past the 6100 at which the next change is allowed.
  g_fixed_time += 1000;
  SetCVar(g_session_cvars, "autoaim", "0");
  EXPECT_EQ(g_cvars.autoaim, 0);
}

TEST_F(CVarTest, ScriptFunctions) {
  Run(R"(
    r = {}
    r[1] = Game.GetCVar("convergence")
    r[2] = Game.GetCVar("hailmsg")
    r[3] = select("#", Game.GetCVar("nosuch"))
    r[4] = select("#", Game.GetCVar())
    r[5] = Game.SetCVar("convergence", 12)
    r[6] = Game.SetCVar("filterhelpmsgs", "-3")
    r[7] = Game.SetCVar("convergence")
    r[8] = Game.GetServerCVar("sFriendlyFire")
    r[9] = Game.SetServerCVar("sFriendlyFire", "1")
    r[10] = Game.GetServerCVar("sFriendlyFire")
    r[11] = select("#", Game.GetCVar("sFriendlyFire"))
    r[12] = Game.GetCVar("snd_vel")
    r[13] = Game.GetCVar({})
    for i = 1, 13 do r[i] = tostring(r[i]) end
    result = table.concat(r, ",")
  )");
  // Scripts get a text without the quotes GetCVar adds in C++, and 3000 without trailing zeros. An
  // unknown name or a missing argument returns no values at all, which select("#") shows as 0, and
  // a server cvar is likewise not found through Game.GetCVar.
  EXPECT_EQ(Eval("result"), "70,Hail,0,0,true,false,false,0,true,1,0,3000,nil");
  EXPECT_EQ(g_cvars.convergence, 12);

  // A saved setting a script changes is saved at the end of the frame; a
  // refused one, or the server's, which is never saved, marks nothing.
  const struct {
    const char* call;
    bool dirty;
  } marks[] = {{"Game.SetCVar('convergence', 13)", true},
               {"Game.SetCVar('hailmsg', [[it's \"both\"]])", false},
               {"Game.SetCVar('nosuch', 1)", false},
               {"Game.SetServerCVar('sFriendlyFire', '0')", false},
               {"Game.GetCVar('convergence')", false}};
  for (const auto& m : marks) {
    // Cleared before each call, so the flag shows what that call alone did.
    ConfigDirty = false;
    Run(m.call);
    EXPECT_EQ(ConfigDirty, m.dirty) << m.call;
  }
  ConfigDirty = false;
}

}  // namespace

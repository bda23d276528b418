// The scripts' table radar and Game.Storm: what each function changes on
// the HUD, how it reads its arguments, and that hostile arguments only ever
// raise the one error a function may raise.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gk/supervisor/sensorranges.h"
#include "gk/widgets/ctextdraw.h"
#include "lua/base/luaregister.h"
#include "lua/luastate.h"
#include "lua/oeobject.h"
#include "lua/scriptlibraries.h"
#include "tests/iuplua5/hudfixture.h"

namespace radartest {
namespace {

// Runs short Lua snippets against a HUD and checks either the HUD's own fields or the text the
// snippet returned. The C functions are read once out of the state that InitLua makes, kept as
// table, name and pointer, and registered again in the fixture's own state, where Run executes the
// snippets. Within a test the HUD keeps what earlier snippets set, so many checks depend on the
// step before them. The later tests call every collected function with awkward arguments and try
// several of them with no HUD at all.
struct Function {
  std::string table;
  std::string name;
  lua_CFunction function;
};

// The table radar and Game.Storm as the program's script state has them.
const std::vector<Function>& RadarFunctions() {
  // Built on first use and shared by all tests. The state can be shut down before the list is
  // returned, because the names are copied into strings and a C function pointer does not belong
  // to the state.
  static const std::vector<Function> functions = [] {
    std::vector<Function> found;
    lua_State* L = InitLua();
    lua_getglobal(L, "Game");
    lua_getfield(L, -1, "Storm");
    found.push_back({"Game", "Storm", lua_tocfunction(L, -1)});
    // Empties the stack so that the radar table lands at index 1, where lua_next below looks for
    // it.
    lua_settop(L, 0);
    lua_getglobal(L, "radar");
    lua_pushnil(L);
    while (lua_next(L, 1)) {
      // Relies on the functions being keyed by strings: lua_tostring would convert a number key in
      // place, and that upsets lua_next.
      if (lua_iscfunction(L, -1)) found.push_back({"radar", lua_tostring(L, -2), lua_tocfunction(L, -1)});
      // Drops the value only; the key must stay on top for the next lua_next.
      lua_pop(L, 1);
    }
    ShutdownLua(L);
    return found;
  }();
  return functions;
}

class RadarLuaTest : public HudTest {
 protected:
  RadarLuaTest() {
    lua_State* L = answers.state();
    RegisterOEObjectClass(L);
    lua_settop(L, 0);
    for (const Function& f : RadarFunctions()) RegisterInTable(L, f.table.c_str(), f.name.c_str(), f.function);
    lua_settop(L, 0);
  }
  // The ranges are global and outlive the fixture, so the defaults go back for the next test.
  ~RadarLuaTest() override { g_sensor_ranges = SensorRanges{}; }
  // The script's results joined by blanks ("nil" for nil), or "error: ...".
  std::string Run(const std::string& code) {
    lua_State* L = answers.state();
    lua_settop(L, 0);
    // A chunk that fails to compile and one that fails while running both leave their message on
    // top of the stack, so one branch serves both.
    if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
      std::string error = std::string("error: ") + lua_tostring(L, -1);
      lua_settop(L, 0);
      return error;
    }
    std::string out;
    // The stack was emptied first and lua_pcall removes the chunk, so what remains from index 1 up
    // is exactly the results. With none, the answer is an empty string, distinct from "nil".
    for (int i = 1; i <= lua_gettop(L); ++i) {
      if (!out.empty()) out += " ";
      switch (lua_type(L, i)) {
        case LUA_TNIL:
          out += "nil";
          break;
        case LUA_TBOOLEAN:
          // lua_tostring gives null for a boolean, so the words are spelled out here.
          out += lua_toboolean(L, i) ? "true" : "false";
          break;
        case LUA_TNUMBER:
        case LUA_TSTRING:
          out += lua_tostring(L, i);
          break;
        default:
          out += luaL_typename(L, i);
      }
    }
    lua_settop(L, 0);
    return out;
  }
  // Makes the object the global name as an OEObject.
  void Global(const char* name, Object* object) {
    lua_State* L = answers.state();
    PushOEObject(L, object);
    lua_setglobal(L, name);
  }
};

TEST_F(RadarLuaTest, AwacsEntriesByNumbersOrObject) {
  // The local owner's entry is the player's own: serial 0, its own range.
  EXPECT_EQ(Run("radar.AddAWACS(1, 12, 2, 8000, 800, 80)"), "");
  ASSERT_EQ(hud->m_awacs.count(Local()), 1u);
  EXPECT_EQ(hud->m_awacs.count(MakeObjectKey(kLocal, 12)), 0u);
  EXPECT_EQ(RadarHUD::GetRadarRange(Local()), 8000.0f);
  // Others keep their serial; a string that reads as a number is one.
  EXPECT_EQ(Run("radar.AddAWACS('2', 12, 3, 100, 200, 300)"), "");
  ASSERT_EQ(hud->m_awacs.count(MakeObjectKey(kEnemy, 12)), 1u);
  // The last three numbers are range, fog and storm in that order: 100, 200, 300 puts 200 in fog.
  // The object form below ends the same way, so its final 3 is the storm range.
  EXPECT_EQ(hud->m_awacs[MakeObjectKey(kEnemy, 12)].fog, 200.0f);
  // The object form.
  Global("rock", RockAt(kEnemy, 5, {0, 0, 10}));
  EXPECT_EQ(Run("radar.AddAWACS(rock, 4, 1, 2, 3)"), "");
  ASSERT_EQ(hud->m_awacs.count(MakeObjectKey(kEnemy, 5)), 1u);
  EXPECT_EQ(hud->m_awacs[MakeObjectKey(kEnemy, 5)].storm, 3.0f);
  // A nil first argument says so; other userdata raise; other mixes do nothing.
  testing::internal::CaptureStdout();
  EXPECT_EQ(Run("radar.AddAWACS(nil, 1, 2, 3, 4, 5)"), "");
  EXPECT_EQ(Run("radar.AddAWACS()"), "");
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Err: AddAWACS got nil first arg; called by old lua?\n"
            "Err: AddAWACS got nil first arg; called by old lua?\n");
  // rfind from position 0 can match only at the start, which makes this a "begins with" test.
  // newproxy(true) yields a userdata that is no OEObject.
  EXPECT_EQ(Run("radar.AddAWACS(newproxy(true), 1, 2, 3, 4)").rfind("error: ", 0), 0u);
  // Counted after the valid entries are in, so the three calls below must neither add nor remove
  // one.
  const size_t entries = hud->m_awacs.size();
  EXPECT_EQ(Run("radar.AddAWACS(3, 4, 5)"), "");
  EXPECT_EQ(Run("radar.AddAWACS('x', 4, 5, 6, 7, 8)"), "");
  EXPECT_EQ(Run("radar.AddAWACS({}, 4, 5, 6, 7, 8)"), "");
  EXPECT_EQ(hud->m_awacs.size(), entries);
  // Removal needs both numbers; clearing empties the map.
  EXPECT_EQ(Run("radar.RemoveAWACS(2)"), "");
  EXPECT_EQ(hud->m_awacs.count(MakeObjectKey(kEnemy, 12)), 1u);
  EXPECT_EQ(Run("radar.RemoveAWACS(2, 12)"), "");
  EXPECT_EQ(hud->m_awacs.count(MakeObjectKey(kEnemy, 12)), 0u);
  EXPECT_EQ(Run("radar.ClearAWACS(true)"), "");
  EXPECT_TRUE(hud->m_awacs.empty());
}

TEST_F(RadarLuaTest, SelectionByKeyObjectOrNothing) {
  StdShip* ship = ShipAt(kEnemy, 7, {0, 0, 100});
  SetObserver(ship, Local());
  // No selection means no results at all, not a nil, hence the empty string.
  EXPECT_EQ(Run("return radar.GetRadarSelectionID()"), "");
  EXPECT_EQ(Run("radar.SetRadarSelection(2, 7) return radar.GetRadarSelectionID()"), "2 7");
  // false and other values do nothing; nothing at all clears.
  EXPECT_EQ(Run("radar.SetRadarSelection(false) return radar.GetRadarSelectionID()"), "2 7");
  EXPECT_EQ(Run("radar.SetRadarSelection('x', 1) return radar.GetRadarSelectionID()"), "2 7");
  EXPECT_EQ(Run("radar.SetRadarSelection(newproxy(true)) return radar.GetRadarSelectionID()"), "2 7");
  EXPECT_EQ(Run("radar.SetRadarSelection() return radar.GetRadarSelectionID()"), "");
  Global("ship", ship);
  EXPECT_EQ(Run("radar.SetRadarSelection(ship) return radar.GetRadarSelectionID()"), "2 7");
  EXPECT_EQ(Run("radar.SetRadarSelection(nil) return radar.GetRadarSelectionID()"), "");
  // A target the radar lost is dropped, to come back within 2 seconds.
  hud->SetTarget(ship->id);
  SetObserver(ship, 0);
  SetClock(200000);
  // No Update is called here, so the drop does not wait for the next frame.
  EXPECT_EQ(Run("return radar.GetRadarSelectionID()"), "");
  EXPECT_EQ(hud->m_target, 0u);
  EXPECT_EQ(hud->m_reacquireTime, 2.0f);
}

TEST_F(RadarLuaTest, OcclusionIsOnlyForUndetectedShips) {
  StdShip* seen = ShipAt(kEnemy, 1, {0, 0, 100});
  SetObserver(seen, Local());
  ShipAt(kEnemy, 2, {0, 0, 100});
  RockAt(kEnemy, 3, {0, 0, 50});
  struct Case {
    const char* arguments;
    const char* occluded;
  };
  // Serial 1 is the observed ship, 2 the unobserved ship and 3 a rock. A key that names nothing,
  // such as 99, and arguments that give no full key count as occluded, while numeric strings work
  // like numbers.
  const Case cases[] = {
      {"2, 1", "false"},   {"2, 2", "true"},  {"2, 3", "false"}, {"'2', '3'", "false"},
      {"2, 99", "true"},   {"2", "true"},     {"", "true"},      {"{}, 3", "true"},
      {"2, 'x'", "true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(std::string("return radar.IsObjectOccluded(") + c.arguments + ")"), c.occluded);
  }
}

TEST_F(RadarLuaTest, TheAimIconTheSelectionColourTheSizesAndTheSwitches) {
  EXPECT_EQ(Run("radar.SetAimDirIconColor(1, 0, 0, 1, '*')"), "");
  EXPECT_EQ(std::vector<float>(hud->m_aimMaterial.diffuse, hud->m_aimMaterial.diffuse + 4),
            (std::vector<float>{1, 0, 0, 1}));
  EXPECT_EQ(hud->m_aimMaterial.flags, 45u);
  struct Blend {
    const char* argument;
    uint32_t flags;
  };
  // Each call replaces the earlier blend bits: 8193 | 12 is 8205, yet the next case expects a
  // plain 15, and '-' then brings it down to 12.
  for (const Blend& b : {Blend{"'&'", 8193 | 12}, Blend{"'+x'", 15}, Blend{"'-'", 12}, Blend{"", 12}, Blend{"3", 12}}) {
    SCOPED_TRACE(b.argument);
    Run(std::string("radar.SetAimDirIconColor(0.5, '0.25', nil, 1, ") + b.argument + ")");
    EXPECT_EQ(hud->m_aimMaterial.flags, b.flags);
    EXPECT_EQ(hud->m_aimMaterial.diffuse[1], 0.25f);
    EXPECT_EQ(hud->m_aimMaterial.diffuse[2], 0.0f);
  }
  // SetSelColor takes three channels from 0 to 255, so 51 becomes 51 / 255 = 0.2. The alpha is set
  // beforehand to show that the call leaves it alone.
  hud->m_selectionMaterial.diffuse[3] = 0.5f;
  Run("radar.SetSelColor(255, 51, 0)");
  EXPECT_EQ(std::vector<float>(hud->m_selectionMaterial.diffuse, hud->m_selectionMaterial.diffuse + 4),
            (std::vector<float>{1, 0.2f, 0, 0.5f}));
  // Sizes need their number.
  Run("radar.SetAimDirIconSize(20) radar.SetWormholeIconSize('24') radar.SetNavDestinationArrowIconSize(12)");
  // The calls without a usable number come after the good ones, so the sizes must still be 20 and
  // 24.
  Run("radar.SetNavpointFontHeight(30) radar.SetAimDirIconSize() radar.SetWormholeIconSize({})");
  EXPECT_EQ(hud->m_sizes.aimIcon, 20.0f);
  EXPECT_EQ(hud->m_sizes.navIcon, 24.0f);
  EXPECT_EQ(hud->m_sizes.arrowIcon, 12.0f);
  EXPECT_EQ(hud->m_sizes.fontHeight, 30.0f);
  // The font height has to reach the label as well as the stored sizes.
  EXPECT_EQ(hud->m_label->fontHeight, 30.0f);
  // Switches, the viewport, the destination, the friendly status.
  Run("radar.ShowRadar() radar.Hide3000mNavpoint() radar.SetViewport(0.1, 0.2, '0.5', 0.25)");
  EXPECT_EQ(hud->m_showRadar, 1);
  EXPECT_EQ(hud->m_show3000mNavpoint, 0);
  EXPECT_EQ(std::vector<float>(hud->m_viewport, hud->m_viewport + 4), (std::vector<float>{0.1f, 0.2f, 0.5f, 0.25f}));
  Run("radar.HideRadar() radar.Show3000mNavpoint() radar.SetDestArrows(1, 42)");
  EXPECT_EQ(hud->m_showRadar, 0);
  EXPECT_EQ(hud->m_show3000mNavpoint, 1);
  EXPECT_EQ(hud->m_destinationType, 21);
  EXPECT_STREQ(hud->m_destinationText, "42");
  Run("radar.SetDestArrows(9, string.rep('x', 100))");
  EXPECT_EQ(hud->m_destinationType, 13);
  // Of the 100 characters 63 are kept, followed by the terminator.
  EXPECT_EQ(std::string(hud->m_destinationText), std::string(63, 'x'));
  // Leaving out the text clears the previous one.
  Run("radar.SetDestArrows(0)");
  EXPECT_EQ(hud->m_destinationType, 0);
  EXPECT_STREQ(hud->m_destinationText, "");
  Run("radar.SetFriendlyStatus(30, true, 2, 1) radar.SetFriendlyStatus(31, false, 1, 0)");
  EXPECT_EQ(hud->m_friendly[30].status, 2);
  // The boolean and the last number end up together in flags: true with 1 gives 3, false with 0
  // gives 0.
  EXPECT_EQ(hud->m_friendly[30].flags, 3);
  EXPECT_EQ(hud->m_friendly[31].flags, 0);
  // A status of -1 erases the entry instead of storing it.
  Run("radar.SetFriendlyStatus(31, false, -1, 0)");
  EXPECT_EQ(hud->m_friendly.count(31), 0u);
  Run("radar.ClearFriendlyStatus()");
  EXPECT_TRUE(hud->m_friendly.empty());
  hud->m_nearestDistance = 1234;
  EXPECT_EQ(Run("return radar.GetNearestObjectDistance()"), "1234");
}

TEST_F(RadarLuaTest, TheStormNarrowsTheRanges) {
  Run("Game.Storm(true)");
  EXPECT_EQ(RadarHUD::GetRadarRange(Local()), 500.0f);
  Run("Game.Storm(nil)");
  EXPECT_EQ(RadarHUD::GetRadarRange(Local()), 5000.0f);
  // Zero is true in Lua, so it starts the storm just as true does; nil or no argument ends it.
  Run("Game.Storm(0)");
  EXPECT_EQ(RadarHUD::GetRadarRange(Local()), 500.0f);
  Run("Game.Storm()");
  EXPECT_EQ(RadarHUD::GetRadarRange(Local()), 5000.0f);
}

TEST_F(RadarLuaTest, HostileArgumentsRaiseOnlyTheObjectFormsTypeError) {
  Global("rock", RockAt(kEnemy, 5, {0, 0, 10}));
  // Each set carries its own count n, because a nil or a trailing gap makes Lua's length operator
  // unreliable. The trap table raises as soon as a function indexes it, converts it to text
  // through its metamethod or asks for its length that way.
  ASSERT_EQ(Run(R"(
    local trap = setmetatable({}, {__index = function() error('trap') end,
                                   __tostring = function() error('trap') end,
                                   __len = function() error('trap') end})
    HOSTILE = {
      {n = 0}, {n = 1, nil}, {n = 1, false}, {n = 1, true}, {n = 1, 0/0}, {n = 1, 1/0}, {n = 1, -1e308},
      {n = 1, 2^53}, {n = 1, ''}, {n = 1, '\0'}, {n = 1, string.rep('z', 70000)}, {n = 1, '%s%n'},
      {n = 1, trap}, {n = 1, print}, {n = 1, coroutine.create(function() end)}, {n = 1, rock},
      {n = 2, -1, 0/0}, {n = 2, 2^31, -2^31}, {n = 2, 1, trap}, {n = 2, rock, trap},
      {n = 5, 1, 0/0, 1/0, -1/0, '*'}, {n = 5, '1', '0', '1', '1', trap},
      {n = 6, 1e308, -1e308, 0/0, 1/0, -1/0, 0}, {n = 6, 2, 5, 0/0, 0/0, 0/0, 0/0},
      {n = 7, rock, rock, rock, rock, rock, rock, rock},
    }
  )"), "");
  hud->m_showRadar = 1;
  lua_State* L = answers.state();
  // Game.Storm and the radar's 24.
  ASSERT_EQ(RadarFunctions().size(), 25u);
  // The HUD is not reset between functions, so each one also meets whatever the earlier ones left
  // behind.
  for (const Function& f : RadarFunctions()) {
    SCOPED_TRACE(f.name);
    lua_getglobal(L, "HOSTILE");
    const int sets = lua_gettop(L);
    for (int set = 1; set <= static_cast<int>(lua_objlen(L, sets)); ++set) {
      lua_getglobal(L, f.table.c_str());
      lua_getfield(L, -1, f.name.c_str());
      // Takes out the owning table so that only the function stays, directly above HOSTILE.
      lua_remove(L, -2);
      lua_rawgeti(L, sets, set);
      lua_getfield(L, -1, "n");
      const int n = static_cast<int>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      const int list = lua_gettop(L);
      for (int i = 1; i <= n; ++i) lua_rawgeti(L, list, i);
      // The argument list sits between the function and its arguments; lua_pcall needs the n
      // arguments right above the function, so the list must go.
      lua_remove(L, list);
      if (lua_pcall(L, n, LUA_MULTRET, 0) != 0) {
        // Only AddAWACS raises, and only for a userdata that is no OEObject.
        EXPECT_EQ(f.name, "AddAWACS") << lua_tostring(L, -1);
      }
      // Discards results or the error message but keeps HOSTILE for the next set.
      lua_settop(L, sets);
    }
    lua_settop(L, 0);
    // The frame still runs on what the scripts set.
    hud->Update(0.02f);
  }
}

TEST_F(RadarLuaTest, WithoutAHudNothingHappens) {
  hud.reset();
  EXPECT_EQ(Run("radar.ShowRadar() radar.AddAWACS(2, 1, 1, 1, 1, 1) radar.SetViewport(1, 1, 1, 1)"), "");
  // GetRadarSelectionID comes last and returns nothing, so only the -1 for the distance shows.
  EXPECT_EQ(Run("return radar.GetNearestObjectDistance(), radar.GetRadarSelectionID()"), "-1");
  EXPECT_EQ(Run("return radar.SetRadarSelectionByPoint(0.5, 0.5)"), "false");
}

}  // namespace
}  // namespace radartest

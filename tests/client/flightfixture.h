#pragma once
// Fixtures of the flight control and turret tests: the ship item fixture
// (an engine at 64 ms, the ship class "fighter" with its ports) with an
// input manager whose actions the tests set, a Lua state with the flight
// functions, and every flight, turret and camera global back at its start
// value afterwards.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "client/base/commands.h"
#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/cinematics.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "client/camera/worldframe.h"
#include "client/input/inputmanager.h"
#include "client/screens/flightscript.h"
#include "gk/gameclock.h"
#include "gk/supervisor/sensorranges.h"
#include "iuplua5/radarlua.h"
#include "lua/base/luapcall.h"
#include "lua/base/luaregister.h"
#include "lua/scriptlibraries.h"
#include "tests/objects/shipitemfixture.h"

namespace flighttest {

class FlightTest : public kestest::ShipItemTest {
 protected:
  FlightTest() {
    DeleteCommandList();
    g_cvars.doKeyRamp = 0;
    testing::internal::CaptureStdout();
    input = std::make_unique<InputManager>();
    input->Init();
    testing::internal::GetCapturedStdout();
    engine.m_StepMs = 64;
    engine.m_StepSeconds = 0.064f;
    ResetFlightControllers();
  }
  ~FlightTest() override {
    ReleaseControlledShip();
    ResetTurret();
    if (Object* anchor = g_camera_anchor) {
      g_camera_anchor = nullptr;
      anchor->Release();
    }
    if (L) {
      lua_close(L);
      LuaState = nullptr;
    }
    input.reset();
    DeleteCommandList();
    g_physical_input = {};
    g_desired_speed = 0;
    g_weapons_enabled = 0;
    g_cvars.flymodeflag = 0;
    g_cvars.controlresponse = 1.0f;
    g_free_camera = 0;
    g_fixed_orientation_look = 0;
    g_view_frame = Matrix3::Identity();
    g_look_yaw_delta = g_look_pitch_delta = 0;
    TheViewCamera = ViewCamera{};
    g_current_cinematic = nullptr;
    g_game_clock = nullptr;
    g_sensor_ranges = SensorRanges{};
    ResetFlightControllers();
  }

  void Set(int action, int value) { input->Action(action)->value = value; }

  // Ship item 10 flying a ship of class "fighter" in the world (key 1:5),
  // with a probe for an engine that answers maxSpeed.
  ShipItem* FlyShip(float maxSpeed) {
    ShipItem* item = MakeShipItem(10);
    ship = item->CreateShip({}, {}, {}, {});
    EXPECT_NE(ship, nullptr);
    AddonItem* engineItem = MakeProbeItem(20, 10, &journal);
    item->ConnectAddOn(engineItem, 0);
    probe = static_cast<kestest::ProbeAddOn*>(engineItem->m_addOn);
    probe->values[ADDON_MAX_SPEED] = maxSpeed;
    ship->id = MakeObjectKey(kLocal, 5);
    ship->AddToWorld(false);
    return item;
  }
  void Control(ShipItem*) { SetControlledShip(Handle(10)); }

  // A Lua state with the value classes, the flight functions and the
  // radar's storm switch; also the session's state, so events reach its
  // ProcessEvent.
  lua_State* Lua() {
    L = luaL_newstate();
    luaL_openlibs(L);
    RegisterGVectorClass(L);
    RegisterInventoryItemClass(L);
    RegisterOEObjectClass(L);
    RegisterFlightScriptFunctions(L);
    RegisterInTable(L, "Game", "Storm", LuaGameStorm);
    answers.DefineIn(L);
    LuaState = L;
    return L;
  }
  void Run(const char* code) { ASSERT_EQ(luaL_dostring(L, code), 0) << lua_tostring(L, -1); }
  // The script's expression as text.
  std::string Eval(const char* expression) {
    const std::string code = std::string("return tostring(") + expression + ")";
    if (luaL_dostring(L, code.c_str()) != 0) return std::string("error: ") + lua_tostring(L, -1);
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }

  std::unique_ptr<InputManager> input;
  std::vector<std::string> journal;
  StdShip* ship = nullptr;
  kestest::ProbeAddOn* probe = nullptr;
  lua_State* L = nullptr;
};

}  // namespace flighttest

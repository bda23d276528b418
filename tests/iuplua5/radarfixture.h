#pragma once
// Fixtures of the HUD's radar and target tests: the object engine of the
// ship item fixture (this client is owner 1; the mesh "hull" and its
// collision model, a triangle in the plane y = z within radius 10), one HUD
// looking from the origin along +z, a frozen game clock the tests set, the
// scripts' GetFriendlyStatus and ProcessEvent, and the radar's globals back
// at their start values afterwards.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>
#include <vector>

#include "client/camera/flightcontrol.h"
#include "gk/gameclock.h"
#include "gk/supervisor/sensorranges.h"
#include "iuplua5/radarhud.h"
#include "objects/powerupobject.h"
#include "objects/stationobject.h"
#include "tests/objects/shipitemfixture.h"
#include "wgafnet/msgbuf.h"

namespace radartest {

class RadarTest : public kestest::ShipItemTest {
 protected:
  static constexpr uint16_t kEnemy = 2;
  static constexpr uint16_t kFriend = 3;

  RadarTest() {
    ResetRadarGlobals();
    g_fixed_timestep = -1;
    g_fixed_time = 0;
    clock.Reset(0);
    g_game_clock = &clock;
    SetClock(100000);
    // Owner 3 is friendly (status 3); everyone else is an enemy.
    Lua(R"(
      events = {}
      function ProcessEvent(name) events[#events + 1] = name end
      friendly = { [3] = 3 }
      function GetFriendlyStatus(owner) return friendly[owner] or 1, 0, 0 end
    )");
    hud = std::make_unique<RadarHUD>();
  }
  ~RadarTest() override {
    ReleaseControlledShip();
    hud.reset();
    g_game_clock = nullptr;
    g_fixed_timestep = 0;
    g_fixed_time = 0;
    ResetRadarGlobals();
  }
  static void ResetRadarGlobals() {
    g_radar_detection_queue.clear();
    g_radar_sweep_time = 0;
    g_radar_last_target_check = 0;
    g_sensor_ranges = SensorRanges{};
  }

  void SetClock(int32_t ms) {
    clock.lastTickSource = ClockSourceTime();
    clock.time = ms;
  }
  void Lua(const char* code) {
    ASSERT_EQ(luaL_dostring(answers.state(), code), 0) << lua_tostring(answers.state(), -1);
  }
  // The events the scripts heard, joined by blanks.
  std::string Events() {
    lua_State* L = answers.state();
    luaL_dostring(L, "return table.concat(events, ' ')");
    std::string text = lua_tostring(L, -1);
    lua_pop(L, 1);
    return text;
  }
  void Fog(bool on) {
    g_supervisor = &supervisor;
    supervisor.m_fogEnabled = on ? 1 : 0;
  }

  // A ship (category 1, generic type 1) in the world at the point.
  StdShip* ShipAt(uint16_t owner, uint16_t serial, const Float3& at) {
    StdShip* ship = Ship({}, owner, serial);
    ship->category = 1;
    ship->genericType = 1;
    ship->position = at;
    return Enter(ship);
  }
  // A rock of the mesh "hull" that occludes as the value says.
  StdObject* RockAt(uint16_t owner, uint16_t serial, const Float3& at, const char* occlude = "1") {
    return Enter(Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"OccludeRadar", occlude}}, owner, serial,
                      at));
  }
  StationObject* StationAt(uint16_t owner, uint16_t serial, const Float3& at) {
    StationObject* station =
        Make<StationObject>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"HitPoints", "100"}}, owner, serial, at);
    station->category = 3;
    return Enter(station);
  }
  PowerUpObject* PowerUpAt(uint16_t owner, uint16_t serial, const Float3& at) {
    PowerUpObject* powerUp = Make<PowerUpObject>({}, owner, serial, at);
    powerUp->category = 6;
    return Enter(powerUp);
  }

  static ObjectKey ObserverOf(Object* object) {
    int32_t observer = -1;
    EXPECT_TRUE(object->Do(105, &observer));
    return static_cast<ObjectKey>(observer);
  }
  static void SetObserver(Object* object, ObjectKey observer) {
    int32_t value = static_cast<int32_t>(observer);
    object->Do(106, &value);
  }
  static ObjectKey Local() { return MakeObjectKey(kLocal, 0); }

  // The target events sent so far: "owner:serial" each, after checking
  // each is a type-63 event to the server with flags 0 and nothing more.
  std::vector<std::string> TargetEvents() {
    std::vector<std::string> out;
    for (kestest::RecordingEventClient::Sent& sent : client.sent) {
      EXPECT_EQ(sent.destination, 0x80000000u);
      EXPECT_EQ(sent.flags, 0u);
      EventBuf& event = sent.event;
      event.StartRead();
      uint8_t type = 0;
      uint16_t owner = 0, serial = 0;
      EXPECT_TRUE(event.GetByte(type, 2));
      EXPECT_TRUE(event.GetShort(owner, 7));
      EXPECT_TRUE(event.GetShort(serial, 8));
      EXPECT_EQ(type, 63);
      out.push_back(std::to_string(owner) + ":" + std::to_string(serial));
    }
    client.sent.clear();
    return out;
  }

  GameClock clock;
  std::unique_ptr<RadarHUD> hud;
};

}  // namespace radartest

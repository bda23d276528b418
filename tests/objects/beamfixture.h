#pragma once
// Fixtures of the beam tests: a render supervisor for the beams' materials,
// an object manager, an event client that also keeps the texts shown to the
// player, a ship that pays energy from a store, names its target, keeps the
// damage it is given and notes its scan sweeps, and the beam game event
// read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "objectengine/objectmanager.h"
#include "objects/shiptypes.h"
#include "tests/objects/stdfixture.h"

namespace kestest {

class BeamShip : public StdObject {
 public:
  explicit BeamShip(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new BeamShip(*this); }
  bool Do(int command, void* data) override {
    switch (command) {
      case 10:
        damage.push_back(*static_cast<DamageRecord*>(data));
        return true;
      case 18: {
        const float amount = *static_cast<float*>(data);
        if (amount > energy) return false;
        energy -= amount;
        return true;
      }
      case 25:
        *static_cast<Object**>(data) = target;
        return true;
      case 92: {
        const float* at = static_cast<const float*>(data);
        scans.push_back("start " + std::to_string(at[0]) + "," + std::to_string(at[1]) + "," + std::to_string(at[2]));
        return true;
      }
      case 93:
        scans.push_back("stop");
        return true;
      default:
        return StdObject::Do(command, data);
    }
  }
  float energy = 1000;
  Object* target = nullptr;  // not counted
  std::vector<DamageRecord> damage;
  std::vector<std::string> scans;

 protected:
  BeamShip(const BeamShip& other) : StdObject(other) {}
};

class TextEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    if (type == 11) texts.emplace_back(static_cast<const char*>(data));
  }
  std::vector<std::string> texts;
};

struct BeamEvent {
  uint8_t code = 0;
  uint32_t time = 0;
  uint32_t item = 0;
  int on = -1;
  uint16_t owner = 0;
  uint16_t serial = 0;
};

inline BeamEvent ReadBeamEvent(EventBuf event) {
  BeamEvent e;
  event.StartRead();
  EXPECT_TRUE(event.GetByte(e.code, 2));
  EXPECT_TRUE(event.GetInt(e.time, 16));
  EXPECT_TRUE(event.GetInt(e.item, 0));
  e.on = event.GetBit();
  if (e.on) {
    EXPECT_TRUE(event.GetShort(e.owner, 7));
    EXPECT_TRUE(event.GetShort(e.serial, 8));
  }
  return e;
}

class BeamTest : public StdObjectTest {
 protected:
  BeamTest() {
    g_object_manager = &manager;
    g_supervisor = &supervisor;
  }
  ~BeamTest() override {
    engine.Clear();
    manager.ClearDefinitions();
    g_object_manager = nullptr;
    g_supervisor = nullptr;
  }

  // An object with the hull's collision model (a triangle crossing its
  // local z axis at its centre), in the world.
  StdObject* Hull(uint16_t serial, const Float3& at, uint16_t owner = kLocal) {
    return Enter(Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, owner, serial, at));
  }
  // A ship in the world; with a model when asked.
  BeamShip* Ship(uint16_t serial, const Float3& at, bool withModel = false) {
    if (withModel)
      return Enter(Make<BeamShip>({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}}, kLocal, serial, at));
    return Enter(Make<BeamShip>({}, kLocal, serial, at));
  }
  std::vector<BeamEvent> BeamEvents() const {
    std::vector<BeamEvent> out;
    for (const auto& sent : client.sent) out.push_back(ReadBeamEvent(sent.event));
    return out;
  }

  ObjectManager manager;
  Supervisor supervisor;
  TextEventClient client;
};

}  // namespace kestest

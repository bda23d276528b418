#pragma once
// Fixtures of the ship tests: an event client that also keeps the local
// events, an add-on that writes down what it is asked, and ships made on
// the standard objects' fixture (mesh "hull" with its collision model).
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "objects/addon.h"
#include "objects/stdship.h"
#include "tests/objects/stdfixture.h"

namespace kestest {

struct LocalEventRecord {
  int32_t type = 0;
  int32_t values[4] = {};
  std::string text;
};

class ShipEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    LocalEventRecord record;
    record.type = type;
    if (type == 11) {
      record.text = data ? static_cast<const char*>(data) : "";
    } else if (data) {
      std::memcpy(record.values, data, sizeof record.values);
    }
    local.push_back(record);
  }
  std::vector<LocalEventRecord> Of(int32_t type) const {
    std::vector<LocalEventRecord> out;
    for (const LocalEventRecord& r : local) {
      if (r.type == type) out.push_back(r);
    }
    return out;
  }
  std::vector<LocalEventRecord> local;
};

// Answers the values it was given and writes down every call:
// "fire <trigger> <ship: 0 none, 1 some>", "set <code> <0 null, 1 data>",
// "update".
class ProbeAddOn : public AddOn {
 public:
  explicit ProbeAddOn(std::vector<std::string>* journal) : AddOn({"probe", 0}, ParameterMap{}), m_journal(journal) {}

  AddOn* Clone() override { return new ProbeAddOn(m_journal); }
  void Fire(int trigger, InventoryItemHandle, Object* ship) override {
    Note("fire " + std::to_string(trigger) + " " + (ship ? "1" : "0"));
    lastShip = ship;
  }
  void Update(float seconds) override {
    Note("update");
    updated += seconds;
  }
  float GetValue(int code) override {
    auto found = values.find(code);
    return found == values.end() ? 0.0f : found->second;
  }
  void SetValue(int code, void* data) override {
    Note("set " + std::to_string(code) + " " + (data ? "1" : "0"));
    if (code == ADDON_CONTROLS && data) controls = *static_cast<const ShipControls*>(data);
  }

  std::map<int, float> values;
  ShipControls controls;
  Object* lastShip = nullptr;
  float updated = 0;

 private:
  void Note(const std::string& line) {
    if (m_journal) m_journal->push_back(line);
  }
  std::vector<std::string>* m_journal;
};

class ShipTest : public StdObjectTest {
 protected:
  using Entries = std::initializer_list<std::pair<const char*, const char*>>;

  // A ship of the entries with the mesh "hull" (and so a collision shape).
  StdShip* Ship(Entries extra = {}, uint16_t owner = kLocal, uint16_t serial = 1) {
    ParameterMap params;
    SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}});
    SetParams(params, extra);
    StdShip prototype(params);
    _object record;
    record.id = MakeObjectKey(owner, serial);
    record.classId = 5;
    auto* ship = static_cast<StdShip*>(prototype.Clone());
    ship->AddRef();
    ship->SetTrajectory(&record);
    return ship;
  }

  ShipEventClient client;
};

}  // namespace kestest

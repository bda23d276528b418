#pragma once
// Fixtures of the weapon and explosion tests: a standard object that keeps
// the damage records it is given and answers a hit-point count, and helpers
// that read the hit report back.
#include <gtest/gtest.h>

#include <vector>

#include "objects/shiptypes.h"
#include "tests/objects/stdfixture.h"

namespace kestest {

class ProbeObject : public StdObject {
 public:
  explicit ProbeObject(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new ProbeObject(*this); }
  bool Do(int command, void* data) override {
    if (command == 10) {
      records.push_back(*static_cast<DamageRecord*>(data));
      return true;
    }
    if (command == 6 && hitPoints) {
      *static_cast<int32_t*>(data) = hitPoints;
      return true;
    }
    return StdObject::Do(command, data);
  }
  std::vector<DamageRecord> records;
  int32_t hitPoints = 0;

 protected:
  ProbeObject(const ProbeObject& prototype) : StdObject(prototype), hitPoints(prototype.hitPoints) {}
};

struct HitReport {
  uint8_t type = 0;
  uint32_t time = 0;
  uint16_t owner = 0;
  uint16_t serial = 0;
  uint16_t weaponSerial = 0;
};

inline HitReport ReadHitReport(EventBuf event) {
  HitReport report;
  event.StartRead();
  EXPECT_TRUE(event.GetByte(report.type, 2));
  EXPECT_TRUE(event.GetInt(report.time, 16));
  EXPECT_TRUE(event.GetShort(report.owner, 7));
  EXPECT_TRUE(event.GetShort(report.serial, 8));
  EXPECT_TRUE(event.GetShort(report.weaponSerial, 8));
  return report;
}

// A ship that pays energy from a store (command 18) and names its target
// (command 25): what a launcher asks of the ship it fires from.
class LauncherShip : public StdObject {
 public:
  explicit LauncherShip(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new LauncherShip(*this); }
  bool Do(int command, void* data) override {
    if (command == 18) {
      const float amount = *static_cast<float*>(data);
      if (amount > energy) return false;
      energy -= amount;
      return true;
    }
    if (command == 25) {
      *static_cast<Object**>(data) = target;
      return true;
    }
    return StdObject::Do(command, data);
  }
  float energy = 1000;
  Object* target = nullptr;

 protected:
  LauncherShip(const LauncherShip& other) : StdObject(other) {}
};

}  // namespace kestest

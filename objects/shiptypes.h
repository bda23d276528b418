#pragma once
// The records that cross a ship's command interface (Object::Do and its
// void* data) and the entries of its port list. The records are read and
// written whole by the ship item, the HUD, the scripts and the equipment,
// so their layouts are fixed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "objects/ownednode.h"

class AddOn;
class Object;

// Damage taken along the six directions of the ship's frame, then the
// maximum and current hull (commands 7 and 58).
struct ShipDamage {
  uint32_t negZ = 0;
  uint32_t posZ = 0;
  uint32_t posX = 0;
  uint32_t negX = 0;
  uint32_t negY = 0;
  uint32_t posY = 0;
  uint32_t maxHull = 0;
  uint32_t hull = 0;
};
static_assert(sizeof(ShipDamage) == 32 && offsetof(ShipDamage, maxHull) == 24 && offsetof(ShipDamage, hull) == 28);

// The flight controls (command 3): turn about the local x, y and z axes,
// thrust along them (z is the throttle), brake and turbo.
struct ShipControls {
  static constexpr int kTurnX = 0;
  static constexpr int kTurnY = 1;
  static constexpr int kTurnZ = 2;
  static constexpr int kThrustX = 3;
  static constexpr int kThrustY = 4;
  static constexpr int kThrottle = 5;
  static constexpr int kBrake = 6;
  static constexpr int kTurbo = 7;
  float value[8] = {};
};
static_assert(sizeof(ShipControls) == 32);

// Damage or repair (command 10), in the target's frame.
struct DamageRecord {
  Object* source = nullptr;  // what caused it
  float amount[3] = {};
  int32_t kind = 1;  // 1 damage; anything else repairs
  float batteryDrain = 0;
  int32_t damageType = 0;  // 0 collision, 1 physical, 2 energy, 4 not scaled
};
static_assert(sizeof(DamageRecord) == 32 && offsetof(DamageRecord, amount) == 8 && offsetof(DamageRecord, kind) == 20 &&
              offsetof(DamageRecord, batteryDrain) == 24 && offsetof(DamageRecord, damageType) == 28);

// Damage kinds and types of DamageRecord.
constexpr int32_t kDamageKind = 1;
constexpr int32_t kRepairKind = -1;
constexpr int32_t kCollisionDamage = 0;
constexpr int32_t kPhysicalDamage = 1;
constexpr int32_t kEnergyDamage = 2;
constexpr int32_t kUnscaledDamage = 4;

// A place where equipment sits.
struct ShipPort {
  const char* name = nullptr;  // the ship's copy of "ActivePorts", or a literal
  Float3 position;             // in the ship's frame
  Quat orientation;
  AddOn* addOn = nullptr;  // not owned
  int32_t type = 0;
};

// Port types the ship itself reads.
constexpr int32_t kSmallPort = 0;
constexpr int32_t kEnginePort = 3;
constexpr int32_t kPowerCellPort = 4;
constexpr int32_t kTurretPort = 5;

using ShipPortList = std::vector<ShipPort>;

// Where the engine's exhaust comes out.
struct ExhaustPoint {
  const FXEffectInfo* effect = nullptr;  // from the effects database; may be null
  std::string effectName;                // the effect the node names; empty for none
  Float3 position;
  float scale = 1.0f;
};

// An effect shown once the hull falls below (index + 1) × 10 %; an index
// below 0 is never shown.
struct DamageEffect {
  OwnedNode<FXEvent> effect;  // the ship's
  int32_t index = -1;
  bool attached = false;
};

// The energy status (ship command 17, ship item command 23). The ship
// writes the fields from ports on; the ship item the first four.
struct ShipEnergyInfo {
  uint32_t primaryGroup = 0;
  uint32_t secondaryGroup = 0;
  uint32_t tertiaryGroup = 0;
  const void* groups = nullptr;  // the ship item's weapon groups
  ShipPortList* ports = nullptr;
  float energy = 0;
  float energyFraction = 0;  // energy ÷ capacity; 0 without capacity
  float rechargeRate = 0;    // the largest "PowerIncrease" of the power cells
  float capacity = 0;        // the largest "PowerMaximum" of the power cells
};
static_assert(sizeof(ShipEnergyInfo) == 48 && offsetof(ShipEnergyInfo, ports) == 24 &&
              offsetof(ShipEnergyInfo, energy) == 32 && offsetof(ShipEnergyInfo, capacity) == 44);

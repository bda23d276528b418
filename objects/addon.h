#pragma once
// Ship equipment: the behaviour of a laser, a missile or mine launcher, a
// power cell, an engine, a lightning gun, a trigger beam or a passive part.
// Each add-on definition has one prototype of its type; equipment items and
// remote ships' default engines own clones of it. A ship item puts the
// clones on its ship's ports and fires them, the ship steps them, and
// everyone reads and sets their numbers through GetValue and SetValue.
//
// Every add-on, prototype or clone, is kept in one registry of live add-ons
// under the identity of its definition, so a redefinition reaches every
// add-on made from it. The registry belongs to the game thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "objects/inventoryitemif.h"
#include "objects/parametermap.h"

class Object;

// The "Type" of an add-on definition.
enum AddOnType : int32_t {
  kLaserAddOn = 0,
  kMissileAddOn = 1,
  kPowerAddOn = 2,
  kEngineAddOn = 3,
  kMineAddOn = 4,
  kLightningAddOn = 5,
  kTriggerAddOn = 6,
  kPassiveAddOn = 7,
};
constexpr int32_t kAddOnTypeCount = 8;

// The value codes of GetValue and SetValue. A set's data points to an
// int32 or a float as the code says; codes 11 and 12 read only whether the
// pointer is null, 13 points to ShipControls.
enum AddOnValue : int {
  ADDON_AMMO = 1,
  ADDON_MAX_AMMO = 2,
  ADDON_ADD_AMMO = 3,
  ADDON_DELAY = 4,
  ADDON_POWER = 5,
  ADDON_POWER_FRACTION = 6,
  ADDON_POWER_MAXIMUM = 7,
  ADDON_POWER_INCREASE = 8,
  ADDON_POWER_ADD = 9,
  ADDON_POWER_SUB = 10,
  ADDON_EXHAUST_VISIBLE = 11,
  ADDON_SOUND_ENABLED = 12,
  ADDON_CONTROLS = 13,
  ADDON_MAX_SPEED = 14,
  ADDON_SPIN_CONST = 15,
  ADDON_SPIN_DAMPER = 16,
  ADDON_THRUST_CONST = 17,
  ADDON_TURBO_THRUST_CONST = 18,
  ADDON_TURBO_MAX_SPEED = 19,
  ADDON_TURBO_ENERGY_USAGE = 20,
  ADDON_TURBO = 21,
  ADDON_RESET = 22,
  ADDON_AUTO_AIM = 23,
  ADDON_VELOCITY = 24,
  ADDON_REFIRE_TIME = 25,
  ADDON_GRID_POWER = 26,
  ADDON_GRID_USAGE = 27,
  ADDON_ACTIVE = 28,
};

// Who an add-on was made for: its definition's name, and an identity that
// no later definition reuses. An identity of 0 belongs to no definition.
struct AddOnDefIdentity {
  std::string name;
  uint64_t key = 0;
};

class AddOn {
 public:
  // The base part of a new add-on of the definition: one reference (the
  // creator's), the base parameters read, the mount at the origin with
  // identity orientation, no item; it enters the registry.
  AddOn(const AddOnDefIdentity& definition, const ParameterMap& params);
  AddOn& operator=(const AddOn&) = delete;

  // ---- slots 0 to 6 ----
  // Leaves the registry.
  virtual ~AddOn();
  // A copy of the same type, holding one reference for the caller.
  virtual AddOn* Clone() = 0;
  // Reads "GridPower", "GridUsage" and "Icon"; each type adds its own keys.
  virtual void LoadParameters(const ParameterMap& params);
  // trigger 0 pressed (every step while held), 1 released. The item handle
  // (the ship item's, may be empty) is the add-on's to release.
  virtual void Fire(int trigger, InventoryItemHandle item, Object* ship) = 0;
  virtual void Update(float seconds) = 0;
  // 0 for a code the type does not know.
  virtual float GetValue(int code) = 0;
  // A code the type does not know, and a null data pointer where a value is
  // needed, change nothing.
  virtual void SetValue(int code, void* data) = 0;

  void AddRef() { ++m_refCount; }
  // Drops a reference; the last one deletes the add-on.
  void Release();

  // "Icon", or null without one.
  const char* Icon() const { return m_icon ? m_icon->c_str() : nullptr; }
  const char* DefName() const { return m_defName.c_str(); }
  uint64_t DefKey() const { return m_defKey; }

  int32_t m_refCount = 1;
  std::string m_defName;
  std::optional<std::string> m_icon;
  int32_t m_gridPower = 0;
  int32_t m_gridUsage = 0;
  Float3 m_mountPosition;  // the port's position in the ship's frame
  float m_shotLife = 0;
  float m_autoAimThreshhold = 0;
  float m_shotSpeed = 0;
  Quat m_mountOrientation;  // identity
  int32_t m_itemId = 0;     // the owning equipment item; 0 for prototypes

 protected:
  // The values a launcher answers alike for its store and its timing: true
  // with *value set for one of them, false for any other code.
  struct StoreValues {
    int32_t ammo;
    int32_t maxAmmo;
    float delay;
    float refireTime;
  };
  bool GetStoreValue(int code, const StoreValues& store, float* value) const;

  // Copies the definition, the texts, the grid values and the mount, shot
  // and aim fields; one reference, no item; enters the registry.
  AddOn(const AddOn& other);

 private:
  friend void DetachLiveAddOns(uint64_t key);
  void ReadBaseParameters(const ParameterMap& params);

  uint64_t m_defKey = 0;  // 0 once its definition is gone
};

// ---- the registry of live add-ons ----
// A key no definition had before: an add-on that outlives its definition is
// never taken for one of a later definition of the same name.
uint64_t NewAddOnDefKey();
// Every live add-on of the definition loads the parameters; each is held by
// a reference while it does.
void ReloadLiveAddOns(uint64_t key, const ParameterMap& params);
// The definition is gone: its add-ons stay alive but no longer belong to it.
void DetachLiveAddOns(uint64_t key);
// How many live add-ons belong to the definition; detached ones belong to
// none.
size_t LiveAddOnCount(uint64_t key);

#pragma once
// A ship the player owns, as an inventory item: the equipment connected to
// its ports, its weapon groups, its cargo capacity, its damage per side,
// colour and skin, and the ship object it makes when the ship is flown or
// when a question needs the ship's ports. Every step the flight control
// hands it the controls and the fire buttons; the scripts reach the rest
// through the item commands and the item state.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "objects/genericinventoryitem.h"
#include "objects/shiptypes.h"

class AddOn;
class AddonItem;
class ObjectDef;
class StdShip;

class ShipItem : public GenericInventoryItem {
 public:
  static constexpr uint32_t kGroupCount = 18;
  // The "none" group of each trigger.
  static constexpr uint32_t kNoPrimaryGroup = 0;
  static constexpr uint32_t kNoSecondaryGroup = 6;
  static constexpr uint32_t kNoTertiaryGroup = 12;
  // More connections than this in a received state are refused.
  static constexpr uint32_t kMaxStateConnections = 128;
  static constexpr uint32_t kNoPort = 0xFFFFFFFF;
  // The ship command that shows the skin overlay of an index.
  static constexpr int kShipSkinCommand = 116;

  ShipItem(int32_t type, const ParameterMap& params);
  // Takes the ship out of the world and lets it go.
  ~ShipItem() override;

  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  void LoadParameters(const ParameterMap& params) override;
  // The equipment leaves the ports (the container is not told).
  void OnDetach() override;
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  // A ship never stacks or splits.
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  // Makes the ship object, or places the one there is when it is out of the
  // world; null when the class cannot make one.
  StdShip* CreateShip(const Float3& position, const Quat& orientation, const Float3& velocity,
                      const Float3& angularVelocity);
  // The ship's mass from its own, its equipment's and its cargo's.
  void UpdateMass();
  uint32_t GetPortIDByName(const char* name);
  int ConnectAddOn(InventoryItemIF* item, uint32_t port);
  int DisconnectAddOn(InventoryItemIF* item);
  void GetGridPowerAndUsage(int32_t& power, int32_t& usage);
  bool GetEnergyStatus(ShipEnergyInfo& info);
  void SetPrimaryWeaponGroupID(uint32_t index);
  void SetSecondaryWeaponGroupID(uint32_t index);
  void SetTertiaryWeaponGroupID(uint32_t index);
  // trigger 0 primary, 1 secondary, 2 tertiary; once per step each.
  void FireWeaponGroup(int trigger, bool pressed, InventoryItemHandle handle);
  // The controls (clamped in place) go to the ship, and the engine runs
  // one step; null stands for all controls at rest.
  void SetControls(ShipControls* controls, InventoryItemHandle handle);
  float GetAutoAimThreshhold(uint32_t port);
  void GetGunPortPosition(uint32_t port, float out[3]);
  // side -1 repairs the sum of the magnitudes.
  void GiveDamage(const float vector[3], int32_t side);
  void Repair(uint32_t points);
  void Heal();
  // Armour, cargo, weapons, mass, length, volume, engine and long
  // description, appended.
  void GetExtendedDesc(std::string& text);

  // The class definition named by "ship", or null.
  ObjectDef* ShipDef() const;
  // The add-on at the engine port, or null.
  AddOn* EngineSlot() const;
  uint32_t NumPorts() const { return static_cast<uint32_t>(m_portItems.size()); }
  // The add-on goes off every port of every ship item's ship object: it is
  // about to be deleted.
  static void ForgetAddOn(AddOn* addOn);

  std::string m_shipDefName;      // "ship"; the definition is looked up by it
  uint32_t m_sideDamage[6] = {};  // negZ, posZ, posX, negX, negY, posY
  uint32_t m_primaryGroup = kNoPrimaryGroup;
  uint32_t m_secondaryGroup = kNoSecondaryGroup;
  uint32_t m_tertiaryGroup = kNoTertiaryGroup;
  std::vector<int32_t> m_portItems;  // item id per port, 0 none
  std::vector<std::vector<uint32_t>> m_weaponGroups;
  int32_t m_cargo = 0;
  int32_t m_length = 0;
  ShipPortList* m_aop_array = nullptr;  // the ship object's ports
  StdShip* m_ship = nullptr;            // one reference
  int32_t m_colorIndex = 0;
  int32_t m_overlayIndex = 0;
  uint8_t m_triggerDown[3] = {};
  // Scales the flight control's steering gains; no key sets it.
  float m_turnResponse = 1.0f;

 protected:
  ShipItem(const ShipItem& prototype);

 private:
  void ReadShipItemParameters(const ParameterMap& params);
  void BuildWeaponGroups(const ParameterMap& params);
  void RefreshPortItems();
  void SyncShipDamage();
  void UpdateMass(std::set<const ShipItem*>& visited);
  // The ship object, made at the origin when there is none.
  StdShip* EnsureShip();
  // Sizes the port items to the list, all empty.
  void ResetPortItems(size_t count);
  int32_t CargoInUse();
  void SelectGroup(uint32_t& selection, uint32_t none, uint32_t index);
  int GetShipConnections(int32_t** out);
  void ClearPortAddOns();
};

// What a state says, read whole before any of it is applied.
struct ShipItemState {
  uint32_t shortDamage[6] = {};
  uint32_t connections = 0;
  std::vector<int32_t> portItems;
  bool hasGroups = false;
  std::vector<std::vector<uint32_t>> groups;
  int32_t colorIndex = 0;
  bool hasFullDamage = false;
  uint32_t fullDamage[6] = {};
  bool hasOverlay = false;
  int32_t overlayIndex = 0;
};
enum class ShipStateRead { kComplete, kTooManyConnections, kTruncated };
// Reads a ship item's state; on kTooManyConnections only the damages were read.
ShipStateRead ReadShipItemState(EncodeBuffer& reader, ShipItemState& state);
// Appends the ports of a "DefaultWeaponGroups" text ("index=name,name|")
// to the groups (made 18 when fewer); portOf gives a name's port or kNoPort.
void ParseWeaponGroups(const char* text, const std::function<uint32_t(const char*)>& portOf,
                       std::vector<std::vector<uint32_t>>& groups);
// The legacy group layout (six groups and fewer) moved to the present one.
void RemapLegacyWeaponGroups(std::vector<std::vector<uint32_t>>& groups);

// The item type creator of "ship".
InventoryItemHandle CreateShipItem(int32_t type, const ParameterMap& params);

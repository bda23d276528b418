#pragma once
// Equipment as an inventory item: a weapon, an engine, a power
// cell or a passive part, with the ammunition it holds. Its behaviour is an
// add-on cloned from the definition named by "AddOn" on first use, which a
// ship item puts on a port of its ship.
#include <cstdint>

#include "objects/genericinventoryitem.h"

class AddOn;

class AddonItem : public GenericInventoryItem {
 public:
  AddonItem(int32_t type, const ParameterMap& params);
  // Releases the add-on.
  ~AddonItem() override;

  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  void LoadParameters(const ParameterMap& params) override;
  // A ship item that holds it puts its add-on on the port, and counts the
  // mass again.
  void OnAttach() override;
  // The container disconnects it and counts the mass again.
  void OnDetach() override;
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  // The item's add-on, made on first use; null without its definition.
  AddOn* GetAddOn();
  // The add-on's ammunition back into the item; the add-on goes.
  void ReleaseAddOn();
  bool HasAmmo() const { return m_ammo >= 0; }
  // quantity × the add-on's maximum per unit (the instance's, else the
  // prototype's, else 0).
  int32_t MaxAmmo();
  // The instance, else the definition's prototype; null without either.
  AddOn* AnyAddOn();

  ItemText m_addOnName;      // "AddOn"
  ItemText m_defLoc;         // "DefLoc"
  AddOn* m_addOn = nullptr;  // one reference
  int32_t m_defaultAmmo = -1;
  int32_t m_ammo = -1;  // -1: the item has no ammunition
  ItemText m_ammoName;
  ItemText m_ammoDesc;
  ItemText m_ammoLongDesc;
  ItemText m_ammoIcon;

 protected:
  AddonItem(const AddonItem& prototype);

 private:
  void ReadAddonParameters(const ParameterMap& params);
  // The add-on's count taken into the item; an item without ammunition
  // stays without.
  void TakeAddOnAmmo();
  void PassAmmoToAddOn();
};

// The item as an equipment item (kind 2), or null.
AddonItem* AsAddonItem(InventoryItemIF* item);

InventoryItemHandle CreateAddonItem(int32_t type, const ParameterMap& params);

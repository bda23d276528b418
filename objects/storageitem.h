#pragma once
// A cargo container as an inventory item: a capacity that grows with the
// quantity bought, a storage location and a data text that belong to the
// scripts and the server.
#include <cstdint>

#include "objects/genericinventoryitem.h"

class StorageItem : public GenericInventoryItem {
 public:
  StorageItem(int32_t type, const ParameterMap& params);

  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  void LoadParameters(const ParameterMap& params) override;
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  // A container never stacks or splits.
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  // "Cargo" + (quantity − 1) × "PurchaseAmount" from a quantity of 1 up.
  int32_t Capacity() const;

  int32_t m_location = 0;
  ItemText m_storagedata;
  int32_t m_cargo = -1;
  int32_t m_purchaseAmount = 0;

 protected:
  StorageItem(const StorageItem& prototype);

 private:
  void ReadStorageParameters(const ParameterMap& params);
};

InventoryItemHandle CreateStorageItem(int32_t type, const ParameterMap& params);

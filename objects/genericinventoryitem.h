#pragma once
// The basic inventory item, and the whole of the type "flag": a quantity,
// its identity, its container, volume, mass and four texts from its type's
// definition. Every other item class builds on it.
//
// Each item lives in the registry of live items under its type id for its
// whole life, so a redefinition of its type reaches it.
#include <cstdint>
#include <map>
#include <string>

#include "objects/inventoryitemif.h"

// A text from the definition, kept as the item's own copy so it stays valid
// whatever happens to the definition; null when the definition has none.
class ItemText {
 public:
  void Set(const char* text) {
    m_present = text != nullptr;
    m_text = text ? text : "";
  }
  const char* Get() const { return m_present ? m_text.c_str() : nullptr; }

 private:
  std::string m_text;
  bool m_present = false;
};

// Item kinds, from the type creator table.
enum ItemKind : int32_t {
  kItemGeneric = 0,
  kItemShip = 1,
  kItemAddOn = 2,
  kItemFlag = 3,
  kItemStorage = 4,
  kItemMission = 5,
};

class GenericInventoryItem : public InventoryItemIF {
 public:
  GenericInventoryItem(int32_t type, const ParameterMap& params);
  ~GenericInventoryItem() override;
  GenericInventoryItem& operator=(const GenericInventoryItem&) = delete;

  // Texts by commands 10, 11, 12 and 14 (the first argument points to the
  // text pointer that receives the field), the long description appended
  // to a std::string by command 13.
  int Do(int command, ItemArg first, ItemArg second) override;
  void Clone(InventoryItemHandle& out) override;
  void LoadParameters(const ParameterMap& params) override;
  void OnAttach() override;
  void OnDetach() override;
  void IncrementQuantity(uint32_t n) override;
  void DecrementQuantity(uint32_t n) override;
  int GetQuantity() override;
  // Tells the old container, then the new one and every container above it.
  void SetContainer(int32_t id) override;
  int32_t GetContainer() override;
  // A generic item has no state of its own.
  void SetState(EncodeBuffer* reader) override;
  void GetState(EncodeBuffer* writer) override;
  // Merges an item of the same type, kind, number and container.
  uint32_t Stack(InventoryItemHandle other, uint32_t n) override;
  InventoryItemHandle Unstack(uint32_t n) override;

  // Asks the scripts for the container and tells it its contents changed.
  void NotifyContainer();

  double quantity = 1.0;
  int32_t ownerId = 0;
  int32_t itemId = 0;
  int32_t typeId = 0;
  int32_t kind = kItemGeneric;
  int32_t definitionNumber = 0;
  int32_t containerId = 0;  // itemId of the containing item; 0 none
  uint32_t volume = 1;
  float mass = 0;
  ItemText name;
  ItemText desc;
  ItemText longDesc;
  ItemText icon;

 protected:
  // A new item of the prototype's type: quantity 1, no id, no container.
  GenericInventoryItem(const GenericInventoryItem& prototype);

 private:
  // The key this item is registered under.
  int32_t m_registeredType;
};

// The type creator of "flag": a new item read from the parameters.
InventoryItemHandle CreateGenericInventoryItem(int32_t type, const ParameterMap& params);

// The live items by type id. Entries hold no reference; each item enters
// on construction and leaves on destruction.
using LiveItemRegistry = std::multimap<int32_t, GenericInventoryItem*>;
const LiveItemRegistry& LiveInventoryItems();
// Every live item of the type reloads the parameters.
void ReloadLiveItems(int32_t type, const ParameterMap& params);

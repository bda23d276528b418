#pragma once
// The item types of the session. Each type is a definition made from the
// scripts (a name, a type name, a number and a parameter table) kept under
// a 32-bit type id: a hash of its name, probing upward past ids in use, or
// an id the caller gives. One prototype item per type is built on first use;
// new items are clones of it. The type name chooses the creator that builds
// the prototype; a name without a creator makes a plain item.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "objectengine/parametertableloader.h"
#include "objects/inventoryitemif.h"
#include "objects/parametermap.h"

// Builds a new item of the type from its parameters, in a new handle.
using ItemCreator = InventoryItemHandle (*)(int32_t typeId, const ParameterMap& params);

class InventoryItemDefLoader;

class InventoryItemManager {
 public:
  static constexpr uint32_t kUnknownType = 0xFFFFFFFF;
  // The id DefineItem takes to hash the name instead.
  static constexpr uint32_t kHashedId = 0xFFFFFFFF;

  // Registers the manager's "item" loader.
  InventoryItemManager();
  ~InventoryItemManager();
  InventoryItemManager(const InventoryItemManager&) = delete;
  InventoryItemManager& operator=(const InventoryItemManager&) = delete;

  // Type name → the kind and creator of its items (a later entry of the
  // same name replaces the earlier).
  void RegisterTypeCreator(const char* typeName, int32_t kind, ItemCreator creator);

  // Makes a definition, or with an id already in use replaces its
  // parameters (every live item of the type reloads them). Returns the type
  // id; kUnknownType for a definition without a name.
  uint32_t DefineItem(const DefDescription& head, const ParameterMap& params, uint32_t id);
  // The prototype with a reference added, built first when missing; empty
  // for an unknown type.
  InventoryItemHandle GetPrototype(uint32_t typeId);
  // A clone of the prototype, or empty.
  InventoryItemHandle CreateItem(uint32_t typeId);
  void BuildAllPrototypes();
  // kUnknownType for a null or unknown name.
  uint32_t GetItemTypeByName(const char* name) const;
  // The definition's name, valid until the definitions are cleared; null
  // when unknown.
  const char* GetItemTypeName(uint32_t typeId) const;
  // The definition's parameter text; null when the type or key is unknown.
  const char* GetParameter(uint32_t typeId, const char* key) const;
  // Forgets every definition; items already made stay alive.
  void Clear();
  // Forgets the creators and every definition.
  void Destroy();

  size_t DefinitionCount() const { return m_byId.size(); }

 private:
  friend class InventoryItemDefLoader;
  struct Definition {
    InventoryItemHandle prototype;
    ParameterMap params;
    std::string name;
    std::string typeName;
    int32_t definitionNumber = 0;
    uint32_t typeId = 0;
  };
  struct Creator {
    int32_t kind;
    ItemCreator create;
  };
  void BuildItemPrototype(Definition& definition);

  std::map<std::string, uint32_t> m_byName;  // byte-wise order
  std::map<uint32_t, std::unique_ptr<Definition>> m_byId;
  std::map<std::string, Creator> m_creators;
  InventoryItemDefLoader* m_loader = nullptr;
};

// The "item" loader. It stays on the loader list after its manager is gone
// and then defines nothing.
class InventoryItemDefLoader : public ParameterTableLoader {
 public:
  explicit InventoryItemDefLoader(InventoryItemManager* manager) : m_manager(manager) {}
  ~InventoryItemDefLoader() override;
  void Clear() override;
  const char* GetKind() override { return "item"; }
  // A definition by hashed name; answers the low 16 bits of its type id.
  uint16_t Define(const DefDescription& description, ParameterMap& parameters) override;

 private:
  friend class InventoryItemManager;
  InventoryItemManager* m_manager;
};

// The session's manager while it exists; null otherwise.
extern InventoryItemManager* g_inventory_item_manager;

/*
 * Files item definitions under 32-bit ids and turns them into items on demand. Definitions arrive
 * from the loader, which has their names hashed, or from a direct DefineItem call with an id. The
 * first request for a type builds its prototype through the creator filed under its type name, and
 * new items are cloned from that. So creators have to be registered before prototypes are built:
 * one built without its creator stays a plain item until the definitions are cleared. Manager and
 * loader point at each other, and whichever goes first resets the other's pointer.
 */
#include "objects/inventoryitemmanager.h"

#include <cstring>

#include "gk/gamelog.h"
#include "gk/hashbytes.h"
#include "objects/genericinventoryitem.h"
#include "platform/crt.h"

InventoryItemManager* g_inventory_item_manager = nullptr;

namespace {
// The seed decides each hashed type id, so another value would give the same names different ids.
constexpr uint32_t kNameHashSeed = 0xde11ca7e;
constexpr uint32_t kHashCollisionMessage = 99;

// The number text as a 32-bit decimal integer; 0 without one.
int32_t ReadNumber(const char* text) { return text ? plat::StrToL32(text, nullptr, 10) : 0; }
}  // namespace

InventoryItemManager::InventoryItemManager() : m_loader(new InventoryItemDefLoader(this)) {
  RegisterParameterTableLoader(m_loader);
}

InventoryItemManager::~InventoryItemManager() {
  Destroy();
  // m_loader is already null when the loader was destroyed first.
  if (m_loader) m_loader->m_manager = nullptr;
}

void InventoryItemManager::RegisterTypeCreator(const char* typeName, int32_t kind, ItemCreator creator) {
  if (!typeName || !creator) return;
  m_creators[typeName] = Creator{kind, creator};
}

uint32_t InventoryItemManager::DefineItem(const DefDescription& head, const ParameterMap& params, uint32_t id) {
  if (!head.name) {
    LogPrintf(g_game_log, "DefineItem: a definition without a name is ignored\n");
    return kUnknownType;
  }
  uint32_t h = id == kHashedId ? HashBytes(head.name, std::strlen(head.name), kNameHashSeed) : id;
  // Every pass either ends or moves past an id in use, and there are fewer
  // definitions than ids.
  for (;;) {
    // 0xFFFFFFFF stands for "unknown type", so it cannot be an id; a hash or probe that lands
    // there goes on at 0. A name hashing to 500 while 500 is taken gets 501.
    const uint32_t c = h == 0xFFFFFFFF ? 0 : h;
    auto found = m_byId.find(c);
    if (found == m_byId.end()) {
      auto definition = std::make_unique<Definition>();
      definition->params.CopyFrom(params);
      definition->name = head.name;
      definition->typeName = head.className ? head.className : "";
      definition->definitionNumber = ReadNumber(head.genericTypeName);
      definition->typeId = c;
      m_byId.emplace(c, std::move(definition));
      m_byName[head.name] = c;
      return c;
    }
    Definition& existing = *found->second;
    // An id given by the caller and already in use means a redefinition: only the parameters
    // change, while the name, type name and number keep their first values.
    if (id != kHashedId) {
      existing.params.CopyFrom(params);
      ReloadLiveItems(static_cast<int32_t>(c), existing.params);
      return c;
    }
    LogMessage(g_game_log, kHashCollisionMessage, head.name, existing.name.c_str(), c);
    h = c + 1;
  }
}

void InventoryItemManager::BuildItemPrototype(Definition& definition) {
  const auto creator = m_creators.find(definition.typeName);
  const int32_t type = static_cast<int32_t>(definition.typeId);
  int32_t kind = kItemGeneric;
  if (creator != m_creators.end()) {
    definition.prototype = creator->second.create(type, definition.params);
    kind = creator->second.kind;
  } else {
    definition.prototype = CreateGenericInventoryItem(type, definition.params);
  }
  // Every item class builds on the generic item, which holds these.
  if (auto* item = dynamic_cast<GenericInventoryItem*>(definition.prototype.Get())) {
    // If the creator returned nothing the cast fails, the prototype stays empty, and the next
    // request tries to build it again.
    item->kind = kind;
    item->itemId = 0;
    item->definitionNumber = definition.definitionNumber;
    item->typeId = type;
  }
}

InventoryItemHandle InventoryItemManager::GetPrototype(uint32_t typeId) {
  auto found = m_byId.find(typeId);
  if (found == m_byId.end()) return {};
  Definition& definition = *found->second;
  if (!definition.prototype) BuildItemPrototype(definition);
  return definition.prototype;
}

InventoryItemHandle InventoryItemManager::CreateItem(uint32_t typeId) {
  InventoryItemHandle prototype = GetPrototype(typeId);
  InventoryItemHandle item;
  if (prototype) prototype->Clone(item);
  return item;
}

void InventoryItemManager::BuildAllPrototypes() {
  for (auto& [id, definition] : m_byId) {
    if (!definition->prototype) BuildItemPrototype(*definition);
  }
}

uint32_t InventoryItemManager::GetItemTypeByName(const char* name) const {
  if (!name) return kUnknownType;
  auto found = m_byName.find(name);
  return found == m_byName.end() ? kUnknownType : found->second;
}

const char* InventoryItemManager::GetItemTypeName(uint32_t typeId) const {
  auto found = m_byId.find(typeId);
  return found == m_byId.end() ? nullptr : found->second->name.c_str();
}

const char* InventoryItemManager::GetParameter(uint32_t typeId, const char* key) const {
  auto found = m_byId.find(typeId);
  return found == m_byId.end() ? nullptr : found->second->params.GetString(key, nullptr);
}

void InventoryItemManager::Clear() {
  // Released one by one: a prototype's destruction may reach back here.
  std::map<uint32_t, std::unique_ptr<Definition>> definitions;
  // The swap empties m_byId before anything is destroyed, so a lookup from a destructor finds no
  // type instead of a map in the middle of erasing.
  definitions.swap(m_byId);
  m_byName.clear();
  definitions.clear();
}

void InventoryItemManager::Destroy() {
  m_creators.clear();
  Clear();
}

InventoryItemDefLoader::~InventoryItemDefLoader() {
  if (m_manager && m_manager->m_loader == this) m_manager->m_loader = nullptr;
}

void InventoryItemDefLoader::Clear() {
  // The creators stay registered, so definitions loaded afterwards still find theirs.
  if (m_manager) m_manager->Clear();
}

uint16_t InventoryItemDefLoader::Define(const DefDescription& description, ParameterMap& parameters) {
  if (!m_manager) return static_cast<uint16_t>(InventoryItemManager::kUnknownType);
  // Only the low half survives: id 0x12345678 answers 0x5678, and kUnknownType becomes 0xFFFF. The
  // full id is found again by name through GetItemTypeByName.
  return static_cast<uint16_t>(m_manager->DefineItem(description, parameters, InventoryItemManager::kHashedId));
}

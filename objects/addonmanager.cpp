/*
 * Keeps add-on definitions by name and hands out clones of one prototype for each. Parameter
 * tables reach AddDef through the loader's Define, and the prototype is built later, when first
 * asked for or by InstantiateAll. The manager and its loader point at each other, and whichever is
 * destroyed first clears the other's pointer. Live add-ons are reached through the key in the
 * definition's identity when the definition changes or goes.
 */
#include "objects/addonmanager.h"

#include "objects/engineaddon.h"
#include "objects/laseraddon.h"
#include "objects/mineaddon.h"
#include "objects/missileaddon.h"
#include "objects/passiveaddon.h"
#include "objects/poweraddon.h"

AddOnManager* g_addon_manager = nullptr;

namespace {

// The type a definition without "Type" reads: no type at all.
constexpr uint32_t kNoType = 8;

}  // namespace

AddOnDef::AddOnDef(const char* name, int32_t addOnType) : type(addOnType) {
  identity.name = name;
  identity.key = NewAddOnDefKey();
}

AddOnDef::~AddOnDef() {
  if (prototype) prototype->Release();
  prototype = nullptr;
}

void AddOnDef::BuildPrototype() {
  // A prototype already built is kept. A type with no case below leaves it null, so GetPrototype
  // goes on answering null for it.
  if (prototype) return;
  switch (type) {
    case kPowerAddOn:
      prototype = new PowerAddOn(identity, params);
      break;
    case kPassiveAddOn:
      prototype = new PassiveAddOn(identity, params);
      break;
    case kEngineAddOn:
      prototype = new EngineAddOn(identity, params);
      break;
    case kLaserAddOn:
      prototype = new LaserAddOn(identity, params);
      break;
    case kMissileAddOn:
      prototype = new MissileAddOn(identity, params);
      break;
    case kMineAddOn:
      prototype = new MineAddOn(identity, params);
      break;
    default:
      // The weapon and beam types are built by their own classes.
      break;
  }
}

AddOnManager::AddOnManager() : m_loader(new AddOnDefLoader(this)) { RegisterParameterTableLoader(m_loader); }

AddOnManager::~AddOnManager() {
  Clear();
  // The loader is not deleted here. With its pointer cleared, a later Define returns 0 and a later
  // Clear does nothing.
  if (m_loader) m_loader->m_manager = nullptr;
}

AddOnDef* AddOnManager::Find(const char* name) const {
  if (!name) return nullptr;
  auto found = m_defs.find(name);
  return found == m_defs.end() ? nullptr : found->second.get();
}

const AddOnDef* AddOnManager::FindDef(const char* name) const { return Find(name); }

int AddOnManager::AddDef(const char* name, ParameterMap& params) {
  if (!name) return 0;
  if (AddOnDef* known = Find(name)) {
    known->params.TakeEntries(params);
    // Reloads from the definition's own table, because TakeEntries has just emptied the caller's.
    ReloadLiveAddOns(known->identity.key, known->params);
    return 1;
  }
  // Read before TakeEntries empties the table. A missing "Type" gives 8, which fails the same
  // range test as other unknown types.
  const uint32_t type = params.GetUInt("Type", kNoType);
  if (type >= static_cast<uint32_t>(kAddOnTypeCount)) return 0;
  auto definition = std::make_unique<AddOnDef>(name, static_cast<int32_t>(type));
  definition->params.TakeEntries(params);
  m_defs.emplace(name, std::move(definition));
  return 1;
}

const char* AddOnManager::GetParameter(const char* name, const char* key) const {
  const AddOnDef* definition = Find(name);
  return definition ? definition->params.GetString(key, nullptr) : nullptr;
}

AddOn* AddOnManager::GetPrototype(const char* name) {
  AddOnDef* definition = Find(name);
  if (!definition) return nullptr;
  definition->BuildPrototype();
  return definition->prototype;
}

AddOn* AddOnManager::CreateAddOn(const char* name) {
  AddOn* prototype = GetPrototype(name);
  return prototype ? prototype->Clone() : nullptr;
}

void AddOnManager::InstantiateAll() {
  for (auto& [name, definition] : m_defs) definition->BuildPrototype();
}

void AddOnManager::Clear() {
  // Taken out first: releasing a prototype may reach back here.
  std::map<std::string, std::unique_ptr<AddOnDef>> definitions;
  definitions.swap(m_defs);
  for (auto& [name, definition] : definitions) {
    // The key is copied out before reset destroys the definition that holds it. Live add-ons are
    // detached afterwards, when the prototype has been released.
    const uint64_t key = definition->identity.key;
    definition.reset();
    DetachLiveAddOns(key);
  }
}

AddOnDefLoader::~AddOnDefLoader() {
  // The manager's pointer is cleared only if it still names this loader.
  if (m_manager && m_manager->m_loader == this) m_manager->m_loader = nullptr;
}

void AddOnDefLoader::Clear() {
  if (m_manager) m_manager->Clear();
}

uint16_t AddOnDefLoader::Define(const DefDescription& description, ParameterMap& parameters) {
  if (!m_manager) return 0;
  return static_cast<uint16_t>(m_manager->AddDef(description.name, parameters));
}

/*
 * Keeps the class definitions in two indexes: m_ById owns them, m_ByName only points at them.
 * Parameter tables arrive through the loader's Define, pass to DefineClass and are filed by
 * RegisterDef; CreateObject later finds the definition by the record's class id. Manager and
 * loader point at each other, and whichever is destroyed first clears the other's pointer.
 */
#include "objectengine/objectmanager.h"

#include "gk/gamelog.h"
#include "objects/object.h"

ObjectManager* g_object_manager = nullptr;

namespace {
constexpr uint32_t kClassIdMask = 0x7FFF;
}  // namespace

ObjectManager::ObjectManager() : m_Loader(new ObjectDefLoader(this)) { RegisterParameterTableLoader(m_Loader); }

ObjectManager::~ObjectManager() {
  ClearDefinitions();
  if (m_Loader) m_Loader->m_Manager = nullptr;
}

uint32_t ObjectManager::DefineClass(const DefDescription& description, ParameterMap& parameters, uint32_t id) {
  if (!description.name) return kNoClassId;
  ObjectDef* definition = FindDefByName(description.name);
  uint32_t result;
  if (!definition) {
    definition = m_ClassDefs ? m_ClassDefs->CreateClass(description.className, description.genericTypeName) : nullptr;
    if (!definition) return kNoClassId;
    // An existing class keeps its id; the id passed in counts only here, for a new one. On failure
    // RegisterDef has already deleted the definition.
    result = RegisterDef(description.name, definition, id);
    if (result == kNoClassId) return kNoClassId;
  } else {
    result = definition->classId;
  }
  definition->params.TakeEntries(parameters);
  if (definition->prototype) definition->BuildPrototype();
  return result;
}

uint32_t ObjectManager::RegisterDef(const char* name, ObjectDef* definition, uint32_t id) {
  if (!definition) return kNoClassId;
  // Owned from here on, so the early return below deletes the definition.
  std::unique_ptr<ObjectDef> owned(definition);
  // A definition filed before under another id moves.
  for (auto it = m_ById.begin(); it != m_ById.end(); ++it) {
    if (it->second.get() != definition) continue;
    // Released first, because erasing the slot would otherwise delete the definition that owned
    // now holds too.
    it->second.release();
    m_ById.erase(it);
    break;
  }
  definition->name = name ? name : "";
  if (id == kNoClassId) {
    // With ids 0, 1 and 3 in use, the count 3 is wanted but taken, so the class gets 4. After
    // 0x7FFF the search goes on at 0.
    const uint32_t wanted = static_cast<uint32_t>(m_ById.size());
    id = wanted;
    for (uint32_t tried = 0; m_ById.count(id) && tried <= kClassIdMask; ++tried) id = (id + 1) & kClassIdMask;
    if (m_ById.count(id)) {
      LogPrintf(g_game_log, "RegisterDef: no class id left for %s\n", LogName(definition->name).c_str());
      return kNoClassId;
    }
    if (id != wanted) {
      LogPrintf(g_game_log, "RegisterDef: class id %u is taken, %s gets %u\n", wanted,
                LogName(definition->name).c_str(), id);
    }
  }
  auto& slot = m_ById[id];
  if (slot) {
    LogPrintf(g_game_log, "RegisterDef: %s replaces %s as class %u\n", LogName(definition->name).c_str(),
              LogName(slot->name).c_str(), id);
    auto named = m_ByName.find(slot->name);
    // The name may since have passed to another definition, whose entry must stay. This has to
    // come before the slot is overwritten, which deletes the old definition and its name.
    if (named != m_ByName.end() && named->second == slot.get()) m_ByName.erase(named);
  }
  slot = std::move(owned);
  definition->classId = id;
  m_ByName[definition->name] = definition;
  return id;
}

ObjectDef* ObjectManager::FindDef(uint32_t classId) const {
  auto found = m_ById.find(classId & kClassIdMask);
  return found == m_ById.end() ? nullptr : found->second.get();
}

ObjectDef* ObjectManager::FindDefByName(const char* name) const {
  if (!name) return nullptr;
  auto found = m_ByName.find(name);
  return found == m_ByName.end() ? nullptr : found->second;
}

Object* ObjectManager::CreateObject(const _object* record) {
  if (!record) return nullptr;
  ObjectDef* definition = FindDef(static_cast<uint32_t>(record->classId));
  return definition ? definition->CreateInstance(record) : nullptr;
}

void ObjectManager::FindByGenericType(int32_t type, std::vector<ObjectDef*>& list) const {
  for (const auto& [id, definition] : m_ById) {
    if (definition->genericType == type) list.push_back(definition.get());
  }
}

void ObjectManager::BuildAllPrototypes() {
  for (const auto& [id, definition] : m_ById) {
    if (!definition->prototype) definition->GetPrototype();
  }
}

void ObjectManager::ClearDefinitions() {
  // std::map::clear promises no order of destruction; this loop makes it ascending by id.
  for (auto& [id, definition] : m_ById) definition.reset();
  m_ById.clear();
  m_ByName.clear();
}

ObjectDefLoader::~ObjectDefLoader() {
  if (m_Manager && m_Manager->m_Loader == this) m_Manager->m_Loader = nullptr;
}

void ObjectDefLoader::Clear() {
  if (m_Manager) m_Manager->ClearDefinitions();
}

uint16_t ObjectDefLoader::Define(const DefDescription& description, ParameterMap& parameters) {
  if (!m_Manager) return static_cast<uint16_t>(kNoClassId);
  // kNoClassId is 0xFFFF, so a failure survives the narrowing to 16 bits.
  return static_cast<uint16_t>(m_Manager->DefineClass(description, parameters, kNoClassId));
}

const char* ObjectClassName(uint32_t classId) {
  const ObjectDef* definition = g_object_manager ? g_object_manager->FindDef(classId) : nullptr;
  // The returned text belongs to the definition and lasts only until that is renamed or deleted.
  return definition ? definition->name.c_str() : "unknown";
}

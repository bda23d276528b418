/*
 * Maps class family names to functions that make empty definitions. The registry is filled once
 * from a constant table while static objects are made, and CreateClass then looks up the family,
 * makes the definition and stamps its generic type on it. Adding a family takes a row in the table
 * and a factory type derived from ObjectDef.
 */
#include "objects/dynamicclassmgr.h"

#include <cstdio>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "objects/objectfactories.h"

namespace {

constexpr uint32_t kNoClassMessage = 40;
constexpr uint32_t kLoadedClassMessage = 41;
constexpr uint32_t kAlreadyDefinedMessage = 42;
constexpr uint32_t kUnknownGenericMessage = 98;
constexpr int kLoadedClassLevel = 4;

// Wraps the construction in a plain function, whose address fits the ClassCreator pointer in a
// row.
template <typename Factory>
ObjectDef* Create() {
  return new Factory;
}

constexpr ClassCreatorRow kClassCreators[] = {
    {"StdObjectClass", Create<StdObjectFactory>},       {"StdShipClass", Create<StdShipFactory>},
    {"StdMissileClass", Create<StdMissileFactory>},     {"StdTorpedoClass", Create<StdTorpedoFactory>},
    {"UberMissileClass", Create<UberMissileFactory>},   {"SafeZoneClass", Create<SafeZoneObjectFactory>},
    {"StdMineClass", Create<StdMineFactory>},           {"WeaponMineClass", Create<WeaponMineFactory>},
    {"StdExplosionClass", Create<StdExplosionFactory>}, {"BeamClass", Create<BeamFactory>},
    {"BeamFenceClass", Create<BeamFenceFactory>},       {"SpawnZoneClass", Create<SpawnZoneObjectFactory>},
    {"PowerUpClass", Create<PowerUpFactory>},           {"StationObjectClass", Create<StationObjectFactory>},
    {"NavPointClass", Create<NavPointObjectFactory>},   {"NGonClass", Create<NGonFactory>},
};

// The index of a name is its GenericType value, so the order here must follow that enum.
constexpr const char* kGenericTypeNames[] = {"Generic", "Ship", "Weapon", "Fixed"};

// This runs while the program's static objects are made, before any message
// table is installed: the built-in text is the one to print.
const char* BuiltInText(uint32_t id) {
  // An id past the table or an empty slot gives an empty text, so fprintf does not receive a null
  // format.
  const char* text = id < kMessageTableCount ? g_default_message_table[id] : nullptr;
  return text ? text : "";
}

}  // namespace

std::span<const ClassCreatorRow> ClassCreatorTable() { return kClassCreators; }

DynamicClassMGR::DynamicClassMGR() : DynamicClassMGR(ClassCreatorTable()) {}

DynamicClassMGR::DynamicClassMGR(std::span<const ClassCreatorRow> rows) {
  for (const ClassCreatorRow& row : rows) {
    if (!row.name || !row.create) continue;
    // The first row of a name wins; a later one does not replace its creator.
    if (m_creators.count(row.name)) {
      // The table's texts are formats chosen by id; this one takes the name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
      std::fprintf(stderr, BuiltInText(kAlreadyDefinedMessage), row.name);
#pragma GCC diagnostic pop
      continue;
    }
    LogMessageLevel(g_game_log, kLoadedClassLevel, kLoadedClassMessage, row.name);
    m_creators.emplace(row.name, row.create);
  }
}

ObjectDef* DynamicClassMGR::CreateClass(const char* className, const char* genericTypeName) {
  auto found = className ? m_creators.find(className) : m_creators.end();
  if (found == m_creators.end()) {
    LogMessage(g_game_log, kNoClassMessage, className ? LogName(className).c_str() : "(null)");
    return nullptr;
  }
  ObjectDef* definition = found->second();
  int32_t type = -1;
  for (int32_t i = 0; i < 4 && genericTypeName; ++i) {
    // The match is exact: "Weapon" gives index 2, kWeaponType, while "weapon" matches nothing and
    // ends up as kGenericType.
    if (std::strcmp(genericTypeName, kGenericTypeNames[i]) == 0) type = i;
  }
  if (type < 0) {
    LogMessage(g_game_log, kUnknownGenericMessage, genericTypeName ? LogName(genericTypeName).c_str() : "(null)");
    type = kGenericType;
  }
  definition->genericType = type;
  return definition;
}

// Being local to the function, the registry is built at the first call, so static initialisers in
// other files can use it before this file's own have run.
DynamicClassMGR& TheDynamicClassMGR() {
  static DynamicClassMGR registry;
  return registry;
}

namespace {
// The registry is one of the objects the program makes before its entry.
[[maybe_unused]] const DynamicClassMGR& g_made_at_start = TheDynamicClassMGR();
}  // namespace

/*
 * Fills the global managers with the game's definitions and then builds prototypes from them.
 * LoadDefinitions runs the stages in order: class and item type registration, the data script, the
 * zone class and built-in item, and last the prototypes, which need the definitions in place. A
 * manager that is null has its steps skipped without failing the load.
 */
#include "client/session/definitions.h"

#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luapcall.h"
#include "objectengine/objectmanager.h"
#include "objects/addonmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/genericzoneobject.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "objects/object.h"

namespace {

// The ship damage classes, whose prototypes are always built at start.
constexpr const char* kDamageClasses[] = {
    "ship_frigate_damage_01", "ship_frigate_damage_02", "ship_frigate_damage_03", "ship_frigate_damage_04",
    "ship_frigate_damage_05", "ship_frigate_damage_06", "ship_frigate_damage_07", "ship_frigate_damage_08",
    "ship_capella_damage_01", "ship_capella_damage_02", "ship_capella_damage_03", "ship_capella_damage_04",
    "ship_capella_damage_05", "ship_capella_damage_06",
};

// One pump of the window input between the building steps; false when the
// player asked to quit.
bool StillRunning() { return !g_supervisor || g_supervisor->ProcessInput() != 0; }

// Input is pumped after each of the three stages, even one skipped for a null manager. A quit seen
// after the last stage still gives false.
bool BuildAllPrototypes() {
  if (g_object_manager) g_object_manager->BuildAllPrototypes();
  if (!StillRunning()) return false;
  if (g_addon_manager) g_addon_manager->InstantiateAll();
  if (!StillRunning()) return false;
  if (g_inventory_item_manager) g_inventory_item_manager->BuildAllPrototypes();
  return StillRunning();
}

void BuildDamageClassPrototypes() {
  if (!g_object_manager) return;
  for (const char* name : kDamageClasses) {
    ObjectDef* definition = g_object_manager->FindDefByName(name);
    // After a full build these classes may have their prototypes already; those are kept, and
    // unknown names are passed over.
    if (!definition || definition->prototype) continue;
    definition->BuildPrototype();
    // Read again because BuildPrototype may leave it null; the identity fields are copied from the
    // definition only when an object exists.
    if (Object* prototype = definition->prototype) {
      prototype->classId = static_cast<int32_t>(definition->classId);
      prototype->category = definition->category;
      prototype->genericType = definition->genericType;
    }
  }
}

}  // namespace

int LoadDefinitions(bool buildAll) {
  if (g_object_manager) g_object_manager->m_ClassDefs = &TheDynamicClassMGR();
  if (g_inventory_item_manager) RegisterItemTypeCreators(*g_inventory_item_manager);

  if (lua_State* L = LuaState) {
    // The script's results, or the loader's message, are not wanted here.
    const int top = lua_gettop(L);
    RunLuaScript("lua/datagen/makeobjtable_direct.lua");
    lua_settop(L, top);
  }
  LogPrintfLevel(g_game_log, 1, "object tables loaded.\n");

  RegisterLuaZoneClass();
  if (g_inventory_item_manager) {
    DefDescription head;
    head.name = "generalitem";
    head.className = "generalitem";
    head.genericTypeName = "0";
    const ParameterMap none;
    g_inventory_item_manager->DefineItem(head, none, kGeneralItemTypeId);
  }

  // Without buildAll the short circuit pumps no input, so the result is always 1. A quit returns
  // before the damage classes, and the definitions made so far stay registered.
  if (buildAll && !BuildAllPrototypes()) return 0;
  BuildDamageClassPrototypes();
  return 1;
}

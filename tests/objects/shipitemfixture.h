#pragma once
// Fixtures of the ship item, equipment item and engine tests: a ship class
// "fighter" with weapon ports on the mesh "hull", the add-on definitions of
// the run, an inventory of items by id that answers the scripts' item
// lookups and walks, and a sound driver that plays nothing.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "include/gksounddriver.h"
#include "objectengine/objectmanager.h"
#include "objects/addonitem.h"
#include "objects/addonmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/shipfixture.h"

namespace kestest {

// An item that writes down the commands it gets: "<command>" each.
class CommandNotingItem : public GenericInventoryItem {
 public:
  CommandNotingItem(int32_t id, int32_t itemKind, const ParameterMap& params) : GenericInventoryItem(1, params) {
    itemId = id;
    kind = itemKind;
  }
  int Do(int command, ItemArg first, ItemArg second) override {
    commands.push_back(command);
    return GenericInventoryItem::Do(command, first, second);
  }
  std::vector<int> commands;
};

class ShipItemTest : public ShipTest {
 protected:
  using Entries = std::initializer_list<std::pair<const char*, const char*>>;

  ShipItemTest() {
    // Sound plays only once a test gives the render core its driver.
    sound.reset();
    g_object_manager = &manager;
    manager.m_ClassDefs = &TheDynamicClassMGR();
    g_addon_manager = &addons;
    // Seven weapon ports after the engine and the power cell: Gun1 to Gun7
    // at indices 2 to 8, Gun1 to Gun5 small and Gun6 and Gun7 large.
    for (int i = 1; i <= 7; ++i) {
      // Appended, not concatenated: GCC 12 warns falsely about the latter.
      std::string name = "g";
      name += std::to_string(i);
      Node(name.c_str(), "Type = 1", {0, 1.0f * i, 2.0f * i});
    }
  }
  ~ShipItemTest() override {
    items.clear();
    engine.Clear();
    Clear3DSounds();
    sound.reset();
    manager.ClearDefinitions();
    addons.Clear();
    g_addon_manager = nullptr;
    g_object_manager = nullptr;
    g_supervisor = nullptr;
  }

  void Node(const char* name, const char* description, const Float3& at = {}) {
    MeshAttachment node;
    node.name = name;
    node.properties = description;
    node.position = at;
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }

  static constexpr const char* kPorts = "Gun1=g1,0|Gun2=g2,0|Gun3=g3,0|Gun4=g4,0|Gun5=g5,0|Gun6=g6,1|Gun7=g7,1|";

  uint32_t DefineShip(Entries extra = {}, const char* name = "fighter") {
    ParameterMap params;
    SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"ActivePorts", kPorts}});
    SetParams(params, extra);
    DefDescription description;
    description.name = name;
    description.className = "StdShipClass";
    description.genericTypeName = "Ship";
    return manager.DefineClass(description, params, kNoClassId);
  }
  void DefineAddOn(const char* name, Entries entries) {
    ParameterMap params;
    SetParams(params, entries);
    addons.AddDef(name, params);
  }

  // A ship item of the class "fighter" (defined first when missing) with
  // the id, in the inventory.
  ShipItem* MakeShipItem(int32_t id, Entries extra = {}) {
    if (!manager.FindDefByName("fighter")) DefineShip();
    ParameterMap params;
    SetParams(params, {{"ship", "fighter"}});
    SetParams(params, extra);
    auto* item = new ShipItem(7, params);
    item->kind = kItemShip;
    item->itemId = id;
    items[id] = InventoryItemHandle(item);
    return item;
  }
  AddonItem* MakeAddonItem(int32_t id, int32_t container, Entries entries) {
    ParameterMap params;
    SetParams(params, entries);
    auto* item = new AddonItem(8, params);
    item->kind = kItemAddOn;
    item->itemId = id;
    item->containerId = container;
    items[id] = InventoryItemHandle(item);
    return item;
  }
  // An equipment item whose add-on is a probe writing into the journal.
  AddonItem* MakeProbeItem(int32_t id, int32_t container, std::vector<std::string>* journal) {
    AddonItem* item = MakeAddonItem(id, container, {});
    auto* probe = new ProbeAddOn(journal);
    probe->m_itemId = id;
    item->m_addOn = probe;
    return item;
  }
  GenericInventoryItem* MakeCargo(int32_t id, int32_t container, double quantity, float mass, uint32_t volume) {
    ParameterMap params;
    auto* item = new GenericInventoryItem(9, params);
    item->itemId = id;
    item->containerId = container;
    item->quantity = quantity;
    item->mass = mass;
    item->volume = volume;
    items[id] = InventoryItemHandle(item);
    return item;
  }
  InventoryItemHandle Handle(int32_t id) { return items[id]; }

  // Installs a supervisor with a sound driver.
  void WithSoundDriver() {
    g_supervisor = &supervisor;
    sound = std::make_unique<RunningSound>(
        std::vector<TestSound>{{"ship.engine", true}, {"ship.engine.turbo", true}, {"ship.engine.bov"}}, &supervisor);
  }

  ObjectManager manager;
  AddOnManager addons;
  ScriptAnswers answers;
  std::map<int32_t, InventoryItemHandle>& items = answers.items;
  Supervisor supervisor;
};

}  // namespace kestest

// The definitions at session start: the item kinds, the data script, the
// scripts' zone class, the built-in item, building every prototype with a
// quit between the steps, and the damage classes' prototypes.
#include "client/session/definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/supervisor/supervisor.h"
#include "objects/addonmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/genericinventoryitem.h"
#include "objects/genericzoneobject.h"
#include "objects/inventoryitemmanager.h"
#include "tests/client/clienttest.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/postedquit.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// Answers a quit on the pump of the given number (1 = the first).
class QuittingDriver : public kestest::RecordingGKGL {
 public:
  // The count goes up before the comparison, so quitOnPump = 2 answers 0 on the second call and 1
  // on the others. With quitOnPump = 0 no quit comes, since the count is already 1 at the first
  // comparison.
  int32_t PumpMessages(int32_t) override { return ++pumps == quitOnPump ? 0 : 1; }
  int pumps = 0;
  int quitOnPump = 0;
};

// A class whose prototype building is written down in order.
class NotedDef : public ObjectDef {
 public:
  NotedDef(std::vector<std::string>* built, int32_t cat, int32_t generic) : m_built(built) {
    category = cat;
    genericType = generic;
  }
  // The name is noted on each call, even when a prototype is already there, so the list shows
  // which definitions the loader asked to build and not just which ones made an object.
  void BuildPrototype() override {
    m_built->push_back(name);
    // Made bare, as a family's factory may: the loader stamps it.
    if (!prototype) prototype = new WGAFObject;
  }

 private:
  // Borrowed from the fixture, not owned: nothing may build this definition once the fixture's
  // list is gone.
  std::vector<std::string>* m_built;
};

class DefinitionsTest : public sessiontest::SessionTest {
 protected:
  DefinitionsTest() {
    g_inventory_item_manager = &items;
    g_addon_manager = &addons;
    driver.SetMode(0, "test");
    supervisor.SetGraphicsDriver(&driver);
    g_supervisor = &supervisor;
  }
  // Each manager is emptied while its global still points at it, and all three globals are null
  // before the members behind them are destroyed.
  ~DefinitionsTest() override {
    g_supervisor = nullptr;
    items.Destroy();
    g_inventory_item_manager = nullptr;
    addons.Clear();
    g_addon_manager = nullptr;
  }
  // Defines an item of the given class, builds its prototype and reads the kind from that. A
  // missing prototype gives -1, because 0 is a real answer: "generalitem" has it.
  int32_t KindOf(const char* typeName) {
    DefDescription head;
    const std::string name = std::string("item_") + typeName;
    head.name = name.c_str();
    head.className = typeName;
    ParameterMap none;
    InventoryItemHandle prototype = items.GetPrototype(items.DefineItem(head, none, InventoryItemManager::kHashedId));
    return prototype ? static_cast<GenericInventoryItem*>(prototype.Get())->kind : -1;
  }
  NotedDef* AddNoted(const char* name, uint32_t id) {
    auto* def = new NotedDef(&built, 9, 1);
    g_object_manager->RegisterDef(name, def, id);
    return def;
  }

  InventoryItemManager items;
  AddOnManager addons;
  // Declared before the supervisor, so it is destroyed after it and the supervisor's driver
  // pointer holds for the supervisor's whole life.
  QuittingDriver driver;
  Supervisor supervisor;
  std::vector<std::string> built;
};

TEST_F(DefinitionsTest, LoadsTheKindsTheScriptTheZoneClassAndTheBuiltInItem) {
  // The script counts its own runs, so the later check for 1 fails both when it was skipped and
  // when it ran twice.
  dir.write("lua/datagen/makeobjtable_direct.lua", "ran = (ran or 0) + 1");
  g_log_verbosity = 1;
  clienttest::CapturedLog log;
  EXPECT_EQ(LoadDefinitions(false), 1);
  EXPECT_EQ(g_object_manager->m_ClassDefs, &TheDynamicClassMGR());
  EXPECT_EQ(sessiontest::RunChunk(L(), "assert(ran == 1)"), "");
  EXPECT_EQ(log.lines, (std::vector<std::string>{"object tables loaded.\n"}));

  for (const auto& [type, kind] :
       {std::pair{"ship", 1}, {"addon", 2}, {"flag", 3}, {"storage", 4}, {"mission", 5}, {"generalitem", 0}}) {
    EXPECT_EQ(KindOf(type), kind) << type;
  }

  ObjectDef* zone = g_object_manager->FindDefByName("lua_zone");
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(g_object_manager->FindDef(10000), zone);
  EXPECT_EQ(items.GetItemTypeByName("generalitem"), 0x95988f8fu);
  // Nothing was built up front but what the damage classes need.
  EXPECT_EQ(g_object_manager->FindDef(sessiontest::kPlainClass)->prototype, nullptr);
  EXPECT_EQ(driver.pumps, 0);
}

// No data script is written here, unlike in the test above. The load must still answer 1, log its
// line and register the zone class.
TEST_F(DefinitionsTest, AFailingScriptStillReportsTheTablesLoaded) {
  g_log_verbosity = 1;
  testing::internal::CaptureStdout();
  clienttest::CapturedLog log;
  EXPECT_EQ(LoadDefinitions(false), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.lines, (std::vector<std::string>{"object tables loaded.\n"}));
  EXPECT_NE(g_object_manager->FindDefByName("lua_zone"), nullptr);
}

TEST_F(DefinitionsTest, BuildingEverythingStopsWhenAPumpAnswersQuit) {
  DefDescription head;
  head.name = "crate";
  head.className = "flag";
  ParameterMap none;
  const uint32_t crate = items.DefineItem(head, none, InventoryItemManager::kHashedId);

  // The quit comes between two building steps: the load answers 0 and pumps no third time, but the
  // plain class built before it keeps its prototype.
  driver.quitOnPump = 2;
  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadDefinitions(true), 0);
  EXPECT_EQ(driver.pumps, 2);
  EXPECT_TRUE(kestest::TakePostedQuit()) << "the quit was not handed on";
  EXPECT_NE(g_object_manager->FindDef(sessiontest::kPlainClass)->prototype, nullptr);
  // With the quit off and the count back at 0, the same load is run again over the partly built
  // definitions. It must now pass all three pumps and answer 1.
  driver.quitOnPump = 0;
  driver.pumps = 0;
  EXPECT_EQ(LoadDefinitions(true), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(driver.pumps, 3);
  EXPECT_TRUE(items.GetPrototype(crate));
}

// The names are registered out of order on purpose: the expected list follows neither the order of
// registration nor the ids (42, 41, 40).
TEST_F(DefinitionsTest, DamageClassesGetStampedPrototypesInTheirOrder) {
  AddNoted("ship_capella_damage_06", 40);
  AddNoted("ship_frigate_damage_08", 41);
  NotedDef* first = AddNoted("ship_frigate_damage_01", 42);
  NotedDef* ready = AddNoted("ship_capella_damage_01", 43);
  // This one already has a prototype, so the loader must pass it over: its name is absent from the
  // expected list although the class is a damage class.
  ready->SetPrototype(new WGAFObject);
  AddNoted("ship_capella_damage_07", 44);  // not one of them

  testing::internal::CaptureStdout();
  EXPECT_EQ(LoadDefinitions(false), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(built,
            (std::vector<std::string>{"ship_frigate_damage_01", "ship_frigate_damage_08", "ship_capella_damage_06"}));
  ASSERT_NE(first->prototype, nullptr);
  // BuildPrototype made a bare object, so these values can only come from the loader's stamping:
  // 42 is the id given at registration, 9 and 1 are the category and generic type AddNoted sets.
  EXPECT_EQ(first->prototype->classId, 42);
  EXPECT_EQ(first->prototype->category, 9);
  EXPECT_EQ(first->prototype->genericType, 1);
}

}  // namespace

// The registry of class families, the factories' prototypes and the reload
// of every live object of a class defined again.
#include "objects/dynamicclassmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/beamer.h"
#include "objects/beamfence.h"
#include "objects/fixedobject.h"
#include "objects/navpointobject.h"
#include "objects/ngon.h"
#include "objects/powerupobject.h"
#include "objects/safezoneobject.h"
#include "objects/stationobject.h"
#include "objects/stdexplosion.h"
#include "objects/stdmine.h"
#include "objects/stdmissile.h"
#include "objects/stdship.h"
#include "objects/stringmaps.h"
#include "objects/ubermissile.h"
#include "objects/weaponmine.h"
#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

// Connects a manager to the real class registry, so that a definition goes the full way from
// family name to factory and prototype. Teardown order matters: the live objects go first, then
// the definitions with their prototypes, and the global manager pointer is cleared last.
class ClassRegistryTest : public StdObjectTest {
 protected:
  ClassRegistryTest() {
    g_object_manager = &manager;
    manager.m_ClassDefs = &TheDynamicClassMGR();
  }
  ~ClassRegistryTest() override {
    engine.Clear();
    manager.ClearDefinitions();
    g_object_manager = nullptr;
  }

  // Returns the class id, or kNoClassId when the family is unknown. Using a name a second time
  // redefines that class under the id it already has, which the reload test relies on.
  uint32_t Define(const char* name, const char* family, const char* type,
                  std::initializer_list<std::pair<const char*, const char*>> entries) {
    ParameterMap params;
    kestest::SetParams(params, entries);
    DefDescription description;
    description.name = name;
    description.className = family;
    description.genericTypeName = type;
    return manager.DefineClass(description, params, kNoClassId);
  }
  // The caller owns the returned reference. The object is not entered into the world here.
  Object* Spawn(uint32_t classId, uint16_t serial) {
    _object record;
    record.classId = static_cast<int32_t>(classId);
    record.id = MakeObjectKey(kLocal, serial);
    return manager.CreateObject(&record);
  }

  ObjectManager manager;
};

// A plain function per type, so a table row can hold the check as a function pointer. It also
// accepts classes derived from T and answers false for null.
template <typename T>
bool Is(Object* object) {
  return dynamic_cast<T*>(object) != nullptr;
}

// Neither check would do alone: StdMissileClass and StdTorpedoClass both make a StdMissile and
// differ only in category, 2 against 8, while category 14 is shared by three families of different
// types. The prototype is checked as well as a spawned object.
TEST_F(ClassRegistryTest, TheSixteenFamiliesInTheirOrderWithTheirCategories) {
  const struct {
    const char* name;
    int32_t category;
    bool (*isOfClass)(Object*);
  } expected[] = {
      {"StdObjectClass", 0, Is<FixedObject>},     {"StdShipClass", 1, Is<StdShip>},
      {"StdMissileClass", 2, Is<StdMissile>},     {"StdTorpedoClass", 8, Is<StdMissile>},
      {"UberMissileClass", 3, Is<UberMissile>},   {"SafeZoneClass", 14, Is<SafeZoneObject>},
      {"StdMineClass", 4, Is<StdMine>},           {"WeaponMineClass", 5, Is<WeaponMine>},
      {"StdExplosionClass", 9, Is<StdExplosion>}, {"BeamClass", 7, Is<Beamer>},
      {"BeamFenceClass", 14, Is<BeamFence>},      {"SpawnZoneClass", 15, Is<SpawnZoneObject>},
      {"PowerUpClass", 6, Is<PowerUpObject>},     {"StationObjectClass", 0, Is<StationObject>},
      {"NavPointClass", 13, Is<NavPointObject>},  {"NGonClass", 14, Is<NGon>},
  };
  const auto table = ClassCreatorTable();
  // Must stop the test on a mismatch, because the loop indexes the expected rows by the table's
  // size.
  ASSERT_EQ(table.size(), std::size(expected));
  EXPECT_EQ(TheDynamicClassMGR().Count(), table.size());
  for (size_t row = 0; row < table.size(); ++row) {
    SCOPED_TRACE(expected[row].name);
    EXPECT_STREQ(table[row].name, expected[row].name);
    const std::string name = "class" + std::to_string(row);
    const uint32_t id = Define(name.c_str(), expected[row].name, "Fixed", {});
    ASSERT_NE(id, kNoClassId);
    ObjectDef* definition = manager.FindDef(id);
    EXPECT_EQ(definition->category, expected[row].category);
    EXPECT_EQ(definition->genericType, 3);
    Object* object = Spawn(id, static_cast<uint16_t>(row + 1));
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(expected[row].isOfClass(object));
    EXPECT_TRUE(expected[row].isOfClass(definition->prototype));
    EXPECT_EQ(object->classId, static_cast<int32_t>(id));
    EXPECT_EQ(object->category, expected[row].category);
    EXPECT_EQ(object->genericType, 3);
    object->Release();
  }
  // Only the spawn zone of the zones stays out of the proximity pass.
  EXPECT_EQ(manager.FindDefByName("class5")->prototype->proximity, 1);
  // The classes were named after their rows: class5 is the SafeZoneClass and class11 the
  // SpawnZoneClass.
  EXPECT_EQ(manager.FindDefByName("class11")->prototype->proximity, 0);
}

// Case counts, so "ship" is not "Ship". An unmatched name still yields a definition, with type 0
// and an error in the log.
TEST_F(ClassRegistryTest, GenericTypesAreMatchedExactly) {
  const struct {
    const char* name;
    int32_t type;
  } cases[] = {{"Generic", 0}, {"Ship", 1}, {"Weapon", 2}, {"Fixed", 3}, {"ship", 0}, {"", 0}};
  for (const auto& c : cases) {
    log.text.clear();
    ObjectDef* definition = TheDynamicClassMGR().CreateClass("StdObjectClass", c.name);
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->genericType, c.type) << c.name;
    // Type 0 is both the value of "Generic" and the fallback, so only the log tells the two apart.
    const bool known = c.type != 0 || std::string(c.name) == "Generic";
    EXPECT_EQ(log.text, known ? "" : std::string("Error: unknown generic_class_name '") + c.name + "'\n");
    // CreateClass was called past the manager, so the definition belongs to the test.
    delete definition;
  }
}

// The registry answers null and logs the name; DefineClass passes the failure on as kNoClassId.
TEST_F(ClassRegistryTest, AnUnknownFamilyMakesNoDefinition) {
  EXPECT_EQ(TheDynamicClassMGR().CreateClass("StdRockClass", "Fixed"), nullptr);
  EXPECT_EQ(log.text, "no luck creating object def StdRockClass\n");
  EXPECT_EQ(Define("Rock", "StdRockClass", "Fixed", {}), kNoClassId);
}

// The first row of a name wins. The second "A" borrows the creator of table row 2, whose category
// is 2, so category 0 proves that it did not replace the first.
TEST_F(ClassRegistryTest, ARepeatedFamilyNameIsReportedAndSkipped) {
  const ClassCreatorRow rows[] = {
      {"A", ClassCreatorTable()[0].create}, {"B", ClassCreatorTable()[1].create}, {"A", ClassCreatorTable()[2].create}};
  // Capturing has to begin before the constructor runs, since the message is written while the
  // rows are registered.
  testing::internal::CaptureStderr();
  DynamicClassMGR registry(rows);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "A already defined\n");
  EXPECT_EQ(registry.Count(), 2u);
  ObjectDef* a = registry.CreateClass("A", "Generic");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->category, 0);  // the first row's
  delete a;
}

// Objects are found for the reload through a count kept per class id, which includes the prototype
// and objects outside the world.
TEST_F(ClassRegistryTest, ADefinitionAgainReloadsEveryLiveObjectAndThePrototype) {
  const uint32_t id = Define("Rock", "StdObjectClass", "Fixed", {{"RadarBlip", "1"}, {"SoundLoop", "hum"}});
  auto* first = static_cast<StdObject*>(Spawn(id, 1));
  auto* second = static_cast<StdObject*>(Spawn(id, 2));
  Enter(second);
  auto* prototype = static_cast<StdObject*>(manager.FindDef(id)->prototype);
  // The prototype and the two spawned objects make three. Just one sound is registered, because
  // only the second object has entered the world.
  EXPECT_EQ(OEObject::RegisteredCount(id), 3u);
  EXPECT_EQ(Registered3DSounds().size(), 1u);

  Define("Rock", "StdObjectClass", "Fixed", {{"RadarBlip", "6"}, {"SoundLoop", "buzz"}});
  // The prototype is reloaded in place, so pointers to it stay good after a redefinition.
  EXPECT_EQ(manager.FindDef(id)->prototype, prototype);  // not rebuilt
  for (StdObject* object : {prototype, first, second}) {
    EXPECT_EQ(object->radarBlip, 6);
    EXPECT_EQ(object->soundLoop, "buzz");
  }
  // Only the object in the world sounds.
  ASSERT_EQ(Registered3DSounds().size(), 1u);
  EXPECT_EQ(Registered3DSounds()[0]->m_soundName, "buzz");

  // An object whose class id changed still leaves the registry it entered.
  first->classId = 99;
  first->Release();
  EXPECT_EQ(OEObject::RegisteredCount(id), 2u);
  Define("Rock", "StdObjectClass", "Fixed", {{"RadarBlip", "8"}});
  EXPECT_EQ(second->radarBlip, 8);
}

// A second InitStringMaps keeps the existing maps, so pointers to them stay good. FreeStringMaps
// resets the global to null and may be called again when there is nothing left to free.
TEST(StringMaps, MadeOnceAndFreedSafely) {
  InitStringMaps();
  ObjectStringMaps* maps = g_object_string_maps;
  ASSERT_TRUE(maps);
  EXPECT_TRUE(maps->first.empty() && maps->second.empty());
  InitStringMaps();
  EXPECT_EQ(g_object_string_maps, maps);
  FreeStringMaps();
  EXPECT_EQ(g_object_string_maps, nullptr);
  FreeStringMaps();
}

}  // namespace

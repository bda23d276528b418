/*
 * Tests the manager that turns named class descriptions into definitions with numeric ids, and the
 * table loaders that feed it. Most tests define classes through the fixture's helper, then check
 * ids, parameters, prototype build counts and lookups, by name or by an id whose high bit may be
 * set. Fake families supply the definitions, and a journal counts deleted objects. The manager and
 * the loader list are reached through globals, so the fixture sets up and tears down both around
 * each test.
 */
#include "objectengine/objectmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectengine/parametertableloader.h"
#include "objects/object.h"
#include "tests/objectengine/oefixture.h"

using kestest::CountingObject;
using kestest::FakeClassDefs;
using kestest::FakeDef;
using kestest::ObjectJournal;

namespace {

// Members are destroyed in reverse order, so the manager goes while the families it points to, and
// the journal they point to, still exist. The destructor body runs before that, so the loaders are
// destroyed while their manager is alive.
class ObjectManagerTest : public ::testing::Test {
 protected:
  ObjectManagerTest() {
    manager.m_ClassDefs = &families;
    g_object_manager = &manager;
  }
  ~ObjectManagerTest() override {
    g_object_manager = nullptr;
    DestroyParameterTableLoaders();
  }

  // With kNoClassId the manager picks the id; any other value asks for that id. The parameters are
  // a local map, so a test that must see what is left in the map calls DefineClass itself.
  uint32_t Define(const char* name, std::vector<std::pair<const char*, const char*>> entries,
                  const char* family = "Fake", const char* type = "Ship", uint32_t id = kNoClassId) {
    ParameterMap params;
    for (auto& [key, value] : entries) params.Set(key, value);
    return manager.DefineClass({name, family, type}, params, id);
  }
  // The cast is unchecked and relies on the definitions coming from the fake families; an unknown
  // name gives null.
  FakeDef* Def(const char* name) { return static_cast<FakeDef*>(manager.FindDefByName(name)); }

  ObjectJournal journal;
  FakeClassDefs families{&journal};
  kestest::CapturedLog log;
  ObjectManager manager;
};

TEST_F(ObjectManagerTest, ARedefinitionKeepsItsIdAndTakesTheNewParameters) {
  EXPECT_EQ(Define("A", {{"Mass", "5"}, {"Mesh", "a"}}), 0u);
  EXPECT_EQ(Define("B", {}), 1u);
  // Building A's prototype first gives the redefinition something to rebuild. B never gets one, so
  // its count stays 0.
  Def("A")->GetPrototype();
  EXPECT_EQ(Def("A")->builds, 1);
  // The name decides here: A keeps id 0 although 40 is asked for.
  EXPECT_EQ(Define("A", {{"Mass", "6"}}, "Other", "Fixed", 40), 0u);

  FakeDef* a = Def("A");
  EXPECT_STREQ(a->GetParameter("Mass"), "6");
  // The new parameters replace the old set and are not merged into it, so Mesh is gone.
  EXPECT_EQ(a->GetParameter("Mesh"), nullptr);
  EXPECT_EQ(a->genericType, 1);  // the family and type of the first definition stay
  EXPECT_EQ(a->builds, 2);       // the prototype it had was built again
  EXPECT_EQ(Def("B")->builds, 0);
  EXPECT_EQ(manager.FindDef(0), a);
  // 0x8001 without its high bit is 1, B's id.
  EXPECT_EQ(manager.FindDef(0x8001), Def("B"));
  EXPECT_EQ(manager.FindDefByName("a"), nullptr);
}

TEST_F(ObjectManagerTest, TheParametersMoveIntoTheDefinition) {
  ParameterMap params;
  params.Set("Radius", "4");
  params.Set("Empty", "");
  EXPECT_EQ(manager.DefineClass({"A", "Fake", "Generic"}, params, kNoClassId), 0u);
  EXPECT_EQ(params.Count(), 0u);
  FakeDef* a = Def("A");
  // Two parameters were set, but the one with an empty value is not kept.
  EXPECT_EQ(a->params.Count(), 1u);
  a->SetParameter("Radius", "");
  a->SetParameter(nullptr, "1");
  a->SetParameter("Radius", "9");
  EXPECT_STREQ(a->GetParameter("Radius"), "9");
  EXPECT_EQ(a->GetParameter("Empty"), nullptr);
  EXPECT_EQ(a->GetParameter(nullptr), nullptr);
}

TEST_F(ObjectManagerTest, AnUnknownFamilyOrTypeDefinesNothing) {
  struct Case {
    const char* family;
    const char* type;
  };
  for (const Case& c : {Case{"Nope", "Ship"}, Case{"Fake", "Boat"}, Case{nullptr, "Ship"}, Case{"Fake", nullptr}}) {
    ParameterMap params;
    params.Set("Mass", "1");
    EXPECT_EQ(manager.DefineClass({"A", c.family, c.type}, params, kNoClassId), kNoClassId);
    // A refused definition leaves the parameters with the caller, while a successful one empties
    // the map.
    EXPECT_STREQ(params.GetString("Mass", nullptr), "1");
  }
  ParameterMap params;
  EXPECT_EQ(manager.DefineClass({nullptr, "Fake", "Ship"}, params, kNoClassId), kNoClassId);
  EXPECT_TRUE(manager.Definitions().empty());
}

TEST_F(ObjectManagerTest, ClassNamesAreLookedUpByTheLow15Bits) {
  for (const char* name : {"A", "B", "C", "D"}) Define(name, {});
  EXPECT_STREQ(ObjectClassName(0x8003), "D");
  EXPECT_STREQ(ObjectClassName(3), "D");
  // Four classes take ids 0 to 3, so 4 is the first id without a definition.
  EXPECT_STREQ(ObjectClassName(4), "unknown");
  g_object_manager = nullptr;
  EXPECT_STREQ(ObjectClassName(3), "unknown");
}

TEST_F(ObjectManagerTest, IdsStartAgainAfterTheDefinitionsAreCleared) {
  Define("A", {});
  Define("B", {});
  Def("A")->GetPrototype();
  manager.ClearDefinitions();
  EXPECT_EQ(journal.deleted, 1);  // the prototype went with its definition
  EXPECT_EQ(manager.FindDefByName("A"), nullptr);
  // B had id 1 before the clear; with no definitions left, numbering starts from 0.
  EXPECT_EQ(Define("B", {}), 0u);
}

TEST_F(ObjectManagerTest, ACreatedObjectHasOneReferenceAndIsNotInTheWorld) {
  Define("A", {});
  Define("S", {}, "Fake", "Weapon");
  _object record;
  record.classId = 0x8001;
  record.id = MakeObjectKey(4, 9);
  record.position = {1, 2, 3};
  Object* object = manager.CreateObject(&record);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->refCount, 1);
  EXPECT_EQ(object->valid, 0);
  EXPECT_EQ(object->id, record.id);
  // The object keeps the record's id with its high bit, while the prototype below holds the plain
  // 1.
  EXPECT_EQ(object->classId, 0x8001);
  EXPECT_FLOAT_EQ(object->position.z, 3);
  // The prototype took the definition's category and generic type.
  Object* prototype = Def("S")->prototype;
  EXPECT_EQ(prototype->classId, 1);
  EXPECT_EQ(prototype->category, 3);
  EXPECT_EQ(prototype->genericType, 2);
  EXPECT_EQ(object->genericType, 2);
  EXPECT_EQ(prototype->refCount, 1);
  // This drops the only reference, so the object is deleted; the count of 1 shows that the
  // prototype stays.
  object->Release();
  EXPECT_EQ(journal.deleted, 1);

  record.classId = 5;
  EXPECT_EQ(manager.CreateObject(&record), nullptr);
  EXPECT_EQ(manager.CreateObject(nullptr), nullptr);
}

TEST_F(ObjectManagerTest, AChosenIdThatIsTakenGivesTheNextFreeOne) {
  EXPECT_EQ(Define("A", {}), 0u);
  EXPECT_EQ(Define("Z", {}, "Fake", "Ship", 1), 1u);
  // Ids 0, 1 and 3 leave 2 free, yet the next class gets 4: the search goes upwards from the
  // computed id and does not return to the gap.
  EXPECT_EQ(Define("Y", {}, "Fake", "Ship", 3), 3u);
  // Three classes: the computed id 3 is taken.
  EXPECT_EQ(Define("B", {}), 4u);
  EXPECT_NE(log.text.find("class id 3 is taken, B gets 4"), std::string::npos);
  EXPECT_EQ(manager.Definitions().size(), 4u);
}

TEST_F(ObjectManagerTest, AnExplicitIdInUseReplacesItsDefinitionWhole) {
  Define("A", {});
  // Unlike a computed id, an explicit one does not move on when taken: a new name with id 0 pushes
  // A out.
  EXPECT_EQ(Define("Zone", {}, "Fake", "Generic", 0), 0u);
  EXPECT_EQ(manager.FindDefByName("A"), nullptr);
  EXPECT_EQ(manager.FindDef(0), Def("Zone"));
  EXPECT_EQ(manager.Definitions().size(), 1u);
}

TEST_F(ObjectManagerTest, GenericTypeListsAndPrototypesFollowTheIds) {
  Define("A", {}, "Fake", "Ship", 5);
  Define("B", {}, "Fake", "Fixed", 2);
  Define("C", {}, "Fake", "Ship", 1);
  std::vector<ObjectDef*> ships;
  manager.FindByGenericType(1, ships);
  // The list is in id order, C with 1 before A with 5, not in order of definition.
  EXPECT_EQ(ships, (std::vector<ObjectDef*>{Def("C"), Def("A")}));
  Def("B")->GetPrototype();
  manager.BuildAllPrototypes();
  EXPECT_EQ(Def("A")->builds, 1);
  // B's prototype existed already, and building them all must not build it twice.
  EXPECT_EQ(Def("B")->builds, 1);
  EXPECT_EQ(Def("C")->builds, 1);
}

TEST_F(ObjectManagerTest, TheObjectLoaderDefinesThroughItsManagerWhileItLives) {
  ParameterTableLoader* loader = FindParameterTableLoader("object");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(FindParameterTableLoader("item"), nullptr);
  EXPECT_EQ(FindParameterTableLoader(nullptr), nullptr);
  ParameterMap params;
  params.Set("Mass", "2");
  EXPECT_EQ(loader->Define({"A", "Fake", "Ship"}, params), 0);
  EXPECT_EQ(params.Count(), 0u);
  loader->Clear();
  EXPECT_TRUE(manager.Definitions().empty());

  // A manager that goes leaves its loader on the list, defining nothing.
  auto* other = new ObjectManager;
  other->m_ClassDefs = &families;
  ParameterTableLoader* orphan = nullptr;
  // Both managers have a loader of this kind on the list, and the search returns the one
  // registered first.
  ASSERT_EQ(FindParameterTableLoader("object"), loader);
  delete other;
  DestroyParameterTableLoaders();
  EXPECT_EQ(FindParameterTableLoader("object"), nullptr);
  // The list starts again with the next registration; this manager's
  // loader is gone, and the manager survives that.
  auto* fresh = new ObjectManager;
  fresh->m_ClassDefs = &families;
  orphan = FindParameterTableLoader("object");
  ASSERT_NE(orphan, nullptr);
  delete fresh;
  // The loader outlives its manager here, so neither this call nor Clear may reach into the
  // deleted one.
  EXPECT_EQ(orphan->Define({"A", "Fake", "Ship"}, params), kNoClassId);
  orphan->Clear();
}

TEST(ParameterTableLoaders, TheListIsDestroyedInOrderOfRegistration) {
  struct Loader : ParameterTableLoader {
    // The loaders write to this vector from their destructors, so it must outlive them.
    Loader(const char* k, std::vector<std::string>* g) : kind(k), gone(g) {}
    ~Loader() override { gone->push_back(kind); }
    void Clear() override {}
    const char* GetKind() override { return kind; }
    uint16_t Define(const DefDescription&, ParameterMap&) override { return 1; }
    const char* kind;
    std::vector<std::string>* gone;
  };
  std::vector<std::string> gone;
  auto* first = new Loader("item", &gone);
  RegisterParameterTableLoader(first);
  RegisterParameterTableLoader(nullptr);
  RegisterParameterTableLoader(new Loader("addon", &gone));
  RegisterParameterTableLoader(new Loader("item", &gone));
  // Registering a loader again must not list it twice, or it would be deleted twice; the expected
  // list has three names, with nothing for the null either.
  RegisterParameterTableLoader(first);
  EXPECT_EQ(FindParameterTableLoader("item"), first);
  DestroyParameterTableLoaders();
  EXPECT_EQ(gone, (std::vector<std::string>{"item", "addon", "item"}));
  // Destroying an already empty list must do nothing.
  DestroyParameterTableLoaders();
}

}  // namespace

// Compiled on its own: its helpers share names with other tests of the folder.
// The standard object's parameters: selection, scale, collision shape and
// its swept line, mass and centre of mass, the explosion class, and the
// command table.
#include "objects/stdobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gk/scene/gkmeshobject.h"
#include "objects/objectfactories.h"
#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

void ExpectVector(const Float3& actual, const Float3& expected) {
  EXPECT_FLOAT_EQ(actual.x, expected.x);
  EXPECT_FLOAT_EQ(actual.y, expected.y);
  EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// The match is exact and case-sensitive. Other spellings, "1" and an absent parameter all leave
// the object selectable.
TEST_F(StdObjectTest, OnlyTheExactTextTrueMakesAnObjectUnselectable) {
  const struct {
    const char* text;
    int32_t selectable;
  } cases[] = {{"true", 0}, {"True", 1}, {"TRUE", 1}, {"yes", 1}, {"1", 1}, {nullptr, 1}};
  for (const auto& c : cases) {
    StdObject* object = c.text ? Make({{"UnSelectable", c.text}}) : Make({});
    // Starts at -1, which is neither answer, so a command that returns true without writing would
    // be caught.
    int32_t selectable = -1;
    EXPECT_TRUE(object->Do(kCmdGetSelectable, &selectable));
    EXPECT_EQ(selectable, c.selectable) << (c.text ? c.text : "(absent)");
    Drop(object);
  }
}

TEST_F(StdObjectTest, ScaleTakesOneTwoOrThreeNumbersAndScalesMeshAndShape) {
  const struct {
    const char* text;
    // One number applies to all three axes. With two, the third axis stays 1, and text without a
    // number gives 1 on each axis.
    Float3 scale;
  } cases[] = {{"2", {2, 2, 2}}, {"2 3", {2, 3, 1}}, {"2 3 4", {2, 3, 4}}, {"x", {1, 1, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    StdObject* object = Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"Scale", c.text}});
    ExpectVector(object->scale, c.scale);
    ExpectVector(object->modelScale, c.scale);
    ASSERT_TRUE(object->mesh);
    ExpectVector(object->mesh->m_scale, c.scale);
    // The flag follows the presence of the parameter and not its value: "x" ends up at scale 1 and
    // is still flagged, while the object without Scale below is not.
    EXPECT_TRUE(object->mesh->m_flags & GK3DObject::kScaled);
    // The sphere has to cover the longest axis, so the largest factor scales the hull's radius of
    // 10. "2 3 4" gives a radius of 40 and a square of 1600.
    const float largest = std::max(c.scale.x, std::max(c.scale.y, c.scale.z));
    EXPECT_FLOAT_EQ(object->radius, largest * 10);
    EXPECT_FLOAT_EQ(object->radiusSquared, largest * largest * 100);
    Drop(object);
  }
  StdObject* plain = Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}});
  ExpectVector(plain->scale, {1, 1, 1});
  EXPECT_FALSE(plain->mesh->m_flags & GK3DObject::kScaled);
  EXPECT_FLOAT_EQ(plain->radius, 10);
  Drop(plain);
}

// UseOBBLine is switched off by "false" but not by "0", which still selects the line shape. NoOG
// leaves no shape although a mesh is named, and so does having no mesh name at all.
TEST_F(StdObjectTest, TheCollisionShapeFollowsTheShapeParameters) {
  const struct {
    Entries entries;
    int32_t kind;
    bool hasModel;
  } cases[] = {
      {{{"MeshName", "hull"}}, 1, true},
      {{{"MeshName", "hull"}, {"UseOBBLine", "false"}}, 1, true},
      {{{"MeshName", "hull"}, {"UseOBBLine", "0"}}, 2, false},
      {{{"MeshName", "hull"}, {"UseOBBLine", "true"}}, 2, false},
      {{{"MeshName", "hull"}, {"UseOBBSphere", "yes"}}, 3, true},
      {{{"MeshName", "hull"}, {"UseOBBSphere", "false"}}, 1, true},
      {{{"MeshName", "hull"}, {"NoOG", "1"}}, 0, false},
      {{}, 0, false},
  };
  for (const auto& c : cases) {
    StdObject* object = Make(c.entries);
    EXPECT_EQ(object->shapeKind, c.kind);
    if (c.hasModel) {
      // Pointers are compared: objects share the one loaded model and do not own copies.
      EXPECT_EQ(object->model, LoadOBBModel("hull"));
    } else if (c.kind == 2) {
      // The line shape points into the object's own lineModel. Before the first step it has the
      // placeholder radius 25, squared 625.
      ASSERT_TRUE(object->lineModel);
      EXPECT_EQ(object->model, &object->lineModel->model);
      EXPECT_FLOAT_EQ(object->radius, 25);
      EXPECT_FLOAT_EQ(object->radiusSquared, 625);
      EXPECT_FLOAT_EQ(object->model->radius, 25);
    } else {
      EXPECT_EQ(object->model, nullptr);
    }
    Drop(object);
  }
}

// NoOG turns collision off, yet with this MeshAddType the model is still loaded and handed to the
// mesh as its volume shape. The radius is still scaled by the largest factor, 3 × 10 = 30.
TEST_F(StdObjectTest, AFogVolumeTakesItsShapeFromTheMeshAndDoesNotCollide) {
  StdObject* fog = Make(
      {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"MeshAddType", "5"}, {"NoOG", "1"}, {"Scale", "3 1 2"}});
  EXPECT_EQ(fog->shapeKind, 0);
  EXPECT_EQ(fog->model, LoadOBBModel("hull"));
  EXPECT_EQ(fog->mesh->m_volumeshape, LoadOBBModel("hull"));
  EXPECT_FLOAT_EQ(fog->radius, 30);
  ExpectVector(fog->modelScale, {3, 1, 2});
  Drop(fog);
}

TEST_F(StdObjectTest, TheSweptLineSpansTheLastStep) {
  StdObject* shot = Enter(Make({{"UseOBBLine", "yes"}}, kLocal, 3, {0, 0, 0}, {0, 0, -100}));
  Step();
  // One step lasts 0.032 s, so a speed of 100 covers 3.2 units.
  const float d = 3.2f;
  const LineModel& line = *shot->lineModel;
  ExpectVector(line.verts[0], {0, 0, -d});
  ExpectVector(line.verts[1], {0, 0, 0});
  // The first two corners are the same vertex, which collapses the triangle to a segment and lets
  // a line pass as a one-face model.
  EXPECT_EQ(line.face.v[0], &line.verts[0]);
  EXPECT_EQ(line.face.v[1], &line.verts[0]);
  EXPECT_EQ(line.face.v[2], &line.verts[1]);
  // The box is centred at -1.6 with a half-size of the whole length, 3.2. It spans -4.8 to 1.6 and
  // so reaches past both ends of the line.
  EXPECT_FLOAT_EQ(line.node.centre.z, -d / 2);
  EXPECT_FLOAT_EQ(line.node.half[2], d);
  EXPECT_FLOAT_EQ(line.model.radius, d);
  EXPECT_FLOAT_EQ(line.model.radiusSquared, d * d);
  EXPECT_FLOAT_EQ(shot->radius, d);
  EXPECT_FLOAT_EQ(shot->radiusSquared, d * d);

  // Each shot has a line of its own.
  StdObject* other = Make({{"UseOBBLine", "yes"}}, kLocal, 4);
  EXPECT_NE(other->model, shot->model);
  // This shot has not stepped, so it keeps the starting radius; a shared line would show 3.2 here.
  EXPECT_FLOAT_EQ(other->model->radius, 25);
  Drop(other);
}

// A model that cannot be loaded is not fatal: the object is built without a shape and the failure
// is logged by name.
TEST_F(StdObjectTest, AMissingCollisionModelIsLoggedAndLeavesNoShape) {
  StdObject* object = Make({{"MeshName", "nothing"}});
  EXPECT_NE(log.text.find("Error loading OBBTree for nothing.\n"), std::string::npos) << log.text;
  EXPECT_EQ(object->shapeKind, 0);
  EXPECT_EQ(object->model, nullptr);
  Drop(object);
}

TEST_F(StdObjectTest, MassRigidityAndTheCentreOfMass) {
  StdObject* object = Make({{"Mass", "40"}, {"Rigid", "1"}, {"CoM", "1 2"}, {"Scale", "2"}});
  EXPECT_FLOAT_EQ(object->baseMass, 40);
  EXPECT_FLOAT_EQ(object->mass, 40);
  EXPECT_FLOAT_EQ(object->inverseMass, 1.0f / 40);
  EXPECT_EQ(object->dynamic, 0);
  // The missing third number counts as 0, and the centre is scaled with the object: {1, 2, 0} × 2.
  ExpectVector(object->centreOfMass, {2, 4, 0});
  Drop(object);

  // A model with mass data gives its own centre, which the mass keeps unscaled.
  obbtest::Fixture massive = kestest::HullModel();
  massive.volume = 8;
  massive.centre = {1, 2, 3};
  // Registered before the object is made, because "rock" is resolved to this file during
  // construction.
  AddModel("gaf/rock.obb", massive);
  StdObject* rock = Make({{"MeshName", "rock"}, {"Mass", "10"}, {"CoM", "9 9 9"}, {"Scale", "2"}});
  EXPECT_EQ(rock->dynamic, 1);
  // The model's own centre wins over the CoM parameter and is not multiplied by the scale of 2.
  ExpectVector(rock->centreOfMass, {1, 2, 3});
  Drop(rock);
}

TEST_F(StdObjectTest, TheExplosionClassIsLookedUpByName) {
  ObjectManager manager;
  // Class names are resolved through this global while an object is built, so it is set before the
  // first Make. It is reset at the end because the manager is local to the test.
  g_object_manager = &manager;
  manager.RegisterDef("StdExplosion", new StdExplosionFactory, 12);
  manager.RegisterDef("BigBang", new StdExplosionFactory, 13);
  StdObject* standard = Make({});
  StdObject* named = Make({{"Explosion", "BigBang"}});
  StdObject* unknown = Make({{"Explosion", "Fizzle"}});
  // Without an Explosion parameter the name "StdExplosion" is looked up. An unregistered name
  // gives kNoExplosionClass and not the standard class.
  EXPECT_EQ(standard->explosionClassId, 12);
  EXPECT_EQ(named->explosionClassId, 13);
  EXPECT_EQ(unknown->explosionClassId, kNoExplosionClass);
  Drop(standard);
  Drop(named);
  Drop(unknown);
  g_object_manager = nullptr;
}

TEST_F(StdObjectTest, TheCommandTableAnswersItsCommandsAndNoOthers) {
  StdObject* object = Enter(Make(
      {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"OccludeRadar", "7"}, {"JumpPreventionRange", "1500"}}));
  object->keepAfterExplosion = 1;  // command 14 must not take it out of the world
  int32_t blip = 0;
  // With no blip set the command answers false but still writes -1, so a caller has to check the
  // result and not just the value.
  EXPECT_FALSE(object->Do(kCmdGetRadarBlip, &blip));
  EXPECT_EQ(blip, -1);
  for (int command = 0; command < 200; ++command) {
    int32_t value = 0;
    float number = 0;
    // Each command writes through an untyped pointer, so the storage must match its answer: a
    // float for the range, an int32_t for the others.
    void* data = command == kCmdGetJumpPreventionRange ? static_cast<void*>(&number) : &value;
    // Writing a pointer into the int32_t would overrun it, so null is passed here and the real
    // answer is checked after the loop.
    if (command == kCmdGetMeshObject) data = nullptr;  // a pointer-sized answer
    const bool listed = command == 1 || command == 14 || command == 15 || command == 16 ||
                        (command >= 84 && command <= 87) || (command >= 101 && command <= 104) || command == 116 ||
                        command == 117 || command == 121;
    if (command == kCmdGetRadarBlip) continue;  // answered above
    EXPECT_EQ(object->Do(command, data), listed) << "command " << command;
  }
  GK3DObject* node = nullptr;
  EXPECT_TRUE(object->Do(kCmdGetMeshObject, &node));
  EXPECT_EQ(node, object->mesh);

  int32_t set = 4;
  EXPECT_TRUE(object->Do(kCmdSetRadarBlip, &set));
  EXPECT_TRUE(object->Do(kCmdGetRadarBlip, &blip));
  EXPECT_EQ(blip, 4);

  int32_t value = 0;
  object->Do(kCmdGetOccludeRadar, &value);
  EXPECT_EQ(value, 7);
  float range = 0;
  object->Do(kCmdGetJumpPreventionRange, &range);
  EXPECT_FLOAT_EQ(range, 1500);

  EXPECT_TRUE(object->Do(kCmdShow, nullptr));
  EXPECT_EQ(object->mesh->m_visible, 0);
  // The value is still 7 from the radar query, and any nonzero value shows the mesh; a null
  // argument hides it.
  EXPECT_TRUE(object->Do(kCmdShow, &value));
  EXPECT_EQ(object->mesh->m_visible, 1);

  int32_t skin = 5;
  EXPECT_TRUE(object->Do(kCmdSetSkin, &skin));
  skin = 0;
  object->Do(kCmdGetSkin, &skin);
  EXPECT_EQ(skin, 5);
}

TEST_F(StdObjectTest, AClassWithAMaterialSuffixKeepsItsSkin) {
  StdObject* object =
      Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"ReplacementMaterialSuffix", "_gold"}});
  GKMesh* gold = object->mesh->FirstMesh();
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->m_source, hull);
  int32_t skin = 3;
  EXPECT_TRUE(object->Do(kCmdSetSkin, &skin));
  EXPECT_TRUE(object->Do(kCmdGetSkin, &skin));
  // The command answers true but the index stays 0 and the mesh is not swapped, so callers cannot
  // tell from the result that the skin was ignored.
  EXPECT_EQ(skin, 0);
  EXPECT_EQ(object->mesh->FirstMesh(), gold);
  Drop(object);
}

TEST_F(StdObjectTest, ACloneCopiesTheClassSettingsButNotTheExplosion) {
  StdObject* object = Make({{"MeshName", "hull"},
                            {"MeshFile", "gaf/hull.dfs"},
                            {"RadarBlip", "2"},
                            {"RandSeed", "9"},
                            {"SecondaryColor", "0.5 0.25"},
                            {"MeshAddType", "3"}});
  // One field the clone must reset and one it must keep: an exploded original still yields a copy
  // that can explode, with skin 4.
  object->exploded = 1;
  object->skinIndex = 4;
  auto* copy = static_cast<StdObject*>(object->Clone());
  EXPECT_EQ(copy->exploded, 0);
  EXPECT_EQ(copy->skinIndex, 4);
  EXPECT_EQ(copy->radarBlip, 2);
  EXPECT_EQ(copy->randSeed, 9u);
  EXPECT_EQ(copy->meshAddType, 3u);
  EXPECT_EQ(copy->model, object->model);
  EXPECT_EQ(copy->shapeKind, 1);
  ASSERT_TRUE(copy->mesh);
  // The copy has its own mesh object, while the GKMesh beneath it and the collision model are
  // shared.
  EXPECT_NE(copy->mesh, object->mesh);
  EXPECT_EQ(copy->mesh->FirstMesh(), hull);
  // Components missing from "0.5 0.25" are filled with 1.
  const float expected[4] = {0.5f, 0.25f, 1, 1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(copy->mesh->m_secondarycolor[i], expected[i]);
  // Takes the reference that Drop gives back.
  copy->AddRef();
  Drop(copy);
  Drop(object);
}

}  // namespace

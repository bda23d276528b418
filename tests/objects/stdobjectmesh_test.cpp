// The standard object's mesh object: where it is placed and posted, its
// animation start, how it follows the object, its parent's mesh, and a
// class reload that replaces it.
#include <gtest/gtest.h>

#include "gk/scene/gkmeshobject.h"
#include "gk/startupglobals.h"
#include "objects/stdobject.h"
#include "platform/crt.h"
#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

// The animation offset a seed gives: the third draw after seeding, as
// seconds of up to 5.
float OffsetOf(uint32_t seed) {
  plat::CrtSrand(seed);
  plat::CrtRand();
  plat::CrtRand();
  return static_cast<float>(plat::CrtRand()) * 5.0f / 32767.0f;
}

class MeshTest : public StdObjectTest {
 protected:
  StdObject* Shown(uint16_t owner, uint16_t serial, const char* seed = nullptr, const Float3& at = {},
                   const Float3& velocity = {}, const Float3& spin = {}) {
    StdObject* object =
        seed ? Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"MeshAddType", "4"}, {"RandSeed", seed}},
                    owner, serial, at, velocity, spin)
             : Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"MeshAddType", "4"}}, owner, serial, at,
                    velocity, spin);
    return object;
  }
};

TEST_F(MeshTest, TheAnimationStartsAtTheObjectsOwnOffset) {
  StdObject* a = Enter(Shown(kLocal, 1));
  StdObject* b = Enter(Shown(kLocal, 2));
  EXPECT_FLOAT_EQ(a->mesh->m_animtime, OffsetOf(1 * 256 + 1));
  EXPECT_FLOAT_EQ(b->mesh->m_animtime, OffsetOf(1 * 256 + 2));
  EXPECT_NE(a->mesh->m_animtime, b->mesh->m_animtime);

  StdObject* c = Enter(Shown(kLocal, 3, "77"));
  StdObject* d = Enter(Shown(kRemote, 9, "77"));
  EXPECT_FLOAT_EQ(c->mesh->m_animtime, OffsetOf(77));
  EXPECT_EQ(c->mesh->m_animtime, d->mesh->m_animtime);

  StdObject* e = Shown(kLocal, 4);
  e->fixedAnimationStart = 1;
  Enter(e);
  EXPECT_EQ(e->mesh->m_animtime, 0.0f);
}

TEST_F(MeshTest, TheMeshIsPostedWhereTheObjectWasAndMovesAsItMoves) {
  StdObject* object = Shown(kLocal, 1, nullptr, {100, 0, 0}, {10, 0, 0}, {0, 0.5f, 0});
  object->AddRef();
  Enter(object);
  GKMeshObject* mesh = object->mesh;
  EXPECT_EQ(mesh->m_post, 4);
  EXPECT_FLOAT_EQ(mesh->m_pos.x, object->previousPosition.x);
  EXPECT_FLOAT_EQ(mesh->m_velocity.x, 10);
  EXPECT_FLOAT_EQ(mesh->m_angvelocity.y, 0.5f);
  EXPECT_TRUE(mesh->m_flags & GK3DObject::kMoving);
  EXPECT_EQ(mesh->m_lastmove, engine.m_TimeMs);

  Step();
  // The mesh takes the state the step started from.
  EXPECT_FLOAT_EQ(mesh->m_pos.x, 100);
  EXPECT_FLOAT_EQ(object->position.x, 100.32f);
  EXPECT_FLOAT_EQ(mesh->m_velocity.x, 10);
  EXPECT_EQ(mesh->m_lastmove, engine.m_TimeMs);

  object->RemoveFromWorld();
  EXPECT_EQ(mesh->m_post, -1);
  Drop(object);
}

TEST_F(MeshTest, AnAttachedObjectsMeshHangsFromItsParentsMesh) {
  StdObject* parent = Shown(kLocal, 1);
  parent->AddRef();
  Enter(parent);
  StdObject* child = Shown(kLocal, 2);
  child->AddRef();
  parent->AddChild(child, {0, 5, 0}, Quat{});
  Enter(child);
  EXPECT_EQ(child->mesh->m_parent, parent->mesh);
  EXPECT_EQ(child->mesh->m_post, -1);
  EXPECT_FLOAT_EQ(child->mesh->m_pos.y, 5);

  // A reload of the parent's class gives the child's mesh object back
  // before the parent's old one goes.
  ParameterMap params;
  kestest::SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"MeshAddType", "4"}});
  parent->LoadParameters(params);
  EXPECT_EQ(child->mesh->m_parent, nullptr);
  EXPECT_EQ(parent->mesh->m_post, 4);

  parent->RemoveFromWorld();
  EXPECT_FALSE(child->valid);
  Drop(child);
  Drop(parent);
}

TEST_F(MeshTest, ALeavingChildDetachesItsMeshFromTheParents) {
  StdObject* parent = Shown(kLocal, 1);
  parent->AddRef();
  Enter(parent);
  StdObject* child = Shown(kLocal, 2);
  child->AddRef();
  parent->AddChild(child, {0, 5, 0}, Quat{});
  Enter(child);
  GKMeshObject* childMesh = child->mesh;
  child->RemoveFromWorld();
  EXPECT_EQ(childMesh->m_parent, nullptr);
  EXPECT_EQ(parent->mesh->m_child, nullptr);
  Drop(child);
  Drop(parent);
}

TEST_F(MeshTest, AReloadOfAnObjectInTheWorldPlacesItsNewMesh) {
  StdObject* object = Enter(Shown(kLocal, 1));
  // The old mesh object is freed by the reload, so a new one may take its
  // address: a name only the old one carries tells them apart.
  object->mesh->m_name = "the mesh before the reload";
  ParameterMap params;
  kestest::SetParams(params, {{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"MeshAddType", "2"}});
  object->LoadParameters(params);
  ASSERT_TRUE(object->mesh);
  EXPECT_NE(object->mesh->m_name, "the mesh before the reload");
  EXPECT_EQ(object->mesh->m_post, 2);
  EXPECT_FLOAT_EQ(object->mesh->m_animtime, OffsetOf(1 * 256 + 1));
}

TEST_F(MeshTest, CollisionModelsCanBeShownInPlaceOfMeshes) {
  g_show_collision_models = 1;
  StdObject* object = Make({{"MeshName", "hull"}, {"MeshFile", "gaf/hull.dfs"}, {"Scale", "2"}});
  g_show_collision_models = 0;
  ASSERT_TRUE(object->mesh);
  EXPECT_NE(object->mesh->FirstMesh(), hull);
  EXPECT_FLOAT_EQ(object->mesh->FirstMesh()->m_radius, 10);
  EXPECT_TRUE(object->mesh->m_flags & GK3DObject::kScaled);
  EXPECT_FLOAT_EQ(object->mesh->m_scale.x, 2);
  EXPECT_EQ(object->mesh->m_volumeshape, object->model);
  Drop(object);
}

}  // namespace

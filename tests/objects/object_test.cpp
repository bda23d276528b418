/*
 * Tests the base object: parent and child links, entering and leaving the world, reference counts,
 * trajectories, clones, cached matrices and which classes may step alone. Objects from Make start
 * without references. Entering the world adds one, and a link adds one to the parent and one to
 * the child, so dropping a link or leaving the world can delete an object. The tests read the
 * results from the fixture's records: the journal for removals and deletions, the log for
 * warnings, and the list of failed assertions.
 */
#include "objects/object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/objectengine/oefixture.h"

using kestest::CountingObject;
using kestest::EngineTest;
using Strings = std::vector<std::string>;

namespace {

constexpr uint16_t kLocal = 1;

class ObjectTest : public EngineTest {
 protected:
  // The objects made with this owner then count as local, which is why the tests look for them in
  // local_objects.
  ObjectTest() { engine.m_LocalOwner = kLocal; }

  // A chain grandparent <- parent <- child, all in the world.
  void MakeChain() {
    // Afterwards the grandparent holds 2 references (world and one link), the parent 3 (world and
    // two links) and the child 2.
    grandparent = Make(kLocal, 1);
    parent = Make(kLocal, 2);
    child = Make(kLocal, 3);
    for (CountingObject* object : {grandparent, parent, child}) object->AddToWorld(false);
    grandparent->AddChild(parent, {1, 0, 0}, Quat());
    parent->AddChild(child, {0, 1, 0}, Quat());
  }

  CountingObject* grandparent = nullptr;
  CountingObject* parent = nullptr;
  CountingObject* child = nullptr;
};

TEST_F(ObjectTest, AChildIsNotAttachedAnywhereInItsOwnLine) {
  MakeChain();
  struct Case {
    CountingObject* to;
    CountingObject* attached;
    const char* warning;
  };
  // The warning names the object to be attached first and the refused parent second. The last two
  // cases would close a loop in the chain of parents.
  const Case cases[] = {
      {parent, child, "Warning! object(1:3) already child of (1:2).\n"},       // its parent
      {grandparent, child, "Warning! object(1:3) already child of (1:1).\n"},  // its grandparent
      {child, grandparent, "Warning! object(1:1) already child of (1:3).\n"},  // its descendant
      {child, child, "Warning! object(1:3) already child of (1:3).\n"},        // itself
  };
  for (const Case& c : cases) {
    log.text.clear();
    // Counts are taken anew for each case, since a refused link must leave both ends as they were.
    const int toRefs = c.to->refCount;
    const int attachedRefs = c.attached->refCount;
    c.to->AddChild(c.attached, {5, 5, 5}, Quat{0, 1, 0, 0});
    EXPECT_EQ(log.text, c.warning);
    // Each case as a session of its own: its first line is written again.
    engine.m_EngineLines.End(nullptr);
    EXPECT_EQ(c.to->refCount, toRefs);
    EXPECT_EQ(c.attached->refCount, attachedRefs);
  }
  EXPECT_EQ(child->parent, parent);
  // The refused calls passed an offset of 5, 5, 5 and another rotation. A y of 1 shows that the
  // link made by MakeChain was not overwritten.
  EXPECT_FLOAT_EQ(child->localOffset.y, 1);
  EXPECT_EQ(parent->parent, grandparent);
  EXPECT_EQ(grandparent->parent, nullptr);
  EXPECT_EQ(parent->m_children.size(), 1u);
  // A null child must simply be ignored; nothing is checked beyond the call returning.
  grandparent->AddChild(nullptr, {}, Quat());
}

TEST_F(ObjectTest, AChildIsPlacedByTheParentsPoseAndScale) {
  CountingObject* base = Make(kLocal, 1);
  CountingObject* turret = Make(kLocal, 2);
  base->position = {10, 20, 30};
  base->scale = {2, 2, 2};
  // A quarter turn about z.
  const float h = std::sqrt(0.5f);
  base->orientation = Quat{0, 0, h, h};
  // The orientation was written directly, so the cached matrix has to be marked stale, or the
  // child would be placed by the old rotation.
  base->rotationValid = 0;
  const Quat local{h, 0, 0, h};
  base->AddChild(turret, {1, 0, 0}, local);

  Matrix3 m;
  QuatToMatrix3(m, base->orientation);
  // Mᵀ (2, 0, 0): twice the first row of M.
  EXPECT_NEAR(turret->position.x, 10 + 2 * m.m[0][0], 1e-5);
  EXPECT_NEAR(turret->position.y, 20 + 2 * m.m[0][1], 1e-5);
  EXPECT_NEAR(turret->position.z, 30 + 2 * m.m[0][2], 1e-5);
  EXPECT_NEAR(std::sqrt(LengthSquared(turret->position - base->position)), 2, 1e-5);
  // The local turn comes first and is then multiplied by the parent's. The order matters, because
  // turns about x and about z do not commute.
  Quat expected = local;
  expected.Multiply(base->orientation);
  EXPECT_FLOAT_EQ(turret->orientation.x, expected.x);
  EXPECT_FLOAT_EQ(turret->orientation.w, expected.w);
  EXPECT_EQ(turret->rotationValid, 0);
  EXPECT_EQ(turret->refCount, 1);
  EXPECT_EQ(base->refCount, 1);

  base->RemoveChild(turret);  // the last references: both go
  EXPECT_EQ(journal.deleted, 2);
}

TEST_F(ObjectTest, RemovingANonChildOnlyWarns) {
  CountingObject* a = Make(kLocal, 1);
  CountingObject* b = Make(kLocal, 2);
  a->AddToWorld(false);
  b->AddToWorld(false);
  a->RemoveChild(b);
  a->RemoveChild(nullptr);
  // The log holds a single line, so the null call was silent.
  EXPECT_EQ(log.text, "Warning! object(1:2) not child of (1:1).\n");
  EXPECT_EQ(a->refCount, 1);
  EXPECT_EQ(b->refCount, 1);
}

TEST_F(ObjectTest, LeavingTheWorldTakesTheValidChildrenAlong) {
  MakeChain();
  CountingObject* loose = Make(kLocal, 4);  // attached but not in the world
  parent->AddChild(loose, {}, Quat());
  network.sent.clear();
  journal.lines.clear();

  parent->RemoveFromWorld();
  EXPECT_EQ(journal.Of("removed"), (Strings{"1:2", "1:3"}));
  // The loose object was never in the world, so it is not reported as removed, but its link held
  // its only reference and it is deleted with the others. The parent goes last, after its links to
  // the children are gone.
  EXPECT_EQ(journal.Of("delete"), (Strings{"1:3", "1:4", "1:2"}));
  EXPECT_TRUE(grandparent->m_children.empty());
  // What remains is the reference of the world; the one from the link to the parent has been given
  // back.
  EXPECT_EQ(grandparent->refCount, 1);
  EXPECT_EQ(engine.local_objects.Size(), 1u);
}

TEST_F(ObjectTest, DuringAStepChildrenLeaveWithTheFlush) {
  MakeChain();
  // The removal starts inside the grandparent's own step, while the engine is still at work on its
  // objects. The checks run after Step has returned and expect the same order of removals as
  // outside a step.
  grandparent->onStep = [&](CountingObject*) {
    parent->RemoveFromWorld();
    grandparent->onStep = nullptr;
  };
  Step();
  EXPECT_EQ(journal.Of("removed"), (Strings{"1:2", "1:3"}));
  EXPECT_EQ(engine.local_objects.Size(), 1u);
  EXPECT_EQ(journal.deleted, 2);
}

TEST_F(ObjectTest, AReleaseNeverDeletesAValidObject) {
  CountingObject* object = Make(kLocal, 1);
  object->AddToWorld(false);
  // Traced: the world's reference and this one make 2, and the two releases bring the count to 0.
  // An object that is not valid would be deleted at that point.
  object->AddRef();
  object->Release();
  object->Release();  // the table's reference, wrongly dropped
  EXPECT_EQ(object->refCount, 0);
  EXPECT_EQ(journal.deleted, 0);
  object->AddRef();  // given back before the engine lets go
}

TEST_F(ObjectTest, EnteringTheWorldSetsThePreviousStateOneStepBack) {
  CountingObject* object = Make(kLocal, 1);
  object->position = {1, 2, 3};
  object->velocity = {10, 0, -5};
  object->angularVelocity = {0, 0, 1};
  object->force = {1, 1, 1};
  engine.m_StepSeconds = 0.064f;
  object->AddToWorld(false);
  // One step of 0.064 s back along the velocity: x is 1 - 10 * 0.064 = 0.36, and z is 3 + 5 *
  // 0.064 = 3.32.
  EXPECT_FLOAT_EQ(object->previousPosition.x, 1 - 0.64f);
  EXPECT_FLOAT_EQ(object->previousPosition.z, 3 + 0.32f);
  Quat back;
  back.IntegrateAngularVelocity(Float3{0, 0, -0.064f});
  EXPECT_FLOAT_EQ(object->previousOrientation.z, back.z);
  // The velocity is not carried back; the previous one equals the current one. A force set before
  // entry is dropped.
  EXPECT_FLOAT_EQ(object->previousVelocity.x, 10);
  EXPECT_FLOAT_EQ(object->force.x, 0);
  EXPECT_EQ(object->valid, 1);
  EXPECT_TRUE(engine.m_Octree.Contains(&object->octreeNode));
  EXPECT_EQ(object->octreeNode.object, object);

  CountingObject* untracked = Make(kLocal, 2);
  // With this flag at 0 the object enters the world but not the octree.
  untracked->inOctree = 0;
  untracked->AddToWorld(false);
  EXPECT_FALSE(engine.m_Octree.Contains(&untracked->octreeNode));
}

TEST_F(ObjectTest, AddingAValidOrRemovingAnInvalidObjectIsReported) {
  CountingObject* object = Make(kLocal, 1);
  object->AddToWorld(false);
  // The assertion is only recorded here, so execution goes on and the test can read the failed
  // expression.
  object->AddToWorld(false);
  ASSERT_EQ(asserts.expressions, Strings{"!valid"});
  asserts.expressions.clear();
  object->RemoveFromWorld();
  CountingObject* loose = Make(kLocal, 2);
  // Holds the loose object through the refused removal. The Release at the end brings the count
  // back to 0 and frees it.
  loose->AddRef();
  EXPECT_FALSE(loose->RemoveFromWorld());
  EXPECT_EQ(asserts.expressions, Strings{"valid"});
  asserts.expressions.clear();
  loose->Release();
}

TEST_F(ObjectTest, SetTrajectoryTakesTheWholeRecord) {
  CountingObject object(nullptr, 0, 0);
  _object record;
  record.position = {1, 2, 3};
  record.velocity = {4, 5, 6};
  record.orientation = Quat{0, 1, 0, 0};
  record.angularVelocity = {7, 8, 9};
  record.time = 1234;
  record.id = MakeObjectKey(3, 4);
  record.classId = 77;
  // Set beforehand so that the 0 expected below proves a reset and not just a default.
  object.previousValid = 1;
  object.SetTrajectory(&record);
  EXPECT_EQ(object.id, record.id);
  EXPECT_EQ(object.classId, 77);
  EXPECT_EQ(object.time, 1234);
  // The previous state is made equal to the new one, with no step back as there is on entering the
  // world. Otherwise a jump to a new place would look like motion.
  EXPECT_FLOAT_EQ(object.previousPosition.z, 3);
  EXPECT_FLOAT_EQ(object.previousOrientation.y, 1);
  EXPECT_FLOAT_EQ(object.previousAngularVelocity.x, 7);
  EXPECT_EQ(object.previousValid, 0);
  EXPECT_EQ(object.rotationValid, 0);

  // A null record resets the object to the defaults: id 0, zero vectors and the identity rotation.
  object.SetTrajectory(nullptr);
  EXPECT_EQ(object.id, 0u);
  EXPECT_FLOAT_EQ(object.position.x, 0);
  EXPECT_FLOAT_EQ(object.orientation.w, 1);
  EXPECT_FLOAT_EQ(object.previousVelocity.y, 0);
}

TEST_F(ObjectTest, ACloneTakesTheClassSettingsAndStartsAsANewObject) {
  Object prototype;
  prototype.classId = 12;
  prototype.scale = {2, 3, 4};
  prototype.category = 5;
  prototype.genericType = 1;
  prototype.networked = 1;
  prototype.proximity = 1;
  prototype.inOctree = 0;
  prototype.dynamic = 0;
  prototype.speedLimited = 1;
  prototype.maxSpeed = 9;
  prototype.maxSpeedSquared = 81;
  prototype.baseMass = 3;
  prototype.mass = 6;
  prototype.inverseMass = 1.0f / 6;
  // From here on the values must not reach the clone. They differ from the defaults, so a field
  // copied by mistake shows up below.
  prototype.position = {1, 1, 1};
  prototype.radius = 7;
  prototype.shapeKind = 1;
  prototype.refCount = 4;
  prototype.id = 99;

  Object* clone = prototype.Clone();
  EXPECT_EQ(clone->classId, 12);
  EXPECT_FLOAT_EQ(clone->scale.z, 4);
  EXPECT_EQ(clone->category, 5);
  EXPECT_EQ(clone->genericType, 1);
  EXPECT_EQ(clone->networked, 1);
  EXPECT_EQ(clone->proximity, 1);
  EXPECT_EQ(clone->inOctree, 0);
  EXPECT_EQ(clone->dynamic, 0);
  EXPECT_EQ(clone->speedLimited, 1);
  EXPECT_FLOAT_EQ(clone->maxSpeedSquared, 81);
  EXPECT_FLOAT_EQ(clone->baseMass, 3);
  EXPECT_FLOAT_EQ(clone->mass, 6);
  EXPECT_FLOAT_EQ(clone->inverseMass, 1.0f / 6);
  // Not copied: state, identity, references, shape.
  EXPECT_FLOAT_EQ(clone->position.x, 0);
  EXPECT_EQ(clone->id, 0u);
  EXPECT_EQ(clone->refCount, 0);
  EXPECT_FLOAT_EQ(clone->radius, 0);
  EXPECT_EQ(clone->shapeKind, 0);
  // The node points back to its owner. Copied as it is, it would make the octree report the
  // prototype in place of the clone.
  EXPECT_EQ(clone->octreeNode.object, clone);
  EXPECT_EQ(clone->rotationValid, 1);
  // Taking and giving back one reference deletes the clone, as the count returns to 0 and it is
  // not in the world.
  clone->AddRef();
  clone->Release();

  std::multimap<int, std::string> sizes;
  EXPECT_EQ(prototype.ReportSize(sizes, "Object"), static_cast<int>(sizeof(Object)));
  EXPECT_EQ(sizes.begin()->second, "Object");
}

TEST_F(ObjectTest, TheCachedMatricesFollowTheOrientation) {
  Object object;
  const float h = std::sqrt(0.5f);
  object.orientation = Quat{h, 0, 0, h};
  object.rotationValid = 0;
  // Three different values on the diagonal, so that mixed-up axes change the result.
  object.localInverseInertia = Matrix3{{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
  Matrix3 r;
  QuatToMatrix3(r, object.orientation);
  // One call refreshes both caches, because the world inertia is built from the rotation matrix.
  const Matrix3& world = object.GetWorldInverseInertia();
  EXPECT_EQ(object.rotationValid, 1);
  EXPECT_EQ(object.inertiaValid, 1);
  // Rᵀ L R, element by element.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      // One index k is enough, since the local matrix is diagonal and its other products vanish.
      for (int k = 0; k < 3; ++k) sum += r.m[k][i] * object.localInverseInertia.m[k][k] * r.m[k][j];
      EXPECT_NEAR(world.m[i][j], sum, 1e-5) << i << "," << j;
    }
  }
  // A valid cache is not rebuilt.
  object.orientation = Quat();
  // The orientation changed but the flag was left at 1, so the old matrix is returned. Code that
  // writes the orientation has to clear rotationValid itself. The element checked is 0 for the
  // identity and not 0 for the quarter turn, so it tells the two apart.
  EXPECT_NEAR(object.GetRotationMatrix().m[1][2], r.m[1][2], 1e-6);
}

TEST_F(ObjectTest, APointsVelocityTakesTheSpinAboutTheCentreOfMass) {
  Object object;
  object.position = {1, 0, 0};
  object.centreOfMass = {0, 1, 0};
  object.velocity = {0, 0, 5};
  object.angularVelocity = {0, 0, 2};
  // r = (2, 1, 1) − (1, 1, 0) = (1, 0, 1); ω × r = (0, 2, 0).
  const Float3 v = object.GetPointVelocity({2, 1, 1});
  EXPECT_FLOAT_EQ(v.x, 0);
  // The spin enters as r × ω, the negative of the product above: (0, 0, 5) + (0, -2, 0) = (0, -2,
  // 5).
  EXPECT_FLOAT_EQ(v.y, -2);
  EXPECT_FLOAT_EQ(v.z, 5);
}

}  // namespace

namespace {

// A class that keeps the base step, one derived from it that steps
// otherwise, and what the engine may step on a worker.
class PlainBody : public Object {
 public:
  // The class names itself explicitly because this constructor also runs for derived objects. A
  // SteeredBody thus declares PlainBody and not its own type, and does not step alone.
  PlainBody() { SetStepsAlone(typeid(PlainBody)); }
  // Makes no declaration of its own; the copy constructor of Object has to carry it over, which
  // the clone below checks.
  PlainBody(const PlainBody& prototype) : Object(prototype) {}
  Object* Clone() override { return new PlainBody(*this); }
};
class SteeredBody : public PlainBody {
 public:
  // Even an override that only calls the base makes this a class with a step of its own, which has
  // to be declared separately.
  void Simulate() override { PlainBody::Simulate(); }
};

TEST_F(ObjectTest, OnlyAClassThatDeclaresItStepsAloneAndNoChildDoes) {
  PlainBody plain;
  SteeredBody steered;
  Object base;
  EXPECT_TRUE(plain.StepsAlone());
  // A subclass does not inherit the declaration, nor does the base class
  // step alone unless it says so.
  EXPECT_FALSE(steered.StepsAlone());
  EXPECT_FALSE(base.StepsAlone());
  // A clone of the class does.
  Object* clone = plain.Clone();
  EXPECT_TRUE(clone->StepsAlone());
  delete clone;
  // A child reads its parent in its step.
  auto* parentBody = Make(kLocal, 1);
  auto* childBody = new PlainBody;
  // This object does not come from Make, so it gets its key by hand before it enters the world.
  childBody->id = MakeObjectKey(kLocal, 2);
  parentBody->AddToWorld(false);
  parentBody->AddChild(childBody, {1, 0, 0}, Quat());
  childBody->AddToWorld(false);
  EXPECT_FALSE(childBody->StepsAlone());
  // The world's reference keeps the child alive without the link. The answer then changes back, so
  // it depends on having a parent at the time of the call.
  parentBody->RemoveChild(childBody);
  EXPECT_TRUE(childBody->StepsAlone());
}

}  // namespace

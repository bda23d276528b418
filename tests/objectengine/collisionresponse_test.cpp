// Compiled on its own: its helpers share names with other tests of the folder.
#include "objectengine/collisionresponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

#include "objectengine/collisionrecord.h"
#include "tests/objectengine/worldfixture.h"

namespace {

using worldtest::WorldObject;

CollisionRecord Record(float timeOfImpact, std::initializer_list<Contact> contacts) {
  CollisionRecord r;
  r.timeOfImpact = timeOfImpact;
  for (const Contact& c : contacts) r.contacts.Append(c);
  return r;
}

void ExpectVec(const Float3& v, const Float3& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

// Two local movable objects of mass 1 on the x axis closing at 10, their
// turning left out unless a test gives them inertia.
class ResponseTest : public worldtest::WorldTest {
 protected:
  ResponseTest() : a(&callbacks, 1, 1, 1), b(&callbacks, 1, 2, 1) {
    a.velocity = {5, 0, 0};
    b.position = {2, 0, 0};
    b.velocity = {-5, 0, 0};
    a.localInverseInertia = b.localInverseInertia = Matrix3{};
  }
  WorldObject a, b;
};

TEST_F(ResponseTest, HeadOnEqualMassesEachChangeByNinePointFive) {
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(a.velocity, {-4.5f, 0, 0});
  ExpectVec(b.velocity, {4.5f, 0, 0});
  // Both heard of it, A first, with two thirds of the closing velocity,
  // the zero vector, and the last contact.
  EXPECT_EQ(callbacks.Of("hit"), (std::vector<std::string>{"1:1 1:2", "1:2 1:1"}));
  EXPECT_EQ(a.lastImpact.x, -10 * 0.6666667f);
  EXPECT_EQ(b.lastImpact.x, 10 * 0.6666667f);
  ExpectVec(a.lastSecond, {0, 0, 0}, 0);
  ExpectVec(b.lastNormal, {1, 0, 0}, 0);
  ExpectVec(b.lastPoint, {1, 0, 0}, 0);
  // A time of impact of 0 leaves the positions alone.
  ExpectVec(a.positionAtHit, {0, 0, 0}, 0);
  ExpectVec(b.position, {2, 0, 0}, 0);
  EXPECT_FALSE(a.rotationValid);
  EXPECT_FALSE(b.inertiaValid);
}

TEST_F(ResponseTest, ApproachingContactsAreAveragedAndSeparatingOnesSkipped) {
  // Contact 2 meets at an angle; contact 3 separates. The sum of the first
  // two impulses is divided by 2.
  const Float3 slanted{0.6f, 0.8f, 0};
  EXPECT_TRUE(ApplyCollisionResponse(
      &a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, slanted}, {{1, 0, 0}, {-1, 0, 0}}})));
  // 9.5 along x, and 1.9 × 6 / 2 = 5.7 along the slant.
  const Float3 sum = Float3{9.5f, 0, 0} + slanted * 5.7f;
  ExpectVec(a.velocity, Float3{5, 0, 0} - sum * 0.5f);
  ExpectVec(b.velocity, Float3{-5, 0, 0} + sum * 0.5f);
  EXPECT_EQ(b.lastNormal.x, -1.0f);  // the last contact looked at
}

TEST_F(ResponseTest, NothingWithoutAnImpactInTheStep) {
  const Contact meet{{1, 0, 0}, {1, 0, 0}};
  EXPECT_FALSE(ApplyCollisionResponse(&a, &b, 0.064f, Record(1.0f, {meet})));
  EXPECT_FALSE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0.5f, {})));
  EXPECT_FALSE(ApplyCollisionResponse(&a, &b, 0.064f, Record(std::nanf(""), {meet})));
  // Only separating contacts: no response and no callback.
  EXPECT_FALSE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0.5f, {{{1, 0, 0}, {-1, 0, 0}}})));
  EXPECT_TRUE(callbacks.lines.empty());
  ExpectVec(a.velocity, {5, 0, 0}, 0);
}

TEST_F(ResponseTest, AnotherOwnersObjectKeepsItsVelocity) {
  WorldObject remote(&callbacks, 7, 2, 1);
  remote.position = b.position;
  remote.velocity = b.velocity;
  remote.localInverseInertia = Matrix3{};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &remote, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(a.velocity, {-4.5f, 0, 0});
  ExpectVec(remote.velocity, {-5, 0, 0}, 0);
  EXPECT_EQ(remote.hits, 1);
}

TEST_F(ResponseTest, FixedObjectsTakeNoShare) {
  // A fixed first: B takes the whole impulse against A's infinite mass.
  a.dynamic = 0;
  a.velocity = {};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(b.velocity, {4.5f, 0, 0});
  ExpectVec(a.velocity, {0, 0, 0}, 0);
  // B fixed: A takes it.
  a.dynamic = 1;
  b.dynamic = 0;
  a.velocity = {5, 0, 0};
  b.velocity = {};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(a.velocity, {-4.5f, 0, 0});
  ExpectVec(b.velocity, {0, 0, 0}, 0);
}

TEST_F(ResponseTest, AngularSpeedIsCappedAtFive) {
  // A fixed; B meets it off centre and would turn at 7 about z.
  a.dynamic = 0;
  a.velocity = {};
  b.localInverseInertia = Matrix3::Identity();
  b.position = {1, -1, 0};
  b.velocity = {-10, 0, 0};
  b.angularVelocity = {0, 0, -50};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(b.angularVelocity, {0, 0, 5}, 1e-4f);
  // Below the cap the impulse stands as it is.
  b.velocity = {-2, 0, 0};
  b.angularVelocity = {};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(b.angularVelocity, {0, 0, 1.9f}, 1e-5f);
}

TEST_F(ResponseTest, CallbacksSeeTheObjectsAtTheTimeOfImpact) {
  // Half of a step of 0.5 s along the new velocities (−4.5 and 4.5), and
  // back afterwards.
  Float3 seenByB;
  b.onCollision = [&](WorldObject*, Object* other) { seenByB = other->position; };
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.5f, Record(0.5f, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(a.positionAtHit, {-1.125f, 0, 0}, 0);
  ExpectVec(b.positionAtHit, {3.125f, 0, 0}, 0);
  ExpectVec(seenByB, {-1.125f, 0, 0}, 0);
  ExpectVec(a.position, {0, 0, 0}, 0);
  ExpectVec(b.position, {2, 0, 0}, 0);
  // A callback that changes a velocity moves its object by the change.
  a.velocity = {5, 0, 0};
  b.velocity = {-5, 0, 0};
  b.onCollision = [](WorldObject* self, Object*) { self->velocity = {0, 0, 0}; };
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.5f, Record(0.5f, {{{1, 0, 0}, {1, 0, 0}}})));
  ExpectVec(b.position, {3.125f, 0, 0}, 0);
}

TEST_F(ResponseTest, AMasslessObjectIsOnlyTold) {
  a.mass = 0;
  a.inverseMass = 0;
  a.position = {0, 0, 0};
  EXPECT_TRUE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{0, 3, 0}, {1, 0, 0}}, {{0, 4, 0}, {1, 0, 0}}})));
  // The unit direction from the contact to its centre, two thirds of it.
  ExpectVec(a.lastImpact, Float3{0, -1, 0} * 0.6666667f, 0);
  ExpectVec(b.lastImpact, {0, 0, 0}, 0);
  ExpectVec(a.velocity, {5, 0, 0}, 0);
  ExpectVec(b.velocity, {-5, 0, 0}, 0);
  // Both massless: nothing.
  b.mass = 0;
  EXPECT_FALSE(ApplyCollisionResponse(&a, &b, 0.064f, Record(0, {{{0, 3, 0}, {1, 0, 0}}})));
}

}  // namespace

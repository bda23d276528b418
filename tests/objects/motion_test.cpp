// The rigid-body step of a world object: integration with its repairs and
// limits, the parent follow, the force step, and the mass and inertia rule.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "objectengine/obbmodel.h"
#include "objects/object.h"
#include "tests/objectengine/oefixture.h"

using kestest::EngineTest;

namespace {

constexpr float kStep = 0.032f;

// The engine at the step the numbers here assume.
class MotionTest : public EngineTest {
 protected:
  MotionTest() {
    engine.m_StepMs = 32;
    engine.m_StepSeconds = kStep;
  }
  // An object this test holds one reference on.
  Object* Held() {
    Object* object = new Object;
    object->AddRef();
    return object;
  }
};

void ExpectVector(const Float3& actual, const Float3& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

void ExpectMatrix(const Matrix3& actual, const Matrix3& expected, float tolerance) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(actual.m[i][j], expected.m[i][j], tolerance) << i << "," << j;
  }
}

TEST_F(MotionTest, TheSpeedLimitScalesOnlyAboveTheLimit) {
  struct Case {
    Float3 velocity;
    uint8_t limited;
    float limit;
    Float3 expected;
  };
  const Case cases[] = {
      {{3, 4, 0}, 1, 5, {3, 4, 0}},    // |v|² equal to the limit's square stays
      {{3, 4, 0}, 1, 4, {3, 4, 0}},    // (the square is what is compared)
      {{6, 8, 0}, 1, 5, {3, 4, 0}},    // above it: exactly the limit
      {{0, -8, 6}, 1, 5, {0, -4, 3}},  // any direction
      {{6, 8, 0}, 0, 5, {6, 8, 0}},    // not limited
  };
  for (const Case& c : cases) {
    Object* object = Held();
    object->speedLimited = c.limited;
    object->maxSpeed = c.limit;
    object->maxSpeedSquared = 25;
    object->velocity = c.velocity;
    object->Integrate(kStep);
    ExpectVector(object->velocity, c.expected);
    // The position moved by the velocity before the clamp.
    ExpectVector(object->position, c.velocity * kStep);
    object->Release();
  }
}

TEST_F(MotionTest, ATinySpinBecomesExactlyZero) {
  struct Case {
    Float3 spin;
    Float3 angularAcceleration;
    bool zero;
  };
  const Case cases[] = {
      {{1e-7f, 0, 0}, {}, true},                 // |ω|² 1e-14
      {{2e-6f, 0, 0}, {}, false},                // |ω|² 4e-12 stays
      {{1, 0, 0}, {-1.0f / kStep, 0, 0}, true},  // braked to a residue by the acceleration
      {{0, 0.5f, 0}, {0, 1, 0}, false},
  };
  for (const Case& c : cases) {
    Object* object = Held();
    object->angularVelocity = c.spin;
    object->angularAcceleration = c.angularAcceleration;
    object->Integrate(kStep);
    if (c.zero) {
      ExpectVector(object->angularVelocity, {});
      EXPECT_FALSE(std::signbit(object->angularVelocity.x));
    } else {
      EXPECT_NE(LengthSquared(object->angularVelocity), 0.0f);
    }
    object->Release();
  }
}

TEST_F(MotionTest, ANaNOrInfinityIsRepairedFromThePreviousStateWithoutTouchingTheOrientation) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Float3 bad[] = {{nan, 0, 0}, {0, nan, 0}, {0, 0, nan}, {inf, 0, 0}, {0, -inf, 0}, {0, 0, inf}};
  for (const Float3& value : bad) {
    for (int which = 0; which < 3; ++which) {
      SCOPED_TRACE(testing::Message() << "vector " << which << " = " << value.x << ", " << value.y << ", " << value.z);
      Object* object = Held();
      object->position = {1, 2, 3};
      object->velocity = {4, 5, 6};
      object->angularVelocity = {0, 0, 0.25f};
      object->Integrate(kStep);  // the previous state is now the one above
      const Quat turned = object->orientation;
      (which == 0 ? object->position : which == 1 ? object->velocity : object->angularVelocity) = value;
      object->Integrate(kStep);
      ExpectVector(object->position, {1, 2, 3});
      ExpectVector(object->velocity, {4, 5, 6});
      ExpectVector(object->angularVelocity, {0, 0, 0.25f});
      EXPECT_EQ(object->orientation.z, turned.z);
      EXPECT_EQ(object->orientation.w, turned.w);
      object->Release();
    }
  }
}

TEST_F(MotionTest, AStepKeepsThePreviousStateAndMovesByTheOldVelocity) {
  Object* object = Held();
  object->position = {1, 0, 0};
  object->velocity = {10, 0, 0};
  object->acceleration = {0, 100, 0};
  object->angularVelocity = {0, 1, 0};
  object->Integrate(kStep);
  EXPECT_EQ(object->previousValid, 1);
  ExpectVector(object->previousPosition, {1, 0, 0});
  ExpectVector(object->previousVelocity, {10, 0, 0});
  // Position first, with the velocity of the start of the step.
  ExpectVector(object->position, Float3{1, 0, 0} + Float3{10, 0, 0} * kStep);
  ExpectVector(object->velocity, Float3{10, 0, 0} + Float3{0, 100, 0} * kStep);
  Quat expected;
  expected.IntegrateAngularVelocity(Float3{0, 1, 0} * kStep);
  EXPECT_EQ(object->orientation.y, expected.y);
  EXPECT_EQ(object->orientation.w, expected.w);
  EXPECT_EQ(object->rotationValid, 0);
  object->Release();
}

TEST_F(MotionTest, AChildFollowsItsScaledAndTurnedParent) {
  Object* parent = Held();
  Object* child = Held();
  parent->position = {10, 20, 30};
  parent->scale = {2, 2, 2};
  const float h = std::sqrt(0.5f);
  parent->orientation = {0, 0, h, h};  // a quarter turn about z
  parent->AddChild(child, {1, 0, 0}, Quat{});

  // The parent moves on; the child follows in its own step.
  parent->position = {11, 20, 30};
  child->dynamic = 0;
  child->angularVelocity = {0, 0, 1};
  const Float3 before = child->position;
  child->Integrate(kStep);

  Matrix3 m;
  QuatToMatrix3(m, parent->orientation);
  // Two units along the parent's first axis (Mᵀ of the scaled offset).
  const Float3 axis{m.m[0][0], m.m[0][1], m.m[0][2]};
  const Float3 expected = parent->position + axis * 2.0f;
  EXPECT_FLOAT_EQ(child->position.x, expected.x);
  EXPECT_FLOAT_EQ(child->position.y, expected.y);
  EXPECT_FLOAT_EQ(child->position.z, expected.z);
  EXPECT_NEAR(std::sqrt(LengthSquared(child->position - parent->position)), 2.0f, 1e-5f);
  // The velocity is the step's displacement.
  EXPECT_FLOAT_EQ(child->velocity.x, (child->position.x - before.x) / kStep);
  // A child that forces do not move turns its local orientation by its spin.
  Quat local;
  local.IntegrateAngularVelocity(Float3{0, 0, 1} * kStep);
  EXPECT_EQ(child->localOrientation.z, local.z);
  Quat world = local;
  world.Multiply(parent->orientation);
  EXPECT_EQ(child->orientation.z, world.z);
  EXPECT_EQ(child->orientation.w, world.w);

  parent->RemoveChild(child);
  child->Release();
  parent->Release();
}

TEST_F(MotionTest, TheForceStepAcceleratesByTheInverseMassAndTurnsByTheInverseInertia) {
  Object* object = Held();
  object->SetMass(2);
  object->force = {4, 0, 0};
  object->torque = {0, 0, 1};
  object->Simulate();
  ExpectVector(object->acceleration, {2, 0, 0});
  ExpectVector(object->velocity, Float3{2, 0, 0} * kStep);
  // The inertia of an object without a model is the identity.
  ExpectVector(object->angularAcceleration, {0, 0, 1});
  ExpectVector(object->angularVelocity, Float3{0, 0, 1} * kStep);
  ExpectVector(object->force, {});
  ExpectVector(object->torque, {});

  // Neither moves an object that forces do not move, nor one of mass 0.
  for (int variant = 0; variant < 2; ++variant) {
    Object* still = Held();
    if (variant == 0) still->dynamic = 0;
    if (variant == 1) still->SetMass(0);
    still->force = {4, 0, 0};
    still->torque = {0, 0, 1};
    still->Simulate();
    ExpectVector(still->velocity, {});
    ExpectVector(still->angularVelocity, {});
    ExpectVector(still->force, {});
    ExpectVector(still->torque, {});
    still->Release();
  }
  object->Release();
}

TEST_F(MotionTest, ARemoteStepIsAPlainIntegration) {
  Object* object = Held();
  object->velocity = {1, 0, 0};
  object->force = {100, 0, 0};
  object->Predict();
  ExpectVector(object->position, Float3{1, 0, 0} * kStep);
  ExpectVector(object->velocity, {1, 0, 0});
  object->Release();
}

TEST_F(MotionTest, AMassBelowTheBaseBecomesTwiceTheBase) {
  Object* object = Held();
  object->baseMass = 10;
  object->SetMass(3);
  EXPECT_EQ(object->mass, 20);
  EXPECT_EQ(object->inverseMass, 0.05f);
  object->SetMass(15);
  EXPECT_EQ(object->mass, 15);

  object->baseMass = 0;
  object->SetMass(0);
  EXPECT_EQ(object->mass, 0);
  EXPECT_EQ(object->inverseMass, 0);
  ExpectMatrix(object->localInverseInertia, Matrix3{}, 0);
  object->Release();
}

TEST_F(MotionTest, TheInertiaComesFromTheModelsMassData) {
  OBBModel model;
  struct Case {
    int32_t shapeKind;
    float b;
    float mass;
    Float3 centre, moments, products;
    Matrix3 inverse;
  };
  const Matrix3 identity = Matrix3::Identity();
  const float d = 34.75f;  // the determinant of the upper block below
  const Case cases[] = {
      // I = diag(4, 4, 4)
      {1, 2, 4, {}, {1, 1, 1}, {}, {{{0.25f, 0, 0}, {0, 0.25f, 0}, {0, 0, 0.25f}}}},
      // I = [[7, -0.5, 0], [-0.5, 5, 0], [0, 0, 4]]: the centre shifts, a product couples x and y
      {2, 1, 1, {1, 0, 0}, {2, 3, 4}, {0.5f, 0, 0}, {{{5 / d, 0.5f / d, 0}, {0.5f / d, 7 / d, 0}, {0, 0, 0.25f}}}},
      {1, 0, 4, {}, {1, 1, 1}, {}, identity},   // a reference value of 0
      {1, -3, 4, {}, {1, 1, 1}, {}, identity},  // or below 0
      {1, -1, 4, {}, {1, 1, 1}, {}, identity},  // no mass data
      {3, 2, 4, {}, {1, 1, 1}, {}, identity},   // a model tested as a sphere
      {0, 2, 4, {}, {1, 1, 1}, {}, identity},   // no collision shape
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.shapeKind << " b " << c.b);
    model.volume = c.b;
    model.centre = c.centre;
    model.moments = c.moments;
    model.products = c.products;
    Object* object = Held();
    object->model = &model;
    object->shapeKind = c.shapeKind;
    object->SetMass(c.mass);
    ExpectMatrix(object->localInverseInertia, c.inverse, 1e-6f);
    if (c.b > 0 && (c.shapeKind == 1 || c.shapeKind == 2)) ExpectVector(object->centreOfMass, c.centre);
    EXPECT_EQ(object->inertiaValid, 0);
    object->model = nullptr;
    object->Release();
  }
}

TEST_F(MotionTest, AStateRecordAdvancesAlongItsVelocities) {
  _object_position state;
  state.position = {1, 2, 3};
  state.velocity = {10, 0, -10};
  state.angularVelocity = {0, 2, 0};
  state.Advance(0.5f);
  ExpectVector(state.position, {6, 2, -2});
  Quat expected;
  expected.IntegrateAngularVelocity({0, 1, 0});
  EXPECT_EQ(state.orientation.y, expected.y);
  EXPECT_EQ(state.orientation.w, expected.w);
}

}  // namespace

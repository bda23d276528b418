// Networked objects: the local object's drift measure and update queueing,
// the remote object's received states and blend, and the state format.
#include "objects/wgafobject.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/base/sessioncvars.h"
#include "tests/objectengine/oefixture.h"
#include "wgafnet/msgbuf.h"

using kestest::EngineTest;

namespace {

constexpr uint16_t kLocal = 1;
constexpr uint16_t kRemote = 2;
constexpr float kStep = 0.032f;

// Sets the engine to a step of 32 ms at time 1000 with kLocal as the local owner. The owner in an
// object's key then decides whether it measures its own drift or blends received states.
class WGAFObjectTest : public EngineTest {
 protected:
  WGAFObjectTest() {
    engine.m_LocalOwner = kLocal;
    engine.m_StepMs = 32;
    engine.m_StepSeconds = kStep;
    engine.m_TimeMs = 1000;
    g_cvars.update_k = -3.5f;
  }
  // The smoothing constant is a global that some tests change, so it is put back for whatever runs
  // next.
  ~WGAFObjectTest() override { g_cvars.update_k = -3.5f; }

  // A new object at the record, with no reference counted.
  WGAFObject* Make(uint16_t owner, uint16_t serial, const Float3& position, const Float3& velocity = {},
                   const Float3& spin = {}) {
    // Objects that never enter the world or get a reference have to be deleted by the test itself.
    auto* object = new WGAFObject;
    _object record;
    record.id = MakeObjectKey(owner, serial);
    // An ordinary class whose objects may queue, unlike class 221 below.
    record.classId = 7;
    record.position = position;
    record.velocity = velocity;
    record.angularVelocity = spin;
    object->SetTrajectory(&record);
    return object;
  }
  bool Queued(WGAFObject* object) const { return engine.m_UpdateQueue.count(object) != 0; }

  // The state an object at the pose writes now.
  EventBuf StateOf(const Float3& position, const Float3& velocity = {}, const Quat& orientation = {},
                   const Float3& spin = {}) {
    WGAFObject* sender = Make(kLocal, 99, position, velocity, spin);
    // The record filled in by Make is given no orientation, so it is set on the object afterwards.
    sender->orientation = orientation;
    EventBuf buffer;
    // The state is stamped with the engine's current time, so a test chooses its age by moving the
    // clock between this call and the reading.
    sender->WriteState(&buffer);
    buffer.FinishWrite();
    buffer.StartRead();
    delete sender;
    return buffer;
  }
  void Receive(WGAFObject* object, EventBuf buffer) {
    buffer.StartRead();
    object->ReadState(&buffer);
  }
};

// Compares exactly, with no tolerance, so it suits values that are copied or computed by the same
// arithmetic on both sides.
void ExpectVector(const Float3& actual, const Float3& expected) {
  EXPECT_EQ(actual.x, expected.x);
  EXPECT_EQ(actual.y, expected.y);
  EXPECT_EQ(actual.z, expected.z);
}

// ---- local objects ----

TEST_F(WGAFObjectTest, AnObjectMovingAsPredictedNeverQueues) {
  WGAFObject* object = Make(kLocal, 1, {0, 0, 0}, {10, -3, 0.5f}, {0, 0.5f, 0.25f});
  object->AddToWorld(true);
  for (int i = 0; i < 300; ++i) Step();
  EXPECT_FALSE(Queued(object));
  // Exactly 0, not merely small: the prediction has to run through the same arithmetic as the
  // motion, or rounding would add up over 300 steps.
  EXPECT_EQ(object->errorSum, 0);
  // The time since the last update starts at 0.4 s and is never reset: 0.4 + 9.6 = 10 s.
  EXPECT_NEAR(object->sinceUpdate, 0.4f + 300 * kStep, 1e-3f);
}

TEST_F(WGAFObjectTest, TheErrorSumMustExceedTheThresholdToQueue) {
  WGAFObject* object = Make(kLocal, 1, {0, 0, 0});
  object->AddToWorld(true);
  // The object rests where it is predicted to be, so a step adds nothing and the sum stays as set.
  // A sum equal to the threshold does not queue; the next float above it, set further down, does.
  object->errorSum = 0.1f;
  Step();
  EXPECT_FALSE(Queued(object));
  EXPECT_EQ(object->errorSum, 0.1f);

  object->errorSum = std::nextafter(0.1f, 1.0f);
  Step();
  EXPECT_TRUE(Queued(object));
  EXPECT_EQ(object->errorSum, 0);
  EXPECT_EQ(object->sinceUpdate, 0);
}

TEST_F(WGAFObjectTest, ADriftQueuesWhenItsSumPassesTheThreshold) {
  WGAFObject* object = Make(kLocal, 1, {0, 0, 0});
  object->AddToWorld(true);
  // One unit off the prediction adds a step's worth (0.032) each step.
  object->position = {1, 0, 0};
  // Three steps add up to 0.096, just under the threshold of 0.1; the fourth brings 0.128.
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_FALSE(Queued(object));
  EXPECT_NEAR(object->errorSum, 3 * kStep, 1e-6f);
  Step();
  EXPECT_TRUE(Queued(object));

  // A turn counts by the radius squared.
  WGAFObject* turned = Make(kLocal, 2, {0, 0, 0});
  // With a factor of 100 and a step of 0.032, a turn measure above about 0.031 passes the
  // threshold in one step. The half turn about x set below is far beyond that.
  turned->radiusSquared = 100;
  turned->AddToWorld(true);
  turned->orientation = {1, 0, 0, 0};
  Step();
  EXPECT_TRUE(Queued(turned));
}

TEST_F(WGAFObjectTest, SomeObjectsNeverQueue) {
  // Each row differs in one respect from an object that would queue, so a failure points at the
  // condition that was lost.
  struct Case {
    const char* what;
    int32_t classId;
    uint8_t sync, dynamic;
    bool networked;
  };
  const Case cases[] = {
      {"class 221", 221, 1, 1, true},
      {"no sync", 7, 0, 1, true},
      {"not dynamic", 7, 1, 0, true},
      {"not networked", 7, 1, 1, false},
  };
  uint16_t serial = 1;
  for (const Case& c : cases) {
    WGAFObject* object = Make(kLocal, serial++, {0, 0, 0});
    object->classId = c.classId;
    object->sync = c.sync;
    object->dynamic = c.dynamic;
    object->AddToWorld(c.networked);
    // Moved after entering the world, so that the pose departs from the prediction. An offset of
    // 1000 would add 32 in one step, far over the threshold, and the sum of 0 below shows that it
    // is not measured at all.
    object->position = {1000, 0, 0};
    for (int i = 0; i < 10; ++i) Step();
    EXPECT_FALSE(Queued(object)) << c.what;
    EXPECT_EQ(object->errorSum, 0) << c.what;
  }
}

TEST_F(WGAFObjectTest, WritingAStateResetsTheDeadReckoning) {
  WGAFObject* object = Make(kLocal, 1, {0, 0, 0}, {1, 0, 0});
  object->AddToWorld(true);
  object->position = {0, 1, 0};
  Step();
  // One step at about one unit off adds roughly 0.032, too little to queue, so the update path
  // does not interfere.
  const float sum = object->errorSum;
  EXPECT_GT(sum, 0);
  EventBuf buffer;
  object->WriteState(&buffer);
  ExpectVector(object->deadReckoned.position, object->position);
  ExpectVector(object->deadReckoned.velocity, object->velocity);
  EXPECT_EQ(object->deadReckoned.time, object->time);
  // From the written state the object moves as predicted again.
  Step();
  Step();
  // Writing the state leaves the collected sum alone. It moves the prediction onto the present
  // pose, and from there nothing more is added.
  EXPECT_EQ(object->errorSum, sum);
}

// ---- remote objects ----

TEST_F(WGAFObjectTest, TheFirstStateIsShownAtOnce) {
  WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
  // With x and w both the square root of a half, the orientation is a quarter turn about x.
  const float h = std::sqrt(0.5f);
  Receive(object, StateOf({5, 6, 7}, {1, 0, 0}, {h, 0, 0, h}, {0, 0, 2}));
  ExpectVector(object->position, {5, 6, 7});
  ExpectVector(object->velocity, {1, 0, 0});
  EXPECT_EQ(object->orientation.x, h);
  ExpectVector(object->angularVelocity, {0, 0, 2});
  EXPECT_EQ(object->time, 1000);
  // A first state has no older motion to blend from, so the time since the update starts far past
  // the four seconds of a blend. A blended state starts at 0 instead.
  EXPECT_EQ(object->sinceUpdate, 100);
  EXPECT_EQ(object->hasReceived, 1);
  EXPECT_EQ(object->smoothing, 0);
  ExpectVector(object->received.position, {5, 6, 7});
  ExpectVector(object->deadReckoned.position, {5, 6, 7});
  EXPECT_EQ(object->previousValid, 1);
  ExpectVector(object->previousPosition, {5, 6, 7});
  delete object;
}

TEST_F(WGAFObjectTest, TheSecondStateIsBlendedInOverFourSeconds) {
  WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
  const Float3 a{100, 0, 0};
  const Float3 b{0, 50, 0};
  Receive(object, StateOf(a, {}, {}, {}));
  Receive(object, StateOf(b, {}, {}, {}));
  // At arrival the weight on the old prediction is 1: nothing moved yet.
  ExpectVector(object->position, a);
  EXPECT_EQ(object->smoothing, 1);
  EXPECT_EQ(object->sinceUpdate, 0);
  ExpectVector(object->received.position, b);

  const float k = g_cvars.update_k;
  int blended = 0;
  float lastWeight = 1;
  // The limit of 200 keeps the test from hanging if the blend never ends; it should take about 125
  // steps.
  for (int i = 0; i < 200 && object->smoothing; ++i) {
    const Float3 before = object->position;
    object->Predict();
    // The step that ends the blend lands on the received state itself, so the weighted formula
    // below does not apply to it.
    if (!object->smoothing) break;
    ++blended;
    // The weight of the old prediction is e^(-3.5 t). After one step it is e^(-0.112), about
    // 0.894, which puts the object near x = 89.4, y = 5.3.
    const float c = std::exp(object->sinceUpdate * k);
    const Float3 expected = a * c + b * (1.0f - c);
    EXPECT_FLOAT_EQ(object->position.x, expected.x) << "step " << blended;
    EXPECT_FLOAT_EQ(object->position.y, expected.y) << "step " << blended;
    // During the blend the velocity comes from the distance just moved, not from the received
    // state, whose velocity is zero here.
    EXPECT_FLOAT_EQ(object->velocity.y, (object->position.y - before.y) / kStep);
    lastWeight = c;
  }
  // The blend ends once more than four seconds have passed, on the state.
  EXPECT_GE(blended, 124);
  // Four seconds are 125 steps of 0.032, but the added-up float may fall on either side of 4, so
  // 124 is right as well.
  EXPECT_LE(blended, 125);
  EXPECT_GT(object->sinceUpdate, 4.0f);
  // If the last blended step was number 124, its weight is e^(-13.888), about 9.3e-7, against
  // 8.3e-7 at four seconds; the tolerance covers that difference.
  EXPECT_NEAR(lastWeight, std::exp(-14.0f), 0.15e-6f);
  ExpectVector(object->position, b);
  // From then on the object moves by plain integration.
  object->velocity = {0, 0, 1};
  const Float3 before = object->position;
  object->Predict();
  ExpectVector(object->position, before + Float3{0, 0, 1} * kStep);
  delete object;
}

TEST_F(WGAFObjectTest, WithoutSmoothingStatesAreTakenDirectly) {
  // With a constant of 0 the weight would be e^0 = 1 for good and the object would never leave its
  // old path, so this value has to mean no smoothing.
  g_cvars.update_k = 0;
  WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
  Receive(object, StateOf({1, 0, 0}));
  Receive(object, StateOf({0, 2, 0}, {0, 1, 0}));
  ExpectVector(object->position, {0, 2, 0});
  EXPECT_EQ(object->smoothing, 0);
  object->Predict();
  ExpectVector(object->position, Float3{0, 2, 0} + Float3{0, 1, 0} * kStep);

  // An object that does not sync is not smoothed either.
  g_cvars.update_k = -3.5f;
  WGAFObject* unsynced = Make(kRemote, 2, {0, 0, 0});
  unsynced->sync = 0;
  Receive(unsynced, StateOf({1, 0, 0}));
  Receive(unsynced, StateOf({0, 3, 0}));
  ExpectVector(unsynced->position, {0, 3, 0});
  EXPECT_EQ(unsynced->smoothing, 0);
  delete unsynced;
  delete object;
}

TEST_F(WGAFObjectTest, AnOldStateIsExtrapolatedAndAFutureOneTakenAsItIs) {
  struct Case {
    int32_t readAt;
    Float3 expected;
  };
  const Case cases[] = {
      {1500, {5, 0, 0}},  // written 500 ms ago at 10 units a second
      {1000, {0, 0, 0}},  // written now
      {500, {0, 0, 0}},   // from the future
  };
  for (const Case& c : cases) {
    // The previous row left the clock at its reading time; each state must be written at 1000.
    engine.m_TimeMs = 1000;
    EventBuf state = StateOf({0, 0, 0}, {10, 0, 0}, {}, {0, 1, 0});
    engine.m_TimeMs = c.readAt;
    // A new object for each row makes the state its first one, which is taken at once and not
    // blended.
    WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
    Receive(object, std::move(state));
    EXPECT_FLOAT_EQ(object->position.x, c.expected.x) << c.readAt;
    ExpectVector(object->velocity, {10, 0, 0});
    ExpectVector(object->angularVelocity, {0, 1, 0});
    EXPECT_EQ(object->time, c.readAt);
    Quat turned;
    // The expected turn is made in one piece from the spin times the age: 500 ms at 1 radian a
    // second is half a radian about y. For the other two rows it stays the identity.
    if (c.readAt > 1000) turned.IntegrateAngularVelocity(Float3{0, 1, 0} * ((c.readAt - 1000) / 1000.0f));
    EXPECT_EQ(object->orientation.y, turned.y) << c.readAt;
    delete object;
  }
}

TEST_F(WGAFObjectTest, ABlendedChildTakesItsParentsOrientationAndUnscaledOffset) {
  WGAFObject* parent = Make(kRemote, 1, {10, 0, 0});
  WGAFObject* child = Make(kRemote, 2, {0, 0, 0});
  // Neither object is in the world, so the test holds a reference to each and gives it back at the
  // end.
  parent->AddRef();
  child->AddRef();
  // If the scale were applied, the child would sit 3 units from the parent and not 1.
  parent->scale = {3, 3, 3};
  const float h = std::sqrt(0.5f);
  parent->orientation = {0, 0, h, h};
  parent->AddChild(child, {1, 0, 0}, Quat{});
  Receive(child, StateOf({0, 0, 0}));
  Receive(child, StateOf({0, 5, 0}));
  // The second state starts a blend between y = 0 and y = 5. The checks below show that the
  // parent's pose wins over both states.
  ASSERT_EQ(child->smoothing, 1);
  child->Predict();

  Matrix3 m;
  QuatToMatrix3(m, parent->orientation);
  // The offset is one unit along x, so turning it picks out the first row of the matrix. The
  // quarter turn about z lays it along the y axis.
  const Float3 expected = parent->position + Float3{m.m[0][0], m.m[0][1], m.m[0][2]};
  ExpectVector(child->position, expected);
  Quat world;
  world.Multiply(parent->orientation);
  EXPECT_EQ(child->orientation.z, world.z);
  EXPECT_EQ(child->orientation.w, world.w);

  // The child is taken off the parent before the references go, so neither is left pointing at a
  // deleted object.
  parent->RemoveChild(child);
  child->Release();
  parent->Release();
}

// ---- the state format ----

TEST_F(WGAFObjectTest, TheStateIsFourteenValuesInTheirContexts) {
  const Quat turn{0.5f, -0.5f, 0.5f, 0.5f};
  EventBuf buffer = StateOf({1.0f, -2.0f, 3.5f}, {-4, 5e-20f, 6e30f}, turn, {-7, 0.125f, -0.0f});
  uint32_t time = 0;
  ASSERT_TRUE(buffer.GetInt(time, 16));
  EXPECT_EQ(time, 1000u);
  // After the time stamp come position, velocity, orientation and spin, each group with a context
  // of its own: 22, 24, 19 and 26. The reader has to use the same contexts in the same order as
  // the writer.
  const float expected[13] = {1.0f, -2.0f, 3.5f, -4, 5e-20f, 6e30f, 0.5f, -0.5f, 0.5f, 0.5f, -7, 0.125f, -0.0f};
  const int contexts[13] = {22, 22, 22, 24, 24, 24, 19, 19, 19, 19, 26, 26, 26};
  for (int i = 0; i < 13; ++i) {
    // The bits are compared because -0.0 equals 0.0 as a float, and a lost sign would go
    // unnoticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(buffer.GetFloat(contexts[i])), std::bit_cast<uint32_t>(expected[i])) << i;
  }
  EXPECT_FALSE(buffer.HasUnreadBits());
}

TEST_F(WGAFObjectTest, AFloatIsItsExponentThenSignAndMantissaBytes) {
  EventBuf buffer = StateOf({1.0f, -2.0f, 0});
  uint32_t time;
  ASSERT_TRUE(buffer.GetInt(time, 16));
  // 1.0 is 0x3F800000: exponent 0x7F, with sign and mantissa zero. -2.0 is 0xC0000000: exponent
  // 0x80, and its sign becomes the top bit of the second byte.
  const uint8_t expected[2][4] = {{0x7F, 0, 0, 0}, {0x80, 0x80, 0, 0}};
  for (const auto& bytes : expected) {
    uint8_t value = 0;
    ASSERT_TRUE(buffer.GetByte(value, 22));
    EXPECT_EQ(value, bytes[0]);
    for (int i = 1; i < 4; ++i) {
      ASSERT_TRUE(buffer.GetByte(value, 23));
      EXPECT_EQ(value, bytes[i]);
    }
  }
}

TEST_F(WGAFObjectTest, AStateRoundTripsBitExactly) {
  // The squares add up to 0.95, so any normalizing on the way would change the bits. The 1e-40
  // below is a denormal and would be lost if tiny values were flushed to zero.
  const Quat turn{0.1f, 0.2f, -0.3f, 0.9f};
  EventBuf first = StateOf({1e6f, -3.25f, 1e-40f}, {0.1f, -0.2f, 0.3f}, turn, {1e-3f, -2, 3});
  // The bytes are copied out before the buffer is moved into Receive.
  const std::vector<uint8_t> bytes(first.m_buf, first.m_buf + first.m_len);
  WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
  Receive(object, std::move(first));
  EXPECT_EQ(std::bit_cast<uint32_t>(object->position.z), std::bit_cast<uint32_t>(1e-40f));
  EXPECT_EQ(object->orientation.z, -0.3f);
  EventBuf again;
  object->WriteState(&again);
  again.FinishWrite();
  // The clock stands still between the two writes, so the time stamps agree and the position is
  // not carried forward.
  EXPECT_EQ(std::vector<uint8_t>(again.m_buf, again.m_buf + again.m_len), bytes);
  delete object;
}

TEST_F(WGAFObjectTest, ACutStateTakesTheDecodersFailureValues) {
  const EventBuf whole = StateOf({1, 2, 3}, {4, 5, 6}, {0, 0, 0, 1}, {7, 8, 9});
  // Tries each length short of the whole, from an empty buffer up to one byte missing, so the cut
  // falls at each byte of the state in turn.
  for (int32_t length = 0; length < whole.m_len; ++length) {
    // The cut copy owns exactly the bytes it keeps.
    std::vector<uint8_t> kept(whole.m_buf, whole.m_buf + length);
    EncodeBuffer cut(kept.data(), length);
    // The length is set by hand because these bytes were copied in and not written through this
    // buffer.
    cut.m_len = length;
    cut.StartRead();
    WGAFObject* object = Make(kRemote, 1, {0, 0, 0});
    object->ReadState(&cut);
    // Whatever was cut off reads as 0; the last value is always lost.
    EXPECT_EQ(object->angularVelocity.z, 0) << length;
    delete object;
  }
}

TEST_F(WGAFObjectTest, ACloneKeepsTheSyncAndStartsAfresh) {
  WGAFObject* prototype = Make(kRemote, 1, {1, 2, 3});
  prototype->sync = 0;
  prototype->sinceUpdate = 2.5f;
  prototype->errorSum = 0.05f;
  prototype->hasReceived = 1;
  prototype->smoothing = 1;
  Object* clone = prototype->Clone();
  auto* copy = dynamic_cast<WGAFObject*>(clone);
  ASSERT_NE(copy, nullptr);
  // The sync flag and the time since the last update come along with a clone. The error sum, the
  // received and smoothing flags and the position do not, so a clone begins with no network past.
  EXPECT_EQ(copy->sync, 0);
  EXPECT_EQ(copy->sinceUpdate, 2.5f);
  EXPECT_EQ(copy->errorSum, 0);
  EXPECT_EQ(copy->hasReceived, 0);
  EXPECT_EQ(copy->smoothing, 0);
  EXPECT_EQ(copy->deadReckoned.orientation.w, 1);
  ExpectVector(copy->position, {});
  EXPECT_EQ(WGAFObject().sync, 1);  // from the dynamic flag of a new object
  delete clone;
  delete prototype;
}

}  // namespace

// Exploding: the explosion event and who sends it, once per arming, and
// what becomes of the object.
#include <gtest/gtest.h>

#include "objects/objectfactories.h"
#include "objects/stdobject.h"
#include "tests/objects/stdfixture.h"

using kestest::RecordingEventClient;
using kestest::StdObjectTest;

namespace {

constexpr uint32_t kExplosionClass = 12;

class ExplodeTest : public StdObjectTest {
 protected:
  ExplodeTest() {
    // Set before objects are made, since each one resolves "StdExplosion" to class 12 as it is
    // built.
    g_object_manager = &manager;
    manager.RegisterDef("StdExplosion", new StdExplosionFactory, kExplosionClass);
  }
  ~ExplodeTest() override { g_object_manager = nullptr; }

  // An object in the world, held by the test too.
  StdObject* Placed(uint16_t owner, uint16_t serial) {
    StdObject* object = Make({{"MeshName", "hull"}}, owner, serial, {1.5f, -2, 300});
    // A unit quaternion (0.36 + 0.64 = 1), so a difference after sending comes from quantizing
    // alone.
    object->orientation = {0, 0.6f, 0, 0.8f};
    object->genericType = 3;
    object->AddRef();
    return Enter(object);
  }

  ObjectManager manager;
  RecordingEventClient client;
};

TEST_F(ExplodeTest, TheEventCarriesTheNewIdClassPoseAndFlagsToServerAndClient) {
  StdObject* object = Placed(kLocal, 40);
  engine.m_NextSerial = 40;  // 40 is taken: the explosion gets 41
  const uint16_t serial = object->Explode(0xA1B2C3D4);
  EXPECT_EQ(serial, 41);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].destination, 0xC0000000u);
  EXPECT_EQ(client.sent[0].flags, 0u);

  EventBuf& event = client.sent[0].event;
  event.StartRead();
  uint8_t type = 0;
  uint16_t owner = 0, newSerial = 0, classId = 0;
  uint32_t flags = 0;
  // The reads must follow the order in which the event was written, with matching second
  // arguments, or later fields come out wrong. The flags are last, and HasUnreadBits then proves
  // that nothing follows them.
  ASSERT_TRUE(event.GetByte(type, 2));
  ASSERT_TRUE(event.GetShort(owner, 7));
  ASSERT_TRUE(event.GetShort(newSerial, 8));
  ASSERT_TRUE(event.GetShort(classId, 10));
  const float x = event.GetFloat(22), y = event.GetFloat(22), z = event.GetFloat(22);
  float qx, qy, qz, qw;
  ASSERT_TRUE(event.GetQuaternion(qx, qy, qz, qw, 19, 7));
  ASSERT_TRUE(event.GetInt(flags, 0));
  EXPECT_FALSE(event.HasUnreadBits());
  EXPECT_EQ(type, 17);
  EXPECT_EQ(owner, kLocal);
  EXPECT_EQ(newSerial, 41);
  EXPECT_EQ(classId, kExplosionClass);
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.0f);
  EXPECT_EQ(z, 300.0f);
  float ex, ey, ez, ew;
  // The rotation is sent with loss, so the expected value goes through the same quantizing with
  // the same 7.
  QuantizeQuaternion(0, 0.6f, 0, 0.8f, ex, ey, ez, ew, 7);
  EXPECT_FLOAT_EQ(qx, ex);
  EXPECT_FLOAT_EQ(qy, ey);
  EXPECT_FLOAT_EQ(qz, ez);
  EXPECT_FLOAT_EQ(qw, ew);
  EXPECT_EQ(flags, 0xA1B2C3D4u);

  // The object stopped colliding and left the world.
  EXPECT_EQ(object->shapeKind, 0);
  EXPECT_EQ(object->genericType, 0);
  EXPECT_FALSE(object->valid);
  int32_t exploded = 0;
  object->Do(kCmdGetExploded, &exploded);
  EXPECT_EQ(exploded, 1);
  Drop(object);
}

TEST_F(ExplodeTest, AnObjectExplodesOncePerArming) {
  StdObject* object = Placed(kLocal, 7);
  int32_t keep = 1;
  // Keeping the object lets it be exploded repeatedly while it stays in the world.
  object->Do(kCmdSetKeepAfterExplosion, &keep);
  EXPECT_NE(object->Explode(0), 0);
  EXPECT_EQ(object->Explode(0), 0);
  // The command answers true even when the object has already exploded; only the unchanged count
  // shows that nothing was sent.
  EXPECT_TRUE(object->Do(kCmdExplode, nullptr));
  EXPECT_EQ(client.sent.size(), 1u);
  // Kept: it still collides and stays.
  EXPECT_EQ(object->shapeKind, 1);
  EXPECT_EQ(object->genericType, 3);
  EXPECT_TRUE(object->valid);

  EXPECT_TRUE(object->Do(kCmdRearm, nullptr));
  EXPECT_NE(object->Explode(0), 0);
  EXPECT_EQ(client.sent.size(), 2u);
  // A spawn on its own sends without arming anything.
  EXPECT_TRUE(object->Do(kCmdSpawnExplosion, nullptr));
  EXPECT_EQ(client.sent.size(), 3u);
  Drop(object);
}

// Just the owner sends the explosion and removes the object. Elsewhere the object stops colliding
// at once but stays registered under its id.
TEST_F(ExplodeTest, AnotherOwnersObjectStopsCollidingButStaysAndSendsNothing) {
  StdObject* object = Placed(kRemote, 9);
  EXPECT_EQ(object->Explode(0), 0);
  EXPECT_EQ(object->shapeKind, 0);
  EXPECT_EQ(object->genericType, 0);
  EXPECT_TRUE(object->valid);
  EXPECT_EQ(engine.GetObjectByID(object->id), object);
  EXPECT_TRUE(client.sent.empty());
  Drop(object);
}

TEST_F(ExplodeTest, NothingIsSpawnedWithoutAnEventClientOrAnExplosionClass) {
  StdObject* object = Placed(kLocal, 3);
  TheEventClient = nullptr;
  EXPECT_EQ(object->SpawnExplosion(0), 0);
  // Explode returns 0 here as well, so 0 means that no explosion was spawned and not that the
  // object is unharmed.
  EXPECT_EQ(object->Explode(0), 0);
  EXPECT_FALSE(object->valid);  // still removed: it did explode
  TheEventClient = &client;
  EXPECT_TRUE(client.sent.empty());
  Drop(object);

  StdObject* dud = Placed(kLocal, 4);
  // The class is cleared by hand while the client is in place, so the missing class alone is what
  // stops the event.
  dud->explosionClassId = kNoExplosionClass;
  EXPECT_EQ(dud->SpawnExplosion(0), 0);
  EXPECT_TRUE(client.sent.empty());
  Drop(dud);
}

}  // namespace

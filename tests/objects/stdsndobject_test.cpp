// The sounds of an object: begin, loop, end and collision sounds, and a
// class reload that changes them.
#include "objects/stdsndobject.h"

#include <gtest/gtest.h>

#include <string>

#include "gk/sound/gk3dsoundobject.h"
#include "objects/fixedobject.h"
#include "tests/objects/stdfixture.h"

using kestest::StdObjectTest;

namespace {

// How many sounds of the name are on the scene's sound list.
int Playing(const char* name) {
  // Counts list entries, so two sounds of one name count as two.
  int n = 0;
  for (GK3DSoundObject* sound : Registered3DSounds()) n += sound->m_soundName == name ? 1 : 0;
  return n;
}

class SoundTest : public StdObjectTest {
 protected:
  // Collisions `apartMs` apart (rounded to whole steps), stepping between.
  template <typename T = StdObject>
  int CollisionSounds(int apartMs, uint16_t serial) {
    // The object is left in the world, which is why each call of a test passes a serial of its
    // own.
    T* object = Enter(Make<T>({{"SoundCollision", "bump"}}, kLocal, serial));
    const Float3 point{1, 2, 3};
    object->OnCollision(nullptr, &point, &point, &point, &point);
    // The first collision is at 0 ms; the steps then round the gap up to a whole number of steps.
    for (int t = 0; t < apartMs; t += engine.m_StepMs) Step();
    object->OnCollision(nullptr, &point, &point, &point, &point);
    const int n = Playing("bump");
    // Emptied so that the next call counts its own sounds alone.
    Clear3DSounds();
    return n;
  }
};

// The second collision falls within the half second at 300 ms and is silent; at 600 ms it is
// heard.
TEST_F(SoundTest, CollisionSoundsAreHalfASecondApartAtLeast) {
  EXPECT_EQ(CollisionSounds(300, 1), 1);
  EXPECT_EQ(CollisionSounds(600, 2), 2);
  // An object at rest is not stepped, and still sounds again later.
  EXPECT_EQ(CollisionSounds<FixedObject>(300, 3), 1);
  EXPECT_EQ(CollisionSounds<FixedObject>(600, 4), 2);
}

TEST_F(SoundTest, ACollisionSoundPlaysAtTheContactPoint) {
  StdObject* object = Enter(Make({{"SoundCollision", "bump"}}));
  const Float3 point{4, 5, 6};
  object->OnCollision(nullptr, &point, &point, &point, &point);
  ASSERT_EQ(Registered3DSounds().size(), 1u);
  GK3DSoundObject* sound = Registered3DSounds()[0];
  EXPECT_EQ(sound->m_pos.z, 6);
  // The object keeps no reference to a collision sound, so the list alone decides how long it
  // lives.
  EXPECT_EQ(sound->m_refcount, 1);  // the list's only
  EXPECT_EQ(sound->m_lastmove, engine.m_TimeMs);
  // The full wait of 0.5 seconds is in force right after the sound.
  EXPECT_FLOAT_EQ(object->CollisionCooldown(), 0.5f);
}

// The limit is 400 ms and lies outside the fresh range: a state 399 ms old is greeted, one of 400
// ms is not. An older state means that the object began some time ago, but its loop should still
// be heard.
TEST_F(SoundTest, OnlyAFreshStateMakesTheBeginSoundButTheLoopAlwaysStarts) {
  for (int32_t age : {0, 399, 400, 5000}) {
    StdObject* object = Make({{"SoundBegin", "hello"}, {"SoundLoop", "hum"}}, kRemote, 1, {7, 0, 0}, {0, 3, 0});
    // Set before the object enters the world, because entering is what decides about the begin
    // sound.
    object->time = engine.m_TimeMs - age;
    Enter(object);
    EXPECT_EQ(Playing("hello"), age < 400 ? 1 : 0) << age;
    ASSERT_EQ(Playing("hum"), 1) << age;
    // One reference is the list's and the other the object's.
    EXPECT_EQ(object->loopSound->m_refcount, 2);
    EXPECT_TRUE(object->loopSound->IsPlaying());
    EXPECT_TRUE(object->loopSound->m_flags & GK3DObject::kMoving);
    // Frees serial 1 for the next round.
    object->RemoveFromWorld();
    Clear3DSounds();
  }
}

TEST_F(SoundTest, TheLoopFollowsTheObjectAndTheEndSoundStaysBehind) {
  StdObject* object = Enter(Make({{"SoundLoop", "hum"}, {"SoundEnd", "bye"}}, kLocal, 1, {0, 0, 0}, {0, 0, 50}));
  GK3DSoundObject* loop = object->loopSound;
  // Keeps the loop alive for the checks after the object has given it up.
  loop->AddRef();
  Step();
  // The loop is put at the position before the step, not at the newest one.
  EXPECT_FLOAT_EQ(loop->m_pos.z, object->previousPosition.z);
  EXPECT_FLOAT_EQ(loop->m_velocity.z, 50);
  EXPECT_EQ(loop->m_lastmove, engine.m_TimeMs);

  object->RemoveFromWorld();
  // A play state of 0 means stopped. The loop is also off the list, so both other references are
  // gone.
  EXPECT_EQ(loop->GetParameter(GK3DSoundObject::kPlayState), 0);
  EXPECT_EQ(Playing("hum"), 0);
  EXPECT_EQ(loop->m_refcount, 1);  // the test's only
  loop->Release();
  ASSERT_EQ(Playing("bye"), 1);
  // The end sound belongs to the list and not to the object, which is how it can outlast it.
  EXPECT_EQ(Registered3DSounds()[0]->m_refcount, 1);
}

// LoadParameters runs on an object already in the world. An empty map takes the loop away, a new
// name starts another one, and an object that has not entered starts nothing.
TEST_F(SoundTest, AReloadWithoutTheLoopStopsIt) {
  StdObject* object = Enter(Make({{"SoundLoop", "hum"}}));
  GK3DSoundObject* loop = object->loopSound;
  loop->AddRef();
  ParameterMap params;
  object->LoadParameters(params);
  EXPECT_EQ(object->loopSound, nullptr);
  EXPECT_EQ(loop->GetParameter(GK3DSoundObject::kPlayState), 0);
  EXPECT_EQ(Playing("hum"), 0);
  EXPECT_EQ(loop->m_refcount, 1);
  loop->Release();

  // A new loop name restarts at once; an object outside the world waits.
  kestest::SetParams(params, {{"SoundLoop", "buzz"}});
  object->LoadParameters(params);
  EXPECT_EQ(Playing("buzz"), 1);
  StdObject* outside = Make({});
  outside->LoadParameters(params);
  EXPECT_EQ(outside->loopSound, nullptr);
  // Still the one from the first object.
  EXPECT_EQ(Playing("buzz"), 1);
  Drop(outside);
}

TEST_F(SoundTest, TheNamesAreTheObjectsOwnCopies) {
  ParameterMap params;
  kestest::SetParams(params, {{"SoundEnd", "bye"}});
  StdSndObject prototype(params);
  // Frees the map's strings, so a name that merely pointed into the map would be lost here.
  params.Clear();
  prototype.classId = 5;
  auto* copy = static_cast<StdSndObject*>(prototype.Clone());
  copy->AddRef();
  EXPECT_EQ(prototype.soundEnd, "bye");
  EXPECT_EQ(copy->soundEnd, "bye");
  // The clone is registered and the prototype, built directly, is not.
  EXPECT_TRUE(copy->IsRegistered());
  EXPECT_FALSE(prototype.IsRegistered());
  Drop(copy);
}

}  // namespace

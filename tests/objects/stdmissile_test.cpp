/*
 * Drives missiles through collisions, launcher commands and state transfer, and checks the outcome
 * from outside. The fixture registers an explosion class before it builds a missile, because the
 * missile resolves its explosion by name as it is made. A hit can leave its trace in two places:
 * an event in the recording client's list, or an explosion object in the engine under a
 * predictable id. The tests look in both, so an explosion that takes the wrong path shows up as
 * one missing here and one too many there.
 */
#include "objects/stdmissile.h"

#include <gtest/gtest.h>

#include "gk/fx/fxevent.h"
#include "gk/scene/gkmeshobject.h"
#include "objects/objectfactories.h"
#include "objects/stdexplosion.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr uint32_t kSparksClass = 12;

class MissileTest : public StdObjectTest {
 protected:
  MissileTest() {
    g_object_manager = &manager;
    engine.m_NextSerial = 40;
    manager.RegisterDef("LaserSparks", new StdExplosionFactory, kSparksClass);
    manager.FindDef(kSparksClass)->BuildPrototype();
  }
  // The engine is emptied while the manager still exists, since members are destroyed only after
  // this body. The global pointer is cleared so that it does not outlive the manager.
  ~MissileTest() override {
    engine.Clear();
    g_object_manager = nullptr;
  }
  // The category is assigned after construction and so overrides whatever the constructor chose.
  // The start position {1, 2, 3} is what the state tests count from.
  StdMissile* Missile(std::initializer_list<std::pair<const char*, const char*>> entries, int32_t category = 2,
                      uint16_t owner = kLocal, uint16_t serial = 20, const Float3& velocity = {}) {
    StdMissile* missile = Make<StdMissile>(entries, owner, serial, {1, 2, 3}, velocity);
    missile->category = category;
    return missile;
  }
  // Returns the buffer already closed for writing and rewound, so the caller can read the first
  // field at once.
  static EventBuf Written(StdMissile* missile) {
    EventBuf state;
    missile->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    return state;
  }
  // The explosion the engine holds under the id a missile of serial 20
  // allocates for its owner, if any.
  Object* LocalExplosion(uint16_t owner = kLocal) {
    // A local explosion takes the engine's next serial, which the tests set to 40. A remote
    // missile's explosion reuses the missile's serial with the top bit set: 20 + 0x8000 = 32788.
    const uint16_t serial = owner == kLocal ? 40 : static_cast<uint16_t>(20 + 0x8000);
    return dynamic_cast<StdExplosion*>(engine.GetObjectByID(MakeObjectKey(owner, serial)));
  }

  ObjectManager manager;
  RecordingEventClient client;
};

TEST_F(MissileTest, OnlyTheExactTextTrueSendsTheExplosionToTheServer) {
  const struct {
    const char* text;
    uint16_t owner;
    bool network;
    Float3 facing;  // +z of the explosion
  } cases[] = {{"true", kLocal, true, {}}, {"True", kLocal, false, {0, 0, -1}}, {"True", kRemote, false, {0, 0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " owner " + std::to_string(c.owner));
    client.sent.clear();
    // Rewound each round, or the second local explosion would not get the serial LocalExplosion
    // looks for.
    engine.m_NextSerial = 40;
    StdMissile* missile = Missile({{"IsNetworkExplosion", c.text}, {"DeathTimeOut", "0.5"}}, 2, c.owner);
    EXPECT_EQ(missile->m_networkExplosion, c.network);
    EXPECT_EQ(missile->explosionClassId, static_cast<int32_t>(kSparksClass));
    const Float3 impact, normal{0, 0, 1}, point{4, 5, 6};
    missile->OnCollision(nullptr, &impact, &impact, &normal, &point);
    EXPECT_FLOAT_EQ(missile->m_timeOut, 0.5f);
    Object* blast = LocalExplosion(c.owner);
    if (c.network) {
      ASSERT_EQ(client.sent.size(), 1u);
      EXPECT_EQ(blast, nullptr);
    } else {
      EXPECT_TRUE(client.sent.empty());
      ASSERT_NE(blast, nullptr);
      EXPECT_EQ(blast->networked, 0);
      // The blast sits at the contact point, z 6, and not at the missile, whose z is 3.
      EXPECT_FLOAT_EQ(blast->position.z, 6);
      const Matrix3& m = blast->GetRotationMatrix();
      // The hit normal is +z. A local missile's blast faces against it, a remote one's along it.
      EXPECT_NEAR(m.m[2][2], c.facing.z, 1e-5);
      engine.Clear();
    }
    Drop(missile);
  }
}

TEST_F(MissileTest, MissilesPassThroughTheirOwnSide) {
  StdMissile* own = Missile({});
  StdMissile* turret = Missile({});
  turret->m_friendlyOwner = 7;
  // Category 1 of the missile's own side is passed through, and so is class 0x8005 of the same
  // owner, while plain class 5 is hit. A friendly owner of 7 moves the category rule to owner 7:
  // the missile then hits category 1 of kLocal, its real owner.
  const struct {
    StdMissile* missile;
    uint16_t owner;
    int32_t category;
    int32_t classId;
    bool accepted;
  } cases[] = {
      {own, kLocal, 1, 5, false},   {own, kLocal, 0, 0x8005, false}, {own, kLocal, 0, 5, true},
      {own, kRemote, 1, 5, true},   {turret, 7, 1, 5, false},        {turret, 7, 0, 0x8005, true},
      {turret, kLocal, 1, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.category) + " " + std::to_string(c.classId));
    StdObject* other = Make({}, c.owner, 90);
    other->category = c.category;
    other->classId = c.classId;
    EXPECT_EQ(c.missile->AcceptCollision(other), c.accepted);
    Drop(other);
  }
  Drop(turret);
  Drop(own);
}

TEST_F(MissileTest, TheLauncherNamesTheFriendlyOwner) {
  struct Turret : StdObject {
    using StdObject::StdObject;
    bool Do(int command, void* data) override {
      if (command != kLauncherGetFriendlyOwner) return StdObject::Do(command, data);
      *static_cast<int32_t*>(data) = 9;
      return true;
    }
  };
  ParameterMap params;
  Turret turret(params);
  // Owner 3 differs from the 9 answered by Do, so a result of 9 can only come from the launcher's
  // answer.
  turret.id = MakeObjectKey(3, 1);
  StdObject* ship = Make({}, 4, 2);
  StdMissile* missile = Missile({});
  const struct {
    Object* launcher;
    int32_t expected;
  } cases[] = {{&turret, 9}, {ship, 4}, {nullptr, 0}};
  // The turret answers the query itself, the plain ship does not and its owner 4 is used, and no
  // launcher gives 0.
  for (const auto& c : cases) {
    // The command takes the address of a pointer, so a null launcher still arrives as a valid
    // payload.
    Object* record[1] = {c.launcher};
    EXPECT_TRUE(missile->Do(kMissileSetLauncher, record));
    int32_t owner = -1;
    EXPECT_TRUE(missile->Do(kMissileGetFriendlyOwner, &owner));
    EXPECT_EQ(owner, c.expected);
  }
  Drop(missile);
  Drop(ship);
}

TEST_F(MissileTest, AZeroVelocityIsSentAsThreeZeroBytes) {
  StdMissile* missile = Missile({});
  EventBuf state = Written(missile);
  uint32_t time = 0;
  ASSERT_TRUE(state.GetInt(time, 16));
  EXPECT_EQ(time, 5000u);
  EXPECT_FLOAT_EQ(state.GetFloat(22), 1);
  EXPECT_FLOAT_EQ(state.GetFloat(22), 2);
  EXPECT_FLOAT_EQ(state.GetFloat(22), 3);
  // Preset to 1, so that a zero proves the byte was read.
  uint8_t exponent = 1, first = 1, second = 1;
  ASSERT_TRUE(state.GetByte(exponent, 24));
  ASSERT_TRUE(state.GetByte(first, 25));
  ASSERT_TRUE(state.GetByte(second, 25));
  EXPECT_EQ(exponent, 0);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  Drop(missile);
}

TEST_F(MissileTest, AnOldStateArrivesFurtherAlongAndATorpedoCarriesItsFriendlyOwner) {
  for (int32_t category : {2, 8}) {
    SCOPED_TRACE(category);
    StdMissile* sender = Missile({}, category, kRemote, 20, {0, 0, 50});
    sender->m_friendlyOwner = 0x1234;
    EventBuf state = Written(sender);
    EXPECT_FLOAT_EQ(sender->velocity.z, 50);
    const Matrix3 turn = [&] {
      Matrix3 m;
      QuatToMatrix3(m, sender->deadReckoned.orientation);
      return m;
    }();
    EXPECT_NEAR(turn.m[2][2], 1, 1e-5);

    engine.m_TimeMs += 100;
    StdMissile* receiver = Missile({}, category, kRemote, 21);
    receiver->ReadState(&state);
    // The state is 100 ms old on arrival: 50 units a second for 0.1 s adds 5 to the starting z of
    // 3.
    EXPECT_NEAR(receiver->position.z, 3 + 5, 1e-3);
    EXPECT_NEAR(receiver->velocity.z, 50, 1e-3);
    EXPECT_EQ(receiver->time, engine.m_TimeMs);
    // The friendly owner travels only for category 8; for category 2 the receiver keeps 0.
    EXPECT_EQ(receiver->m_friendlyOwner, category == 8 ? 0x1234 : 0);
    engine.m_TimeMs -= 100;
    Drop(receiver);
    Drop(sender);
  }
}

TEST_F(MissileTest, TheEffectRidesTheMeshUntilTheHit) {
  // No class named "Nothing" is registered, so the hit drops the effect and yields no explosion,
  // local or sent.
  StdMissile* missile = Missile({{"EffectName", "trail"}, {"Explosion", "Nothing"}});
  EXPECT_EQ(missile->explosionClassId, kNoExplosionClass);
  ASSERT_NE(missile->m_effect, nullptr);
  ASSERT_NE(missile->mesh, nullptr);
  EXPECT_EQ(missile->m_effect->m_parent, missile->mesh);
  EXPECT_FLOAT_EQ(missile->m_effect->m_orient.y, 1);
  const Float3 zero, up{0, 0, 1};
  missile->OnCollision(nullptr, &zero, &zero, &up, &zero);
  EXPECT_EQ(missile->m_effect, nullptr);
  EXPECT_EQ(LocalExplosion(), nullptr);
  EXPECT_TRUE(client.sent.empty());

  StdMissile* clone = static_cast<StdMissile*>(missile->Clone());
  clone->AddRef();
  EXPECT_EQ(clone->m_effect, nullptr);
  Drop(clone);
  Drop(missile);
}

}  // namespace
}  // namespace kestest

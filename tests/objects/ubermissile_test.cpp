/*
 * Drives guided missiles by hand through steering, arming, the proximity fuse and the exchange of
 * network states. The fixture builds a missile at the origin and ships of chosen owners. A test
 * locks one onto the other with kGuidedSetTarget, or through OnProximity, and then calls Steer,
 * Simulate or a whole engine step. Steer alone shows a single steering result, while Simulate also
 * covers the arming stamp, a lost target and resending. The clock and the local owner live in the
 * shared engine, so table tests clear it and set the owner again between rows.
 */
#include "objects/ubermissile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gk/fx/fxevent.h"
#include "objects/stdmissile.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr float kPi = 3.14159265f;

class GuidedMissileTest : public StdObjectTest {
 protected:
  ~GuidedMissileTest() override { engine.Clear(); }
  UberMissile* Missile(std::initializer_list<std::pair<const char*, const char*>> entries, const Float3& velocity = {},
                       uint16_t owner = kLocal) {
    // Each missile gets serial 20, so a ship of the same owner needs another serial to have a key
    // of its own. The missile is not put in the world here; a test that needs that wraps the call
    // in Enter.
    UberMissile* missile = Make<UberMissile>(entries, owner, 20, {0, 0, 0}, velocity);
    missile->category = kCategoryGuidedMissile;
    return missile;
  }
  // A ship of another owner in the world at `at`.
  StdObject* Ship(const Float3& at, uint16_t owner = kRemote, uint16_t serial = 7, const Float3& velocity = {}) {
    StdObject* ship = Enter(Make<StdObject>({}, owner, serial, at, velocity));
    ship->genericType = 1;
    ship->category = kCategoryShip;
    return ship;
  }
  // A locked, armed missile heading along +z at a target `degrees` off its nose.
  UberMissile* LockedOn(std::initializer_list<std::pair<const char*, const char*>> entries, float degrees) {
    UberMissile* missile = Missile(entries);
    // At 20 degrees the target stands at about x = 34.2, z = 94.0, a distance of 100 from the
    // missile.
    const float a = degrees * kPi / 180.0f;
    // Straight behind exactly, not off by the rounding of the sine.
    const Float3 at = degrees == 180 ? Float3{0, 0, -100} : Float3{100 * std::sin(a), 0, 100 * std::cos(a)};
    StdObject* ship = Ship(at);
    missile->Do(kGuidedSetTarget, ship);
    // Setting the flag directly lets a test call Steer at once, without the steps that arming
    // takes.
    missile->m_armed = true;
    return missile;
  }
};

TEST_F(GuidedMissileTest, FieldOfViewDecidesWhetherTheNoseTurns) {
  // Read as a half angle in radians, a RadarFOV of 0.5 is about 28.6 degrees, which parts the 20
  // degree rows from the 40 degree one. The negative row checks that both sides count alike.
  const struct {
    float degrees;
    bool turns;
  } cases[] = {{40, false}, {20, true}, {-20, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    UberMissile* missile = LockedOn({{"RadarFOV", "0.5"}}, c.degrees);
    missile->Steer();
    EXPECT_EQ(LengthSquared(missile->angularVelocity) > 0, c.turns);
    Drop(missile);
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(GuidedMissileTest, TargetStraightBehindTurnsAtTheFullRateAboutX) {
  UberMissile* missile = LockedOn({}, 180);
  missile->Steer();
  // The cross product of the nose and a direction straight behind is zero, so it gives no axis to
  // turn about; x has to stand in. One call reaches 0.3 of the turn rate of 0.75, which is 0.225.
  EXPECT_NEAR(missile->angularVelocity.x, 0.3f * 0.75f, 1e-6);
  EXPECT_FLOAT_EQ(missile->angularVelocity.y, 0);
  EXPECT_FLOAT_EQ(missile->angularVelocity.z, 0);
  Drop(missile);
}

TEST_F(GuidedMissileTest, TurnRateIsCappedAndSmoothed) {
  UberMissile* missile = LockedOn({{"SpinConst", "2.5"}}, 90);
  // The SpinConst of 2.5 asked for above is cut down to 0.75.
  EXPECT_FLOAT_EQ(missile->m_turnRate, 0.75f);
  // Each call closes 0.3 of the remaining gap to the full rate, so after n calls the fraction is 1
  // - 0.7^n: 0.3, then 1 - 0.49 = 0.51, then 1 - 0.343 = 0.657.
  const float fractions[] = {0.3f, 0.51f, 0.657f};
  for (float f : fractions) {
    missile->Steer();
    EXPECT_NEAR(std::sqrt(LengthSquared(missile->angularVelocity)), 0.75f * f, 1e-5);
  }
  // The nose is along +z and the target along +x: velocity is the launch
  // part (none) plus the speed along the nose.
  EXPECT_NEAR(missile->velocity.z, 50, 1e-4);
  Drop(missile);
}

TEST_F(GuidedMissileTest, ArmsAtTheFirstStepAfterItsStamp) {
  UberMissile* missile = Enter(Missile({}, {0, 0, 10}));
  missile->AddRef();
  missile->Simulate();
  EXPECT_FALSE(missile->m_armed);
  ASSERT_NE(missile->m_exhaust, nullptr);
  EXPECT_FLOAT_EQ(missile->m_exhaust->m_intensity, 0);
  // Simulate is called directly here, so the clock has to be moved on by hand for the arming stamp
  // to pass.
  engine.m_TimeMs += 32;
  missile->Simulate();
  EXPECT_TRUE(missile->m_armed);
  EXPECT_FLOAT_EQ(missile->m_exhaust->m_intensity, 1);
  Drop(missile);
}

TEST_F(GuidedMissileTest, VanishedTargetLeavesItFlyingStraightOn) {
  UberMissile* missile = Missile({{"MaxSpeed", "80"}, {"proximity", "20"}}, {0, 0, 10});
  StdObject* ship = Ship({0, 0, 100});
  missile->Do(kGuidedSetTarget, ship);
  missile->m_armed = true;
  // A leftover from an earlier approach: unless it is reset, the next target would be measured
  // against a closest distance that belongs to the lost one.
  missile->m_closestDist2 = 5;
  ship->RemoveFromWorld();
  missile->Simulate();
  EXPECT_EQ(missile->m_target, nullptr);
  // Losing the target puts the closest distance back to the proximity squared, 20 * 20 = 400.
  EXPECT_FLOAT_EQ(missile->m_closestDist2, 400);
  EXPECT_NEAR(missile->velocity.z, 80 + missile->m_launchVelocity.z, 1e-4);
  // The launch part may change a little during the step, hence the wide tolerance, and hence the
  // check above adds the current value and not 10.
  EXPECT_NEAR(missile->m_launchVelocity.z, 10, 0.5);
  Drop(missile);
}

TEST_F(GuidedMissileTest, ATargetGoneToInfinityLeavesItFlyingOn) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  // A velocity of -3e38 is still a finite float, but its square overflows to infinity. NaN fails
  // every ordered comparison, so a plain range check can let it through.
  const struct {
    const char* name;
    Float3 velocity, position;  // of the target, before the step
  } cases[] = {
      {"infinite velocity", {inf, 0, 0}, {30, 0, 100}},
      {"velocity past the range", {0, -3e38f, 0}, {30, 0, 100}},
      {"infinite position", {}, {30, -inf, 100}},
      {"no position at all", {}, {nan, 0, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UberMissile* missile = Enter(Missile({{"TimeOut", "100"}}));
    // A target stepped after the missile: the missile steers by it as the
    // bad state left it.
    StdObject* target = Ship({30, 0, 100}, kLocal, 30);
    missile->Do(kGuidedSetTarget, target);
    Step();  // arms
    ASSERT_TRUE(missile->m_armed);
    target->velocity = c.velocity;
    target->position = c.position;
    // A bad velocity reaches the target's position when the target itself steps, which is after
    // the missile's turn, so one step would not show its full effect.
    for (int step = 0; step < 3; ++step) {
      const Float3 before = missile->position;
      Step();
      ASSERT_EQ(engine.GetObjectByID(missile->id), missile);
      // The squared length is finite only if no component is infinite or NaN, so one check covers
      // all three.
      EXPECT_TRUE(std::isfinite(LengthSquared(missile->position))) << "step " << step;
      EXPECT_TRUE(std::isfinite(LengthSquared(missile->angularVelocity))) << "step " << step;
      // At a speed of 50 a step of 0.032 s covers 1.6 units, or 2.56 squared, so a missile that
      // stalls or crawls fails here.
      EXPECT_GT(LengthSquared(missile->position - before), 1.0f) << "step " << step;
    }
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(GuidedMissileTest, LockoutNearTheLauncherKeepsTheFuseQuiet) {
  const struct {
    float launcherDistance;
    bool detonates;
  } cases[] = {{30, false}, {60, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launcherDistance);
    UberMissile* missile = Missile({{"proximity", "20"}, {"LockoutDistance", "50"}});
    EXPECT_FLOAT_EQ(missile->radius, 20);
    StdObject* launcher = Ship({c.launcherDistance, 0, 0}, kLocal, 3);
    // This command finds the launcher in the first entry of a pointer array, while
    // kGuidedSetTarget is handed the object itself.
    Object* record[1] = {launcher};
    missile->Do(kMissileSetLauncher, record);
    EXPECT_EQ(missile->m_friendlyOwner, kLocal);
    StdObject* ship = Ship({0, 10, 0});
    missile->OnProximity(launcher, 100);  // its own side: ignored
    EXPECT_EQ(missile->m_target, nullptr);
    // The second argument is a squared distance: the ship is 10 units away, so 100. This first
    // report makes the ship the target and sets the closest approach that the next report is
    // compared with.
    missile->OnProximity(ship, 100);
    EXPECT_EQ(missile->m_target, ship);
    missile->OnProximity(ship, 150);  // moving away again
    // The rise from 100 to 150 would set off the fuse in both rows. With the launcher 30 away,
    // inside the lockout of 50, it stays quiet; at 60 it goes off.
    EXPECT_EQ(missile->exploded != 0, c.detonates);
    Drop(missile);
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(GuidedMissileTest, LockedLocalMissileResendsItsStateEveryFourSeconds) {
  UberMissile* missile = Enter(Missile({{"TimeOut", "100"}}));
  StdObject* ship = Ship({0, 0, 500});
  missile->Do(kGuidedSetTarget, ship);
  int sends = 0;
  for (int step = 0; step < 260; ++step) {  // 8.32 s
    engine.m_TimeMs += 32;
    missile->Simulate();
    // Taking the missile out of the queue each time lets the next send show up as a new entry.
    if (engine.m_UpdateQueue.erase(missile)) {
      ++sends;
      missile->Release();  // the queue's reference
    }
  }
  EXPECT_EQ(sends, 2);
}

TEST_F(GuidedMissileTest, StateRoundTripCarriesMotionNoseAndTargetKey) {
  UberMissile* sender = Missile({}, {0, 0, 30});
  StdObject* first = Ship({0, 0, 100}, kRemote, 7);
  StdObject* second = Ship({0, 50, 100}, kRemote, 8);
  sender->Do(kGuidedSetTarget, first);
  sender->m_friendlyOwner = 9;
  sender->position = {1, 2, 3};

  UberMissile* receiver = Missile({}, {}, kRemote);
  receiver->m_launchWeight = 1.0f;
  for (StdObject* target : {first, second}) {
    sender->Do(kGuidedSetTarget, target);
    EventBuf state;
    sender->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    EXPECT_FALSE(sender->m_armed);
    // The receiver reads the state 100 ms after it was written and has to carry the position
    // forward: a speed of 30 would move z from 3 to 6.
    engine.m_TimeMs += 100;
    receiver->ReadState(&state);
    // A retarget to another object of the same owner is taken too.
    EXPECT_EQ(receiver->m_target, target);
    EXPECT_TRUE(receiver->m_locked);
    EXPECT_EQ(receiver->m_friendlyOwner, 9);
    EXPECT_NEAR(receiver->velocity.z, sender->velocity.z, 1e-4);
    EXPECT_NEAR(receiver->position.z, 3 + sender->velocity.z * 0.1f, 1e-3);
    EXPECT_EQ(receiver->m_launchVelocity.z, receiver->velocity.z);
    // The clock goes back so that the second state is written and read at the same two times as
    // the first.
    engine.m_TimeMs -= 100;
  }
  Drop(sender);
  Drop(receiver);
}

TEST_F(GuidedMissileTest, StateCutShortLeavesTheMissileUsable) {
  UberMissile* receiver = Missile({}, {}, kRemote);
  // The same receiver takes all three states, so damage left by one would show in the next. They
  // hold a time stamp, then one float more, then the first byte of another.
  for (int fields = 0; fields < 3; ++fields) {
    SCOPED_TRACE(fields);
    EventBuf state;
    state.PutInt(5000, 16);
    if (fields > 0) state.PutFloat(4, 22);
    // A float travels with its exponent byte first, and 0xFF is the exponent of infinity and NaN.
    if (fields > 1) state.PutByte(0xFF, 24);  // a length past the float range
    state.FinishWrite();
    state.StartRead();
    receiver->ReadState(&state);
    EXPECT_TRUE(std::isfinite(receiver->position.x));
    EXPECT_TRUE(std::isfinite(receiver->velocity.z));
    EXPECT_EQ(receiver->m_target, nullptr);
  }
  Drop(receiver);
}

}  // namespace
}  // namespace kestest

// The player's ship in flight assist, flown end to end: the flight control's
// steps around the object engine's own at 64 ms, a ship item of a test class
// with a real engine add-on. Here because this binary counts allocations.
#include <gtest/gtest.h>

#include <cmath>

#include "client/base/sessioncvars.h"
#include "client/camera/flightcontrol.h"
#include "objects/engineaddon.h"
#include "tests/client/flightfixture.h"
#include "tests/objectengine/allocationcount.h"

namespace {

class FlightAssistRun : public flighttest::FlightTest {
 protected:
  // One fixed step as the main loop runs it.
  void Step() {
    FlightControlStep();
    engine.Interact();
    engine.Update();
    WeaponFireStep();
    engine.m_TimeMs += engine.m_StepMs;
  }
  float ForwardSpeed() {
    const Matrix3& r = ship->GetRotationMatrix();
    return Dot(ship->velocity, Float3{r.m[2][0], r.m[2][1], r.m[2][2]});
  }
};

TEST_F(FlightAssistRun, HalfDesiredSpeedIsReachedAndHeldWithoutAllocating) {
  constexpr float kMaxSpeed = 40;
  DefineAddOn("Engine01", {{"Type", "3"}, {"MaxSpeed", "40"}, {"ThrustConst", "50"}});
  DefineShip({{"Mass", "10"}});
  ShipItem* item = MakeShipItem(10);
  AddonItem* engineItem = MakeAddonItem(20, 0, {{"AddOn", "Engine01"}});
  ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(item->ConnectAddOn(engineItem, 0), 1);
  ship->id = MakeObjectKey(kLocal, 5);
  ship->AddToWorld(false);
  // Turned, so forward is no world axis.
  ship->orientation = Quat{0.2f, 0.3f, 0.1f, 0.927362f};
  ship->rotationValid = 0;
  SetControlledShip(Handle(10));
  g_cvars.flymodeflag = 1;
  g_desired_speed = 0.5f;
  ASSERT_EQ(ObjectMaxSpeed(ship), kMaxSpeed);

  const float goal = 0.5f * kMaxSpeed;
  auto within = [&] { return std::fabs(ForwardSpeed() - goal) <= 0.05f * goal; };
  // The step from which the speed stays in the band; the assist overshoots
  // a little (to about 21.2) on the way.
  int settled = -1;
  for (int step = 0; step < 300; ++step) {
    Step();
    if (!within())
      settled = -1;
    else if (settled < 0)
      settled = step + 1;
  }
  ASSERT_GT(settled, 0) << "forward speed " << ForwardSpeed();
  // Recorded from this run: about 98 steps (6.3 s) at 5 m/s².
  EXPECT_LE(settled, 110);

  size_t allocations;
  {
    kestest::CountAllocations counting;
    for (int step = 0; step < 200; ++step) {
      Step();
      ASSERT_TRUE(within()) << "step " << step << ": forward speed " << ForwardSpeed();
    }
    allocations = counting.Count();
  }
  EXPECT_EQ(allocations, 0u);
  // Only forward: the sideways speed is held at zero too.
  EXPECT_NEAR(LengthSquared(ship->velocity), ForwardSpeed() * ForwardSpeed(), 0.05f * goal * goal);
}

}  // namespace

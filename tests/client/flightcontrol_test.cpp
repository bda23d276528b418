// Flight control: the controls the input actions give, the velocity and aim
// controllers, the steering gains, the weapon triggers and the desired
// speed.
#include "client/camera/flightcontrol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

#include "client/camera/flightcontrollers.h"
#include "client/mainloop.h"
#include "iuplua5/radarhud.h"
#include "lua/inventoryitem.h"
#include "tests/client/flightfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

using flighttest::FlightTest;

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using Inputs = std::initializer_list<std::pair<int, int>>;

TEST_F(FlightTest, InputActionsBecomeTheControlsAndThePublishedInput) {
  struct Case {
    const char* name;
    Inputs inputs;
    float published[8];  // pitch, yaw, roll, right, up, forward, brake, turbo
    bool moved;
  };
  const Case cases[] = {
      {"nothing held", {}, {0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"both throttle keys brake", {{7, 1000}, {8, 1000}, {10, 0}}, {0, 0, 0, 0, 0, 0, 1, 0}, true},
      {"brakes key", {{10, 1000}}, {0, 0, 0, 0, 0, 0, 1, 0}, true},
      {"turbo", {{9, 1000}, {7, 1000}}, {0, 0, 0, 0, 0, 1, 0, 1}, true},
      {"rotation sums",
       {{3, 1000}, {41, 500}, {1, 1000}, {48, -250}, {6, 1000}, {5, 1000}, {42, 300}},
       {1.5f, 0.75f, 0.3f, 0, 0, 0, 0, 0},
       false},
      {"translation sums",
       {{18, 1000}, {44, -250}, {20, 1000}, {45, 400}, {47, -200}, {43, 700}, {8, 1000}},
       {0, 0, 0, 0.75f, -0.6f, -0.5f, 0, 0},
       false},
  };
  ShipItem* item = FlyShip(40);
  Control(item);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 1; i < kActionSlots; ++i) {
      if (input->Action(i)) input->Action(i)->value = 0;
    }
    for (const auto& [action, value] : c.inputs) Set(action, value);
    input->m_playerMoved = 0;
    FlightControlStep();
    const float got[8] = {g_physical_input.spin.x,   g_physical_input.spin.y,   g_physical_input.spin.z,
                          g_physical_input.thrust.x, g_physical_input.thrust.y, g_physical_input.thrust.z,
                          g_physical_input.brake,    g_physical_input.turbo};
    for (int k = 0; k < 8; ++k) {
      EXPECT_NEAR(got[k], c.published[k], 1e-6f) << k;
      // The ship gets them clamped to -1..1.
      EXPECT_NEAR(ship->m_controls.value[k], std::clamp(c.published[k], -1.0f, 1.0f), 1e-6f) << k;
    }
    EXPECT_EQ(input->m_playerMoved, c.moved ? 1 : 0);
  }
}

TEST_F(FlightTest, TheFixedStepFliesAndFiresTheControlledShip) {
  ShipItem* item = FlyShip(40);
  Control(item);
  GameClock clock;
  clock.time = engine.m_TimeMs;  // one step due
  g_game_clock = &clock;
  Set(1, 1000);
  Set(12, 1000);
  RunSimulation();
  EXPECT_EQ(engine.m_TimeMs, clock.time + 64);
  EXPECT_EQ(ship->m_controls.value[ShipControls::kTurnY], 1.0f);
  EXPECT_EQ(item->m_triggerDown[0], 1);
}

TEST_F(FlightTest, LookDeltasTurnTheShipOnceAndACinematicPublishesNothing) {
  ShipItem* item = FlyShip(40);
  Control(item);
  g_look_yaw_delta = 0.25f;
  g_look_pitch_delta = -0.5f;
  FlightControlStep();
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kTurnY], -0.25f);
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kTurnX], 0.5f);
  EXPECT_EQ(g_look_yaw_delta, 0.0f);
  EXPECT_EQ(g_look_pitch_delta, 0.0f);
  // The published input is what the keys asked for, before the look.
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);

  Set(1, 1000);
  Set(9, 1000);
  Set(12, 1000);
  Cinematic running;
  g_current_cinematic = &running;
  FlightControlStep();
  WeaponFireStep();
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);
  EXPECT_EQ(g_physical_input.turbo, 0.0f);
  EXPECT_EQ(ship->m_controls.value[ShipControls::kTurnY], -0.25f);  // untouched
  EXPECT_EQ(item->m_triggerDown[0], 0);
  EXPECT_EQ(input->m_playerMoved, 0);
}

TEST_F(FlightTest, NoShipOrAShiplessItemGivesNoControls) {
  Set(1, 1000);
  FlightControlStep();
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);
  ShipItem* item = MakeShipItem(11);  // no ship object made
  SetControlledShip(Handle(11));
  FlightControlStep();
  WeaponFireStep();
  DesiredSpeedUpdate();
  EXPECT_EQ(item->m_ship, nullptr);
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);
  // An item of another kind is flown as no ship.
  MakeCargo(12, 0, 1, 1, 1);
  SetControlledShip(Handle(12));
  EXPECT_EQ(ControlledShipItem(), nullptr);
  FlightControlStep();
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);
}

// The controller's output per step, computed in double precision.
struct ReferenceAxis {
  double integral = 0, previous = 0;
  double Step(double e, double dt) {
    const double d = (e - previous) / dt;
    previous = e;
    double out = 0.1725 * (4.1666665 * integral + e + 0.0384 * d);
    if (out >= 1 || out <= -1) {
      out = out >= 1 ? 1 : -1;
      integral = 0;
    } else {
      integral += e * dt;
    }
    return out;
  }
};

TEST(VelocityController, FollowsTheFormulaAndResetsASaturatedAxis) {
  const std::vector<std::vector<float>> sequences = {
      {0.5f, 0.6f, 0.2f, -0.1f},    // small errors integrate
      {10, 10, 0.5f},               // saturates: clamped, integral reset
      {-3, 0.1f, 0.1f, 0.1f},       // negative saturation, then recovery
      {0.05f, 0.05f, 0.05f, 0.05f}  // steady error builds the integral
  };
  const float dt = 0.064f;
  for (size_t s = 0; s < sequences.size(); ++s) {
    VelocityControllerState state;
    ReferenceAxis reference;
    for (size_t i = 0; i < sequences[s].size(); ++i) {
      const float e = sequences[s][i];
      float out[3];
      // The error along forward of a turned frame: rows right, up, forward.
      Matrix3 rotation{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
      RunVelocityController(state, Float3{e, 0, 0}, Float3{}, rotation, dt, out);
      const double expected = reference.Step(e, dt);
      EXPECT_NEAR(out[2], expected, 1e-5) << "sequence " << s << " step " << i;
      EXPECT_NEAR(state.integral[2], reference.integral, 1e-6) << "sequence " << s << " step " << i;
      EXPECT_EQ(out[1], 0.0f);
      if (std::fabs(expected) == 1) {
        EXPECT_EQ(state.integral[2], 0.0f);
      }
    }
  }
  // No step length counts no derivative instead of dividing by zero.
  VelocityControllerState state;
  float out[3];
  RunVelocityController(state, Float3{0, 0, 1}, Float3{}, Matrix3::Identity(), 0, out);
  EXPECT_NEAR(out[2], 0.1725f, 1e-6f);
}

TEST_F(FlightTest, FlightAssistTargets) {
  struct Case {
    const char* name;
    float desired;
    Inputs inputs;
    float strafeRight;
    float brake;
    Float3 target;
  };
  const float r = 40 / std::sqrt(2.0f);
  const float k = 40 / std::sqrt(5.0f);
  const Case cases[] = {
      {"half speed ahead", 0.5f, {}, 0, 0, {0, 0, 20}},
      {"reverse from standstill", 0, {{8, 1000}}, 0, 0, {0, 0, -40}},
      {"touch back up", 0, {{47, -500}}, 0, 0, {0, 0, -40}},
      {"both reverses, scaled", 0, {{8, 1000}, {47, -500}}, 1, 0, {k, 0, -2 * k}},
      {"reverse only at a standstill", 0.5f, {{8, 1000}}, 0, 0, {0, 0, 20}},
      {"brake", 1, {{8, 1000}}, 1, 1, {0, 0, 0}},
      {"longer than the maximum", 1, {}, 1, 0, {r, 0, r}},
  };
  FlyShip(40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int a : {8, 47}) Set(a, 0);
    for (const auto& [action, value] : c.inputs) Set(action, value);
    g_desired_speed = c.desired;
    ShipControls controls;
    controls.value[ShipControls::kThrustX] = c.strafeRight;
    controls.value[ShipControls::kBrake] = c.brake;
    const Float3 t = FlightAssistTarget(controls, *ship);
    EXPECT_NEAR(t.x, c.target.x, 1e-4f);
    EXPECT_NEAR(t.y, c.target.y, 1e-4f);
    EXPECT_NEAR(t.z, c.target.z, 1e-4f);
  }
  // Without a maximum speed the assist asks for a standstill.
  probe->values[ADDON_MAX_SPEED] = 0;
  g_desired_speed = 1;
  const Float3 t = FlightAssistTarget(ShipControls{}, *ship);
  EXPECT_EQ(LengthSquared(t), 0.0f);
}

TEST_F(FlightTest, AssistDrivesTheTranslationFromTheVelocityError) {
  ShipItem* item = FlyShip(40);
  Control(item);
  g_cvars.flymodeflag = 1;
  g_desired_speed = 0.01f;  // 0.4 ahead, short of saturation
  ship->velocity = {0.1f, 0, 0};
  FlightControlStep();
  VelocityControllerState reference;
  float out[3];
  RunVelocityController(reference, Float3{0, 0, 0.4f}, Float3{0.1f, 0, 0}, Matrix3::Identity(), 0.064f, out);
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kThrustX], out[0]);
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kThrottle], out[2]);
  EXPECT_LT(out[0], 0.0f);
  EXPECT_GT(out[2], 0.0f);

  // The free-fly camera reads no input but the assist still holds speed.
  ResetFlightControllers();
  g_free_camera = 1;
  Set(1, 1000);
  Set(18, 1000);
  FlightControlStep();
  EXPECT_EQ(g_physical_input.spin.y, 0.0f);
  EXPECT_EQ(ship->m_controls.value[ShipControls::kTurnY], 0.0f);
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kThrustX], out[0]);
}

TEST(SteeringGains, ResponseAndDamping) {
  const SteeringGains unit = ComputeSteeringGains(1, 28.75f, Matrix3::Identity());
  EXPECT_FLOAT_EQ(unit.kp[0], 1);
  EXPECT_FLOAT_EQ(unit.kp[1], 1);
  EXPECT_FLOAT_EQ(unit.kp[2], 0.5f);
  for (float kd : unit.kd) EXPECT_NEAR(kd, 0.1376f, 1e-6f);
  // Columns sum separately: s = c × column sum.
  const Matrix3 inertia{{{1, 0, 2}, {0.5f, 0, 0}, {0, 0, 1}}};
  const SteeringGains g = ComputeSteeringGains(3, 10, inertia);
  const float s[3] = {15, 0, 30};
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(g.kd[k], (std::exp(-0.012f * (s[k] - 28.75f)) + 0.376f) * 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(g.kp[2], 1.5f);
}

TEST_F(FlightTest, SteeringGainsOfAShipItem) {
  ShipItem* item = FlyShip(40);
  probe->values[ADDON_SPIN_CONST] = 28.75f;
  ship->localInverseInertia = Matrix3::Identity();
  SteeringGains g = SetupSteeringGains(*item, *ship);
  EXPECT_FLOAT_EQ(g.kp[0], 1);
  EXPECT_FLOAT_EQ(g.kp[2], 0.5f);
  EXPECT_NEAR(g.kd[1], 0.1376f, 1e-6f);
  g_cvars.controlresponse = 2;
  item->m_turnResponse = 1.5f;
  g = SetupSteeringGains(*item, *ship);
  EXPECT_FLOAT_EQ(g.kp[1], 3);
  EXPECT_FLOAT_EQ(g.kp[2], 1.5f);
}

TEST(AimController, TurnsTowardTheViewFoldsBehindAndClamps) {
  SteeringGains gains;
  for (int k = 0; k < 3; ++k) {
    gains.kp[k] = k == 2 ? 0.5f : 1;
    gains.kd[k] = 0.1376f;
  }
  const float dt = 0.064f;
  auto turn = [&](float e, int k) { return gains.kp[k] * (e + gains.kd[k] * e / dt); };
  struct Case {
    const char* name;
    Float3 forward, up;
    float pitch, yaw, roll;
  };
  const Case cases[] = {
      {"facing the view", {0, 0, 1}, {0, 1, 0}, 0, 0, 0},
      {"below the dead zone", {3e-7f, -3e-7f, 1}, {3e-7f, 1, 0}, 0, 0, 0},
      {"right and up", {0.1f, 0.05f, 0.99f}, {0, 1, 0}, turn(0.05f, 0), -turn(0.1f, 1), 0},
      {"rolled", {0, 0, 1}, {0.3f, 0.95f, 0}, 0, 0, turn(0.3f, 2)},
      {"behind: folded and clamped", {0.2f, 0, -0.98f}, {0, 1, 0}, std::clamp(turn(2, 0), -1.f, 1.f), -1, 0},
      {"upside down: roll folded", {0, 0, 1}, {-0.001f, -1, 0}, 0, 0, std::clamp(turn(-1.999f, 2), -1.f, 1.f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AimControllerState state;
    ShipControls controls;
    RunAimController(state, gains, controls, Matrix3::Identity(), c.forward, c.up, dt);
    EXPECT_NEAR(controls.value[0], c.pitch, 1e-5f);
    EXPECT_NEAR(controls.value[1], c.yaw, 1e-5f);
    EXPECT_NEAR(controls.value[2], c.roll, 1e-5f);
    // Holding the same view counts no more derivative.
    ShipControls again;
    RunAimController(state, gains, again, Matrix3::Identity(), c.forward, c.up, dt);
    EXPECT_LE(std::fabs(again.value[1]), std::fabs(controls.value[1]) + 1e-6f);
  }
}

TEST_F(FlightTest, MouseLookSteersTowardTheViewFrame) {
  ShipItem* item = FlyShip(40);
  Control(item);
  ship->localInverseInertia = Matrix3::Identity();
  probe->values[ADDON_SPIN_CONST] = 28.75f;
  // The view looks a little to the right; the keys' own turn is replaced.
  g_view_frame = Matrix3{{{0.995f, 0, -0.0998f}, {0, 1, 0}, {0.0998f, 0, 0.995f}}};
  Set(1, 1000);
  for (uint8_t* mode : {&input->m_mouseLook, &g_fixed_orientation_look}) {
    input->m_mouseLook = 0;
    g_fixed_orientation_look = 0;
    *mode = 1;
    ResetFlightControllers();
    FlightControlStep();
    EXPECT_NEAR(ship->m_controls.value[ShipControls::kTurnY], -(0.0998f + 0.1376f * 0.0998f / 0.064f), 1e-5f);
    EXPECT_EQ(ship->m_controls.value[ShipControls::kTurnX], 0.0f);
    EXPECT_FLOAT_EQ(g_physical_input.spin.y, 1.0f);
  }
}

TEST_F(FlightTest, WeaponTriggersFollowTheFireButtons) {
  struct Case {
    const char* name;
    Inputs inputs;
    bool enabled;
    float invulnerable;
    uint8_t down[3];
    bool moved;
  };
  const Case cases[] = {
      {"primary on Shoot2", {{12, 1000}}, true, 0, {1, 0, 0}, true},
      {"secondary on Shoot1", {{11, 1000}}, true, 0, {0, 1, 0}, true},
      {"tertiary on Shoot3", {{13, 1000}}, true, 0, {0, 0, 1}, true},
      {"weapons disabled", {{12, 1000}, {11, 1000}}, false, 0, {0, 0, 0}, true},
      {"the ship may not fire", {{12, 1000}}, true, 2.5f, {0, 0, 0}, false},
      {"nothing held", {}, true, 0, {0, 0, 0}, false},
  };
  ShipItem* item = FlyShip(40);
  Control(item);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int a : {11, 12, 13}) Set(a, 0);
    for (uint8_t& d : item->m_triggerDown) d = 0;
    for (const auto& [action, value] : c.inputs) Set(action, value);
    g_weapons_enabled = c.enabled ? 1 : 0;
    ship->m_invulnerableTime = c.invulnerable;
    input->m_playerMoved = 0;
    WeaponFireStep();
    for (int t = 0; t < 3; ++t) EXPECT_EQ(item->m_triggerDown[t], c.down[t]) << t;
    EXPECT_EQ(input->m_playerMoved, c.moved ? 1 : 0);
  }
}

// Fire tapped while the ship may not fire (its spawn protection) is not
// kept for later: three taps, then 300 frames, then the ship may fire, and
// no shot comes. Taps while no step runs (a stalled frame, or the frames of
// a high frame rate between two steps) fire, each in a step of its own.
// Frames of 16 ms over steps of 64 ms, as the session runs them.
TEST_F(FlightTest, FireTappedWhileTheShipMayNotFireIsDroppedAndTapsBetweenStepsFire) {
  ShipItem* item = FlyShip(40);
  Control(item);
  const uint32_t space = kKeyboardCode | 32;
  ASSERT_EQ(input->Bind(space, "+Shoot2"), 1);
  GameClock clock;
  clock.time = engine.m_TimeMs;
  g_game_clock = &clock;
  // One frame: the steps due fire or not; true when a step fired.
  auto frame = [&] {
    clock.time += 16;
    ++input->m_polls;
    item->m_triggerDown[0] = 0;
    RunSimulation();
    return item->m_triggerDown[0] != 0;
  };
  auto tap = [&] {
    input->DispatchInputCode(space, kPressValue);
    input->DispatchInputCode(space, 0);
  };
  auto firingFrames = [&](int frames) {
    std::vector<int> fired;
    for (int i = 1; i <= frames; ++i) {
      if (frame()) fired.push_back(i);
    }
    return fired;
  };
  for (int i = 0; i < 4; ++i) frame();  // the step of this frame has run

  ship->m_invulnerableTime = 1e6f;
  for (int i = 0; i < 3; ++i) tap();
  EXPECT_THAT(firingFrames(300), IsEmpty());
  ship->m_invulnerableTime = 0;
  EXPECT_THAT(firingFrames(40), IsEmpty());

  // Three taps before one frame: each fires in a step of its own.
  for (int i = 0; i < 3; ++i) tap();
  const std::vector<int> fired = firingFrames(40);
  ASSERT_EQ(fired.size(), 3u);
  for (size_t i = 1; i < fired.size(); ++i) EXPECT_EQ(fired[i] - fired[i - 1], 4);
  // A tap made where the next frames run no step fires at the step after.
  tap();
  EXPECT_THAT(firingFrames(8), ElementsAre(4));
}

TEST_F(FlightTest, DesiredSpeedFollowsTheThrottleKeysInFlightAssist) {
  ShipItem* item = FlyShip(40);
  Control(item);
  Lua();
  Run("events = 0 function ProcessEvent(name) if name == 'DESIRED_SPEED_CHANGED' then events = events + 1 end end");
  GameClock clock;
  clock.frameSeconds = 0.05f;
  g_game_clock = &clock;
  g_cvars.flymodeflag = 1;
  Set(7, 1000);
  for (int frame = 0; frame < 10; ++frame) DesiredSpeedUpdate();
  EXPECT_NEAR(g_desired_speed, 0.25f, 1e-5f);
  EXPECT_EQ(Eval("events"), "10");
  EXPECT_EQ(input->m_playerMoved, 1);

  // Down again, clamped at 0; a frame that changes nothing fires nothing.
  Set(7, 0);
  Set(43, -1000);
  for (int frame = 0; frame < 5; ++frame) DesiredSpeedUpdate();
  EXPECT_NEAR(g_desired_speed, 0.125f, 1e-5f);
  EXPECT_EQ(Eval("events"), "15");
  for (int frame = 0; frame < 20; ++frame) DesiredSpeedUpdate();
  EXPECT_EQ(g_desired_speed, 0.0f);
  const std::string fired = Eval("events");
  DesiredSpeedUpdate();
  EXPECT_EQ(Eval("events"), fired);

  // Not without assist, in the free-fly camera, or with the ship out of the world.
  Set(43, 0);
  Set(47, 300);
  g_cvars.flymodeflag = 0;
  DesiredSpeedUpdate();
  g_cvars.flymodeflag = 1;
  g_free_camera = 1;
  DesiredSpeedUpdate();
  g_free_camera = 0;
  ship->RemoveFromWorld();
  DesiredSpeedUpdate();
  EXPECT_EQ(g_desired_speed, 0.0f);
}

TEST_F(FlightTest, ScriptFunctions) {
  ShipItem* item = FlyShip(40);
  Lua();
  InventoryItemHandle handed = Handle(10);
  PushInventoryItemHandle(L, handed);
  lua_setglobal(L, "ship");

  // A new controlled ship always starts with weapons enabled.
  Run("Game.DisableWeapons()");
  EXPECT_EQ(Eval("Game.AreWeaponsEnabled()"), "false");
  Run("Game.SetControlledShip(ship, 100, 200)");
  EXPECT_EQ(Eval("Game.AreWeaponsEnabled()"), "true");
  EXPECT_EQ(ControlledShipItem(), item);
  EXPECT_EQ(g_sensor_ranges.normal, 100.0f);
  EXPECT_EQ(g_sensor_ranges.storm, 200.0f);
  EXPECT_EQ(g_sensor_ranges.fog, 0.0f);

  struct Case {
    const char* script;
    const char* expression;
    const char* expected;
  };
  const Case cases[] = {
      {"Game.SetDesiredSpeed(20)", "Game.GetDesiredSpeed()", "20"},
      {"Game.SetDesiredSpeed('10')", "Game.GetDesiredSpeed()", "10"},
      {"Game.SetDesiredSpeed(1, 400)", "Game.GetDesiredSpeed()", "40"},  // the last argument
      {"Game.SetDesiredSpeed(-5)", "Game.GetDesiredSpeed()", "0"},
      {"Game.SetDesiredSpeed('nan')", "Game.GetDesiredSpeed()", "0"},
      {"Game.SetDesiredSpeed({})", "Game.GetDesiredSpeed()", "0"},
      {"Game.SetFlightMode(false)", "Game.GetFlightMode()", "false"},
      {"Game.SetFlightMode(0)", "Game.GetFlightMode()", "true"},
      {"Game.SetFlightMode()", "Game.GetFlightMode()", "false"},
      {"Game.SetFlightMode(true, nil)", "Game.GetFlightMode()", "false"},
      {"Game.SetPlayerMovedFlag()", "Game.PlayerHasMoved()", "true"},
      {"Game.ClearPlayerMovedFlag()", "Game.PlayerHasMoved()", "false"},
      {"Game.DisableInput()", "Game.IsInputEnabled()", "false"},
      {"Game.EnableInput()", "Game.IsInputEnabled()", "true"},
      {"Game.SetControlledShip(nil)", "Game.GetDesiredSpeed()", "0"},
      {"Game.SetDesiredSpeed(5)", "Game.GetDesiredSpeed()", "0"},
  };
  for (const Case& c : cases) {
    Run(c.script);
    EXPECT_EQ(Eval(c.expression), c.expected) << c.script;
  }
  // Without a ship the speed is a fraction of 1.
  EXPECT_EQ(g_desired_speed, 1.0f);
  Run("Game.SetControlledShip(ship)");
  EXPECT_NEAR(g_desired_speed * 40, 40, 1e-4f);
  Run("Game.SetDesiredSpeed(20)");
  EXPECT_FLOAT_EQ(g_desired_speed, 0.5f);
  // A ship that cannot move holds no speed.
  probe->values[ADDON_MAX_SPEED] = 0;
  Run("Game.SetDesiredSpeed(20)");
  EXPECT_EQ(g_desired_speed, 0.0f);

  EXPECT_NE(Eval("Game.SetControlledShip(5)").find("error:"), std::string::npos);
  EXPECT_NE(Eval("Game.SetControlledShip(ship, 'far')").find("error:"), std::string::npos);

  g_physical_input = {{0.5f, -1, 0.25f}, {1, 0, -0.5f}, 1, 0};
  Run("c = Game.GetCurrentPhysicalInputControls()");
  EXPECT_EQ(Eval("c.spin:x() .. ' ' .. c.spin:y() .. ' ' .. c.spin:z()"), "0.5 -1 0.25");
  EXPECT_EQ(Eval("c.thrust:x() .. ' ' .. c.thrust:z() .. ' ' .. c.brake .. ' ' .. c.turbo"), "1 -0.5 1 0");
}

// The ranges given with the controlled ship and the storm flag of Game.Storm
// are the one record the radar range and the sensor outline pass read.
TEST_F(FlightTest, ScriptsSetTheSensorRangesAndStormFlagThatRadarAndOutlineRead) {
  FlyShip(40);
  Lua();
  InventoryItemHandle handed = Handle(10);
  PushInventoryItemHandle(L, handed);
  lua_setglobal(L, "ship");
  kestest::RecordingGKGL gl;
  supervisor.SetGraphicsDriver(&gl);
  g_supervisor = &supervisor;
  supervisor.m_fogStart = 100;
  supervisor.m_fogEnd = 400;
  Run("Game.SetControlledShip(ship, 4000, 300, 700)");

  struct Case {
    const char* script;
    int32_t fog;
    float range;   // the radar's, and the outline's when it runs
    bool outline;  // only with fog on, and beyond the fog's end
  };
  const Case cases[] = {
      {"Game.Storm(false)", 0, 4000, false}, {"Game.Storm(false)", 1, 700, true}, {"Game.Storm(true)", 1, 300, false},
      {"Game.Storm()", 1, 700, true},        {"Game.Storm(1)", 0, 300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.script << " fog " << c.fog);
    Run(c.script);
    supervisor.m_fogEnabled = c.fog;
    EXPECT_EQ(RadarHUD::GetRadarRange(MakeObjectKey(kLocal, 0)), c.range);
    gl.ClearCalls();
    supervisor.DrawOutlinePass(&gl);
    const std::vector<std::string> options = gl.CallsNamed("SetOption");
    EXPECT_EQ(!options.empty() && options.front() == "SetOption(25, 2)", c.outline);
    if (c.outline) {
      EXPECT_EQ(supervisor.m_outline.range, c.range);
    }
  }

  // A range that is not a distance counts as 0.
  Run("Game.SetControlledShip(ship, 0/0, -5, 1e300)");
  EXPECT_EQ(g_sensor_ranges.normal, 0.0f);
  EXPECT_EQ(g_sensor_ranges.storm, 0.0f);
  EXPECT_EQ(g_sensor_ranges.fog, 0.0f);
  supervisor.SetGraphicsDriver(nullptr);
}

}  // namespace

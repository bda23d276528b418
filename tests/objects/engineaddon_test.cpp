// The engine add-on: thrust, overspeed drag, braking, the turbo and its
// energy, turn smoothing and torque, sounds and exhaust; and the controls
// reaching the ship's motion through the ship item.
#include "objects/engineaddon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "gk/sound/gk3dsoundobject.h"
#include "tests/gk/fx/emittertree.h"
#include "tests/objects/shipitemfixture.h"
#include "tests/objects/velocityeffects.h"

using kestest::ShipItemTest;

namespace {

class EngineAddOnTest : public ShipItemTest {
 protected:
  ~EngineAddOnTest() override {
    if (m_engine) m_engine->Release();
    if (m_ship) m_ship->Release();
    g_cvars.flymodeflag = 0;
  }
  EngineAddOn* Engine(Entries entries = {}) {
    ParameterMap params;
    kestest::SetParams(params, entries);
    if (m_engine) m_engine->Release();
    m_engine = new EngineAddOn({"engine", 0}, params);
    return m_engine;
  }
  StdShip* TheShip(const Float3& velocity = {}) {
    if (!m_ship) {
      // Update drops a ship out of the world.
      m_ship = Ship({}, kLocal, ++m_serial);
      m_ship->AddToWorld(false);
    }
    m_ship->velocity = velocity;
    return m_ship;
  }
  void Controls(std::initializer_list<std::pair<int, float>> values) {
    ShipControls c;
    for (const auto& [index, value] : values) c.value[index] = value;
    m_engine->SetValue(ADDON_CONTROLS, &c);
  }
  // One engine step on a ship at rest in its forces; the force it added.
  Float3 Step(const Float3& velocity = {}) {
    StdShip* ship = TheShip(velocity);
    ship->force = {};
    ship->torque = {};
    m_engine->Fire(0, {}, ship);
    return ship->force;
  }
  static std::vector<std::string> SoundNames() {
    std::vector<std::string> names;
    for (GK3DSoundObject* s : Registered3DSounds()) names.push_back(s->m_soundName);
    return names;
  }

  EngineAddOn* m_engine = nullptr;
  StdShip* m_ship = nullptr;
  uint16_t m_serial = 0;
};

void ExpectNear(const Float3& a, const Float3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(EngineAddOnTest, WithoutSpinAndThrustNothingHappens) {
  WithSoundDriver();
  Engine({{"SpinConst", "0"}, {"ThrustConst", "0"}});
  Controls({{ShipControls::kThrottle, 1}});
  ExpectNear(Step(), {0, 0, 0});
  EXPECT_EQ(m_engine->m_ship, nullptr);
  m_engine->Update(0.032f);
  EXPECT_TRUE(Registered3DSounds().empty());
}

TEST_F(EngineAddOnTest, ThrustDragAndBrake) {
  Engine();
  Controls({{ShipControls::kThrottle, 1}});
  ExpectNear(Step(), {0, 0, 50});  // no drag at rest
  ExpectNear(m_ship->torque, {0, 0, 0});

  // Above "MaxSpeed" the ship is pulled back, unless the flight mode says not.
  Controls({});
  ExpectNear(Step({60, 0, 0}), {-100, 0, 0});
  g_cvars.flymodeflag = 1;
  ExpectNear(Step({60, 0, 0}), {0, 0, 0});
  g_cvars.flymodeflag = 0;

  Controls({{ShipControls::kBrake, 1}});
  ExpectNear(Step({0, 5, 0}), {0, -2.5f, 0});
  ExpectNear(Step({0, 20, 0}), {0, -5, 0});

  // Thrust needs its energy; the ship has none to give.
  Engine({{"EnergyUsage", "10"}});
  Controls({{ShipControls::kThrottle, 1}});
  ExpectNear(Step(), {0, 0, 0});
}

TEST_F(EngineAddOnTest, TurboWithoutEnergyIsCutUntilReleased) {
  WithSoundDriver();
  Engine({{"TurboEnergyUsage", "100"}});
  Controls({{ShipControls::kTurbo, 1}});
  TheShip()->m_energy = 5;  // one step's worth (3.2)
  EXPECT_NEAR(Step().z, 75.0f, 1e-4f);
  EXPECT_EQ(m_engine->GetValue(ADDON_TURBO), 1.0f);
  m_engine->Update(0.032f);
  EXPECT_EQ(SoundNames(), (std::vector<std::string>{"ship.engine", "ship.engine.turbo"}));

  // Out of energy: cut, the normal thrust tried instead, the blow-off heard.
  Step();
  EXPECT_EQ(m_engine->GetValue(ADDON_TURBO), 0.0f);
  EXPECT_EQ(m_engine->m_turboAllowed, 0);
  m_engine->Update(0.032f);
  EXPECT_EQ(SoundNames().back(), "ship.engine.bov");
  // The turbo fades out within 0.05 s of the mix.
  GK3DSoundObject* fading = Registered3DSounds()[1];
  EXPECT_TRUE(fading->IsPlaying());
  sound->Mix(2205 + 1);
  EXPECT_FALSE(fading->IsPlaying());

  // Energy alone brings it back only once the control went to 0.
  m_ship->m_energy = 1000;
  Step();
  EXPECT_EQ(m_engine->GetValue(ADDON_TURBO), 0.0f);
  Controls({});
  Step();
  Controls({{ShipControls::kTurbo, 1}});
  Step();
  EXPECT_EQ(m_engine->GetValue(ADDON_TURBO), 1.0f);
  EXPECT_LT(m_ship->m_energy, 1000.0f);
}

TEST_F(EngineAddOnTest, TurnSmoothingAndTorque) {
  Engine({{"MaxTurnSpeed", "2"}, {"SpinConst", "5"}});
  EXPECT_FLOAT_EQ(m_engine->GetValue(ADDON_SPIN_DAMPER), 2.5f);
  Controls({{ShipControls::kTurnX, 1}, {ShipControls::kTurnY, -0.05f}});
  Step();
  EXPECT_FLOAT_EQ(m_engine->m_turn[0], 0.128f);  // 4 × dt a step
  EXPECT_FLOAT_EQ(m_engine->m_turn[1], -0.05f);  // within reach
  const Matrix3& n = m_ship->localInverseInertia;
  const float dt = 0.032f;
  const float column = n.m[0][0] + n.m[1][0] + n.m[2][0];
  const float g = column > 0 ? std::min(1.0f / (column * dt * dt), 2.5f) : 2.5f;
  EXPECT_NEAR(m_ship->torque.x, g * (2.0f * 0.128f) * dt, 1e-5f);
  for (int i = 0; i < 20; ++i) Step();
  EXPECT_FLOAT_EQ(m_engine->m_turn[0], 1.0f);

  // A zero damper and an inertia without a positive column stay finite.
  Engine({{"SpinDamperConst", "0"}});
  m_ship->localInverseInertia = Matrix3{};
  Controls({{ShipControls::kTurnZ, 1}});
  m_ship->angularVelocity = {0, 0, 1};
  Step();
  EXPECT_TRUE(std::isfinite(m_ship->torque.x) && std::isfinite(m_ship->torque.y) && std::isfinite(m_ship->torque.z));
}

TEST_F(EngineAddOnTest, ExhaustIsBuiltOnceAndFollowsTheThrottle) {
  // Effects whose emitters keep the velocity they are given.
  kestest::VelocityEffects effects({"jet"});
  Engine({{"ExhaustType", "jet"}});
  Step();
  m_engine->Update(0.032f);
  EXPECT_EQ(m_engine->m_exhaustBuilt, 1);
  EXPECT_TRUE(m_engine->m_exhaust.empty());
  m_engine->Release();
  m_engine = nullptr;
  m_ship->Release();
  m_ship = nullptr;

  Node("exhaust", "Type = 3", {0, 0, -4});
  Engine({{"ExhaustType", "jet"}});
  Controls({{ShipControls::kThrottle, 1}});
  Step({0, 0, 3});
  m_engine->Update(0.032f);
  m_engine->Update(0.032f);
  ASSERT_EQ(m_engine->m_exhaust.size(), 1u);
  FXEvent* effect = m_engine->m_exhaust[0].get();
  EXPECT_EQ(effect->m_effectName, "jet");
  EXPECT_EQ(effect->m_parent, m_ship->mesh);
  EXPECT_EQ(effect->m_pos.z, -4.0f);
  EXPECT_EQ(effect->m_orient.y, 1.0f);
  EXPECT_EQ(effect->m_intensity, 0.5f);
  EXPECT_EQ(kestest::VelocityEffects::Given(effect).z, 3.0f);
  m_engine->SetValue(ADDON_EXHAUST_VISIBLE, nullptr);
  EXPECT_EQ(effect->m_mode, -1);
  // Another ship drops the exhaust of the first.
  StdShip* other = Ship({}, kLocal, 99);
  m_engine->Fire(0, {}, other);
  EXPECT_TRUE(m_engine->m_exhaust.empty());
  m_engine->Fire(0, {}, nullptr);
  other->Release();
}

// A mesh may carry any number of exhaust nodes, each of which would
// otherwise be a build of its own: the exhaust is one build. Counted,
// never timed.
TEST_F(EngineAddOnTest, TheExhaustIsOneBuild) {
  const fxtest::SelfNamingEffect effects;
  for (const char* name : {"a", "b", "c"}) Node(name, "Type = 3", {0, 0, -4});
  Engine({{"ExhaustType", "many"}});
  Step();
  m_engine->Update(0.032f);
  ASSERT_EQ(m_engine->m_exhaust.size(), 3u);
  size_t n = 0;
  for (const auto& effect : m_engine->m_exhaust) n += fxtest::CountEmitters(*effect);
  EXPECT_EQ(n, kFXMaxBuiltEmitters);
}

TEST_F(EngineAddOnTest, NoSoundWithoutADriverAndSoundsStopWhenDisabled) {
  Engine();
  Step();
  m_engine->Update(0.032f);
  EXPECT_TRUE(Registered3DSounds().empty());
  WithSoundDriver();
  m_engine->Update(0.032f);
  ASSERT_EQ(SoundNames(), std::vector<std::string>{"ship.engine"});
  EXPECT_EQ(Registered3DSounds()[0]->GetParameter(GK3DSoundObject::kFrequency), 22050.0f);
  m_engine->SetValue(ADDON_SOUND_ENABLED, nullptr);
  EXPECT_EQ(m_engine->m_engineSound, nullptr);
  GK3DSoundObject* fading = Registered3DSounds()[0];
  EXPECT_TRUE(fading->IsPlaying());
  sound->Mix(2205 + 1);
  EXPECT_FALSE(fading->IsPlaying());
}

TEST_F(EngineAddOnTest, TheShipItemsControlsMoveTheShip) {
  DefineAddOn("Engine01", {{"Type", "3"}});
  DefineShip({{"Mass", "10"}});
  ShipItem* item = MakeShipItem(10);
  AddonItem* engineItem = MakeAddonItem(20, 0, {{"AddOn", "Engine01"}});
  StdShip* ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  ASSERT_EQ(item->ConnectAddOn(engineItem, 0), 1);
  ASSERT_NE(item->EngineSlot(), nullptr);
  ship->id = MakeObjectKey(kLocal, 5);
  ship->AddToWorld(false);
  ShipControls controls;
  controls.value[ShipControls::kThrottle] = 1;
  item->SetControls(&controls, Handle(10));
  ship->Simulate();
  EXPECT_GT(ship->velocity.z, 0.0f);
  EXPECT_NEAR(ship->velocity.z, 50.0f * ship->inverseMass * 0.032f, 1e-4f);
}

}  // namespace

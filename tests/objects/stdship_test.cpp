// The ship's commands, its energy and shield, its engine, its steps, and
// what happens as it enters and leaves the world (remote engines, turrets).
#include "objects/stdship.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectengine/objectmanager.h"
#include "objects/addonmanager.h"
#include "objects/dynamicclassmgr.h"
#include "objects/poweraddon.h"
#include "tests/objects/scriptanswers.h"
#include "tests/objects/shipfixture.h"
#include "tests/support/tempdir.h"

using kestest::ProbeAddOn;
using kestest::ShipTest;

namespace {

// A power cell of the maximum and rate, owned by the test.
PowerAddOn* Cell(const char* maximum, const char* increase) {
  ParameterMap params;
  params.Set("PowerMaximum", maximum);
  params.Set("PowerIncrease", increase);
  return new PowerAddOn({"cell", 0}, params);
}

// Tells whether the object waits in the engine's update queue, without taking it out.
bool Queued(ObjectEngine& engine, Object* object) { return engine.m_UpdateQueue.count(object) != 0; }

TEST_F(ShipTest, ConstructionReadsTheClassAndStartsWhole) {
  StdShip* ship = Ship({{"HitPoints", "2500"},
                        {"ShieldMaxStrength", "200"},
                        {"ShieldRegenRate", "7"},
                        {"ShieldRepairTime", "3"},
                        {"SendPreciseUpdates", "1"},
                        {"CollisionDamageModifier", "0.5"},
                        {"EnergyDamageModifier", "2"},
                        {"DefaultRemoteEngine", "Jet"}});
  EXPECT_EQ(ship->m_hitPoints, 2500);
  // HitPoints sets both the maximum and the current hull, so a new ship is undamaged. The shield
  // differs: its maximum is 200 but its strength starts at 0.
  EXPECT_EQ(ship->m_damageState.maxHull, 2500u);
  EXPECT_EQ(ship->m_damageState.hull, 2500u);
  EXPECT_EQ(ship->m_shieldMaxStrength, 200);
  EXPECT_EQ(ship->m_shieldStrength, 0);
  EXPECT_EQ(ship->m_shieldRegenRate, 7);
  EXPECT_EQ(ship->m_shieldRepairTime, 3);
  EXPECT_EQ(ship->m_sendPreciseUpdates, 1);
  EXPECT_EQ(ship->m_damageModifiers[0], 0.5f);
  // Index 1 has no parameter in this class and keeps the neutral factor 1; collision goes to index
  // 0 and energy to index 2.
  EXPECT_EQ(ship->m_damageModifiers[1], 1.0f);
  EXPECT_EQ(ship->m_damageModifiers[2], 2.0f);
  EXPECT_EQ(ship->m_defaultRemoteEngine, "Jet");
  EXPECT_EQ(ship->m_reportedHullPercent, -1);
  EXPECT_TRUE(ship->speedLimited);
  EXPECT_EQ(ship->maxSpeed, 230.0f);
  // The square is kept beside the limit and must change with it: 230 × 230 = 52900.
  EXPECT_EQ(ship->maxSpeedSquared, 52900.0f);
  EXPECT_EQ(ship->m_shieldMesh, nullptr);  // no mesh "hull_hull"
  Drop(ship);

  StdShip* plain = Ship();
  EXPECT_EQ(plain->m_hitPoints, 3000);
  EXPECT_EQ(plain->m_defaultRemoteEngine, "Engine01");
  Drop(plain);
}

TEST_F(ShipTest, TheShieldMeshIsTheHullMeshOfAShieldedClass) {
  auto* shieldMesh = new GKMesh;
  // The shield mesh is found by the mesh name plus "_hull". AddRef supplies the registry's
  // reference, and the Release below gives up the test's own.
  RegisterMesh(shieldMesh->AddRef(), "hull_hull");
  shieldMesh->Release();
  StdShip* shielded = Ship({{"ShieldMaxStrength", "10"}});
  ASSERT_NE(shielded->m_shieldMesh, nullptr);
  EXPECT_EQ(shielded->m_shieldMesh->FirstMesh(), shieldMesh);
  // Created with the ship but not attached to anything until the shield is hit.
  EXPECT_EQ(shielded->m_shieldMesh->m_parent, nullptr);
  StdShip* unshielded = Ship({{"ShieldMaxStrength", "0"}});
  // The mesh is registered in this case too, so it is the maximum of 0 that stops the ship from
  // taking it.
  EXPECT_EQ(unshielded->m_shieldMesh, nullptr);
  Drop(shielded);
  Drop(unshielded);
}

// A drain is all or nothing: 5 from a store of 4 is refused and leaves 4, while 3 leaves 1.
TEST_F(ShipTest, EnergyIsDrainedOnlyWhenThereIsEnough) {
  StdShip* ship = Ship();
  ship->m_energy = 4;
  float amount = 5;
  EXPECT_FALSE(ship->Do(kShipDrainEnergy, &amount));
  EXPECT_EQ(ship->m_energy, 4.0f);
  amount = 3;
  EXPECT_TRUE(ship->Do(kShipDrainEnergy, &amount));
  EXPECT_EQ(ship->m_energy, 1.0f);
  amount = -2;  // a negative drain gives energy
  EXPECT_TRUE(ship->Do(kShipDrainEnergy, &amount));
  EXPECT_EQ(ship->m_energy, 3.0f);
  // NaN fails every ordered comparison, so the check has to ask whether there is enough energy.
  // Asking whether there is too little would let NaN through and spoil the store.
  amount = NAN;
  EXPECT_FALSE(ship->Do(kShipDrainEnergy, &amount));
  EXPECT_EQ(ship->m_energy, 3.0f);
  Drop(ship);
}

TEST_F(ShipTest, ShieldCommandsKeepTheirLimits) {
  auto* shieldMesh = new GKMesh;
  RegisterMesh(shieldMesh->AddRef(), "hull_hull");
  shieldMesh->Release();
  StdShip* ship = Enter(Ship({{"ShieldMaxStrength", "100"}}));
  auto set = [&](int command, int32_t value) { return ship->Do(command, &value); };
  auto get = [&](int command) {
    // A value outside the shield's range, so an unanswered command cannot pass for a result.
    int32_t value = -99;
    EXPECT_TRUE(ship->Do(command, &value));
    return value;
  };

  // Setting clamps to the maximum, 150 to 100, and queues the ship for an update.
  EXPECT_TRUE(set(kShipSetShield, 150));
  EXPECT_EQ(get(kShipGetShield), 100);
  EXPECT_TRUE(Queued(engine, ship));
  EXPECT_EQ(ship->m_shieldMesh->m_parent, nullptr);  // rising: no flash
  engine.m_UpdateQueue.clear();
  // Clearing the queue by hand skips the release that goes with each entry, so it is made up for
  // here.
  ship->Release();  // the queue's reference

  set(kShipSetShield, 40);
  EXPECT_EQ(get(kShipGetShield), 40);
  // Going from 100 to 40 hangs the shield mesh under the ship's mesh, which is what makes it
  // visible.
  EXPECT_EQ(ship->m_shieldMesh->m_parent, ship->mesh);  // dropping: it flashes
  set(kShipSetShield, -5);
  EXPECT_EQ(get(kShipGetShield), 0);

  set(kShipSetShield, 90);
  set(kShipSetShieldMax, 60);
  EXPECT_EQ(get(kShipGetShieldMax), 60);
  // Lowering the maximum pulls the strength down with it, from 90 to 60, so the strength does not
  // exceed the maximum.
  EXPECT_EQ(get(kShipGetShield), 60);
  set(kShipSetShieldMax, -10);
  EXPECT_EQ(get(kShipGetShieldMax), 0);
  EXPECT_EQ(get(kShipGetShield), 0);
  set(kShipSetShieldRate, -3);
  // Negative rates are raised to 0, or regeneration would drain the shield.
  EXPECT_EQ(get(kShipGetShieldRate), 0);
  set(kShipSetShieldRate, 12);
  EXPECT_EQ(get(kShipGetShieldRate), 12);
}

TEST_F(ShipTest, EngineCommandsOnAnEmptyPortDoNothingAndAnswerTrue) {
  StdShip* ship = Ship();
  ASSERT_EQ(ship->EngineAddOn(), nullptr);
  float value = -1;
  EXPECT_TRUE(ship->Do(kShipGetMaxSpeed, &value));
  // The answer is written as 0 even without an engine, so callers need not preset it.
  EXPECT_EQ(value, 0.0f);
  value = -1;
  EXPECT_TRUE(ship->Do(kShipGetTurbo, &value));
  EXPECT_EQ(value, 0.0f);
  EXPECT_TRUE(ship->Do(kShipEngineOff, &value));
  EXPECT_TRUE(ship->Do(kShipEngineOff, nullptr));
  ShipControls controls;
  controls.value[5] = 0.75f;
  EXPECT_TRUE(ship->Do(kShipSetControls, &controls));
  // The controls are stored in the ship first, whether or not an engine is there to receive them.
  EXPECT_EQ(ship->m_controls.value[5], 0.75f);
  EXPECT_TRUE(ship->Do(kShipShow, nullptr));
  Drop(ship);
}

TEST_F(ShipTest, EngineCommandsReachTheEngineAtPortZero) {
  std::vector<std::string> journal;
  auto* engineAddOn = new ProbeAddOn(&journal);
  engineAddOn->values[ADDON_MAX_SPEED] = 55;
  engineAddOn->values[ADDON_TURBO] = 0.5f;
  StdShip* ship = Ship();
  ship->m_ports[0].addOn = engineAddOn;

  ShipControls controls;
  controls.value[7] = 1;
  ship->Do(kShipSetControls, &controls);
  EXPECT_EQ(engineAddOn->controls.value[7], 1.0f);
  float value = 0;
  ship->Do(kShipGetMaxSpeed, &value);
  EXPECT_EQ(value, 55.0f);
  ship->Do(kShipGetTurbo, &value);
  EXPECT_EQ(value, 0.5f);
  int32_t on = 1;
  ship->Do(kShipEngineOff, &on);
  ship->Do(kShipEngineOff, nullptr);
  ship->Do(kShipShow, nullptr);
  // Speed and turbo queries leave no trace in the journal. A non-null argument to kShipEngineOff
  // switches the engine off, writing 0 to 12 and then 11; null switches it on, writing 1 to 12 and
  // then firing.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"set 13 1", "set 12 0", "set 11 0", "set 12 1", "fire 0 1", "set 11 0"}));
  EXPECT_EQ(engineAddOn->lastShip, ship);

  // The port is emptied before the add-on is released, so the ship is not left with a dangling
  // pointer.
  ship->m_ports[0].addOn = nullptr;
  engineAddOn->Release();
  Drop(ship);
}

TEST_F(ShipTest, GettersAndSettersOfTheCommandTable) {
  StdShip* ship = Ship({{"HitPoints", "1234"}});
  void* pointer = nullptr;
  EXPECT_FALSE(ship->Do(kShipGetControls, &pointer));  // written, yet answered false
  // This and the pointers below lead into the ship itself, so they are valid only as long as the
  // ship lives and changes made through them take effect directly.
  EXPECT_EQ(pointer, &ship->m_controls);
  EXPECT_TRUE(ship->Do(kShipGetDamage, &pointer));
  EXPECT_EQ(pointer, &ship->m_damageState);
  EXPECT_TRUE(ship->Do(kShipGetDamageModifiers, &pointer));
  EXPECT_EQ(pointer, ship->m_damageModifiers);
  EXPECT_TRUE(ship->Do(kShipGetPorts, &pointer));
  EXPECT_EQ(pointer, &ship->m_ports);
  EXPECT_TRUE(ship->Do(kShipGetExhaustPoints, &pointer));
  EXPECT_EQ(pointer, &ship->m_exhaustPoints);
  EXPECT_TRUE(ship->Do(kShipGetInactivePortNodes, &pointer));
  EXPECT_EQ(pointer, &ship->m_inactivePortNodes);

  int32_t number = 0;
  EXPECT_TRUE(ship->Do(kShipGetHitPoints, &number));
  EXPECT_EQ(number, 1234);
  ship->m_speed = 12.5f;
  float real = 0;
  EXPECT_TRUE(ship->Do(kShipGetSpeed, &real));
  EXPECT_EQ(real, 12.5f);
  real = 3;
  // This command pair carries a float, not a flag, and the value 3 comes back unchanged.
  EXPECT_TRUE(ship->Do(kShipSetInvulnerable, &real));
  real = 0;
  EXPECT_TRUE(ship->Do(kShipGetInvulnerable, &real));
  EXPECT_EQ(real, 3.0f);
  for (auto [set, get] : {std::pair{kShipSetStoredKey, kShipGetStoredKey}, {kShipSetStoredFlag, kShipGetStoredFlag}}) {
    number = 77;
    EXPECT_TRUE(ship->Do(set, &number));
    // Cleared between set and get, so that 77 has to come from the ship.
    number = 0;
    EXPECT_TRUE(ship->Do(get, &number));
    EXPECT_EQ(number, 77);
  }
  EXPECT_TRUE(ship->Do(kShipIsShip, nullptr));
  EXPECT_FALSE(ship->Do(9999, &number));
  // A known command without a place for its answer is refused, not written through null.
  EXPECT_FALSE(ship->Do(kShipGetHitPoints, nullptr));
  // The standard object's commands still answer.
  EXPECT_TRUE(ship->Do(kCmdGetExploded, &number));
  EXPECT_EQ(number, 0);
  Drop(ship);
}

TEST_F(ShipTest, TheTargetIsHeldByAReferenceAndNotSetOnceExploded) {
  StdShip* ship = Ship();
  StdObject* target = Make({}, kRemote, 9);
  const int32_t before = target->refCount;
  EXPECT_TRUE(ship->Do(kShipSetTarget, target));
  // The ship holds its own reference, so a target cannot be freed while a ship still points at it.
  EXPECT_EQ(target->refCount, before + 1);
  Object* got = nullptr;
  EXPECT_TRUE(ship->Do(kShipGetTarget, &got));
  EXPECT_EQ(got, target);
  EXPECT_TRUE(ship->Do(kShipSetTarget, nullptr));
  EXPECT_EQ(target->refCount, before);
  ship->exploded = 1;
  // An exploded ship accepts the command and answers true but keeps no target, which avoids a
  // reference that nothing would clear.
  EXPECT_TRUE(ship->Do(kShipSetTarget, target));
  EXPECT_EQ(ship->m_target, nullptr);
  ship->exploded = 0;
  ship->Do(kShipSetTarget, target);
  Drop(ship);  // lets the target go
  EXPECT_EQ(target->refCount, before);
  Drop(target);
}

TEST_F(ShipTest, TheLastAttackerByKey) {
  StdShip* ship = Ship();
  StdObject* attacker = Enter(Make({}, kRemote, 40));
  attacker->classId = 0x8000 | 321;
  ObjectKey key = attacker->id;
  EXPECT_TRUE(ship->Do(kShipSetLastAttacker, &key));
  uint16_t owner = 0, classId = 0;
  EXPECT_TRUE(ship->Do(kShipGetLastAttackerOwner, &owner));
  EXPECT_TRUE(ship->Do(kShipGetLastAttackerClass, &classId));
  EXPECT_EQ(owner, kRemote);
  // The top bit of the class id is stripped from the answer: 0x8141 comes back as 0x141, which is
  // 321.
  EXPECT_EQ(classId, 321);
  key = MakeObjectKey(7, 1);  // nobody
  ship->Do(kShipSetLastAttacker, &key);
  ship->Do(kShipGetLastAttackerOwner, &owner);
  ship->Do(kShipGetLastAttackerClass, &classId);
  // The owner is taken from the key and survives an unknown object. The class needs the object
  // itself and falls back to 0.
  EXPECT_EQ(owner, 7);
  EXPECT_EQ(classId, 0);
  Drop(ship);
}

TEST_F(ShipTest, TheColourComesFromTheShipPalette) {
  kestest::TempDir dir;
  // The palette is opened by a relative path, so the working directory must change first. Being
  // declared after the directory, this is undone before the directory is removed.
  kestest::ScopedChdir cd(dir.path());
  // Seven colours, the last red.
  dir.write("lua/dat/shippalette.lua",
            "ShipPalette = {} for i = 1, 6 do ShipPalette[i] = gvector(0, 0, 1) end\n"
            "ShipPalette[7] = gvector(1, 0, 0)\n");
  kestest::ScriptAnswers answers;
  StdShip* ship = Ship();
  // Ship colours count from 0 and Lua tables from 1, so index 6 picks ShipPalette[7], the red
  // entry.
  int32_t index = 6;
  EXPECT_TRUE(ship->Do(kShipSetColor, &index));
  EXPECT_EQ(ship->mesh->m_color[0], 1.0f);
  EXPECT_EQ(ship->mesh->m_color[1], 0.0f);
  EXPECT_EQ(ship->mesh->m_color[2], 0.0f);
  EXPECT_EQ(ship->mesh->m_color[3], 1.0f);
  index = 0;
  EXPECT_TRUE(ship->Do(kShipGetColor, &index));
  EXPECT_EQ(index, 6);
  Drop(ship);
}

TEST_F(ShipTest, TheEnergyStatusTakesTheLargestCellValues) {
  StdShip* ship = Ship({{"NumPowerCellPorts", "2"}});
  PowerAddOn* big = Cell("100", "10");
  PowerAddOn* quick = Cell("50", "20");
  // Port 0 is the engine's, so the two cells sit at 1 and 2. Neither cell is best in both values,
  // which shows that maximum and rate are picked separately: 100 from one, 20 from the other.
  ship->m_ports[1].addOn = quick;
  ship->m_ports[2].addOn = big;
  ship->m_energy = 25;
  ShipEnergyInfo info;
  info.primaryGroup = 3;
  EXPECT_TRUE(ship->Do(kShipGetEnergyInfo, &info));
  EXPECT_EQ(info.primaryGroup, 3u);  // the ship item's part is left alone
  EXPECT_EQ(info.ports, &ship->m_ports);
  EXPECT_EQ(info.energy, 25.0f);
  // The fraction is taken of the largest maximum, 25 / 100, and not of the cells' sum of 150.
  EXPECT_EQ(info.energyFraction, 0.25f);
  EXPECT_EQ(info.rechargeRate, 20.0f);
  EXPECT_EQ(info.capacity, 100.0f);

  // Out of the world the energy is 0; in it, the power of the largest cell.
  ship->ResetEnergy();
  EXPECT_EQ(ship->m_energy, 0.0f);
  float stored = 30;
  big->SetValue(ADDON_POWER, &stored);
  Enter(ship);
  EXPECT_EQ(ship->m_energy, 30.0f);

  // Each step the energy grows by the largest rate up to the largest maximum.
  Step();
  // Gives 30.64 after one step of 0.032 s.
  EXPECT_FLOAT_EQ(ship->m_energy, 30.0f + 20.0f * 0.032f);
  ship->m_energy = 99.9f;
  Step();
  // 99.9 + 0.64 would be 100.54; the capacity caps it.
  EXPECT_EQ(ship->m_energy, 100.0f);

  ship->m_ports[1].addOn = nullptr;
  ship->m_ports[2].addOn = nullptr;
  big->Release();
  quick->Release();
  ShipEnergyInfo empty;
  ship->Do(kShipGetEnergyInfo, &empty);
  // With a capacity of 0 the fraction is set to 0, not divided out.
  EXPECT_EQ(empty.energyFraction, 0.0f);
  EXPECT_EQ(empty.capacity, 0.0f);
  Step();
  EXPECT_EQ(ship->m_energy, 0.0f);  // no cells: no room
}

TEST_F(ShipTest, ALocalStepRunsTheAddOnsRegeneratesTheShieldAndStopsABrakingShip) {
  std::vector<std::string> journal;
  auto* gun = new ProbeAddOn(&journal);
  StdShip* ship = Ship({{"ShieldMaxStrength", "100"}, {"ShieldRegenRate", "100"}});
  // Slow enough for the brake to stop the ship outright, which happens only with the brake on and
  // the throttle at 0.
  ship->velocity = {0.3f, 0, 0};
  ship->m_ports[1].addOn = gun;
  Enter(ship);
  int32_t shield = 50;
  ship->Do(kShipSetShield, &shield);
  ShipControls controls;
  controls.value[ShipControls::kBrake] = 1;
  ship->Do(kShipSetControls, &controls);

  Step();
  EXPECT_FLOAT_EQ(gun->updated, 0.032f);
  // The gain of 3.2 is rounded up to 4, so 50 becomes 54. Rounding up keeps a small rate from
  // adding nothing in a short step.
  EXPECT_EQ(ship->m_shieldStrength, 54);  // ceil(100 × 0.032)
  const auto status = client.Of(kShipStatusEvent);
  // The step reports the changed shield once, with the ship's key in the first two values and the
  // new strength in the last one checked.
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0].values[0], kLocal);
  EXPECT_EQ(status[0].values[1], 1);
  EXPECT_EQ(status[0].values[2], -1);  // a local ship reports no percentage
  EXPECT_EQ(status[0].values[3], 54);
  EXPECT_EQ(ship->velocity.x, 0.0f);
  EXPECT_EQ(ship->m_speed, 0.0f);

  // With thrust, or too fast, it keeps going.
  ship->velocity = {0.3f, 0, 0};
  controls.value[ShipControls::kThrottle] = 0.1f;
  ship->Do(kShipSetControls, &controls);
  Step();
  // A little throttle is enough to cancel the stop: the velocity is left as it was.
  EXPECT_FLOAT_EQ(ship->m_speed, 0.3f);
  controls.value[ShipControls::kThrottle] = 0;
  ship->Do(kShipSetControls, &controls);
  // At 0.5 the brake no longer snaps the speed to zero, so the limit lies between 0.3 and 0.5.
  ship->velocity = {0.5f, 0, 0};
  Step();
  EXPECT_FLOAT_EQ(ship->m_speed, 0.5f);

  // A depleted shield does not regenerate.
  shield = 0;
  ship->Do(kShipSetShield, &shield);
  Step();
  EXPECT_EQ(ship->m_shieldStrength, 0);

  ship->m_ports[1].addOn = nullptr;
  gun->Release();
}

TEST_F(ShipTest, AStepReleasesATargetThatLeftTheWorld) {
  StdShip* ship = Enter(Ship());
  StdObject* target = Enter(Make({}, kRemote, 5));
  // The test's own reference keeps the target readable after it leaves the world. The final count
  // of 1 shows that the ship has let go.
  target->AddRef();
  ship->Do(kShipSetTarget, target);
  target->RemoveFromWorld();
  Step();
  EXPECT_EQ(ship->m_target, nullptr);
  EXPECT_EQ(target->refCount, 1);
  Drop(target);
}

TEST_F(ShipTest, ARemoteStepDrivesOnlyTheEngine) {
  std::vector<std::string> journal;
  auto* engineAddOn = new ProbeAddOn(&journal);
  auto* gun = new ProbeAddOn(nullptr);
  StdShip* ship = Ship({}, kRemote, 3);
  ship->m_ports[0].addOn = engineAddOn;
  ship->m_ports[1].addOn = gun;
  Enter(ship);
  // Entering the world already switched the engine on and was recorded; from here the journal
  // holds just the step.
  journal.clear();
  // Written straight into the ship and not sent by command, so the engine can get the value only
  // from the step.
  ship->m_controls.value[ShipControls::kThrottle] = 0.4f;
  Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"set 13 1", "update"}));
  EXPECT_EQ(engineAddOn->controls.value[ShipControls::kThrottle], 0.4f);
  EXPECT_EQ(gun->updated, 0.0f);
  // Leaving the world empties just the engine's port of a remote ship, so the gun's port is
  // cleared by hand.
  ship->m_ports[1].addOn = nullptr;
  gun->Release();
  ship->AddRef();
  ship->RemoveFromWorld();  // a remote ship's engine port is emptied
  EXPECT_EQ(ship->m_ports[0].addOn, nullptr);
  Drop(ship);
  engineAddOn->Release();
}

// ---- world entry and exit ----

class ShipWorldTest : public ShipTest {
 protected:
  // Both globals must be set before a ship enters the world, because it looks up its default
  // engine and the turret class at that point.
  ShipWorldTest() {
    g_addon_manager = &addOns;
    g_object_manager = &classes;
    classes.m_ClassDefs = &TheDynamicClassMGR();
  }
  // Order matters: the engine goes first, since its objects still use the classes and add-ons. The
  // definitions follow, then the global pointers, and the add-on definitions come last.
  ~ShipWorldTest() override {
    engine.Clear();
    classes.ClearDefinitions();
    g_object_manager = nullptr;
    g_addon_manager = nullptr;
    addOns.Clear();
    DestroyParameterTableLoaders();
  }

  // A failed ASSERT in a helper ends the helper but not the test that called it.
  void DefineAddOn(const char* name, const char* type) {
    ParameterMap params;
    params.Set("Type", type);
    ASSERT_EQ(addOns.AddDef(name, params), 1);
  }
  void DefineTurretClass() {
    ParameterMap params;
    DefDescription description;
    // The ship finds the class by this name, so a turret class registered under another name would
    // not be used.
    description.name = kTurretClassName;
    description.className = "StdObjectClass";
    description.genericTypeName = "Fixed";
    ASSERT_NE(classes.DefineClass(description, params, kNoClassId), kNoClassId);
  }
  // Adds the node to the hull mesh that the ships share, so call it before the ship is made. The
  // name "top" is what the entry "Top=top,5" refers to.
  void TurretNode() {
    MeshAttachment node;
    node.name = "top";
    node.properties = "Type = 1";
    node.position = {0, 4, 1};
    hull->m_attachments.push_back(std::make_shared<MeshAttachment>(node));
  }

  AddOnManager addOns;
  ObjectManager classes;
};

TEST_F(ShipWorldTest, ARemoteShipWithoutEngineGetsItsDefaultEngine) {
  DefineAddOn("Engine01", "7");
  StdShip* remote = Enter(Ship({}, kRemote, 2));
  AddOn* engineAddOn = remote->EngineAddOn();
  ASSERT_NE(engineAddOn, nullptr);
  EXPECT_STREQ(engineAddOn->DefName(), "Engine01");
  const uint64_t key = engineAddOn->DefKey();
  EXPECT_EQ(LiveAddOnCount(key), 2u);  // the prototype and the ship's
  // Taken so that the ship can still be inspected after the engine drops it.
  remote->AddRef();
  remote->RemoveFromWorld();
  EXPECT_EQ(remote->EngineAddOn(), nullptr);
  // The ship's engine was destroyed on the way out, and the prototype alone is left.
  EXPECT_EQ(LiveAddOnCount(key), 1u);
  Drop(remote);

  // A local ship gets none, nor does a remote one of an undefined engine.
  StdShip* local = Enter(Ship());
  EXPECT_EQ(local->EngineAddOn(), nullptr);
  StdShip* other = Enter(Ship({{"DefaultRemoteEngine", "Missing"}}, kRemote, 3));
  EXPECT_EQ(other->EngineAddOn(), nullptr);
}

TEST_F(ShipWorldTest, AnEngineInPlaceIsSwitchedOnAndRelinkedOnTheWayOut) {
  std::vector<std::string> journal;
  auto* engineAddOn = new ProbeAddOn(&journal);
  StdShip* ship = Ship();
  ship->m_ports[0].addOn = engineAddOn;
  Enter(ship);
  EXPECT_EQ(journal, (std::vector<std::string>{"set 12 1", "fire 0 1"}));
  journal.clear();
  ship->AddRef();
  ship->RemoveFromWorld();
  // On the way out the fire state is dropped and raised again before the engine is switched off,
  // and the sequence is checked in full.
  EXPECT_EQ(journal, (std::vector<std::string>{"fire 0 0", "fire 0 1", "set 12 0", "set 11 0"}));
  EXPECT_EQ(ship->m_ports[0].addOn, engineAddOn);  // a local ship's engine is its item's
  ship->m_ports[0].addOn = nullptr;
  engineAddOn->Release();
  Drop(ship);
}

TEST_F(ShipWorldTest, ALocalShipMountsTurretsThatLeaveWithIt) {
  DefineTurretClass();
  TurretNode();
  StdShip* ship = Ship({{"ActivePorts", "Top=top,5"}});
  ship->AddRef();
  Enter(ship);
  ASSERT_EQ(ship->m_turrets.size(), 1u);
  Object* turret = ship->m_turrets[0];
  // Without this reference the turret would be freed with the ship, and the checks after the
  // removal would read freed memory.
  turret->AddRef();
  EXPECT_TRUE(turret->valid);
  EXPECT_EQ(turret->parent, ship);
  EXPECT_EQ(turret->Owner(), kLocal);
  // The turret has the ship's owner but a serial of its own, since the two together form its id.
  EXPECT_NE(turret->Serial(), ship->Serial());
  // The offset comes from the mesh node, whose y is 4.
  EXPECT_EQ(turret->localOffset.y, 4.0f);
  EXPECT_EQ(turret->classId, static_cast<int32_t>(classes.FindDefByName(kTurretClassName)->classId));
  EXPECT_TRUE(turret->networked);

  ship->RemoveFromWorld();
  EXPECT_TRUE(ship->m_turrets.empty());
  EXPECT_FALSE(turret->valid);
  EXPECT_EQ(turret->parent, nullptr);
  // World, parent and turret list have all given up their references.
  EXPECT_EQ(turret->refCount, 1);
  Drop(turret);
  Drop(ship);
}

TEST_F(ShipWorldTest, NoTurretsWithoutTheClassOrForARemoteShip) {
  TurretNode();
  StdShip* without = Enter(Ship({{"ActivePorts", "Top=top,5"}}));
  EXPECT_TRUE(without->m_turrets.empty());
  // The class exists from here on, so the remote ship goes without turrets because of its owner
  // and not for want of a class.
  DefineTurretClass();
  StdShip* remote = Enter(Ship({{"ActivePorts", "Top=top,5"}}, kRemote, 4));
  EXPECT_TRUE(remote->m_turrets.empty());
}

TEST_F(ShipWorldTest, ATurretAlreadyGoneIsSkippedWithALine) {
  DefineTurretClass();
  TurretNode();
  StdShip* ship = Enter(Ship({{"ActivePorts", "Top=top,5"}}));
  ASSERT_EQ(ship->m_turrets.size(), 1u);
  Object* turret = ship->m_turrets[0];
  // The turret leaves alone while the ship still lists it, so the ship later meets an entry that
  // is no longer in the world.
  turret->RemoveFromWorld();
  // Emptied just before the removal, so a line found afterwards was written by it.
  log.text.clear();
  ship->RemoveFromWorld();
  EXPECT_NE(log.text.find("turret"), std::string::npos);
}

TEST_F(ShipWorldTest, AClassDefinedAgainReloadsItsShips) {
  ParameterMap params;
  params.Set("MeshName", "hull");
  params.Set("MeshFile", "x");
  params.Set("HitPoints", "500");
  DefDescription description{"Fighter", "StdShipClass", "Ship"};
  const uint32_t id = classes.DefineClass(description, params, kNoClassId);
  ASSERT_NE(id, kNoClassId);
  _object record;
  record.id = MakeObjectKey(kLocal, 20);
  record.classId = static_cast<int32_t>(id);
  auto* ship = static_cast<StdShip*>(classes.CreateObject(&record));
  ASSERT_NE(ship, nullptr);
  ship->Do(kShipApplyDamage, nullptr);  // no record: nothing
  // Marks the damage record: posX and the lowered hull show later whether the record was kept or
  // started afresh.
  ship->m_damageState.posX = 100;
  ship->m_damageState.hull = 400;

  // Same hit points: the damage stays; the ports are rebuilt.
  ParameterMap again;
  again.Set("MeshName", "hull");
  again.Set("MeshFile", "x");
  again.Set("HitPoints", "500");
  again.Set("NumPowerCellPorts", "2");
  // Defining the same name again reloads the ships that already exist.
  classes.DefineClass(description, again, kNoClassId);
  EXPECT_EQ(ship->m_damageState.hull, 400u);
  // Two power cell ports and the engine's port.
  EXPECT_EQ(ship->m_ports.size(), 3u);

  // New hit points: a fresh hull.
  ParameterMap stronger;
  stronger.Set("MeshName", "hull");
  stronger.Set("MeshFile", "x");
  stronger.Set("HitPoints", "800");
  classes.DefineClass(description, stronger, kNoClassId);
  EXPECT_EQ(ship->m_hitPoints, 800);
  // A changed maximum discards the whole damage record, not just the hull value: the hull is 800
  // and posX is back to 0.
  EXPECT_EQ(ship->m_damageState.hull, 800u);
  EXPECT_EQ(ship->m_damageState.posX, 0u);
  ship->Release();
}

}  // namespace

// The turret proxy: its commands, entering and leaving with the cooldowns
// kept per turret, the refusals, the fire step and the script functions.
#include "client/camera/turretproxy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "client/camera/flightcontrollers.h"
#include "lua/oeobject.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "tests/client/clienttest.h"
#include "tests/client/flightfixture.h"

namespace {

class TurretTest : public flighttest::FlightTest {
 protected:
  TurretTest() {
    g_inventory_item_manager = &itemManager;
    RegisterItemTypeCreators(itemManager);
    // A laser without a shot class: each shot is refused with a log line
    // and a second of refire time, which is how a test sees it fired.
    DefineAddOn("Blaster01", {{"Type", "0"}, {"MaxAmmo", "50"}});
    blaster = DefineItem("BlasterItem", "addon", {{"AddOn", "Blaster01"}});
    flag = DefineItem("Flag", "flag", {});
    ShipItem* item = MakeShipItem(30);
    turretShip = item->CreateShip({10, 0, 0}, {}, {}, {});
    turretShip->id = MakeObjectKey(7, 42);
    turretShip->AddToWorld(false);
  }
  ~TurretTest() override {
    ResetTurret();
    itemManager.Destroy();
    g_inventory_item_manager = nullptr;
  }
  uint32_t DefineItem(const char* name, const char* typeName, Entries entries) {
    ParameterMap params;
    kestest::SetParams(params, entries);
    DefDescription head;
    head.name = name;
    head.className = typeName;
    return itemManager.DefineItem(head, params, InventoryItemManager::kHashedId);
  }
  float Refire() { return TurretAddOn()->GetValue(ADDON_REFIRE_TIME); }
  void SetRefire(float seconds) { TurretAddOn()->SetValue(ADDON_REFIRE_TIME, &seconds); }

  InventoryItemManager itemManager;
  uint32_t blaster = 0;
  uint32_t flag = 0;
  StdShip* turretShip = nullptr;
  clienttest::CapturedLog log;
};

TEST(TurretProxyObject, CommandsAndConstruction) {
  auto* proxy = new TurretProxyObject;
  EXPECT_EQ(proxy->category, 0xffff);
  EXPECT_EQ(proxy->genericType, 0xffff);
  EXPECT_EQ(proxy->classId, 0xffff);
  EXPECT_EQ(proxy->refCount, 1);
  EXPECT_TRUE(proxy->Do(18, nullptr));
  const uint64_t target = 0x0123456789abcdefull;
  uint64_t copy = target;
  EXPECT_TRUE(proxy->Do(23, &copy));
  uint64_t read = 0;
  EXPECT_TRUE(proxy->Do(25, &read));
  EXPECT_EQ(read, target);
  proxy->m_shipOwner = 77;
  uint32_t owner = 0;
  EXPECT_TRUE(proxy->Do(47, &owner));
  EXPECT_EQ(owner, 77u);
  float cone = 0;
  EXPECT_TRUE(proxy->Do(115, &cone));
  EXPECT_NEAR(cone, 0.3119f, 1e-4f);
  for (int other : {0, 2, 3, 7, 19, 20, 24, 77, 114, 116}) {
    uint64_t untouched = 5;
    EXPECT_FALSE(proxy->Do(other, &untouched)) << other;
    EXPECT_EQ(untouched, 5u) << other;
  }
  proxy->Release();
}

TEST_F(TurretTest, EnteringManningAndLeaving) {
  engine.m_TimeMs = 10000;
  EnterTurret(blaster, turretShip, 3, 7);
  ASSERT_TRUE(TurretManned());
  EXPECT_EQ(g_camera_anchor, turretShip);
  // Turret 3 is Gun2 of the fighter, at (0, 2, 4).
  EXPECT_EQ(g_mount_offset.y, 2.0f);
  EXPECT_EQ(g_mount_offset.z, 4.0f);
  ASSERT_NE(g_turret_proxy, nullptr);
  EXPECT_EQ(g_turret_proxy->valid, 1);
  EXPECT_EQ(TurretAddOn()->GetValue(ADDON_AMMO), 7.0f);
  // The aim threshold is held below 0.99.
  EXPECT_FLOAT_EQ(TurretAddOn()->GetValue(ADDON_AUTO_AIM), 0.99f);
  EXPECT_EQ(TurretCooldowns().size(), 4u);

  // Leave with 3 s to cool down; a second later the turret still needs 2.
  SetRefire(3);
  LeaveTurret();
  EXPECT_FALSE(TurretManned());
  EXPECT_EQ(g_turret_proxy, nullptr);
  EXPECT_EQ(g_mount_offset.y, 0.0f);
  EXPECT_EQ(g_camera_anchor, turretShip);  // kept until the next entry
  EXPECT_DOUBLE_EQ(TurretCooldowns()[3], 13.0);
  engine.m_TimeMs = 11000;
  EnterTurret(blaster, turretShip, 3, -1);
  EXPECT_FLOAT_EQ(Refire(), 2.0f);
  LeaveTurret();

  // Index -1 mans turret 0 with a zero mount (the first entries are no guns).
  EnterTurret(blaster, turretShip, -1, -1);
  EXPECT_EQ(TurretIndex(), 0);
  EXPECT_FLOAT_EQ(Refire(), 0.0f);
  EXPECT_EQ(g_mount_offset.y, 0.0f);
  // Entering again while manned keeps the add-on and the proxy.
  AddOn* manned = TurretAddOn();
  TurretProxyObject* proxy = g_turret_proxy;
  EnterTurret(flag, turretShip, 2, -1);
  EXPECT_EQ(TurretAddOn(), manned);
  EXPECT_EQ(g_turret_proxy, proxy);
  EXPECT_EQ(g_mount_offset.z, 2.0f);
}

TEST_F(TurretTest, RefusedEntriesChangeNothing) {
  struct Case {
    const char* name;
    uint32_t type;
    int32_t index;
  };
  const Case cases[] = {
      {"index below -1", blaster, -5},
      {"index far too large", blaster, 1000000000},
      {"first index past the table", blaster, kMaxTurretIndex},
      {"type without a prototype", 0x7777, 0},
      {"type without an add-on", flag, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.lines.clear();
    EnterTurret(c.type, turretShip, c.index, -1);
    EXPECT_FALSE(TurretManned());
    EXPECT_EQ(g_camera_anchor, nullptr);
    EXPECT_EQ(g_turret_proxy, nullptr);
    EXPECT_TRUE(TurretCooldowns().empty());
    EXPECT_EQ(log.lines.size(), 1u);
  }
  EnterTurret(blaster, turretShip, kMaxTurretIndex - 1, -1);
  EXPECT_TRUE(TurretManned());
  EXPECT_EQ(TurretCooldowns().size(), size_t{kMaxTurretIndex});
}

TEST_F(TurretTest, TheFireStepAimsFromTheMountAndFiresWhenReady) {
  // The ship turned a quarter about y (its forward is +x), moving and spinning.
  turretShip->orientation = Quat{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  turretShip->rotationValid = 0;
  turretShip->velocity = {1, 2, 3};
  turretShip->angularVelocity = {0, 0.5f, 0};
  TheViewCamera.orientation = Matrix3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  engine.m_TimeMs = 5000;
  EnterTurret(blaster, turretShip, 3, 20);
  TurretProxyObject* proxy = g_turret_proxy;
  Set(12, 1000);

  // Still cooling down: aimed and updated, not fired.
  SetRefire(0.5f);
  WeaponFireStep();
  EXPECT_NEAR(Refire(), 0.5f - 0.064f, 1e-5f);
  EXPECT_EQ(LengthSquared(proxy->position), 0.0f);
  Quat aim = g_mount_orientation;
  aim.Multiply(turretShip->orientation);
  EXPECT_FLOAT_EQ(TurretAddOn()->m_mountOrientation.y, aim.y);

  // Ready: the proxy goes to the mount point, looks along the view and moves
  // with that point of the ship; the laser fires (and refuses its class).
  SetRefire(0);
  WeaponFireStep();
  const Matrix3& r = turretShip->GetRotationMatrix();
  const Float3 mount = turretShip->position + 2.0f * Float3{r.m[1][0], r.m[1][1], r.m[1][2]} +
                       4.0f * Float3{r.m[2][0], r.m[2][1], r.m[2][2]};
  // Forward is along x now: the mount is 4 from the centre in x, 2 up.
  EXPECT_NEAR(std::fabs(proxy->position.x - 10), 4.0f, 1e-4f);
  EXPECT_NEAR(proxy->position.y, 2.0f, 1e-4f);
  EXPECT_NEAR(proxy->position.x, mount.x, 1e-5f);
  EXPECT_NEAR(proxy->position.z, mount.z, 1e-5f);
  Quat view;
  QuatFromTo(view, Float3{0, 0, 1}, Float3{1, 0, 0});
  EXPECT_FLOAT_EQ(proxy->orientation.y, view.y);
  EXPECT_FLOAT_EQ(proxy->orientation.w, view.w);
  EXPECT_EQ(proxy->rotationValid, 0);
  const Float3 v = turretShip->GetPointVelocity(proxy->position);
  EXPECT_FLOAT_EQ(proxy->velocity.x, v.x);
  EXPECT_FLOAT_EQ(proxy->velocity.z, v.z);
  EXPECT_EQ(proxy->Owner(), kLocal);
  EXPECT_EQ(proxy->m_shipOwner, 7u);
  EXPECT_FLOAT_EQ(Refire(), 1.0f);
  EXPECT_EQ(TurretAddOn()->GetValue(ADDON_AMMO), 19.0f);

  // No trigger, or a ship out of the world: nothing fires.
  SetRefire(0);
  Set(12, 0);
  WeaponFireStep();
  EXPECT_EQ(Refire(), 0.0f);
  Set(12, 1000);
  turretShip->RemoveFromWorld();
  WeaponFireStep();
  EXPECT_EQ(Refire(), 0.0f);
}

TEST_F(TurretTest, AGoneShipIsNeitherAimedNorFiredFrom) {
  EnterTurret(blaster, turretShip, 3, -1);
  Object* ship = std::exchange(g_camera_anchor, nullptr);
  ship->Release();
  const Quat before = TurretAddOn()->m_mountOrientation;
  Set(12, 1000);
  WeaponFireStep();
  EXPECT_EQ(TurretAddOn()->m_mountOrientation.y, before.y);
  EXPECT_EQ(Refire(), 0.0f);
}

TEST_F(TurretTest, TheFlightStepRunsThePlayersShipsWhileInATurret) {
  // A local player ship (class bit 0x8000) with a probe engine, not controlled.
  ShipItem* item = FlyShip(40);
  ship->classId |= 0x8000;
  ship->category = 1;
  g_cvars.flymodeflag = 1;
  g_desired_speed = 0.01f;
  ship->m_controls.value[ShipControls::kBrake] = 1;
  ship->m_controls.value[ShipControls::kTurnX] = 0.5f;
  (void)item;
  journal.clear();

  FlightControlStep();  // no turret: nothing
  EXPECT_TRUE(journal.empty());

  EnterTurret(blaster, turretShip, 3, -1);
  FlightControlStep();
  EXPECT_EQ(input->m_playerMoved, 1);
  EXPECT_EQ(journal.back(), "fire 0 1");
  EXPECT_EQ(ship->m_controls.value[ShipControls::kTurnX], 0.5f);
  VelocityControllerState reference;
  float out[3];
  RunVelocityController(reference, Float3{0, 0, 0.4f}, Float3{}, Matrix3::Identity(), 0.064f, out);
  EXPECT_FLOAT_EQ(ship->m_controls.value[ShipControls::kThrottle], out[2]);
}

TEST_F(TurretTest, ScriptFunctions) {
  Lua();
  PushOEObject(L, turretShip);
  lua_setglobal(L, "ship");
  const std::string call = "Game.EnterTurret(" + std::to_string(blaster) + ", ship, '3')";
  EXPECT_EQ(Eval("select('#', Game.GetTurretObjectID())"), "0");
  Run(call.c_str());
  EXPECT_EQ(TurretIndex(), 3);
  Run("a, b = Game.GetTurretObjectID()");
  EXPECT_EQ(Eval("a .. ':' .. b"), "7:42");
  turretShip->m_damageState.negZ = 11;
  turretShip->m_damageState.posZ = 22;
  turretShip->m_shieldStrength = 33;
  turretShip->m_shieldMaxStrength = 44;
  Run("h1, h2, h3, h4 = Game.GetTurretHealth()");
  EXPECT_EQ(Eval("h1 .. ' ' .. h2 .. ' ' .. h3 .. ' ' .. h4"), "22 11 33 44");
  Run("Game.LeaveTurret()");
  EXPECT_EQ(Eval("select('#', Game.GetTurretObjectID())"), "0");
  EXPECT_EQ(Eval("select('#', Game.GetTurretHealth())"), "0");
  // Refused cleanly: a huge or negative index, a missing ship.
  Run("Game.EnterTurret(1, ship, 1e9) Game.EnterTurret(1, ship, -5)");
  EXPECT_FALSE(TurretManned());
  EXPECT_NE(Eval("Game.EnterTurret(1, 5, 0)").find("error:"), std::string::npos);
}

}  // namespace

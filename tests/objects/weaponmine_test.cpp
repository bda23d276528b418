// Compiled on its own: its helpers share names with other tests of the folder.
#include "objects/weaponmine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "objectengine/parametertableloader.h"
#include "objects/addonmanager.h"
#include "objects/poweraddon.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

// A weapon that, like a gun, asks its carrier for a target and for the
// energy of each shot, and keeps what it was given.
class ProbeWeapon : public AddOn {
 public:
  ProbeWeapon() : AddOn({"probe", 0}, ParameterMap()) {}
  AddOn* Clone() override { return new ProbeWeapon(*this); }
  // Asks in a fixed order, first for the target with command 25 and then for the energy with
  // command 18, and records both answers, so the two lists have one entry per shot at matching
  // indexes.
  void Fire(int trigger, InventoryItemHandle, Object* carrier) override {
    if (trigger != 0) return;
    Object* target = nullptr;
    carrier->Do(25, &target);
    targets.push_back(target);
    // A copy is handed over, so a carrier that writes through the pointer cannot change the price
    // of later shots.
    float amount = shotEnergy;
    paid.push_back(carrier->Do(18, &amount));
  }
  void Update(float) override {}
  float GetValue(int) override { return 0; }
  void SetValue(int, void*) override {}
  std::vector<Object*> targets;
  std::vector<bool> paid;
  float shotEnergy = 3;

 protected:
  // Only the base is copied: a clone starts with empty lists and the default shot energy.
  ProbeWeapon(const ProbeWeapon& other) : AddOn(other) {}
};

class WeaponMineTest : public StdObjectTest {
 protected:
  WeaponMineTest() {
    // The manager must be current, and know "cell", before a mine that names this power cell is
    // made.
    g_addon_manager = &addOns;
    ParameterMap cell;
    SetParams(cell, {{"Type", "2"}, {"PowerMaximum", "5"}});
    addOns.AddDef("cell", cell);
  }
  // This body runs before the member addOns is destroyed, so the mines and their add-ons go while
  // the manager still exists.
  ~WeaponMineTest() override {
    for (Object* object : held) object->Release();
    engine.Clear();
    g_addon_manager = nullptr;
    DestroyParameterTableLoaders();
  }
  WeaponMine* Mine(Entries entries, uint16_t owner = kLocal) {
    WeaponMine* mine = Make<WeaponMine>(entries, owner, 20, {5, 0, 0});
    mine->category = kCategoryWeaponMine;
    // The reference kept in held lets a test go on reading a mine after it has exploded.
    Enter(mine)->AddRef();
    held.push_back(mine);
    return mine;
  }
  StdObject* Ship(uint16_t serial = 7) {
    StdObject* ship = Enter(Make<StdObject>({}, kRemote, serial, {5, 0, 10}));
    ship->genericType = 1;
    ship->category = kCategoryShip;
    return ship;
  }
  float Power(WeaponMine* mine) { return mine->m_powerCell->GetValue(ADDON_POWER); }

  AddOnManager addOns;
  std::vector<Object*> held;
};

TEST_F(WeaponMineTest, ShotsArePaidFromTheCellAndAnEmptyCellBlowsTheMineUp) {
  // A shot is charged when there is a target: 3 of 5 leaves 2. Asking 10 of 5 is refused, takes
  // nothing and blows the mine up. Without a target the same 10 is granted and the cell stays at
  // 5.
  const struct {
    bool target;
    float asked;
    bool paid;
    float powerLeft;
    bool explodes;
  } cases[] = {
      {true, 3, true, 2, false},
      {true, 10, false, 5, true},  // 5 left, 10 asked
      {false, 10, true, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " " << c.asked);
    WeaponMine* mine = Mine({{"powercell", "cell"}, {"proximity", "30"}});
    ASSERT_NE(mine->m_powerCell, nullptr);
    if (c.target) {
      StdObject* ship = Ship();
      // The mine owns a reference to its nearest object, so setting the field by hand needs one
      // too.
      ship->AddRef();
      mine->m_nearest = ship;
    }
    float amount = c.asked;
    EXPECT_EQ(mine->Do(kMineDrainEnergy, &amount), c.paid);
    EXPECT_FLOAT_EQ(Power(mine), c.powerLeft);
    EXPECT_EQ(mine->exploded != 0, c.explodes);
    if (c.explodes) {
      EXPECT_EQ(mine->m_nearest, nullptr);
    }
    for (Object* object : held) object->Release();
    // The list must be emptied after the releases, or the fixture's destructor would release the
    // same mines again.
    held.clear();
    engine.Clear();
    engine.m_LocalOwner = kLocal;
  }
}

TEST_F(WeaponMineTest, EachStepFiresAtTheNearestOrAtAPointBesideTheMine) {
  WeaponMine* mine = Mine({{"powercell", "cell"}, {"proximity", "30"}, {"setuptime", "0"}, {"TimeOut", "100"}});
  auto* weapon = new ProbeWeapon;
  mine->m_weapon = weapon;
  ASSERT_TRUE(mine->m_aimPoint->IsValid());
  EXPECT_NE(mine->m_aimPoint->id, mine->id);

  mine->Simulate();
  ASSERT_EQ(weapon->targets.size(), 1u);
  // With no ship near, the shot goes to the mine's own aim point, an object placed 1.5 units away.
  EXPECT_EQ(weapon->targets[0], mine->m_aimPoint);
  EXPECT_NEAR(std::sqrt(LengthSquared(mine->m_aimPoint->position - mine->position)), 1.5f, 1e-4);
  EXPECT_TRUE(weapon->paid[0]);
  EXPECT_FLOAT_EQ(Power(mine), 5);

  // A new nearest target goes to the others at once; a weapon mine does not
  // go off when the target passes by, it keeps shooting until the cell is dry.
  weapon->shotEnergy = 1.5f;
  StdObject* ship = Ship();
  mine->OnProximity(ship, 100);
  mine->Simulate();
  ASSERT_EQ(engine.m_UpdateQueue.erase(mine), 1u);
  mine->Release();  // the queue's reference
  // The shots at the ship cost 1.5 each: the one before this loop leaves 3.5, and these two leave
  // 2 and then 0.5.
  for (float d2 : {200.0f, 300.0f}) {
    mine->OnProximity(ship, d2);
    mine->Simulate();
    EXPECT_EQ(weapon->targets.back(), ship);
    EXPECT_FALSE(mine->exploded);
  }
  EXPECT_FLOAT_EQ(Power(mine), 0.5f);
  mine->OnProximity(ship, 400);
  mine->Simulate();
  // One free shot at the aim point, three paid ones at the ship, and a last one refused because
  // 1.5 is more than the 0.5 left.
  EXPECT_EQ(weapon->paid, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_TRUE(mine->exploded);
  EXPECT_FALSE(mine->m_aimPoint->IsValid());
}

TEST_F(WeaponMineTest, StateCarriesTheTargetKeyAndTheCharacterId) {
  StdObject* first = Ship(7);
  StdObject* second = Ship(8);
  WeaponMine* sender = Mine({});
  sender->m_owner_charid = 77;
  WeaponMine* receiver = Mine({}, kRemote);
  // The cast gives all three entries one type, which the braced list needs. The null entry checks
  // that a state without a target clears the one the receiver holds.
  for (StdObject* target : {first, second, static_cast<StdObject*>(nullptr)}) {
    // The old reference is given back before the field is overwritten, and the new target gets its
    // own below.
    if (sender->m_nearest) sender->m_nearest->Release();
    sender->m_nearest = target;
    if (target) target->AddRef();
    EventBuf state;
    sender->WriteState(&state);
    state.FinishWrite();
    state.StartRead();
    receiver->ReadState(&state);
    // A retarget to another ship of the same owner is taken too.
    EXPECT_EQ(receiver->m_nearest, target);
    EXPECT_EQ(receiver->m_owner_charid, 77);
  }
  sender->m_owner_charid = 0;
  EventBuf cut;
  // The state ends after its time stamp. The receiver still has 77 from the loop, so the 0
  // expected below shows that a missing id replaces the old value.
  cut.PutInt(5000, 16);
  cut.FinishWrite();
  cut.StartRead();
  receiver->ReadState(&cut);
  EXPECT_EQ(receiver->m_owner_charid, 0);
  EXPECT_EQ(receiver->m_nearest, nullptr);
}

TEST_F(WeaponMineTest, MissingAddOnsLeaveAMineThatNeitherFiresNorDrains) {
  // No add-on is registered as "nothing", so both pointers stay null and the steps below must cope
  // with that.
  WeaponMine* mine = Mine({{"weapon", "nothing"}, {"powercell", "nothing"}, {"TimeOut", "100"}});
  EXPECT_EQ(mine->m_weapon, nullptr);
  EXPECT_EQ(mine->m_powerCell, nullptr);
  for (int step = 0; step < 3; ++step) mine->Simulate();
  EXPECT_FALSE(mine->exploded);
  // A clone has add-ons and an aim point of its own.
  WeaponMine* armed = Mine({{"powercell", "cell"}});
  auto* copy = static_cast<WeaponMine*>(armed->Clone());
  // The clone is neither in the world nor in held, so the test takes a reference itself and ends
  // the clone's life with the Release below.
  copy->AddRef();
  EXPECT_NE(copy->m_powerCell, nullptr);
  EXPECT_NE(copy->m_powerCell, armed->m_powerCell);
  EXPECT_NE(copy->m_aimPoint, armed->m_aimPoint);
  copy->Release();
}

}  // namespace
}  // namespace kestest

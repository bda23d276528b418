// The ship item: weapon groups, ports and the equipment on them, the item
// state, damage and repair, mass, firing, the controls and the extended
// description.
#include "objects/shipitem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/objects/shipitemfixture.h"
#include "tests/objects/statewire.h"
#include "tests/support/capturedlog.h"
#include "wgafnet/msgbuf.h"

using kestest::ShipItemTest;

namespace {

using Groups = std::vector<std::vector<uint32_t>>;

// The 18 groups form three ranges that start at 0, 6 and 12, the initial primary, secondary and
// tertiary selections. Here seven ports, 2 to 8, have one group each.
Groups DefaultGroups() {
  Groups groups(18);
  groups[0] = {2};
  groups[1] = {3};
  groups[6] = {4};
  groups[7] = {5};
  groups[8] = {6};
  groups[12] = {7};
  groups[13] = {8};
  return groups;
}

TEST_F(ShipItemTest, DefaultGroupsWithoutTheParameterAndTheLegacyRemap) {
  ShipItem* item = MakeShipItem(10);
  EXPECT_EQ(item->m_weaponGroups, DefaultGroups());
  EXPECT_EQ(item->m_primaryGroup, 0u);
  EXPECT_EQ(item->m_secondaryGroup, 6u);
  EXPECT_EQ(item->m_tertiaryGroup, 12u);

  // Group 2 is a legacy secondary group: it moves to 6, and 2 stays empty.
  ShipItem* named = MakeShipItem(11, {{"DefaultWeaponGroups", "2=Gun1|0=Gun6,Nowhere,Gun7|40=Gun2|1=Gun3"}});
  // Gun1 is port 2, so GunN is port N + 1: Gun6 and Gun7 give {7, 8}. The unknown name "Nowhere"
  // is left out of its group without ending it, and group 40 lies beyond the 18 and is dropped.
  Groups expected(18);
  expected[6] = {2};
  expected[0] = {7, 8};
  expected[1] = {4};
  EXPECT_EQ(named->m_weaponGroups, expected);
  // The port names were asked of the class prototype, which sized the ports.
  EXPECT_EQ(named->NumPorts(), 9u);

  // An entry without "=" ends the text.
  ShipItem* cut = MakeShipItem(12, {{"DefaultWeaponGroups", "0=Gun1|junk|1=Gun2"}});
  EXPECT_EQ(cut->m_weaponGroups[0], std::vector<uint32_t>{2});
  // "1=Gun2" is well formed but stands after the entry that stopped the parsing, so it is never
  // read.
  EXPECT_TRUE(cut->m_weaponGroups[1].empty());
}

// A group can be selected only if its first port holds an add-on, which needs the port array that
// CreateShip brings. A refused selection leaves the old one in place. The exceptions are the
// secondary group 6, which stands for "none", and the direct command, which stores its number as
// it is.
TEST_F(ShipItemTest, WeaponGroupSelectionNeedsAnArmedFirstPort) {
  std::vector<std::string> journal;
  ShipItem* item = MakeShipItem(10);
  item->SetSecondaryWeaponGroupID(7);  // no port array yet
  EXPECT_EQ(item->m_secondaryGroup, 6u);
  ASSERT_NE(item->CreateShip({}, {}, {}, {}), nullptr);
  ASSERT_EQ(item->ConnectAddOn(MakeProbeItem(20, 10, &journal), 4), 1);  // group 6 = {4}

  item->SetSecondaryWeaponGroupID(7);  // group 7 = {5}: no add-on there
  EXPECT_EQ(item->m_secondaryGroup, 6u);
  item->SetSecondaryWeaponGroupID(40);  // beyond the groups
  EXPECT_EQ(item->m_secondaryGroup, 6u);
  item->Do(ITEM_SET_SECONDARY_GROUP, 9, {});  // taken without checks
  EXPECT_EQ(item->m_secondaryGroup, 9u);
  item->SetSecondaryWeaponGroupID(6);  // "none" is always taken
  EXPECT_EQ(item->m_secondaryGroup, 6u);
  item->SetPrimaryWeaponGroupID(6);  // armed
  EXPECT_EQ(item->m_primaryGroup, 6u);
}

TEST_F(ShipItemTest, StateRoundTripKeepsLargeDamageAndEverything) {
  ShipItem* item = MakeShipItem(10);
  item->m_portItems.assign(9, 0);
  item->m_portItems[3] = 77;
  // 70000 does not fit in the 16 bits of the first damage field, while 12 does; together they
  // cover both ways a damage can travel.
  item->m_sideDamage[0] = 70000;
  item->m_sideDamage[3] = 12;
  item->m_colorIndex = 5;
  item->m_overlayIndex = 3;
  item->m_weaponGroups[17] = {8, 2};
  EventBuf buffer;
  item->GetState(&buffer);
  buffer.FinishWrite();

  // Field 1 carries the short value.
  EventBuf copy(buffer);
  // Reading is done on a copy, so the original buffer is still whole for SetState below.
  copy.StartRead();
  uint16_t first = 0;
  ASSERT_TRUE(copy.GetShort(first, 0));
  // 0xFFFF tells the reader that the true value follows later in the state as a full integer.
  EXPECT_EQ(first, 0xFFFF);

  ShipItem* other = MakeShipItem(11);
  other->m_portItems.assign(9, 0);
  buffer.StartRead();
  other->SetState(&buffer);
  EXPECT_EQ(other->m_sideDamage[0], 70000u);
  EXPECT_EQ(other->m_sideDamage[3], 12u);
  EXPECT_EQ(other->m_portItems, item->m_portItems);
  EXPECT_EQ(other->m_weaponGroups, item->m_weaponGroups);
  EXPECT_EQ(other->m_colorIndex, 5);
  EXPECT_EQ(other->m_overlayIndex, 3);
}

// A state written by hand: damages, the three bytes, the connections, the
// groups and the colour, then what the table asks.
void WriteState(EventBuf& b, const std::vector<uint16_t>& damage, const std::vector<uint32_t>& ports,
                const Groups& groups, bool tail, uint32_t fullFirst = 0) {
  // The order of these writes is the wire format that SetState expects, so a change to the item's
  // state has to be made here too.
  for (uint16_t d : damage) b.PutShort(d, 0);
  for (int i = 0; i < 3; ++i) b.PutByte(0, 0);
  b.PutInt(static_cast<uint32_t>(ports.size()), 0);
  for (uint32_t id : ports) b.PutInt(id, 0);
  b.PutByte(static_cast<uint32_t>(groups.size()), 0);
  for (const auto& g : groups) {
    b.PutByte(static_cast<uint32_t>(g.size()), 0);
    for (uint32_t p : g) b.PutByte(p, 0);
  }
  // The colour is fixed at 9 and, in the tail, the overlay at 4. Tests set other values first to
  // see whether these fields were read.
  b.PutByte(9, 0);
  // Without the tail the state ends after the colour. With it, damage must hold six values, since
  // entries 1 to 5 are repeated here as full integers after fullFirst.
  if (tail) {
    b.PutInt(fullFirst, 0);
    for (int i = 1; i < 6; ++i) b.PutInt(damage[i], 0);
    b.PutByte(4, 0);
  }
  // The write has to be finished before reading starts; callers get the buffer ready for SetState.
  b.FinishWrite();
  b.StartRead();
}

TEST_F(ShipItemTest, TheStateIsTheFieldsOfAStateWrittenByHand) {
  ShipItem* item = MakeShipItem(10);
  item->m_portItems = {0, 0, 77};
  const uint32_t damage[6] = {70000, 1, 2, 12, 4, 5};
  std::copy(std::begin(damage), std::end(damage), item->m_sideDamage);
  // Colour 9 and overlay 4 are the constants WriteState puts in, so the two buffers can match bit
  // for bit.
  item->m_colorIndex = 9;
  item->m_overlayIndex = 4;
  item->m_weaponGroups[17] = {8, 2};
  EventBuf ours;
  item->GetState(&ours);
  ours.FinishWrite();
  EventBuf apart;
  WriteState(apart, {0xFFFF, 1, 2, 12, 4, 5}, {0, 0, 77}, item->m_weaponGroups, true, 70000);
  EXPECT_TRUE(kestest::SameWire(ours, apart));
}

TEST_F(ShipItemTest, StatesCutShortLegacyGroupsAndTooManyConnections) {
  ShipItem* item = MakeShipItem(10);
  item->m_overlayIndex = 2;
  {
    // Ends after the colour: the short values stay, the overlay too.
    EventBuf b;
    WriteState(b, {0xFFFF, 1, 2, 3, 4, 5}, {}, {}, false);
    item->SetState(&b);
    // The marker 0xFFFF arrived but the full value did not, so the side keeps 65535.
    EXPECT_EQ(item->m_sideDamage[0], 0xFFFFu);
    EXPECT_EQ(item->m_overlayIndex, 2);
    EXPECT_EQ(item->m_colorIndex, 9);
    EXPECT_EQ(item->m_weaponGroups, DefaultGroups());  // G = 0: unchanged
  }
  {
    // Six groups are the legacy layout.
    Groups six(6);
    // Old group 2 lands at 6 and old group 5 at 12, the starts of the secondary and tertiary
    // ranges, and the result is widened to 18 groups.
    six[2] = {3};
    six[5] = {4};
    EventBuf b;
    WriteState(b, {1, 1, 1, 1, 1, 1}, {}, six, true, 99);
    item->SetState(&b);
    Groups expected(18);
    expected[6] = {3};
    expected[12] = {4};
    EXPECT_EQ(item->m_weaponGroups, expected);
    // The tail offered 99 as the full value, but it counts only when the short one is 0xFFFF.
    EXPECT_EQ(item->m_sideDamage[0], 1u);  // field 1 was not 0xFFFF
    EXPECT_EQ(item->m_overlayIndex, 4);
  }
  {
    kestest::CapturedLog log;
    EventBuf b;
    // 129 connections are refused after the damages were taken: the sides become 7, while the
    // colour 9 that follows the connections is not applied.
    WriteState(b, {7, 7, 7, 7, 7, 7}, std::vector<uint32_t>(129, 5), {}, false);
    item->m_colorIndex = 1;
    item->SetState(&b);
    EXPECT_NE(log.text.find("ShipItem::SetState(): 129 addon port connections requested?!#!"), std::string::npos);
    EXPECT_EQ(item->m_sideDamage[0], 7u);
    EXPECT_EQ(item->m_colorIndex, 1);
  }
  {
    // Cut inside the connections: nothing changes, and it is said.
    kestest::CapturedLog log;
    EventBuf whole;
    WriteState(whole, {3, 3, 3, 3, 3, 3}, {1, 2, 3}, {}, false);
    EventBuf cut;
    // Copying only half of the bits makes a state that breaks off midway.
    cut.PutBits(whole, 0, whole.BitLength() / 2);
    cut.FinishWrite();
    cut.StartRead();
    item->SetState(&cut);
    // The sides still hold 7 from the block above, although the damages of 3 stand before the cut.
    // A state that runs out here is dropped whole, unlike the one with too many connections.
    EXPECT_EQ(item->m_sideDamage[0], 7u);
    EXPECT_NE(log.text.find("truncated"), std::string::npos);
  }
}

TEST_F(ShipItemTest, StateConnectionsMoveTheAddOnsOnTheShip) {
  std::vector<std::string> journal;
  ShipItem* item = MakeShipItem(10);
  ASSERT_NE(item->CreateShip({}, {}, {}, {}), nullptr);
  AddonItem* gun = MakeProbeItem(20, 10, &journal);
  AddonItem* other = MakeProbeItem(21, 10, &journal);
  ASSERT_EQ(item->ConnectAddOn(gun, 2), 1);
  // Kept from before the state arrives, to show that the gun did have an add-on and that the null
  // below is a release.
  AddOn* gunAddOn = gun->m_addOn;
  EventBuf b;
  std::vector<uint32_t> ports(9, 0);
  ports[2] = 21;  // the other item takes port 2
  WriteState(b, {0, 0, 0, 0, 0, 0}, ports, {}, false);
  item->SetState(&b);
  EXPECT_EQ((*item->m_aop_array)[2].addOn, other->m_addOn);
  EXPECT_EQ(gun->m_addOn, nullptr);  // released
  EXPECT_NE(gunAddOn, nullptr);

  // Fewer connections empty the rest.
  EventBuf fewer;
  // One id for nine ports: the ports the list does not reach are treated as if it named 0 for
  // them, so the item at port 2 is taken off.
  WriteState(fewer, {0, 0, 0, 0, 0, 0}, {0}, {}, false);
  item->SetState(&fewer);
  EXPECT_EQ(item->m_portItems[2], 0);
  EXPECT_EQ((*item->m_aop_array)[2].addOn, nullptr);
  EXPECT_EQ(other->m_addOn, nullptr);
}

// Damage comes as a vector, and a positive component hits the negative side of its axis: x = 10
// lands on negX. The sides are stored as negZ, posZ, posX, negX, negY, posY. A second argument of
// -1 turns the same vector into repair points.
TEST_F(ShipItemTest, DamageRepairAndHeal) {
  ShipItem* item = MakeShipItem(10);
  const float hit[3] = {10, 0, 0};
  item->GiveDamage(hit, 0);
  EXPECT_EQ(item->m_sideDamage[3], 10u);  // negX
  const float mixed[3] = {-2, 3, -4};
  item->Do(ITEM_GIVE_DAMAGE, mixed, 0);
  EXPECT_EQ(item->m_sideDamage[2], 2u);  // posX
  EXPECT_EQ(item->m_sideDamage[4], 3u);  // negY
  EXPECT_EQ(item->m_sideDamage[1], 4u);  // posZ
  // Without a ship: negZ, posZ, posX, negX, negY, posY.
  const float repair[3] = {3, -4, 2.5f};  // 3 + 4 + 2
  // The 9 points are spent side by side: negZ has no damage, posZ takes 4, posX takes 2, and the
  // last 3 bring negX from 10 to 7.
  item->GiveDamage(repair, -1);
  EXPECT_EQ(item->m_sideDamage[1], 0u);
  EXPECT_EQ(item->m_sideDamage[2], 0u);
  EXPECT_EQ(item->m_sideDamage[3], 7u);

  // With a ship: posZ, posY, negZ, posX, negX, negY.
  StdShip* ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  ShipDamage& d = ship->m_damageState;
  // Clears whatever damage the ship was created with, so the sums below start from known values.
  d = ShipDamage{};
  d.posZ = 10;
  d.posY = 10;
  d.maxHull = 3000;
  // 10 points clear posZ and the other 5 halve posY. The hull is the maximum less the damage left,
  // 3000 - 5 = 2995, and the item's own record is kept in step with the ship's.
  item->Repair(15);
  EXPECT_EQ(d.posZ, 0u);
  EXPECT_EQ(d.posY, 5u);
  EXPECT_EQ(item->m_sideDamage[5], 5u);
  EXPECT_EQ(d.hull, 2995u);

  // 1e30 is far beyond 32 bits, and converting such a float directly to an integer is undefined in
  // C++, so the value has to be limited first. The hull likewise stops at 0.
  const float huge[3] = {0, 0, 1e30f};
  item->GiveDamage(huge, 0);
  EXPECT_EQ(d.negZ, 0xFFFFFFFFu);  // held, not wrapped
  EXPECT_EQ(d.hull, 0u);
  int32_t left = -1;
  EXPECT_EQ(item->Do(ITEM_REP_RELOAD, 5, &left), 1);
  // Nothing is left over, as there was more damage than the 5 points could mend.
  EXPECT_EQ(left, 0);
  item->Heal();
  EXPECT_EQ(d.negZ, 0u);
  EXPECT_EQ(d.hull, d.maxHull);
  EXPECT_EQ(item->m_sideDamage[5], 0u);
}

// A ship's mass is its base mass plus quantity times mass for what is in its container, and a ship
// carried inside adds its own total: 100 + 5 + 6 + 50 = 161.
TEST_F(ShipItemTest, MassCountsEquipmentCargoAndNestedShips) {
  ShipItem* item = MakeShipItem(10);
  StdShip* ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  ship->baseMass = 100;
  MakeCargo(30, 10, 0, 5, 1);     // quantity 0 counts as 1
  MakeCargo(31, 10, 3, -2, 1);    // |3 × -2|
  MakeCargo(32, 99, 1, 1000, 1);  // elsewhere
  ShipItem* carried = MakeShipItem(40);
  carried->containerId = 10;
  // The carried item's own mass is set to 0, so that just its ship's 50 enters the sum.
  carried->mass = 0;
  ASSERT_NE(carried->CreateShip({}, {}, {}, {}), nullptr);
  carried->m_ship->baseMass = 50;
  item->UpdateMass();
  EXPECT_FLOAT_EQ(carried->m_ship->mass, 50.0f);
  EXPECT_FLOAT_EQ(ship->mass, 100 + 5 + 6 + 50);

  // A ship nested in itself ends.
  item->containerId = 10;
  item->mass = 1;
  // Item 10 is now among its own contents, so following containers without a stop would recurse
  // without end. Only a positive result is asked for, not a certain sum.
  item->UpdateMass();
  EXPECT_GT(ship->mass, 0.0f);
}

TEST_F(ShipItemTest, ConnectingMovesAnItemAndDisconnectStoresTheAmmunition) {
  std::vector<std::string> journal;
  ShipItem* item = MakeShipItem(10);
  AddonItem* gun = MakeProbeItem(20, 0, &journal);

  // Before the ship: only the id is kept, for a port that exists.
  item->m_portItems.assign(9, 0);
  // Port 30 is outside the nine, so the call returns 0 and nothing is connected.
  EXPECT_EQ(item->ConnectAddOn(gun, 30), 0);
  EXPECT_EQ(item->ConnectAddOn(gun, 1), 1);
  EXPECT_EQ(gun->containerId, 10);

  ASSERT_NE(item->CreateShip({}, {}, {}, {}), nullptr);
  ShipPortList& ports = *item->m_aop_array;
  EXPECT_EQ(ports[1].addOn, gun->m_addOn);  // the ship took it on
  // The gun goes straight from port 1 to port 2 with no disconnect in between; connecting has to
  // empty the old port itself, or one add-on would sit at two.
  ASSERT_EQ(item->Do(ITEM_CONNECT_TO_PORT, static_cast<InventoryItemIF*>(gun), 2), 1);
  EXPECT_EQ(item->m_portItems[1], 0);
  EXPECT_EQ(ports[1].addOn, nullptr);
  EXPECT_EQ(ports[2].addOn, gun->m_addOn);
  EXPECT_EQ(gun->m_addOn->m_mountPosition.z, ports[2].position.z);

  // The item still says 3 while the live add-on has 17 rounds. Disconnecting must read the count
  // before it lets the add-on go, or the current number would be lost.
  gun->m_ammo = 3;
  static_cast<kestest::ProbeAddOn*>(gun->m_addOn)->values[ADDON_AMMO] = 17;
  EXPECT_EQ(item->Do(ITEM_DISCONNECT, static_cast<InventoryItemIF*>(gun), {}), 1);
  EXPECT_EQ(gun->m_addOn, nullptr);
  EXPECT_EQ(gun->m_ammo, 17);
  EXPECT_EQ(ports[2].addOn, nullptr);
  EXPECT_EQ(item->m_portItems[2], 0);
}

TEST_F(ShipItemTest, ConnectingToTheDefaultPortAndPortLookups) {
  DefineAddOn("plate", {{"Type", "2"}, {"GridPower", "4"}, {"GridUsage", "3"}});
  ShipItem* item = MakeShipItem(10);
  AddonItem* plate = MakeAddonItem(20, 0, {{"AddOn", "plate"}, {"DefLoc", "Gun3"}});
  // Gun3 is port 4, which is also where DefLoc sends the plate below. Port names are compared by
  // case, so "gun3" finds nothing.
  EXPECT_EQ(item->GetPortIDByName("Gun3"), 4u);
  EXPECT_EQ(item->GetPortIDByName("gun3"), ShipItem::kNoPort);
  EXPECT_EQ(item->Do(ITEM_CONNECT_TO_DEF_LOC, static_cast<InventoryItemIF*>(plate), {}), 1);
  EXPECT_EQ(item->m_portItems[4], 20);
  int32_t power = 0, usage = 0;
  EXPECT_EQ(item->Do(ITEM_GET_GRID_POWER, &power, {}), 1);
  EXPECT_EQ(item->Do(ITEM_GET_GRID_USAGE, &usage, {}), 1);
  EXPECT_EQ(power, 4);
  EXPECT_EQ(usage, 3);

  int32_t* connections = nullptr;
  // The return value is the number of ports, and the ids come back through the pointer; without a
  // place to put them the answer is 0.
  EXPECT_EQ(item->Do(ITEM_GET_SHIP_CONNECTIONS, &connections, {}), 9);
  ASSERT_NE(connections, nullptr);
  EXPECT_EQ(connections[4], 20);
  EXPECT_EQ(item->Do(ITEM_GET_SHIP_CONNECTIONS, nullptr, {}), 0);

  float at[3] = {9, 9, 9};
  item->GetGunPortPosition(4, at);
  EXPECT_FLOAT_EQ(at[1], 3.0f);
  EXPECT_FLOAT_EQ(at[2], 6.0f);
  // A port that does not exist clears the position to zeros, so the caller is not left with that
  // of port 4.
  item->GetGunPortPosition(400, at);
  EXPECT_EQ(at[0] + at[1] + at[2], 0.0f);
  EXPECT_EQ(item->GetAutoAimThreshhold(400), 1.0f);

  // The equipment item going away leaves no add-on behind on the ship (once
  // the values the scripts handed out are collected).
  items.erase(20);
  answers.CollectGarbage();
  EXPECT_EQ((*item->m_aop_array)[4].addOn, nullptr);
}

// Holding the trigger passes trigger 0 to the add-on on each call. Letting go passes trigger 1
// once, and a second release without a new press sends nothing.
TEST_F(ShipItemTest, FireHeldThenReleasedOnce) {
  std::vector<std::string> journal;
  ShipItem* item = MakeShipItem(10);
  StdShip* ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  item->ConnectAddOn(MakeProbeItem(20, 10, &journal), 2);  // group 0 = {2}
  item->FireWeaponGroup(0, true, Handle(10));
  EXPECT_TRUE(journal.empty());  // not in the world
  ship->id = MakeObjectKey(kLocal, 5);
  ship->AddToWorld(false);
  // Cleared after entering the world, so that the journal holds only what the firing below causes.
  journal.clear();
  for (int step = 0; step < 3; ++step) item->FireWeaponGroup(0, true, Handle(10));
  item->FireWeaponGroup(0, false, Handle(10));
  item->FireWeaponGroup(0, false, Handle(10));
  EXPECT_EQ(journal, (std::vector<std::string>{"fire 0 1", "fire 0 1", "fire 0 1", "fire 1 1"}));
  // The handles went back: only the inventory holds the item, once the
  // values the scripts handed out are collected.
  answers.CollectGarbage();
  EXPECT_EQ(Handle(10).Count(), 2);
}

TEST_F(ShipItemTest, ControlsAreClampedAndZeroWhenExploded) {
  std::vector<std::string> journal;
  ShipItem* item = MakeShipItem(10);
  StdShip* ship = item->CreateShip({}, {}, {}, {});
  ASSERT_NE(ship, nullptr);
  AddonItem* engine = MakeProbeItem(20, 10, &journal);
  item->ConnectAddOn(engine, 0);
  auto* probe = static_cast<kestest::ProbeAddOn*>(engine->m_addOn);

  ShipControls controls;
  // Value 0 is limited from 3.5 to 1 and value 5 from -2 to -1, while value 6 passes as 7. The
  // limiting is done in the caller's record, which is why controls itself is checked.
  controls.value[0] = 3.5f;
  controls.value[5] = -2;
  controls.value[6] = 7;
  item->SetControls(&controls, Handle(10));
  EXPECT_EQ(controls.value[0], 1.0f);
  EXPECT_EQ(controls.value[5], -1.0f);
  EXPECT_EQ(controls.value[6], 7.0f);
  EXPECT_EQ(ship->m_controls.value[0], 1.0f);
  EXPECT_EQ(probe->controls.value[0], 1.0f);
  // The add-on gets the controls and is also fired with trigger 0, as the last thing it is asked.
  EXPECT_EQ(journal.back(), "fire 0 1");

  // A null record counts as all controls at zero, for the ship and its add-on alike.
  item->SetControls(nullptr, Handle(10));
  EXPECT_EQ(ship->m_controls.value[0], 0.0f);
  EXPECT_EQ(probe->controls.value[0], 0.0f);

  // From here on the ship gets zeros whatever the caller passes.
  ship->exploded = 1;
  controls.value[0] = 0.5f;
  item->SetControls(&controls, Handle(10));
  EXPECT_EQ(controls.value[0], 0.5f);  // the caller's record is left
  EXPECT_EQ(ship->m_controls.value[0], 0.0f);
  answers.CollectGarbage();
  EXPECT_EQ(Handle(10).Count(), 2);
}

TEST_F(ShipItemTest, ExtendedDescription) {
  DefineAddOn("Engine01", {{"Type", "3"}, {"ThrustConst", "60"}, {"SpinConst", "2500"}});
  DefineShip({{"HitPoints", "500"}, {"Mass", "12.5"}, {"EngineObjectType", "Engine01"}});
  ShipItem* item = MakeShipItem(10, {{"Cargo", "40"}, {"Length", "17.6"}, {"Volume", "30"}, {"LongDesc", "a|b"}});
  item->m_sideDamage[0] = 100;
  std::string text;
  EXPECT_EQ(item->Do(ITEM_GET_EXTENDED_DESC, &text, {}), 1);
  // Some figures are derived: armour is 500 - 100 = 400, mass 12.5 × 1000 kg, length 17.6 rounded
  // to 18, spin torque 2500 / 1000. Each "|" in the long description becomes a line break.
  EXPECT_EQ(text,
            "Armor: 400/500\nCargo Capacity: 40 cu\nWeapons: 5 Small, 2 Large\nMass: 12500 kg\nLength: 18 m"
            "\nVolume (as cargo): 30 cu\nThrust: 60 N\nMax Speed: 50 m/s\nSpin torque: 2.5 Nm\nTurbo Thrust: 75 N"
            "\nTurbo max speed: 75 m/s\nTurbo energy: 0/sec\n\na\nb");

  // Cargo in use, without the equipment at a port.
  MakeCargo(30, 10, 2, 1, 5);
  AddonItem* fitted = MakeAddonItem(31, 10, {});
  fitted->volume = 100;
  item->m_portItems.assign(9, 0);
  item->m_portItems[3] = 31;
  InstallMessageTable(nullptr, 0);
  text.clear();
  item->GetExtendedDesc(text);
  // rfind with position 0 matches only at the start of the text. Without a message table the first
  // two lines come out as "(null)", and the rest is still built.
  EXPECT_EQ(text.rfind("(null)\n(null)\nWeapons", 0), 0u) << text;
  // The table is shared by the whole program, so it has to be put back before other tests need its
  // texts.
  InstallMessageTable(g_default_message_table, kMessageTableCount);
  text.clear();
  item->GetExtendedDesc(text);
  EXPECT_NE(text.find("Cargo: 10/40 cu"), std::string::npos);
}

TEST_F(ShipItemTest, RandomStatesAndGroupTextsAreReadSafely) {
  // A fixed seed repeats the same 300 rounds on every run. The generator hands out the top 8 bits
  // of its state, as the low bits of such a sequence repeat quickly.
  const uint32_t seed = 977;
  SCOPED_TRACE(seed);
  uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  ShipItem* item = MakeShipItem(10);
  ASSERT_NE(item->CreateShip({}, {}, {}, {}), nullptr);
  for (int round = 0; round < 300; ++round) {
    uint8_t bytes[96];
    const int32_t length = static_cast<int32_t>(next() % sizeof bytes);
    for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(next());
    EncodeBuffer reader(bytes, sizeof bytes);
    // Only length bytes, 0 to 95, count as received, so many states break off in the middle of a
    // field.
    reader.m_len = length;
    reader.StartRead();
    kestest::CapturedLog log;
    item->SetState(&reader);
    EXPECT_GE(item->m_weaponGroups.size(), 18u);

    std::string text;
    // The 15 characters are digits, the separators of the group text, and one letter each for an
    // unknown and a known port name.
    for (int i = 0; i < 12; ++i) text += "0123456789=,|xG"[next() % 15];
    Groups groups;
    ParseWeaponGroups(
        text.c_str(), [](const char* name) { return name[0] == 'G' ? 3u : ShipItem::kNoPort; }, groups);
    // Whatever the text holds, the parser must leave exactly 18 groups, since other code indexes
    // up to 17.
    EXPECT_EQ(groups.size(), 18u) << text;
  }
}

TEST_F(ShipItemTest, CopiesShareNothingAndNeverStack) {
  ShipItem* item = MakeShipItem(10);
  item->m_colorIndex = 4;
  item->m_sideDamage[2] = 9;
  InventoryItemHandle copy;
  item->Clone(copy);
  auto* clone = dynamic_cast<ShipItem*>(copy.Get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->m_colorIndex, 4);
  // Colour, ports and weapon groups go over to the clone, but the damage of 9 does not, and
  // neither does a ship.
  EXPECT_EQ(clone->m_sideDamage[2], 0u);
  EXPECT_EQ(clone->NumPorts(), 9u);
  EXPECT_EQ(clone->m_weaponGroups, item->m_weaponGroups);
  EXPECT_EQ(clone->m_ship, nullptr);
  EXPECT_EQ(item->Stack(copy, 1), 0u);
  EXPECT_FALSE(item->Unstack(1));
}

}  // namespace

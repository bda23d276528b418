// Equipment items: their add-on, ammunition, state, stacking, and what they
// tell their container when they go in and come out.
#include "objects/addonitem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "tests/objects/shipitemfixture.h"
#include "wgafnet/msgbuf.h"

using kestest::ShipItemTest;

namespace {

// Items from Loaded have a limit of 50 a unit times quantity 2, so 100. That number is behind the
// reload, maximum and state checks.
class AddonItemTest : public ShipItemTest {
 protected:
  // An item holding 40 of "DefaultAmmoQuantity" 40, quantity 2, whose add-on
  // takes 50 a unit.
  AddonItem* Loaded(int32_t id = 20) {
    AddonItem* item = MakeProbeItem(id, 0, &journal);
    item->m_defaultAmmo = 40;
    item->m_ammo = 40;
    item->quantity = 2;
    probe(item)->values[ADDON_MAX_AMMO] = 50;
    return item;
  }
  // Valid only for items made by Loaded, as the cast is unchecked. It reads m_addOn directly and
  // so doesn't go through GetAddOn, which may create an add-on.
  static kestest::ProbeAddOn* probe(AddonItem* item) { return static_cast<kestest::ProbeAddOn*>(item->m_addOn); }
  std::vector<std::string> journal;
};

TEST_F(AddonItemTest, ReloadTakeAndMaximum) {
  AddonItem* item = Loaded();
  // Starts at a value no reload here gives back, so the check below proves it was written.
  int32_t leftover = -1;
  // 40 + 70 is 110; the item keeps 100 and hands back the other 10.
  EXPECT_EQ(item->Do(ITEM_REP_RELOAD, 70, &leftover), 1);
  EXPECT_EQ(item->m_ammo, 100);
  EXPECT_EQ(leftover, 10);
  EXPECT_EQ(journal.back(), "set 1 1");
  int32_t max = 0;
  EXPECT_EQ(item->Do(ITEM_GET_MAX, &max, {}), 1);
  EXPECT_EQ(max, 100);
  item->m_ammo = 30;
  // Taking more than the 30 held answers 0 and still empties the item, which stops at 0 because -1
  // would mean an item without ammunition.
  EXPECT_EQ(item->Do(ITEM_TAKE_AMMO, 100, {}), 0);
  EXPECT_EQ(item->m_ammo, 0);
  // A negative reload never leaves the item without ammunition.
  EXPECT_EQ(item->Do(ITEM_RELOAD, -5, &leftover), 1);
  EXPECT_EQ(item->m_ammo, 0);

  AddonItem* empty = MakeAddonItem(21, 0, {});
  EXPECT_EQ(empty->m_ammo, -1);
  // The command counts as handled, but with m_ammo at -1 nothing is taken and the whole 70 comes
  // back.
  EXPECT_EQ(empty->Do(ITEM_REP_RELOAD, 70, &leftover), 1);
  EXPECT_EQ(leftover, 70);
  EXPECT_EQ(empty->Do(ITEM_GET_MAX, &max, {}), 0);  // no add-on at all
  // The failed query still writes its output: -1 replaces the 100 left from the query above.
  EXPECT_EQ(max, -1);
}

TEST_F(AddonItemTest, AddOnFromItsDefinitionAndTheAmmunitionComingBack) {
  DefineAddOn("cell", {{"Type", "2"}, {"PowerMaximum", "10"}, {"GridPower", "6"}});
  AddonItem* item = MakeAddonItem(20, 0, {{"AddOn", "cell"}, {"DefLoc", "PowerCell"}, {"AmmoName", "Cells"}});
  int32_t grid = 0;
  // Asked before GetAddOn, while the item has no add-on of its own, so the answer must come from
  // elsewhere.
  EXPECT_EQ(item->Do(ITEM_GET_GRID_POWER, &grid, {}), 1);  // from the prototype
  EXPECT_EQ(grid, 6);
  AddOn* addOn = item->GetAddOn();
  ASSERT_NE(addOn, nullptr);
  // The item stamps its id on the add-on it creates; one made directly by the manager has 0.
  EXPECT_EQ(addOn->m_itemId, 20);
  EXPECT_EQ(item->GetAddOn(), addOn);
  const char* text = nullptr;
  EXPECT_EQ(item->Do(ITEM_GET_AMMO_NAME, &text, {}), 1);
  EXPECT_STREQ(text, "Cells");
  // The item's table has no icon for its ammunition, so the query answers 0.
  EXPECT_EQ(item->Do(ITEM_GET_AMMO_ICON, &text, {}), 0);
  EXPECT_EQ(item->Do(ITEM_GET_DEF_LOC, &text, {}), 1);
  EXPECT_STREQ(text, "PowerCell");
  // A cell answers -1: an item without ammunition stays without.
  item->ReleaseAddOn();
  EXPECT_EQ(item->m_addOn, nullptr);
  EXPECT_EQ(item->m_ammo, -1);

  // An add-on name with no definition gives null, so callers have to check the result of GetAddOn.
  AddonItem* unknown = MakeAddonItem(21, 0, {{"AddOn", "nothing"}});
  EXPECT_EQ(unknown->GetAddOn(), nullptr);
}

TEST_F(AddonItemTest, StateIsTheAmmunitionHeldToTheLimit) {
  AddonItem* item = Loaded();
  // The item's own count is still 40. Writing that to the buffer would lose what the add-on did
  // since.
  probe(item)->values[ADDON_AMMO] = 70;
  EventBuf b;
  item->GetState(&b);
  b.FinishWrite();
  EXPECT_EQ(item->m_ammo, 70);  // taken from the add-on first
  // This item starts at 40, so the 70 it ends with can only have come through the buffer, which
  // must be finished before it is read.
  AddonItem* other = Loaded(21);
  b.StartRead();
  other->SetState(&b);
  EXPECT_EQ(other->m_ammo, 70);

  // Both exceed the limit of 100. 0xFFFFFFFF would be -1 as a signed number, the mark for no
  // ammunition, so it has to be limited as a large count before it can be taken for that.
  for (uint32_t received : {500u, 0xFFFFFFFFu}) {
    EventBuf big;
    big.PutInt(received, 0);
    big.FinishWrite();
    big.StartRead();
    other->SetState(&big);
    EXPECT_EQ(other->m_ammo, 100) << received;
  }
  // Without ammunition nothing is written or read.
  AddonItem* empty = MakeAddonItem(22, 0, {});
  EventBuf none;
  empty->GetState(&none);
  // Neither whole bytes nor single bits were written; the sum covers both positions.
  EXPECT_EQ(none.m_ptr + none.m_bitpos, 0);
}

TEST_F(AddonItemTest, StackAddsAndUnstackSplitsTheAmmunition) {
  DefineAddOn("plate", {{"Type", "7"}});
  AddonItem* item = MakeAddonItem(20, 0, {{"AddOn", "plate"}, {"DefaultAmmoQuantity", "10"}});
  InventoryItemHandle other;
  item->Clone(other);
  auto* copy = static_cast<AddonItem*>(other.Get());
  // Made different from the item's 10, so that the sum shows whose ammunition was added: 10 + 4 =
  // 14.
  copy->m_ammo = 4;
  // Stack returns the number of units it took over, one here, and the quantity rises by the same.
  EXPECT_EQ(item->Stack(other, 1), 1u);
  EXPECT_EQ(item->m_ammo, 14);
  EXPECT_EQ(item->GetQuantity(), 2);
  // The passive prototype gives 0 a unit: nothing moves.
  InventoryItemHandle split = item->Unstack(1);
  ASSERT_TRUE(split);
  EXPECT_EQ(static_cast<AddonItem*>(split.Get())->m_ammo, 0);
  EXPECT_EQ(item->m_ammo, 14);
}

TEST_F(AddonItemTest, AttachAndDetachTellTheContainer) {
  ParameterMap params;
  auto* ship = new kestest::CommandNotingItem(10, kItemShip, params);
  // The key must equal the item's containerId, 10, for the item to find its container.
  items[10] = InventoryItemHandle(ship);
  AddonItem* item = MakeAddonItem(20, 10, {});
  item->OnAttach();
  item->OnDetach();
  // Attaching sends 45 and 48, detaching 5 and 48. The split follows from the storage box below,
  // which gets nothing on attach and the last two on detach.
  EXPECT_EQ(ship->commands, (std::vector<int>{45, 48, 5, 48}));

  auto* box = new kestest::CommandNotingItem(11, kItemStorage, params);
  items[11] = InventoryItemHandle(box);
  // Changing the id is enough to change containers, since the item looks its container up when it
  // has something to tell.
  item->containerId = 11;
  item->OnAttach();  // only ship items take equipment on
  item->OnDetach();
  EXPECT_EQ(box->commands, (std::vector<int>{5, 48}));
}

TEST_F(AddonItemTest, TheTypeCreatorsMakeEachKind) {
  InventoryItemManager itemManager;
  RegisterItemTypeCreators(itemManager);
  const struct {
    const char* typeName;
    int32_t kind;
  } cases[] = {{"ship", kItemShip},       {"addon", kItemAddOn},     {"flag", kItemFlag},
               {"storage", kItemStorage}, {"mission", kItemMission}, {"generalitem", kItemGeneric}};
  for (const auto& c : cases) {
    ParameterMap params;
    params.Set("Name", c.typeName);
    DefDescription head;
    head.name = c.typeName;
    // The class name selects the creator; the same text as name keeps the six definitions apart.
    head.className = c.typeName;
    const uint32_t type = itemManager.DefineItem(head, params, InventoryItemManager::kHashedId);
    InventoryItemHandle item = itemManager.CreateItem(type);
    auto* generic = dynamic_cast<GenericInventoryItem*>(item.Get());
    ASSERT_NE(generic, nullptr) << c.typeName;
    EXPECT_EQ(generic->kind, c.kind) << c.typeName;
  }
}

}  // namespace

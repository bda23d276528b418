// What the add-on types share: energy through the ship item or the ship,
// ammunition reports, the game events they send and the local events they
// show.
#include "objects/addonshared.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects/genericinventoryitem.h"
#include "tests/objects/shipfixture.h"

using kestest::ShipTest;

namespace {

// A ship item that answers the energy drain and notes the commands it gets.
class FakeShipItem : public GenericInventoryItem {
 public:
  explicit FakeShipItem(const ParameterMap& params) : GenericInventoryItem(1, params) {}
  // Answers two commands itself and passes the rest to the base class, so it otherwise behaves as
  // a usual item. A drain is granted up to 10, and each request is noted even when refused.
  int Do(int command, ItemArg first, ItemArg second) override {
    if (command == ITEM_DRAIN_ENERGY) {
      drains.push_back(first.AsDouble());
      return first.AsDouble() <= 10 ? 1 : 0;
    }
    if (command == ITEM_SYNC_AMMO) {
      synced.push_back(static_cast<int32_t>(first.AsInteger()));
      return 1;
    }
    return GenericInventoryItem::Do(command, first, second);
  }
  std::vector<double> drains;
  std::vector<int32_t> synced;
};

class AddOnSharedTest : public ShipTest {};

TEST_F(AddOnSharedTest, EnergyComesThroughTheShipItemWhenThereIsOne) {
  ParameterMap params;
  auto* item = new FakeShipItem(params);
  // The handle holds the item; the raw pointer is kept only to read its notes.
  InventoryItemHandle handle(item);
  StdShip* ship = Ship();
  ship->m_energy = 100;
  EXPECT_TRUE(DrainEnergy(2.5f, handle, ship));
  EXPECT_FALSE(DrainEnergy(20, handle, ship));
  EXPECT_EQ(item->drains, (std::vector<double>{2.5, 20}));
  EXPECT_EQ(ship->m_energy, 100.0f);  // the item's business

  // An empty handle sends the request to the ship's own energy: 100 - 30 leaves 70, so the 80
  // asked next is refused. With neither item nor ship there is no source, and the answer is false.
  EXPECT_TRUE(DrainEnergy(30, {}, ship));
  EXPECT_EQ(ship->m_energy, 70.0f);
  EXPECT_FALSE(DrainEnergy(80, {}, ship));
  EXPECT_FALSE(DrainEnergy(1, {}, nullptr));

  SyncItemAmmo(handle, 42);
  // Without an item the report is dropped, so 43 never appears in the list.
  SyncItemAmmo({}, 43);
  EXPECT_EQ(item->synced, (std::vector<int32_t>{42}));
  Drop(ship);
}

TEST_F(AddOnSharedTest, GameEventsGoToTheServer) {
  EventBuf event;
  BeginAddOnEvent(event, 133);
  event.PutShort(7, 8);
  SendAddOnEvent(event);
  ASSERT_EQ(client.sent.size(), 1u);
  EXPECT_EQ(client.sent[0].destination, 0x80000000u);
  EventBuf& sent = client.sent[0].event;
  sent.StartRead();
  uint8_t code = 0;
  uint16_t value = 0;
  // The code comes first because BeginAddOnEvent wrote it, then the short. Reads must follow the
  // order of the writes, with the same second argument for the short.
  ASSERT_TRUE(sent.GetByte(code, 2));
  ASSERT_TRUE(sent.GetShort(value, 8));
  EXPECT_EQ(code, 133);
  EXPECT_EQ(value, 7);
}

TEST_F(AddOnSharedTest, LocalEventsShowTextsAndRefusedShots) {
  ShowLocalMessage(kOutOfMissilesMessage);
  ShowLocalMessage(kOutOfMinesMessage);
  // An id past the table still shows an event, with "(null)" as its text, so five events are
  // counted below.
  ShowLocalMessage(5000);  // past the table
  ReportNoEnergy(321, 17, 12.9f);
  // The energy is sent as a whole number: 12.9 becomes 12, and NAN becomes 0.
  ReportNoEnergy(1, 2, NAN);
  ASSERT_EQ(client.local.size(), 5u);
  EXPECT_EQ(client.local[0].type, 11);
  EXPECT_EQ(client.local[0].text, "<CLICK!> Out of missiles!");
  EXPECT_EQ(client.local[1].text, "<CLICK!> Out of mines!");
  EXPECT_EQ(client.local[2].text, "(null)");
  EXPECT_EQ(client.local[3].type, 12);
  EXPECT_EQ(client.local[3].values[0], 321);
  EXPECT_EQ(client.local[3].values[1], 17);
  EXPECT_EQ(client.local[3].values[2], 12);
  EXPECT_EQ(client.local[3].values[3], 0);
  EXPECT_EQ(client.local[4].values[2], 0);
}

// Converting a float outside the int32 range, or a NaN, is undefined in C++, so the function must
// test before it casts. Fractions are cut toward zero, hence -12 and not -13.
TEST(AddOnSharedTruncate, HeldToTheInt32Range) {
  EXPECT_EQ(TruncateToInt32(12.9f), 12);
  EXPECT_EQ(TruncateToInt32(-12.9f), -12);
  EXPECT_EQ(TruncateToInt32(1e20f), INT32_MAX);
  EXPECT_EQ(TruncateToInt32(-1e20f), INT32_MIN);
  EXPECT_EQ(TruncateToInt32(NAN), 0);
}

// A plain TEST, so no fixture supplies a client. There is nothing to compare: the test passes if
// each call returns without one.
TEST(AddOnSharedNoClient, NothingIsSentWithoutTheSession) {
  EventBuf event;
  BeginAddOnEvent(event, 4);
  SendAddOnEvent(event);
  ShowLocalText("x");
  ReportNoEnergy(1, 2, 3);
  SUCCEED();
}

}  // namespace

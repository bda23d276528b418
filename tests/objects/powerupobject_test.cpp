/*
 * Drives power-up objects through their parameters, their commands and a collision, and looks at
 * what comes out: local events, queued updates and written state. The fixture's client copies the
 * payload of each local event into a list, and the tests count and decode those copies. Because
 * the list is kept until it is cleared, a count covers everything reported since the last clear.
 * Objects start outside or inside the world by choice, since only a change inside it queues an
 * update.
 */
#include "objects/powerupobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objects/dynamicclassmgr.h"
#include "tests/objects/statewire.h"
#include "tests/objects/stdfixture.h"
#include "wgafnet/msgbuf.h"

namespace kestest {
namespace {

struct Report {
  int32_t type;
  std::vector<uint8_t> bytes;
};

class PowerUpEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    // The payload size follows from the type: a touch carries a whole PowerUpTouch, any other
    // event is taken to carry a 4-byte key. An event with less data behind the pointer would be
    // read past its end.
    const size_t size = type == kLocalPowerUpTouched ? sizeof(PowerUpTouch) : sizeof(uint32_t);
    const auto* p = static_cast<const uint8_t*>(data);
    reports.push_back({type, std::vector<uint8_t>(p, p + size)});
  }
  std::vector<Report> reports;
};

class PowerUpTest : public StdObjectTest {
 protected:
  PowerUpObject* PowerUp(const char* timeout, bool inWorld = true) {
    auto* p = Make<PowerUpObject>({{"Timeout", timeout}}, kLocal, 9);
    return inWorld ? Enter(p) : p;
  }
  StdObject* Thing(uint16_t owner, int32_t type) {
    StdObject* o = Make({}, owner, 3);
    o->genericType = type;
    return o;
  }
  PowerUpEventClient client;
};

TEST_F(PowerUpTest, CountsDownAndReportsTheExpiryOnce) {
  PowerUpObject* p = PowerUp("0.1");
  EXPECT_EQ(p->mass, 0);
  EXPECT_EQ(p->quantity, 1);
  // Ten steps outlast the 0.1 timeout, so a power-up that reported again on each later step would
  // give more than one entry.
  for (int step = 0; step < 10; ++step) p->Simulate();
  ASSERT_EQ(client.reports.size(), 1u);
  EXPECT_EQ(client.reports[0].type, kLocalPowerUpExpired);
  uint32_t key = 0;
  std::memcpy(&key, client.reports[0].bytes.data(), 4);
  EXPECT_EQ(key, p->id);

  // Setting the time again restarts the countdown.
  float again = 0.05f;
  EXPECT_TRUE(p->Do(kPowerUpSetTimeout, &again));
  for (int step = 0; step < 10; ++step) p->Simulate();
  // The first report is still in the list, so two means exactly one more expiry.
  EXPECT_EQ(client.reports.size(), 2u);
}

TEST_F(PowerUpTest, ATimeoutOfZeroNeverRunsOrIsReadAgain) {
  PowerUpObject* p = PowerUp("0");
  for (int step = 0; step < 5; ++step) p->Simulate();
  EXPECT_TRUE(client.reports.empty());
  ParameterMap params;
  params.Set("Timeout", "30");
  // With its time at 0 the power-up ignores the new parameter; below, one created with 5 takes the
  // 30.
  p->LoadParameters(params);
  float left = -1;
  EXPECT_TRUE(p->Do(kPowerUpGetTimeout, &left));
  EXPECT_EQ(left, 0);

  PowerUpObject* q = PowerUp("5");
  q->LoadParameters(params);
  EXPECT_TRUE(q->Do(kPowerUpGetTimeout, &left));
  EXPECT_EQ(left, 30);
}

TEST_F(PowerUpTest, OnlyShipsOfOtherOwnersAreReportedOnTouch) {
  PowerUpObject* p = PowerUp("100");
  int32_t type = 77, quantity = 5;
  p->Do(kPowerUpSetItemType, &type);
  p->Do(kPowerUpSetQuantity, &quantity);
  struct Case {
    uint16_t owner;
    int32_t genericType;
    bool reported;
  };
  // Each of the first two cases fails one condition: a ship of the same owner, then another
  // owner's object that is not a ship. Only the third meets both.
  for (const Case& c :
       {Case{kLocal, kShipType, false}, Case{kRemote, kWeaponType, false}, Case{kRemote, kShipType, true}}) {
    client.reports.clear();
    StdObject* other = Thing(c.owner, c.genericType);
    p->OnCollision(other, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(client.reports.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      PowerUpTouch touch;
      std::memcpy(&touch, client.reports[0].bytes.data(), sizeof touch);
      // The record is packed: its fields are read by value.
      const int32_t itemType = touch.itemType, count = touch.quantity;
      const uint16_t owner = touch.shipOwner;
      const uint32_t key = touch.powerUp;
      EXPECT_EQ(itemType, 77);
      EXPECT_EQ(count, 5);
      EXPECT_EQ(owner, kRemote);
      EXPECT_EQ(key, p->id);
    }
    Drop(other);
  }
}

TEST_F(PowerUpTest, ItemDataIsCopiedAndAppendedAsRawBits) {
  PowerUpObject* p = PowerUp("100");
  // Nothing was written to this buffer, so it is refused as item data and the later request to
  // read the data back fails as well.
  uint8_t none[4] = {};
  EncodeBuffer empty(none, sizeof none);
  EXPECT_FALSE(p->Do(kPowerUpSetItemData, &empty));
  EXPECT_EQ(p->itemData, nullptr);
  uint8_t out[32] = {};
  EncodeBuffer sink(out, sizeof out);
  EXPECT_FALSE(p->Do(kPowerUpGetItemData, &sink));

  uint8_t in[8] = {};
  EncodeBuffer given(in, sizeof in);
  given.PutByte(0xA5, 0);
  // Loose bits after the byte check that the copy keeps the exact bit length, not just a number of
  // bytes.
  given.PutBit(1), given.PutBit(0), given.PutBit(1);
  given.FinishWrite();
  const int32_t bits = given.BitLength();
  EXPECT_TRUE(p->Do(kPowerUpSetItemData, &given));
  ASSERT_NE(p->itemData, nullptr);
  EXPECT_EQ(p->itemData->m_len, given.m_len);
  EXPECT_EQ(p->itemData->m_lastbits, given.m_lastbits);
  EXPECT_EQ(p->itemData->BitLength(), bits);
  // One bit goes in first, so the item data has to be appended at a bit position. The total of
  // bits + 1 shows that no length or padding is added.
  sink.PutBit(1);
  EXPECT_TRUE(p->Do(kPowerUpGetItemData, &sink));
  sink.FinishWrite();
  EXPECT_EQ(sink.BitLength(), bits + 1);
}

TEST_F(PowerUpTest, ChangesQueueAnUpdateOnlyInTheWorld) {
  PowerUpObject* outside = PowerUp("100", false);
  int32_t value = 3;
  EXPECT_TRUE(outside->Do(kPowerUpSetQuantity, &value));
  EXPECT_TRUE(outside->Do(kPowerUpSetItemType, &value));
  EXPECT_TRUE(engine.m_UpdateQueue.empty());
  Drop(outside);
  PowerUpObject* inside = PowerUp("100");
  EXPECT_TRUE(inside->Do(kPowerUpSetQuantity, &value));
  EXPECT_EQ(engine.m_UpdateQueue.size(), 1u);
  int32_t got = 0;
  EXPECT_TRUE(inside->Do(kPowerUpGetQuantity, &got));
  EXPECT_EQ(got, 3);
  EXPECT_TRUE(inside->Do(kPowerUpGetItemType, &got));
  // The item type is still 0: setting the quantity to 3 left it alone.
  EXPECT_EQ(got, 0);
}

TEST_F(PowerUpTest, StateCarriesTypeAndQuantity) {
  PowerUpObject* p = PowerUp("100", false);
  // A negative type checks that the sign survives the trip.
  p->itemType = -2;
  p->quantity = 40;
  uint8_t bytes[256];
  EncodeBuffer buffer(bytes, sizeof bytes);
  p->WriteState(&buffer);
  buffer.FinishWrite();
  buffer.StartRead();
  PowerUpObject copy{ParameterMap{}};
  copy.ReadState(&buffer);
  EXPECT_EQ(copy.itemType, -2);
  EXPECT_EQ(copy.quantity, 40);
  Drop(p);
}

TEST_F(PowerUpTest, TheStateIsTheObjectsStateThenTypeAndQuantity) {
  PowerUpObject* p = PowerUp("100", false);
  p->itemType = 7;
  p->quantity = 300;
  EXPECT_TRUE(WritesAsApart(*p, [&](EventBuf& apart) {
    // The qualified call skips the power-up's own override and writes just the base part, which
    // must come first on the wire.
    p->StdObject::WriteState(&apart);
    apart.PutInt(7, 0);
    apart.PutInt(300, 0);
  }));
  Drop(p);
}

}  // namespace
}  // namespace kestest

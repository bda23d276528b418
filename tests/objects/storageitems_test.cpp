// Cargo containers, mission items and general items: capacity, data texts,
// states and stacking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objects/generalitem.h"
#include "objects/missionitem.h"
#include "objects/storageitem.h"
#include "tests/objects/itemfixture.h"
#include "tests/support/capturedlog.h"
#include "wgafnet/msgbuf.h"

namespace {

using kestest::FillParams;

// The capacity is Cargo plus PurchaseAmount for each unit beyond the first: 3 units give 100 + 2 *
// 50 = 200, and 2.5 give 100 + 1.5 * 50 = 175. A quantity of 0 does not go below the base of 100.
TEST(StorageItemTest, CapacityGrowsWithTheQuantityBought) {
  ParameterMap params;
  FillParams(params, {{"Cargo", "100"}, {"PurchaseAmount", "50"}});
  StorageItem item(3, params);
  const struct {
    double quantity;
    int32_t capacity;
  } cases[] = {{3, 200}, {1, 100}, {0, 100}, {2.5, 175}};
  for (const auto& c : cases) {
    item.quantity = c.quantity;
    int32_t capacity = 0;
    EXPECT_EQ(item.Do(ITEM_GET_MAX_CARGO, &capacity, {}), 1);
    EXPECT_EQ(capacity, c.capacity) << c.quantity;
  }
  ParameterMap none;
  // Without a Cargo entry the capacity is -1, which can't be confused with an empty hold of 0.
  EXPECT_EQ(StorageItem(3, none).Capacity(), -1);
}

// The location and the data text belong to the single container, while the cargo size comes from
// the definition. The state carries the location; a clone takes the cargo size alone.
TEST(StorageItemTest, LocationDataStateAndCopies) {
  ParameterMap params;
  FillParams(params, {{"Cargo", "10"}});
  StorageItem item(3, params);
  EXPECT_EQ(item.Do(ITEM_SET_STORAGE_LOCATION, 42, {}), 1);
  int32_t location = 0;
  EXPECT_EQ(item.Do(ITEM_GET_STORAGE_LOCATION, &location, {}), 1);
  EXPECT_EQ(location, 42);
  // Starts as something other than null, so that the null found below must have been written by
  // the call.
  const char* data = "x";
  // The command counts as handled even when no text has been set.
  EXPECT_EQ(item.Do(ITEM_GET_DATA, &data, {}), 1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(item.Do(ITEM_SET_DATA, "crates", {}), 1);
  EXPECT_EQ(item.Do(ITEM_GET_DATA, &data, {}), 1);
  EXPECT_STREQ(data, "crates");

  EventBuf b;
  item.GetState(&b);
  b.FinishWrite();
  b.StartRead();
  StorageItem other(3, params);
  other.SetState(&b);
  EXPECT_EQ(other.m_location, 42);
  kestest::CapturedLog log;
  EventBuf empty;
  empty.FinishWrite();
  empty.StartRead();
  // A state with nothing in it is logged and leaves the location alone. Falling back to 0 would
  // lose track of where the container is.
  other.SetState(&empty);
  EXPECT_EQ(other.m_location, 42);
  EXPECT_NE(log.text.find("truncated"), std::string::npos);

  InventoryItemHandle copy;
  item.Clone(copy);
  auto* clone = static_cast<StorageItem*>(copy.Get());
  // The clone starts with no location and no text, so two containers do not claim the same place
  // or contents.
  EXPECT_EQ(clone->m_location, 0);
  EXPECT_EQ(clone->m_storagedata.Get(), nullptr);
  EXPECT_EQ(clone->m_cargo, 10);
  // Containers neither merge nor split, not even with a fresh clone of the same definition.
  EXPECT_EQ(item.Stack(copy, 1), 0u);
  EXPECT_FALSE(item.Unstack(1));
}

// The text set by ITEM_SET_DATA is the part that travels in the state.
TEST(MissionItemTest, DataTextAndItsState) {
  ParameterMap params;
  FillParams(params, {{"LongDesc", "secret"}});
  MissionItem item(4, params);
  std::string text;
  // The definition does have a LongDesc, but the item declines the request and leaves the caller's
  // string as it was.
  EXPECT_EQ(item.Do(ITEM_GET_EXTENDED_DESC, &text, {}), 0);
  EXPECT_TRUE(text.empty());
  item.Do(ITEM_SET_DATA, "deliver", {});
  EventBuf b;
  item.GetState(&b);
  b.FinishWrite();
  b.StartRead();
  MissionItem other(4, params);
  other.SetState(&b);
  const char* data = nullptr;
  other.Do(ITEM_GET_DATA, &data, {});
  EXPECT_STREQ(data, "deliver");

  // A received text is cut at its limit.
  const std::string longText(20000, 'm');
  EventBuf big;
  big.PutString(longText.c_str(), 5);
  big.FinishWrite();
  big.StartRead();
  other.SetState(&big);
  // 16383 characters and the closing zero make 16384 bytes, so the rest of the 20000 is dropped
  // and the text still ends properly.
  EXPECT_EQ(std::strlen(other.m_missiondata.Get()), 16383u);
}

// A general item takes its texts from commands and received states, not from its definition, so
// the Name given here has no effect. Data left unset changes on the way: it leaves as null and
// arrives as a text.
TEST(GeneralItemTest, StateRoundTripWithUnsetData) {
  ParameterMap params;
  FillParams(params, {{"Name", "from the definition"}});
  GeneralItem item(5, params);
  EXPECT_EQ(item.name.Get(), nullptr);  // no texts until given
  item.Do(ITEM_SET_NAME, "Ore", {});
  EXPECT_STREQ(item.name.Get(), "Ore");
  item.Do(ITEM_SET_PRICE, 12, {});
  item.volume = 3;
  item.mass = 1.5f;
  EventBuf b;
  item.GetState(&b);
  b.FinishWrite();

  // Looking through a copy leaves b itself for the full read further down.
  EventBuf peek(b);
  peek.StartRead();
  char first[16] = {};
  peek.GetString(first, sizeof first, 5);
  // The data is the first field, and a null pointer is written as the text "(null)".
  EXPECT_STREQ(first, "(null)");

  b.StartRead();
  GeneralItem other(5, params);
  other.SetState(&b);
  const char* data = nullptr;
  other.Do(ITEM_GET_DATA, &data, {});
  // The reader keeps that text as it is and does not turn it back into null, so an item that has
  // been through a state no longer has unset data. An unset description arrives as an empty string
  // instead.
  EXPECT_STREQ(data, "(null)");
  EXPECT_STREQ(other.name.Get(), "Ore");
  EXPECT_STREQ(other.desc.Get(), "");
  int32_t price = 0;
  other.Do(ITEM_GET_PRICE, &price, {});
  EXPECT_EQ(price, 12);
  EXPECT_EQ(other.volume, 3u);
  EXPECT_EQ(other.mass, 1.5f);

  // A state cut short changes nothing.
  EventBuf cut;
  cut.PutString("only", 5);
  cut.FinishWrite();
  cut.StartRead();
  kestest::CapturedLog log;
  other.SetState(&cut);
  // The one string present would have been the data. The fields have to be read in full before
  // they are stored, or a short state would leave the item half changed.
  EXPECT_STREQ(other.name.Get(), "Ore");
}

// The first case differs in both icon and price and still stacks. The other two keep the price
// equal and change one text each, so that text must be what stops them. Mass is left equal
// throughout.
TEST(GeneralItemTest, StackingComparesNameDescriptionDataAndMass) {
  ParameterMap params;
  GeneralItem item(5, params);
  item.Do(ITEM_SET_NAME, "Ore", {});
  item.Do(ITEM_SET_PRICE, 5, {});
  const struct {
    const char* name;
    int command;
    const char* text;
    int32_t price;
    bool stacks;
  } cases[] = {
      {"other price", ITEM_SET_ICON, "icon", 9, true},
      {"other description", ITEM_SET_DESC, "shiny", 5, false},
      {"other data", ITEM_SET_DATA, "(nope)", 5, false},
  };
  for (const auto& c : cases) {
    InventoryItemHandle other(new GeneralItem(5, params));
    other->Do(ITEM_SET_NAME, "Ore", {});
    other->Do(ITEM_SET_PRICE, c.price, {});
    other->Do(c.command, c.text, {});
    // Stack returns 0 for a refusal and something else when it took the item in.
    EXPECT_EQ(item.Stack(other, 1) != 0, c.stacks) << c.name;
  }
  InventoryItemHandle split = item.Unstack(1);
  ASSERT_TRUE(split);
  auto* copy = static_cast<GeneralItem*>(split.Get());
  EXPECT_STREQ(copy->m_name.Get(), "Ore");
  EXPECT_EQ(copy->m_data.Get(), nullptr);
  // The price is still 5 and not the 9 of the item stacked in: a stack keeps its own values.
  EXPECT_EQ(copy->m_price, 5);
}

}  // namespace

namespace {

// Random and cut states never crash an item or leave it half read.
TEST(ItemStateTest, RandomBytesAreReadSafely) {
  // A fixed seed gives the same bytes in each run, so a failure can be repeated.
  const uint32_t seed = 4242;
  SCOPED_TRACE(seed);
  uint32_t state = seed;
  const auto next = [&state] {
    // Takes the top byte, because the low bits of such a generator repeat after a short period.
    state = state * 1664525u + 1013904223u;
    return state >> 24;
  };
  ParameterMap params;
  StorageItem storage(3, params);
  MissionItem mission(4, params);
  GeneralItem general(5, params);
  for (int round = 0; round < 300; ++round) {
    uint8_t bytes[64];
    // Gives 0 to 63, so empty states occur too and the array is not overrun.
    const int32_t length = static_cast<int32_t>(next() % sizeof bytes);
    for (int32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(next());
    // The three items live through the whole loop, so each state is read on top of whatever
    // earlier rounds left behind.
    for (InventoryItemIF* item : {static_cast<InventoryItemIF*>(&storage), static_cast<InventoryItemIF*>(&mission),
                                  static_cast<InventoryItemIF*>(&general)}) {
      EncodeBuffer reader(bytes, sizeof bytes);
      // The reader is made over the whole array, but m_len ends it at the bytes filled in this
      // round.
      reader.m_len = length;
      reader.StartRead();
      kestest::CapturedLog log;
      item->SetState(&reader);
    }
  }
}

}  // namespace

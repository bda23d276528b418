// The basic inventory item: quantities, stacking and splitting, texts by
// command, the registry of live items, and the container notifications that
// go through the scripts' item lookup.
#include "objects/genericinventoryitem.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "tests/objects/itemfixture.h"

using kestest::FakeInventory;
using kestest::FillParams;
using Ids = std::vector<int32_t>;

namespace {

class GenericItemTest : public FakeInventory {
 protected:
  // A new item of type 5 in a new handle.
  InventoryItemHandle Make(double quantity = 1.0, int32_t container = 0) {
    // The item is built from the fixture's shared params, so a test that wants texts or a volume
    // has to fill them before it calls Make.
    InventoryItemHandle handle(new GenericInventoryItem(5, params));
    // Quantity and container are written straight into the fields. Going through IncrementQuantity
    // or SetContainer would notify containers and spoil the exact lists that later tests compare.
    Generic(handle)->quantity = quantity;
    Generic(handle)->containerId = container;
    return handle;
  }
  static GenericInventoryItem* Generic(const InventoryItemHandle& handle) {
    // The cast is unchecked, so it holds only for handles to a GenericInventoryItem or a class
    // derived from it.
    return static_cast<GenericInventoryItem*>(handle.Get());
  }
};

TEST_F(GenericItemTest, ANewItemReadsItsDefinition) {
  FillParams(params, {{"Name", "Ore"}, {"Desc", "Rocks"}, {"Icon", "ore.png"}, {"Volume", "7"}, {"Mass", "2.5"}});
  GenericInventoryItem item(5, params);
  EXPECT_EQ(item.quantity, 1.0);
  EXPECT_EQ(item.typeId, 5);
  EXPECT_EQ(item.kind, kItemGeneric);
  EXPECT_STREQ(item.name.Get(), "Ore");
  EXPECT_STREQ(item.desc.Get(), "Rocks");
  EXPECT_EQ(item.longDesc.Get(), nullptr);
  EXPECT_STREQ(item.icon.Get(), "ore.png");
  EXPECT_EQ(item.volume, 7u);
  EXPECT_EQ(item.mass, 2.5f);

  ParameterMap empty;
  // With no entries the volume falls back to 1 and the mass to 0, while a missing text is a null
  // pointer and not an empty string.
  GenericInventoryItem plain(6, empty);
  EXPECT_EQ(plain.volume, 1u);
  EXPECT_EQ(plain.mass, 0);
  EXPECT_EQ(plain.name.Get(), nullptr);
}

TEST_F(GenericItemTest, QuantitiesNeverGoBelowZeroAndCountWhole) {
  InventoryItemHandle item = Make(3);
  item->DecrementQuantity(5);
  EXPECT_EQ(Generic(item)->quantity, 0);
  // Shows that taking 5 from 3 left no debt behind: from 0, adding 4 and taking 4 ends at 0, where
  // a hidden -2 would end at -2.
  item->IncrementQuantity(4);
  item->DecrementQuantity(4);
  EXPECT_EQ(Generic(item)->quantity, 0);

  struct Case {
    double quantity;
    int count;
  };
  // The count drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Values outside the
  // int range stop at its ends and NaN counts as 0; a plain cast of those would be undefined in
  // C++. The negative quantities are set directly, since decrementing stops at 0.
  const Case cases[] = {{2.9, 2}, {0.5, 0}, {-2.9, -2}, {1e300, INT_MAX}, {-1e300, INT_MIN}, {std::nan(""), 0}};
  for (const Case& c : cases) {
    Generic(item)->quantity = c.quantity;
    EXPECT_EQ(item->GetQuantity(), c.count) << c.quantity;
  }
}

TEST_F(GenericItemTest, UnstackSplitsOffFewerThanTheWhole) {
  struct Case {
    uint32_t n;
    bool split;
    double left;
  };
  // Of a stack of 5, only 1 to 4 can be split off: taking 2 leaves 3. Asking for 0, for all 5 or
  // for more returns an empty handle and leaves the 5 untouched.
  const Case cases[] = {{2, true, 3}, {4, true, 1}, {5, false, 5}, {0, false, 5}, {9, false, 5}};
  for (const Case& c : cases) {
    InventoryItemHandle item = Make(5, 0);
    // A nonzero id on the source makes it visible that the split part starts with id 0 instead of
    // inheriting 77.
    Generic(item)->itemId = 77;
    InventoryItemHandle split = item->Unstack(c.n);
    EXPECT_EQ(static_cast<bool>(split), c.split) << c.n;
    EXPECT_EQ(Generic(item)->quantity, c.left) << c.n;
    if (split) {
      EXPECT_EQ(Generic(split)->quantity, c.n);
      EXPECT_EQ(Generic(split)->typeId, 5);
      EXPECT_EQ(Generic(split)->itemId, 0);
      // The returned handle is the sole owner of the split part, so dropping it would destroy the
      // part.
      EXPECT_EQ(split.Count(), 1);
    }
  }
}

TEST_F(GenericItemTest, StackMergesOnlyAnEqualItemInTheSameContainer) {
  InventoryItemHandle item = Make(1, 9);
  InventoryItemHandle same = Make(3, 9);
  // The result is the number of items merged, here both. Each one counts with the full quantity of
  // the handed item, which is why 2 merged items of 3 add 6.
  EXPECT_EQ(item->Stack(same, 2), 2u);
  EXPECT_EQ(Generic(item)->quantity, 7);  // 1 + 2 x 3
  EXPECT_EQ(same.Count(), 1);             // the handed copy was released

  struct Case {
    const char* what;
    void (*change)(GenericInventoryItem*);
  };
  // Each case starts from an item that would stack and changes a single field, so every one of the
  // four fields is shown to block the merge by itself.
  const Case cases[] = {
      {"other container", [](GenericInventoryItem* g) { g->containerId = 8; }},
      {"other type", [](GenericInventoryItem* g) { g->typeId = 6; }},
      {"other kind", [](GenericInventoryItem* g) { g->kind = kItemFlag; }},
      {"other number", [](GenericInventoryItem* g) { g->definitionNumber = 1; }},
  };
  for (const Case& c : cases) {
    InventoryItemHandle other = Make(3, 9);
    c.change(Generic(other));
    EXPECT_EQ(item->Stack(other, 2), 0u) << c.what;
    EXPECT_EQ(other.Count(), 1) << c.what;
  }
  EXPECT_EQ(item->Stack(item, 2), 0u);  // never with itself
  EXPECT_EQ(item->Stack(InventoryItemHandle(), 2), 0u);
  // None of the refused merges above may have added anything, so the quantity is still the 7 of
  // the first merge.
  EXPECT_EQ(Generic(item)->quantity, 7);
}

TEST_F(GenericItemTest, TextsComeByCommand) {
  FillParams(params, {{"Name", "Ore"}, {"Desc", "Rocks"}, {"LongDesc", "Heavy rocks."}, {"Icon", "ore.png"}});
  GenericInventoryItem item(5, params);
  const struct {
    int command;
    const char* text;
  } cases[] = {{ITEM_GET_NAME, "Ore"},
               {ITEM_GET_DESC, "Rocks"},
               {ITEM_GET_LONG_DESC, "Heavy rocks."},
               {ITEM_GET_ICON, "ore.png"}};
  for (const auto& c : cases) {
    const char* text = nullptr;
    EXPECT_EQ(InventoryItemIF::DoCommand(&item, c.command, &text), 1);
    EXPECT_STREQ(text, c.text);
  }
  // The extended description is appended to a string the caller owns, unlike the other texts,
  // which are handed out as pointers. Whatever the string held before stays in front.
  std::string extended = "Cargo: ";
  EXPECT_EQ(item.Do(ITEM_GET_EXTENDED_DESC, &extended, {}), 1);
  EXPECT_EQ(extended, "Cargo: Heavy rocks.");

  // Without the texts: 0, the string left alone and the text pointer null.
  ParameterMap empty;
  GenericInventoryItem bare(5, empty);
  std::string unchanged = "keep";
  EXPECT_EQ(bare.Do(ITEM_GET_EXTENDED_DESC, &unchanged, {}), 0);
  EXPECT_EQ(unchanged, "keep");
  // Starts non-null so that the null afterwards proves the command wrote it; a caller must
  // therefore check the result before using the text.
  const char* text = "stale";
  EXPECT_EQ(bare.Do(ITEM_GET_NAME, &text, {}), 0);
  EXPECT_EQ(text, nullptr);
  // Unknown commands, missing or mistyped arguments, no item.
  EXPECT_EQ(item.Do(ITEM_GET_PRICE, &text, {}), 0);
  EXPECT_EQ(item.Do(ITEM_GET_NAME, {}, {}), 0);
  // An argument of the wrong type, here an int in place of a pointer to the text, is answered with
  // 0.
  EXPECT_EQ(item.Do(ITEM_GET_NAME, 5, {}), 0);
  EXPECT_EQ(InventoryItemIF::DoCommand(nullptr, ITEM_GET_NAME, &text), 0);
}

TEST_F(GenericItemTest, ACloneIsANewItemOfTheSameType) {
  FillParams(params, {{"Name", "Ore"}, {"Volume", "3"}});
  InventoryItemHandle item = Make(4, 12);
  GenericInventoryItem* g = Generic(item);
  // These fields get values a new item would not have, so the checks can tell what a clone copies
  // from what it resets. Owner, kind, number and mass carry over, while quantity 4, container 12
  // and id 100 go back to 1, 0 and 0.
  g->ownerId = 8;
  g->itemId = 100;
  g->kind = kItemFlag;
  g->definitionNumber = 42;
  g->mass = 1.5f;
  InventoryItemHandle copy;
  item->Clone(copy);
  GenericInventoryItem* c = Generic(copy);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->quantity, 1.0);
  EXPECT_EQ(c->containerId, 0);
  EXPECT_EQ(c->itemId, 0);
  EXPECT_EQ(c->ownerId, 8);
  EXPECT_EQ(c->typeId, 5);
  EXPECT_EQ(c->kind, kItemFlag);
  EXPECT_EQ(c->definitionNumber, 42);
  EXPECT_EQ(c->volume, 3u);
  EXPECT_EQ(c->mass, 1.5f);
  EXPECT_STREQ(c->name.Get(), "Ore");
  EXPECT_NE(c->name.Get(), g->name.Get());  // its own copy
}

TEST_F(GenericItemTest, TheRegistryHoldsEveryLiveItemUnderItsType) {
  auto count = [](int32_t type) { return LiveInventoryItems().count(type); };
  // The registry is shared by the whole process, so the checks count relative to what it held
  // before this test.
  const size_t before = count(5);
  {
    InventoryItemHandle a = Make();
    InventoryItemHandle b;
    a->Clone(b);
    GenericInventoryItem other(6, params);
    EXPECT_EQ(count(5), before + 2);
    // This handle was the clone's only owner, so releasing it destroys the item, which must also
    // take it out of the registry.
    b.Release();
    EXPECT_EQ(count(5), before + 1);
    // A reload reaches the type's items, and only those.
    FillParams(params, {{"Name", "Renamed"}});
    ReloadLiveItems(5, params);
    EXPECT_STREQ(Generic(a)->name.Get(), "Renamed");
    EXPECT_EQ(other.name.Get(), nullptr);
  }
  EXPECT_EQ(count(5), before);
}

TEST_F(GenericItemTest, QuantityChangesTellTheContainer) {
  Add(20, 0);
  InventoryItemHandle item = Make(5, 20);
  item->IncrementQuantity(1);
  item->DecrementQuantity(1);
  item->OnAttach();
  item->OnDetach();
  // One notification for each of the four calls, in order; the quantity changes and the attach and
  // detach calls all report to the container the item is in.
  EXPECT_EQ(notified, (Ids{20, 20, 20, 20}));

  // A container the scripts do not know is not told.
  Generic(item)->containerId = 21;
  notified.clear();
  item->IncrementQuantity(1);
  EXPECT_EQ(notified, Ids{});
  // The item did look up its container 21; it was the failed lookup that kept the notification
  // from going out.
  EXPECT_EQ(lookups.back(), 21);
}

TEST_F(GenericItemTest, ANewContainerTellsTheOldOneThenTheNewChainUpward) {
  // 3 in 2 in 1; 4 is the old container.
  Add(1, 0);
  Add(2, 1);
  Add(3, 2);
  Add(4, 0);
  InventoryItemHandle item = Make(1, 4);
  item->SetContainer(3);
  EXPECT_EQ(Generic(item)->containerId, 3);
  EXPECT_EQ(item->GetContainer(), 3);
  // The old container 4 comes first, then the walk goes from 3 to its parents 2 and 1 and stops at
  // 1, whose parent is 0.
  EXPECT_EQ(notified, (Ids{4, 3, 2, 1}));
}

TEST_F(GenericItemTest, ACyclicChainOfContainersEnds) {
  // The second argument is the parent, so 1 lies in 3, 2 in 1 and 3 in 2. Going up from 3 passes 2
  // and 1 and comes back to 3, where the walk has to stop without telling 3 twice.
  Add(1, 3);
  Add(2, 1);
  Add(3, 2);
  InventoryItemHandle item = Make(1, 0);
  item->SetContainer(3);
  EXPECT_EQ(notified, (Ids{3, 2, 1}));

  // A container that holds itself.
  notified.clear();
  Add(7, 7);
  item->SetContainer(7);
  // Container 3 is now the old one and is told alone, without its parents 2 and 1. Then 7 is told
  // once, although its parent is 7 again.
  EXPECT_EQ(notified, (Ids{3, 7}));
}

}  // namespace

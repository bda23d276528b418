// Item definitions: type ids by hashed name with upward probing, explicit
// ids that redefine a type in place, prototypes from the type creators, the
// lookups, and the "item" loader.
#include "objects/inventoryitemmanager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gk/hashbytes.h"
#include "gk/messagetable.h"
#include "objects/genericinventoryitem.h"
#include "tests/objects/itemfixture.h"
#include "tests/support/capturedlog.h"

using kestest::FillParams;

namespace {

// Repeats the hash the manager derives ids from, over the name's bytes without the terminating
// zero. The seed must match the manager's, or the expected ids in these tests no longer agree with
// the real ones.
uint32_t NameHash(const char* name) { return HashBytes(name, std::strlen(name), 0xde11ca7e); }

// An item class of its own, made by the creator of type name "special".
class SpecialItem : public GenericInventoryItem {
 public:
  using GenericInventoryItem::GenericInventoryItem;
  // Copies through the class's own constructor, so that a clone is again a SpecialItem and the
  // dynamic_cast in the prototype test can recognise it.
  void Clone(InventoryItemHandle& out) override { out.Reset(new SpecialItem(*this)); }

 private:
  SpecialItem(const SpecialItem& prototype) : GenericInventoryItem(prototype) {}
};
InventoryItemHandle CreateSpecial(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new SpecialItem(type, params));
}
// A creator that returns an empty handle, for the case where a registered type name yields no
// item.
InventoryItemHandle CreateNothing(int32_t, const ParameterMap&) { return {}; }

class ItemManagerTest : public ::testing::Test {
 protected:
  ItemManagerTest() { InstallMessageTable(g_default_message_table, kMessageTableCount); }
  ~ItemManagerTest() override {
    // The manager has to go first. As a member it would otherwise be destroyed only after this
    // body, when the loaders and the message table are already gone.
    manager.reset();
    DestroyParameterTableLoaders();
    InstallMessageTable(nullptr, 0);
  }

  // Each call fills a new parameter map, so nothing carries over between definitions. An id of
  // kHashedId lets the manager derive the id from the name; any other value is used as the type's
  // id. The result is the id the type ended up with, or 0xFFFFFFFF if it was refused.
  uint32_t Define(const char* name, const char* typeName, const char* number, uint32_t id,
                  std::initializer_list<std::pair<const char*, const char*>> entries = {}) {
    ParameterMap params;
    FillParams(params, entries);
    return manager->DefineItem({name, typeName, number}, params, id);
  }
  // Gives null for an item of an unrelated class, where a static cast would hide the mistake.
  static GenericInventoryItem* Generic(const InventoryItemHandle& handle) {
    return dynamic_cast<GenericInventoryItem*>(handle.Get());
  }

  kestest::CapturedLog log;
  std::unique_ptr<InventoryItemManager> manager = std::make_unique<InventoryItemManager>();
};

TEST_F(ItemManagerTest, ANameIsKeptUnderItsHash) {
  const uint32_t id = Define("Ore", "flag", "12", InventoryItemManager::kHashedId, {{"Name", "Iron ore"}});
  EXPECT_EQ(id, NameHash("Ore"));
  EXPECT_EQ(manager->GetItemTypeByName("Ore"), id);
  EXPECT_STREQ(manager->GetItemTypeName(id), "Ore");
  EXPECT_STREQ(manager->GetParameter(id, "Name"), "Iron ore");
  EXPECT_EQ(manager->GetParameter(id, "Nope"), nullptr);
  EXPECT_EQ(manager->GetParameter(id + 1, "Name"), nullptr);
  EXPECT_EQ(manager->GetItemTypeName(id + 1), nullptr);
  // 0xFFFFFFFF is the lookup's answer for no such type, and a null name gets it too. The next
  // check shows that names are case-sensitive: "ore" does not find "Ore".
  EXPECT_EQ(manager->GetItemTypeByName(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(manager->GetItemTypeByName("ore"), 0xFFFFFFFFu);
  EXPECT_EQ(log.text, "");
}

TEST_F(ItemManagerTest, ANameDefinedTwiceCollidesWithItselfAndMovesUp) {
  const uint32_t first = Define("Ore", "flag", "1", InventoryItemManager::kHashedId);
  const uint32_t second = Define("Ore", "flag", "2", InventoryItemManager::kHashedId);
  // The hashed id is held by the first definition, so the second gets the next one up. A hashed
  // definition never replaces an existing one, even under the same name; only an explicit id does
  // that.
  EXPECT_EQ(second, first + 1);
  char expected[128];
  std::snprintf(expected, sizeof expected, "WARNING: hash collision: Ore collided with Ore (hash=0x%08x).\n", first);
  EXPECT_NE(log.text.find(expected), std::string::npos) << log.text;
  // The name now names the newer definition; the older stays under its id.
  EXPECT_EQ(manager->GetItemTypeByName("Ore"), second);
  EXPECT_STREQ(manager->GetItemTypeName(first), "Ore");
  EXPECT_EQ(manager->DefinitionCount(), 2u);
}

TEST_F(ItemManagerTest, TwoNamesOfOneHashGetConsecutiveIds) {
  // A type placed by id where "Gem" hashes to.
  const uint32_t taken = Define("Placed", "flag", "1", NameHash("Gem"));
  ASSERT_EQ(taken, NameHash("Gem"));
  // Drops anything logged so far, so the warning found below can only come from defining "Gem".
  log.text.clear();
  EXPECT_EQ(Define("Gem", "flag", "1", InventoryItemManager::kHashedId), taken + 1);
  char expected[128];
  std::snprintf(expected, sizeof expected, "WARNING: hash collision: Gem collided with Placed (hash=0x%08x).\n", taken);
  EXPECT_NE(log.text.find(expected), std::string::npos) << log.text;
}

TEST_F(ItemManagerTest, AnIdInUseReplacesTheParametersAndReloadsTheLiveItems) {
  manager->RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
  const uint32_t id = Define("Ore", "flag", "12", 4000, {{"Name", "Iron ore"}, {"Volume", "2"}});
  ASSERT_EQ(id, 4000u);
  InventoryItemHandle prototype = manager->GetPrototype(id);
  InventoryItemHandle item = manager->CreateItem(id);
  ASSERT_TRUE(item);

  // Only the parameters of this second definition count; its name, type name and number 99 are
  // ignored. The new map replaces the old one whole and is not merged into it, so the volume of 2
  // disappears and the live items fall back to 1.
  EXPECT_EQ(Define("Other", "generalitem", "99", 4000, {{"Name", "Copper ore"}}), 4000u);
  EXPECT_STREQ(manager->GetParameter(id, "Name"), "Copper ore");
  EXPECT_EQ(manager->GetParameter(id, "Volume"), nullptr);
  // The prototype is reloaded along with the created item. Otherwise the two would disagree about
  // the same type after a redefinition.
  for (const InventoryItemHandle* live : {&prototype, &item}) {
    EXPECT_STREQ(Generic(*live)->name.Get(), "Copper ore");
    EXPECT_EQ(Generic(*live)->volume, 1u);
  }
  // The name, type name, number and prototype stay.
  EXPECT_STREQ(manager->GetItemTypeName(id), "Ore");
  EXPECT_EQ(manager->GetItemTypeByName("Other"), 0xFFFFFFFFu);
  EXPECT_EQ(manager->GetPrototype(id), prototype);
  EXPECT_EQ(Generic(manager->CreateItem(id))->definitionNumber, 12);
  EXPECT_EQ(Generic(manager->CreateItem(id))->kind, kItemFlag);
}

TEST_F(ItemManagerTest, PrototypesComeFromTheCreatorOfTheTypeName) {
  manager->RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
  manager->RegisterTypeCreator("special", kItemAddOn, CreateSpecial);
  manager->RegisterTypeCreator("broken", kItemStorage, CreateNothing);
  const uint32_t flag = Define("Flag", "flag", "3", 10, {{"Name", "A flag"}});
  const uint32_t special = Define("Special", "special", "-4", 11);
  // A type name without a creator still gives a usable item, of the generic kind, and a number
  // text that is not a number reads as 0.
  const uint32_t unknown = Define("Plain", "no such type", "x", 12);
  const uint32_t broken = Define("Broken", "broken", "1", 13);

  struct Case {
    uint32_t id;
    int32_t kind;
    int32_t number;
    bool special;
  };
  const Case cases[] = {
      {flag, kItemFlag, 3, false}, {special, kItemAddOn, -4, true}, {unknown, kItemGeneric, 0, false}};
  for (const Case& c : cases) {
    InventoryItemHandle item = manager->CreateItem(c.id);
    ASSERT_TRUE(item) << c.id;
    EXPECT_EQ(dynamic_cast<SpecialItem*>(item.Get()) != nullptr, c.special);
    EXPECT_EQ(Generic(item)->kind, c.kind);
    EXPECT_EQ(Generic(item)->definitionNumber, c.number);
    // Type ids are unsigned in the manager but signed in the item, so a hashed id with its top bit
    // set shows up as a negative typeId.
    EXPECT_EQ(Generic(item)->typeId, static_cast<int32_t>(c.id));
    EXPECT_EQ(Generic(item)->itemId, 0);
    EXPECT_EQ(Generic(item)->quantity, 1.0);
    // One prototype per type: a new handle to it each time.
    InventoryItemHandle p1 = manager->GetPrototype(c.id);
    InventoryItemHandle p2 = manager->GetPrototype(c.id);
    EXPECT_EQ(p1.Get(), p2.Get());
    // A created item is an object of its own, so changing its quantity or container cannot alter
    // the prototype.
    EXPECT_NE(p1.Get(), item.Get());
  }
  EXPECT_STREQ(Generic(manager->CreateItem(flag))->name.Get(), "A flag");
  // A creator that makes nothing leaves the type without items.
  EXPECT_FALSE(manager->CreateItem(broken));
  EXPECT_FALSE(manager->CreateItem(999));
  EXPECT_FALSE(manager->GetPrototype(999));
}

TEST_F(ItemManagerTest, BuildAllPrototypesBuildsEachMissingOne) {
  const uint32_t a = Define("A", "flag", "1", 1);
  const uint32_t b = Define("B", "flag", "1", 2);
  // Taken after the definitions, so the growth checked below is due to BuildAllPrototypes alone:
  // two items on the first call and none on the second, because both prototypes exist by then.
  const size_t before = LiveInventoryItems().size();
  manager->BuildAllPrototypes();
  EXPECT_EQ(LiveInventoryItems().size(), before + 2);
  manager->BuildAllPrototypes();
  EXPECT_EQ(LiveInventoryItems().size(), before + 2);
  EXPECT_EQ(LiveInventoryItems().count(static_cast<int32_t>(a)), 1u);
  EXPECT_EQ(LiveInventoryItems().count(static_cast<int32_t>(b)), 1u);
}

TEST_F(ItemManagerTest, ItemsOutliveClearWithTheirOwnTexts) {
  const uint32_t id = Define("Ore", "flag", "1", InventoryItemManager::kHashedId, {{"Name", "Iron ore"}});
  InventoryItemHandle item = manager->CreateItem(id);
  manager->Clear();
  EXPECT_EQ(manager->DefinitionCount(), 0u);
  EXPECT_EQ(manager->GetItemTypeByName("Ore"), 0xFFFFFFFFu);
  EXPECT_FALSE(manager->CreateItem(id));
  // A new definition under the freed id does not reach the old item.
  Define("Gem", "flag", "1", id, {{"Name", "Ruby"}});
  // The old item still carries this type id, yet keeps its name: after Clear the id is free, so
  // "Gem" is a first definition, and only redefining an id in use reloads live items.
  EXPECT_STREQ(Generic(item)->name.Get(), "Iron ore");
  // The name's hash is taken now, so it probes upward.
  EXPECT_EQ(Define("Ore", "flag", "1", InventoryItemManager::kHashedId), id + 1);
}

TEST_F(ItemManagerTest, TheItemLoaderDefinesByHashedName) {
  ParameterTableLoader* loader = FindParameterTableLoader("item");
  ASSERT_NE(loader, nullptr);
  ParameterMap params;
  FillParams(params, {{"Name", "Iron ore"}});
  // The loader returns just the low 16 bits of the id; an id of 0x12345678 would come back as
  // 0x5678. The full id has to be looked up by name.
  const uint16_t low = loader->Define({"Ore", "flag", "5"}, params);
  const uint32_t id = manager->GetItemTypeByName("Ore");
  EXPECT_EQ(id, NameHash("Ore"));
  EXPECT_EQ(low, static_cast<uint16_t>(id));
  EXPECT_STREQ(manager->GetParameter(id, "Name"), "Iron ore");
  // Clearing through the loader empties the manager itself, since the definitions are kept there.
  loader->Clear();
  EXPECT_EQ(manager->DefinitionCount(), 0u);

  // Without its manager the loader defines nothing.
  manager.reset();
  EXPECT_EQ(loader->Define({"Ore", "flag", "5"}, params), 0xFFFF);
  loader->Clear();
}

TEST_F(ItemManagerTest, ADefinitionWithoutANameIsRefused) {
  // A null name is refused before anything is stored, as the count of 0 confirms.
  EXPECT_EQ(Define(nullptr, "flag", "1", InventoryItemManager::kHashedId), 0xFFFFFFFFu);
  EXPECT_EQ(manager->DefinitionCount(), 0u);
  // Missing type name and number: a plain item numbered 0.
  const uint32_t id = Define("Bare", nullptr, nullptr, 3);
  InventoryItemHandle item = manager->CreateItem(id);
  ASSERT_TRUE(item);
  EXPECT_EQ(Generic(item)->kind, kItemGeneric);
  EXPECT_EQ(Generic(item)->definitionNumber, 0);
}

}  // namespace

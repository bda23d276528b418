// The InventoryItem class over items of test definitions and a fake item
// that records the commands it is sent.
#include "lua/inventoryitem.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gk/gkfreelist.h"
#include "gk/gkhandle.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/parametermap.h"
#include "objects/shipitem.h"
#include "objects/shiptypes.h"
#include "tests/lua/luatest.h"
#include "tests/objects/itemfixture.h"
#include "tests/support/capturedlog.h"
#include "wgafnet/encbuf.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

// The ids under which the fixture defines its two types. The scripts below spell them out as 4000
// and 4001, so a change here has to be made in those strings too.
constexpr uint32_t kOre = 4000;
constexpr uint32_t kCrate = 4001;

// An item that records each command with its first integer argument and
// answers through a function.
class FakeItem : public GenericInventoryItem {
 public:
  // The counter belongs to the fixture and has to outlive the item, since the destructor writes to
  // it.
  FakeItem(const ParameterMap& params, int* deleted) : GenericInventoryItem(1, params), m_deleted(deleted) {}
  ~FakeItem() override {
    // Counting here shows a test the moment the last handle lets go; a null counter is allowed and
    // counts nothing.
    if (m_deleted) ++*m_deleted;
  }
  // The command is recorded before the answer runs, so it is listed even when the answer runs a
  // script that sends further commands. Without an answer the result is 0, which the script class
  // takes as a command not carried out.
  int Do(int command, ItemArg first, ItemArg second) override {
    commands.push_back(command);
    return answer ? answer(command, first, second) : 0;
  }
  std::vector<int> commands;
  // Gets the arguments as they were sent, so an answer can write through a pointer carried in
  // first; that is how the tests fill in the results of the get commands.
  std::function<int(int, ItemArg, ItemArg)> answer;

 private:
  int* m_deleted;
};

// An item whose state is its quantity.
class StateItem : public GenericInventoryItem {
 public:
  StateItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) {}
  // The copy constructor is private, so code outside the class gets a copy only through here, with
  // the quantity and the base's fields taken along.
  void Clone(InventoryItemHandle& out) override { out.Reset(new StateItem(*this)); }
  // The cast keeps the bits of a negative quantity. SetState has to read exactly what is written
  // here, a single integer.
  void GetState(EncodeBuffer* writer) override { writer->PutInt(static_cast<uint32_t>(quantity), 0); }
  void SetState(EncodeBuffer* reader) override {
    uint32_t value = 0;
    // A buffer without an integer leaves the quantity as it was: an item made with quantity = 2
    // and an empty EventBuffer keeps its 2.
    if (reader->GetInt(value, 0)) quantity = value;
  }

 private:
  StateItem(const StateItem& prototype) = default;
};

// Has the signature RegisterTypeCreator takes; the returned handle is the new item's first holder.
InventoryItemHandle CreateStateItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new StateItem(type, params));
}

// Joins a script state to an item manager with two defined types. The manager, the parameters and
// the deletion counter are declared before the state, so they are still there when its values are
// collected and their items deleted.
class InventoryItemTest : public ::testing::Test {
 protected:
  InventoryItemTest() {
    // The second entry of each definition below names the creator registered here. An Ore item
    // therefore reports the class type of "flag", 3, and the third entry, 12, as its subtype.
    manager.RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
    ParameterMap ore;
    // These are the type's defaults, which an item answers until a setter replaces them: GetVolume
    // gives 2 until SetVolume(4).
    kestest::FillParams(ore, {{"Name", "Iron ore"}, {"Volume", "2"}});
    manager.DefineItem({"Ore", "flag", "12"}, ore, kOre);
    manager.RegisterTypeCreator("stateful", kItemGeneric, CreateStateItem);
    manager.DefineItem({"Crate", "stateful", "1"}, params, kCrate);
    // The global points into this fixture, so the destructor has to clear it and two fixtures
    // cannot be alive at once.
    g_inventory_item_manager = &manager;
    L = state.get();
  }
  ~InventoryItemTest() override {
    // Values are collected before the item manager goes, as the session
    // orders it.
    state.Shutdown();
    // Cleared before the definitions go, so nothing reaches a half-emptied manager through the
    // global.
    g_inventory_item_manager = nullptr;
    manager.Clear();
    DestroyParameterTableLoaders();
  }

  // A fake item held by the global v (the handle's only count).
  FakeItem* SetFake(const char* name = "v") {
    // The returned pointer holds no count. It is good for setting the answer or reading the
    // commands only while a script value or another handle keeps the item.
    auto* item = new FakeItem(params, &deleted);
    InventoryItemHandle handle(item);
    PushInventoryItemHandle(L, handle);
    lua_setglobal(L, name);
    return item;
  }
  // Answers the error message of the chunk, or an empty string when it ran through, hence the
  // comparisons with "".
  std::string Run(const std::string& code) { return RunChunk(L, code); }

  InventoryItemManager manager;
  ParameterMap params;
  // Counts the deletions of all fakes in a test, so later checks in the same test build on earlier
  // ones.
  int deleted = 0;
  luatest::ScriptState state;
  lua_State* L = nullptr;
};

// select('#', ...) counts the results, which tells a method that returns nothing from one that
// returns nil. The item types 0/0 and 1/0 have no integer value, so they have to be caught before
// a conversion and end as an empty value, like the unknown type 12345.
TEST_F(InventoryItemTest, EmptyValueAnswersNeutrally) {
  luatest::ExpectEvals(L, {
                              {"InventoryItem():ID()", "nil"},
                              {"InventoryItem():GetQuantity()", "nil"},
                              {"InventoryItem():GetItemType()", "nil"},
                              {"select('#', InventoryItem():GetName())", "0"},
                              {"select('#', InventoryItem():GetDamage())", "0"},
                              {"InventoryItem():GetLongDesc()", ""},
                              {"InventoryItem():GetColor()", "0"},
                              {"InventoryItem():GetStorageLocation()", "nil"},
                              {"InventoryItem{itemtype = 12345}:ID()", "nil"},
                              {"InventoryItem{itemtype = 0/0}:ID()", "nil"},
                              {"InventoryItem{itemtype = 1/0}:ID()", "nil"},
                              {"InventoryItem{}:ID()", "nil"},
                              {"InventoryItem(5):ID()", "nil"},
                              {"tostring(InventoryItem()):match('^InventoryItem %(') ~= nil", "true"},
                          });
}

TEST_F(InventoryItemTest, TableConstructorMakesAnItemOfTheType) {
  // The id 5.9 is cut to 5, not rounded to 6. Name and volume are not in the table and come from
  // the type's definition.
  ASSERT_EQ(Run("v = InventoryItem{itemtype = 4000, itemid = 5.9, quantity = 3, ownerid = 7, containerid = 9}"), "");
  luatest::ExpectEvals(L, {
                              {"v:ID()", "5"},
                              {"v:GetQuantity()", "3"},
                              {"v:GetItemType()", "4000"},
                              {"v:GetItemTypeName()", "Ore"},
                              {"v:GetClassType()", "3"},
                              {"v:GetClassSubType()", "12"},
                              {"v:GetContainer()", "9"},
                              {"v:GetName()", "Iron ore"},
                              {"v:GetVolume()", "2"},
                              {"v:GetParameter('Name')", "Iron ore"},
                              {"select('#', v:GetParameter('Nope'))", "0"},
                          });
  ASSERT_EQ(Run("v:SetID(11, 12) v:SetVolume(4) v:SetMass(2.5) v:SetContainer(3)"), "");
  luatest::ExpectEvals(L,
                       {{"v:ID()", "11"}, {"v:GetVolume()", "4"}, {"v:GetMass()", "2.5"}, {"v:GetContainer()", "3"}});
}

TEST_F(InventoryItemTest, StateRoundTripsThroughAnEventBuffer) {
  // The quantity 6 goes from a into the buffer and from there into c and d, each reading the same
  // buffer. For e the buffer is empty, so the quantity given in the table stays; for f the call
  // only has to run without an error.
  ASSERT_EQ(Run("a = InventoryItem{itemtype = 4001, quantity = 6} "
                "b = EventBuffer() a:GetState(b) b:EndWrite() "
                "c = InventoryItem{itemtype = 4001, state = b} "
                "d = InventoryItem{itemtype = 4001, state = b} "
                "e = InventoryItem{itemtype = 4001, quantity = 2, state = EventBuffer()} "
                "f = InventoryItem{itemtype = 4001} f:SetState(b)"),
            "");
  EXPECT_EQ(Eval(L, "c:GetQuantity()"), "6");
  EXPECT_EQ(Eval(L, "d:GetQuantity()"), "6");  // read from the start again
  EXPECT_EQ(Eval(L, "e:GetQuantity()"), "2");
}

TEST_F(InventoryItemTest, QuantityMovesBothWays) {
  // The expressions share v and run in order, each going on from the last: 10 - 3 = 7, less 0 is
  // 7, less -2 is 9, plus 4 is 13. A missing amount and 0/0 both leave 13.
  ASSERT_EQ(Run("v = InventoryItem{itemtype = 4000, quantity = 10}"), "");
  luatest::ExpectEvals(L, {
                              {"(function() v:IncrementQuantity(-3) return v:GetQuantity() end)()", "7"},
                              {"(function() v:DecrementQuantity(0) return v:GetQuantity() end)()", "7"},
                              {"(function() v:DecrementQuantity(-2) return v:GetQuantity() end)()", "9"},
                              {"(function() v:IncrementQuantity(4) return v:GetQuantity() end)()", "13"},
                              {"(function() v:IncrementQuantity() return v:GetQuantity() end)()", "13"},
                              {"(function() v:IncrementQuantity(0/0) return v:GetQuantity() end)()", "13"},
                          });
}

TEST_F(InventoryItemTest, StackMergesAnotherAndNeverItself) {
  ASSERT_EQ(Run("a = InventoryItem{itemtype = 4000, quantity = 2}"
                "b = InventoryItem{itemtype = 4000, quantity = 3}"),
            "");
  // Stacking an item onto itself returns nothing and leaves 2, where a plain merge would double
  // the quantity. With b it returns 1 and the quantity becomes 2 + 3 = 5.
  EXPECT_EQ(Eval(L, "select('#', a:Stack(a))"), "0");
  EXPECT_EQ(Eval(L, "a:GetQuantity()"), "2");
  EXPECT_EQ(Eval(L, "a:Stack(b)"), "1");
  EXPECT_EQ(Eval(L, "a:GetQuantity()"), "5");
}

TEST_F(InventoryItemTest, CommandsSendAndReadTheirValues) {
  FakeItem* item = SetFake();
  std::vector<uint32_t> sent;
  item->answer = [&](int command, ItemArg first, ItemArg) {
    if (command == ITEM_SET_DAMAGE) {
      const uint32_t* sides = first.AsPointer<const uint32_t>();
      // Copied at once, because the array belongs to the caller and need not outlast the command.
      sent.assign(sides, sides + 6);
      return 1;
    }
    if (command == ITEM_GET_DAMAGE) {
      uint32_t* sides = first.AsPointer<uint32_t>();
      // The largest unsigned value shows that the sides reach the script unsigned; read as signed
      // 32-bit numbers they would come out as -1.
      for (int i = 0; i < 6; ++i) sides[i] = 4294967295u;
      return 1;
    }
    // The command succeeds but gives a negative capacity, which the script class has to turn into
    // no result at all.
    if (command == ITEM_GET_MAX_CARGO) {
      *first.AsPointer<int32_t>() = -1;
      return 1;
    }
    return 0;
  };
  // 20 is 6 times 3 with 2 left over, so the first side gets 3 + 2 = 5.
  ASSERT_EQ(Run("v:SetDamage(20)"), "");
  // The first side takes the remainder: the six always add up to the total.
  EXPECT_EQ(sent, (std::vector<uint32_t>{5, 3, 3, 3, 3, 3}));
  // With three arguments the last one is the total that is spread: 7 is 6 times 1 with 1 left
  // over, so the first side gets 2.
  ASSERT_EQ(Run("v:SetDamage(1, 2, 7)"), "");
  EXPECT_EQ(sent, (std::vector<uint32_t>{2, 1, 1, 1, 1, 1}));
  // Apart from the damage, none of these commands is carried out, since the answer gives 0.
  // RepReload then tells its cases apart: nil with an amount, no result without one.
  luatest::ExpectEvals(L, {
                              {"select(6, v:GetDamage())", "4294967295"},
                              {"select(7, v:GetDamage())", "4294967295"},
                              {"select('#', v:GetDamage())", "7"},
                              {"v:GetLongDesc()", ""},
                              {"v:GetExtendedDesc()", ""},
                              {"select('#', v:GetPrice())", "0"},
                              {"v:RepReload(5)", "nil"},
                              {"select('#', v:GetMaxCargo())", "0"},
                              {"select('#', v:SetName('x'))", "0"},
                              {"select('#', v:GetIcon())", "0"},
                              {"select('#', v:RepReload())", "0"},
                          });
}

TEST_F(InventoryItemTest, CollectingTheLastValueDeletesTheItem) {
  SetFake("v");
  // Assigning v to w copies a reference to the same Lua value, so the item lives until both names
  // are gone.
  ASSERT_EQ(Run("w = v v = nil collectgarbage()"), "");
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(Run("w = nil collectgarbage()"), "");
  EXPECT_EQ(deleted, 1);

  // One also held by a container survives the script values.
  auto* held = new FakeItem(params, &deleted);
  InventoryItemHandle container(held);
  // A second handle on the same item brings the count to 2. Pushing takes over that handle's share
  // and empties it, so the count stays 2 and does not rise to 3.
  InventoryItemHandle given(container);
  PushInventoryItemHandle(L, given);
  EXPECT_FALSE(given);
  EXPECT_EQ(container.Count(), 2);
  lua_setglobal(L, "v");
  // The script gives up its share only: the count falls to 1, and deleted keeps the 1 from the
  // first half of the test.
  ASSERT_EQ(Run("v:Destroy() v = nil collectgarbage()"), "");
  EXPECT_EQ(container.Count(), 1);
  EXPECT_EQ(deleted, 1);

  InventoryItemHandle none;
  PushInventoryItemHandle(L, none);
  // An empty handle is pushed as nil, not as an empty InventoryItem value.
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
}

TEST_F(InventoryItemTest, ScriptDroppingTheValueInsideACommandKeepsTheItem) {
  FakeItem* item = SetFake();
  // The -1 would remain if the command never reached the answer, so the 0 expected below also
  // proves that it ran.
  int deletedInside = -1;
  item->answer = [&](int command, ItemArg, ItemArg) {
    if (command == ITEM_HEAL) {
      RunChunk(L, "v:Destroy() v = nil collectgarbage()");
      deletedInside = deleted;
    }
    return 1;
  };
  ASSERT_EQ(Run("local w = v v = nil w:Heal()"), "");
  EXPECT_EQ(deletedInside, 0);
  // The local w ended with its chunk, so nothing refers to the value any more and this collection
  // deletes the item.
  ASSERT_EQ(Run("collectgarbage()"), "");
  EXPECT_EQ(deleted, 1);
}

// Both values dropped and collected by a script while the ship item carries
// out the connection: the two items live to the end of the call, and every
// handle node taken on the way comes back.
TEST_F(InventoryItemTest, ScriptDroppingBothValuesInsideAConnectionReturnsEveryHandle) {
  using Nodes = GKFreeList<GKHandleNodeStorage>;
  // Taken before the fakes are made, so the comparison at the end covers the nodes of their own
  // handles as well as those of the call.
  const int64_t start = Nodes::InUseOnThisThread();
  FakeItem* ship = SetFake("s");
  SetFake("g");
  int deletedInside = -1;
  ship->answer = [&](int command, ItemArg, ItemArg) {
    if (command != ITEM_CONNECT_TO_PORT) return 0;
    // The locals of the calling function still refer to both Lua values, so it is Destroy that
    // empties them here and not the collection. From then on only the call's own handles keep the
    // items.
    EXPECT_EQ(RunChunk(L, "s:Destroy() g:Destroy() s, g = nil, nil collectgarbage() collectgarbage()"), "");
    deletedInside = deleted;
    return 1;
  };
  EXPECT_EQ(Eval(L, "(function() local s, g = s, g return s:ConnectItemToPort(g, 2) end)()"), "true");
  EXPECT_EQ(deletedInside, 0);
  EXPECT_EQ(deleted, 2);  // the values were emptied: the call's copies were the last
  ASSERT_EQ(Run("collectgarbage() collectgarbage()"), "");
  EXPECT_EQ(Nodes::InUseOnThisThread(), start);
}

// A ship status record with ports of types 0, 1, 1, 0 and three weapon
// groups, answered by a fake item.
struct ShipRecord {
  ShipPortList ports;
  // Each group lists port indexes: group 0 is empty, group 1 has port 0, group 2 has ports 3 and
  // 2. Scripts get a group as a table keyed by port, so GetWeaponGroup(2)[3] is true and [1] is
  // nil.
  std::vector<std::vector<uint32_t>> groups{{}, {0}, {3, 2}};
  ShipRecord() {
    for (int32_t type : {0, 1, 1, 0}) {
      ShipPort port;
      port.type = type;
      // A port without a name has to give a nil name field in GetPortInfo, as port 0 does.
      port.name = type ? "gun" : nullptr;
      ports.push_back(port);
    }
  }
  int Answer(int command, ItemArg first) {
    if (command != ITEM_GET_ENERGY_STATUS) return 0;
    ShipEnergyInfo* info = first.AsPointer<ShipEnergyInfo>();
    // The pointers lead into this record, so SetWeaponGroup changes the vectors here and the test
    // can read them afterwards. The record has to outlive every call that may ask for it.
    info->ports = &ports;
    info->groups = &groups;
    info->energy = 5;
    info->primaryGroup = 2;
    return 1;
  }
};

TEST_F(InventoryItemTest, ShipStatusAnswersPortsAndWeaponGroups) {
  luatest::ExpectEvals(L, {
                              {"next(InventoryItem():GetWeaponGroup(0))", "nil"},
                              {"select('#', InventoryItem():GetEnergy())", "4"},
                              {"select(4, InventoryItem():GetEnergy())", "0"},
                              {"InventoryItem():SetWeaponGroup(0, 1, {2})", "false"},
                              {"InventoryItem():GetPortIDByName('nope')", "-1"},
                              {"InventoryItem():GetNumAddonPorts()", "nil"},
                          });
  ShipRecord record;
  FakeItem* item = SetFake();
  item->answer = [&](int command, ItemArg first, ItemArg) { return record.Answer(command, first); };
  // The table with the failing __index is read without running its metamethod, or the chunk would
  // end with "boom"; group 1 loses its port and ends empty. Group 3 is one past the last of the
  // three, so that call answers false.
  ASSERT_EQ(Run("ok = v:SetWeaponGroup(0, 3, {1, 2, 3}) "
                "v:SetWeaponGroup(1, 1e300, setmetatable({}, {__index = function() error('boom') end})) "
                "bad = v:SetWeaponGroup(3, 1, {2})"),
            "");
  EXPECT_EQ(Eval(L, "ok"), "true");
  EXPECT_EQ(Eval(L, "bad"), "false");
  EXPECT_EQ(record.groups[0], (std::vector<uint32_t>{2, 3}));
  EXPECT_TRUE(record.groups[1].empty());
  // There are four ports, so 4 is the first index past the end; it and -1 give no result.
  luatest::ExpectEvals(L, {
                              {"v:GetEnergy()", "5"},
                              {"v:GetNumWeaponGroups()", "3"},
                              {"v:GetWeaponGroup(2)[3]", "true"},
                              {"v:GetWeaponGroup(2)[1]", "nil"},
                              {"next(v:GetWeaponGroup(-1))", "nil"},
                              {"v:GetPrimaryWeaponGroupID()", "2"},
                              {"v:GetPortType(1)", "1"},
                              {"select('#', v:GetPortType(4))", "0"},
                              {"select('#', v:GetPortType(-1))", "0"},
                              {"select('#', v:GetPortInfo(99))", "0"},
                              {"v:GetPortInfo(2).name", "gun"},
                              {"v:GetPortInfo(0).name", "nil"},
                              {"v:GetPortInfo(2).type", "1"},
                              {"v:GetMaxEnergy()", "0"},
                              {"v:ConnectItemToDefLoc(v)", "false"},
                              {"v:ConnectItemToPort(v, 2)", "false"},
                          });
}

TEST_F(InventoryItemTest, ShipItemWithoutAClassFailsToCreateItsShip) {
  // Set up before the call, so the message of the failed creation is caught.
  kestest::CapturedLog log;
  InventoryItemHandle handle(new ShipItem(1, params));
  PushInventoryItemHandle(L, handle);
  lua_setglobal(L, "s");
  EXPECT_EQ(Eval(L, "select('#', s:CreateShip(gvector(0, 0, 0), quaternion(0, 0, 0, 1), gvector(0, 0, 0)))"), "0");
  EXPECT_NE(log.text.find("LuaInventoryItem: Failed to create ship!\n"), std::string::npos) << log.text;
  // The fourth argument is a flag and takes true; the fifth has to be an object, so the number
  // there raises an error.
  luatest::ExpectErrors(L, {
                               {"s:CreateShip(1, 2, 3)", "gvector expected, got number"},
                               {"s:CreateShip(gvector(0, 0, 0), quaternion(0, 0, 0, 1), gvector(0, 0, 0), true, 5)",
                                "OEObject expected, got number"},
                           });
  EXPECT_EQ(Eval(L, "s:GetPortIDByName('nope')"), "-1");
  EXPECT_EQ(Eval(L, "select('#', s:GetShipObjectID())"), "0");
  luatest::ExpectEvals(L, {
                              {"s:GetAutoAimThreshhold(0)", "1"},
                              {"s:GetAutoAimThreshhold(-1)", "1"},
                              {"select('#', s:GetGridPowerAndUsage())", "2"},
                              {"s:IsBeingUsed()", "false"},
                              {"select('#', s:Use(1, s))", "0"},
                              {"select('#', InventoryItem():GetLaserSpeed(0))", "0"},
                          });
  luatest::ExpectErrors(L, {{"s:Use(1, 5)", "InventoryItem expected, got number"}});
}

TEST_F(InventoryItemTest, HostileArgumentsRaiseOrAnswerQuietly) {
  SetFake();
  // Calling with a dot passes the first argument as the object itself, which lets the test put a
  // wrong type in its place.
  luatest::ExpectErrors(L, {
                               {"InventoryItem.ID(5)", "InventoryItem expected, got number"},
                               {"v.GetName({})", "InventoryItem expected, got table"},
                               {"v:Stack({})", "InventoryItem expected, got table"},
                               {"v:Stack(InventoryItem(), 'x')", "number expected, got string"},
                               {"v:GetState('x')", "EventBuffer expected, got string"},
                               {"v:SetState(5)", "EventBuffer expected, got number"},
                               {"v:GiveDamage(5)", "gvector expected"},
                               {"InventoryItem{itemtype = 4000, state = 5}", "EventBuffer expected, got number"},
                               {"InventoryItem(setmetatable({}, {__index = function() error('boom') end}))", "boom"},
                           });
  // Create comes after the quantity, damage, reload and ammo calls, so on the first pass those
  // still reach the fake. None of the numbers is a defined type, so no new item takes its place.
  ASSERT_EQ(Run("for _, n in ipairs({0/0, 1/0, -1/0, 1e300, -1e300, -5}) do "
                "  v:IncrementQuantity(n) v:DecrementQuantity(n) v:SetDamage(n) v:RepReload(n) v:TakeAmmo(n) "
                "  v:Create(n) v:Unstack(n) v:SetVolume(n) v:SetMass(n) v:SetID(n, n) "
                "end "
                "v:SetName(string.rep('x', 1048576))"),
            "");
  EXPECT_EQ(deleted, 1);  // Create replaced the fake item
  // The value has lost its item, so the SetID calls that followed left no id to read.
  EXPECT_EQ(Eval(L, "v:ID()"), "nil");
}

}  // namespace

// The InventoryItem class over real ship items: the ship object a script
// places in the world.
#include <gtest/gtest.h>

#include <string>

#include "lua/inventoryitem.h"
#include "tests/lua/luatest.h"
#include "tests/objects/shipitemfixture.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

constexpr const char* kPlace = "gvector(1, 2, 3), quaternion(0, 0, 0, 1), gvector(0, 0, 0)";

class InventoryShipTest : public kestest::ShipItemTest {
 protected:
  InventoryShipTest() {
    L = state.get();
    answers.DefineIn(L);
  }

  // The inventory's item of that id as the global name.
  void Publish(int32_t id, const char* name) {
    InventoryItemHandle copy = Handle(id);
    PushInventoryItemHandle(L, copy);
    lua_setglobal(L, name);
  }

  luatest::ScriptState state;
  lua_State* L = nullptr;
};

TEST_F(InventoryShipTest, CreateShipTwiceAnswersTheSameSerialAndAddsOnce) {
  ShipItem* item = MakeShipItem(10);
  Publish(10, "s");
  const std::string first = Eval(L, "s:CreateShip(" + std::string(kPlace) + ")");
  ASSERT_NE(item->m_ship, nullptr);
  EXPECT_EQ(first, std::to_string(item->m_ship->Serial()));
  EXPECT_TRUE(item->m_ship->valid);
  EXPECT_EQ(Eval(L, "s:CreateShip(" + std::string(kPlace) + ")"), first);
  const auto adds = network.Of("add");
  ASSERT_EQ(adds.size(), 1u);
  EXPECT_EQ(std::to_string(adds[0].serial), first);
  EXPECT_EQ(adds[0].owner, kLocal);
  EXPECT_NE(adds[0].code & 0x8000u, 0u);  // a primary ship by default

  // Taken out of the world, the same object goes back under a new key.
  ASSERT_EQ(RunChunk(L, "s:DestroyShip()"), "");
  EXPECT_EQ(item->m_ship, nullptr);
  EXPECT_NE(Eval(L, "s:CreateShip(" + std::string(kPlace) + ")"), "nil");
  EXPECT_EQ(network.Of("add").size(), 2u);
}

// The fourth argument: absent, nil or false, or anything true.
TEST_F(InventoryShipTest, FlagFalseClearsThePrimaryTypeBit) {
  const struct {
    const char* flag;
    bool primary;
  } cases[] = {{"", true}, {", true", true}, {", 1", true}, {", false", false}, {", nil", false}};
  int32_t id = 20;
  for (const auto& c : cases) {
    ShipItem* item = MakeShipItem(id);
    Publish(id, "s");
    ++id;
    network.sent.clear();
    ASSERT_NE(Eval(L, "s:CreateShip(" + std::string(kPlace) + c.flag + ")"), "nil") << c.flag;
    ASSERT_NE(item->m_ship, nullptr);
    const auto adds = network.Of("add");
    ASSERT_EQ(adds.size(), 1u) << c.flag;
    EXPECT_EQ((adds[0].code & 0x8000u) != 0, c.primary) << "flag" << c.flag;
    EXPECT_EQ((static_cast<uint32_t>(item->m_ship->classId) & 0x8000u) != 0, c.primary) << "flag" << c.flag;
  }
}

// The laser values of the equipment: a laser's shot speed ("Velocity") and
// its shot class's life, a missile launcher's speed of 50; a ship item reads
// the equipment at the port, an equipment item its own.
TEST_F(InventoryShipTest, LaserSpeedAndLifeComeFromTheEquipment) {
  ParameterMap shot;
  kestest::SetParams(shot, {{"TimeOut", "2.5"}});
  DefDescription description;
  description.name = "StdLaser";
  description.className = "StdMissileClass";
  description.genericTypeName = "Weapon";
  ASSERT_NE(manager.DefineClass(description, shot, kNoClassId), kNoClassId);
  DefineAddOn("Laser01", {{"Type", "0"}, {"Velocity", "320"}});
  DefineAddOn("Launcher01", {{"Type", "1"}});
  DefineAddOn("Cell01", {{"Type", "2"}});
  ShipItem* item = MakeShipItem(10);
  ASSERT_NE(item->CreateShip({}, {}, {}, {}), nullptr);
  AddonItem* laser = MakeAddonItem(20, 10, {{"AddOn", "Laser01"}});
  AddonItem* launcher = MakeAddonItem(21, 10, {{"AddOn", "Launcher01"}});
  MakeAddonItem(22, 10, {{"AddOn", "Cell01"}});
  MakeCargo(23, 0, 1, 1, 1);
  ASSERT_EQ(item->ConnectAddOn(laser, 2), 1);
  ASSERT_EQ(item->ConnectAddOn(launcher, 3), 1);
  Publish(10, "s");
  Publish(20, "l");
  Publish(21, "m");
  Publish(22, "p");
  Publish(23, "c");
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"s:GetLaserSpeed(2)", "320"},
      {"s:GetLaserLife(2)", "2.5"},
      {"s:GetLaserSpeed('2')", "320"},
      {"s:GetLaserSpeed(3)", "50"},
      {"s:GetLaserLife(3)", "0"},
      {"s:GetLaserSpeed(4)", "0"},  // an empty port
      {"s:GetLaserSpeed(99)", "0"},
      {"s:GetLaserSpeed(-1)", "0"},
      {"s:GetLaserLife()", "0"},  // port 0: the engine port, empty here
      {"l:GetLaserSpeed()", "320"},
      {"l:GetLaserLife(7)", "2.5"},  // an add-on item reads its own
      {"m:GetLaserSpeed()", "50"},
      {"p:GetLaserSpeed()", "0"},
      {"select('#', c:GetLaserSpeed(2))", "0"},
      {"select('#', c:GetLaserLife())", "0"},
      {"select('#', InventoryItem():GetLaserLife(2))", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(L, c.expression), c.value) << c.expression;
}

}  // namespace

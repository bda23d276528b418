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

}  // namespace

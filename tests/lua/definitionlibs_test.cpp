// The definition tables OManager and InvManager over real registries with
// fake object class families, and the conversion of Lua tables into
// parameter maps.
#include <gtest/gtest.h>

#include <string>

#include "lua/parametertable.h"
#include "objectengine/objectmanager.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/parametermap.h"
#include "tests/lua/luatest.h"
#include "tests/objectengine/oefixture.h"
#include "tests/support/commalocale.h"

namespace {

using luatest::Eval;
using luatest::RunChunk;

// Publishes an object registry and an item registry through the globals that the Lua bindings use,
// with fake class families behind the first and one item type, "flag", in the second. Tests define
// things from Lua and read them back through Lua or straight from the managers. Members are
// destroyed in reverse order of declaration, so the script state goes before the registries, and
// those before the class definitions.
class DefinitionLibsTest : public kestest::EngineTest {
 protected:
  DefinitionLibsTest() : classDefs(&journal) {
    manager.m_ClassDefs = &classDefs;
    g_object_manager = &manager;
    // Item definitions name their type by this string, so it has to be registered before a script
    // adds an item of type 'flag'.
    items.RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
    g_inventory_item_manager = &items;
    L = state.get();
  }
  ~DefinitionLibsTest() override {
    // The script state shuts down while both registries are still published and the items still
    // exist, so objects that Lua holds, such as prototypes, are let go before what they may refer
    // to. Only then are the globals cleared and the items removed.
    engine.Clear();
    state.Shutdown();
    g_object_manager = nullptr;
    g_inventory_item_manager = nullptr;
    items.Clear();
    DestroyParameterTableLoaders();
  }

  // The map the table expression converts to, as "key=value;" in key order.
  std::string Converted(const std::string& table) {
    // The expression goes through a global because RunChunk hands back only an error text, not the
    // chunk's values.
    EXPECT_EQ(RunChunk(L, "t = " + table), "");
    lua_getglobal(L, "t");
    ParameterMap map;
    ReadParameterTable(L, -1, map);
    lua_pop(L, 1);
    std::string out;
    // Only these keys are looked up, and they set the order of the output. An entry under another
    // key shows up only in the count at the end, so {Radius = 10, Mass = 2.5, Flag = true} must
    // give "Radius=10;Mass=2.5;2", with nothing for Flag.
    for (const char* key : {"1", "3", "0.5", "Radius", "Mass", "Flag", "b", "e", "n", "s", "self"}) {
      if (const char* value = map.GetString(key, nullptr)) out += std::string(key) + "=" + value + ";";
    }
    // The conversion walks the table on the Lua stack and must leave it as it found it, whatever
    // the input was.
    EXPECT_EQ(lua_gettop(L), 0);
    return out + std::to_string(map.Count());
  }

  kestest::FakeClassDefs classDefs;
  ObjectManager manager;
  InventoryItemManager items;
  luatest::ScriptState state;
  lua_State* L = nullptr;
};

TEST_F(DefinitionLibsTest, TablesConvertStringAndNumberEntriesOnly) {
  struct Case {
    const char* table;
    const char* map;
  };
  // Booleans, empty strings, nested tables and functions are dropped, so a table that contains
  // itself causes no recursion. Number keys turn into text, 3 into "3" and 0.5 into "0.5". Entries
  // are read without metamethods, since the __index and __pairs here would raise. A value that is
  // not a table gives an empty map.
  const Case cases[] = {
      {"{Radius = 10, Mass = 2.5, Flag = true}", "Radius=10;Mass=2.5;2"},
      {"{[3] = 'a', b = 'x'}", "3=a;b=x;2"},
      {"{'first', [0.5] = 7}", "1=first;0.5=7;2"},
      {"{e = '', n = {1, 2}, s = function() end}", "0"},
      {"(function() local t = {b = 'y'} t.self = t return t end)()", "b=y;1"},
      {"setmetatable({b = 'z'}, {__index = function() error('no') end, __pairs = error})", "b=z;1"},
      {"'not a table'", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Converted(c.table), c.map) << c.table;
  // Many entries and a deep stack of keys are both fine.
  EXPECT_EQ(RunChunk(L, "big = {} for i = 1, 100000 do big[i] = i end"), "");
  lua_getglobal(L, "big");
  ParameterMap map;
  ReadParameterTable(L, -1, map);
  lua_pop(L, 1);
  // Number keys are the delicate case in a long walk: lua_tolstring on the key itself changes it
  // in place, and lua_next then loses its position. A full count shows that no entry was skipped.
  EXPECT_EQ(map.Count(), 100000u);
  EXPECT_STREQ(map.GetString("100000", nullptr), "100000");
}

// A definition's numbers reach the registry as the readers of definitions
// read them, with a point, whatever locale the script has set.
TEST_F(DefinitionLibsTest, NumbersAreWrittenWithAPointWhateverLocaleTheScriptSets) {
  const std::string& comma = kestest::CommaLocaleName();
  if (comma.empty()) GTEST_SKIP() << "no locale with a decimal comma can be made on this machine";
  // os.setlocale changes the locale of the whole process, so this guard puts the old one back when
  // the test ends, also when an assertion leaves early.
  kestest::ProcessLocale restore;
  // The assert makes the chunk fail if the locale was not accepted; otherwise the test would pass
  // without a decimal comma ever being in force.
  EXPECT_EQ(RunChunk(L, "assert(os.setlocale('" + comma +
                            "')) ship = OManager.AddObjectDef(nil, 'ship', 'Fake', 'Ship', {Mass = 2.5, [0.5] = 1})"),
            "");
  ObjectDef* ship = manager.FindDefByName("ship");
  ASSERT_NE(ship, nullptr);
  EXPECT_STREQ(ship->GetParameter("Mass"), "2.5");
  // Keys are converted as well as values, so the number key must not become "0,5".
  EXPECT_STREQ(ship->GetParameter("0.5"), "1");
}

TEST_F(DefinitionLibsTest, ObjectClassesAreDefinedAndLookedUp) {
  // A nil id lets the registry choose one, while 40 is taken as given. DefineEntity returns no id,
  // so the tower is found by its name later.
  EXPECT_EQ(RunChunk(L,
                     "ship = OManager.AddObjectDef(nil, 'ship', 'Fake', 'Ship', {Radius = 10, Mass = 2.5, Flag = true}) "
                     "rock = OManager.AddObjectDef(nil, 'rock', 'Other', 'Fixed', {}) "
                     "wing = OManager.AddObjectDef(40, 'wing', 'Fake', 'Ship', {}) "
                     "OManager.DefineEntity('object', 'tower', 'Fake', 'Fixed', {Radius = 3}) "),
            "");
  // Counting with select('#', ...) tells a call that returns nothing from one that returns nil: a
  // missing parameter table gives no result, an unknown class family gives nil. ObjectNameToType
  // returns one value for each argument, so ('ship', 5, {}) gives the id and two nils. Some
  // entries define objects that later ones look up, so their order matters.
  luatest::ExpectEvals(L, {
                              {"OManager.GetParameter(ship, 'Radius')", "10"},
                              {"OManager.GetParameter(ship, 'Mass')", "2.5"},
                              {"select('#', OManager.GetParameter(ship, 'Flag'))", "0"},
                              {"select('#', OManager.GetParameter(999, 'Radius'))", "0"},
                              {"wing", "40"},
                              {"select('#', OManager.AddObjectDef(nil, 'x', 'Fake', 'Ship'))", "0"},
                              {"OManager.ObjectNameToType('x')", "nil"},
                              {"OManager.AddObjectDef(nil, 'bad', 'Nope', 'Ship', {})", "nil"},
                              {"select('#', OManager.DefineEntity('object', 't2', 'Fake', 'Fixed', {}))", "0"},
                              {"OManager.ObjectNameToType('tower') ~= nil", "true"},
                              {"OManager.GetParameter(OManager.ObjectNameToType('tower'), 'Radius')", "3"},
                              {"select('#', OManager.DefineEntity('nothing', 'n', 'Fake', 'Fixed', {}))", "0"},
                              {"OManager.ObjectNameToType('n')", "nil"},
                              {"table.concat({tostring(OManager.ObjectNameToType('ship', 5, {}) == ship), "
                               "select('#', OManager.ObjectNameToType('ship', 5, {})), "
                               "tostring(select(2, OManager.ObjectNameToType('ship', 5, {}))), "
                               "tostring(select(3, OManager.ObjectNameToType('ship', 5, {})))}, ' ')",
                               "true 3 nil nil"},
                              {"OManager.TypeToGenericClassType(rock)", "3"},
                              {"OManager.TypeToClassType(rock)", "3"},
                              {"OManager.TypeToObjectName(rock)", "rock"},
                              {"select('#', OManager.TypeToObjectName(999))", "0"},
                              {"table.concat(OManager.FindObjectsByGenericType(1), ' ')", "ship wing"},
                              {"#OManager.FindObjectsByGenericType(2)", "0"},
                              {"OManager.GetObjectPrototype('ship'):GetObjectType()", "0"},
                              {"select('#', OManager.GetObjectPrototype('none'))", "0"},
                          });
  // The ids come back in ascending order whatever the definition order.
  EXPECT_EQ(RunChunk(L, "OManager.AddObjectDef(2, 'early', 'Fake', 'Ship', {})"), "");
  // The ship has id 0 and the wing 40, so the object added last, with id 2, belongs between them.
  EXPECT_EQ(Eval(L, "table.concat(OManager.FindObjectsByGenericType(1), ' ')"), "ship early wing");
}

TEST_F(DefinitionLibsTest, ItemTypesAreDefinedAndLookedUp) {
  // The class may be a number or a numeric string, as with 1 and '12'. DefineEntity with 'item'
  // stores into the item registry, where 'gem' is found below.
  EXPECT_EQ(RunChunk(L,
                     "test = InvManager.AddObjectDef(nil, 'test', 'flag', 1, {Volume = 2}) "
                     "ore = InvManager.AddObjectDef(77, 'ore', 'flag', '12', {Name = 'Iron ore'}) "
                     "OManager.DefineEntity('item', 'gem', 'flag', '1', {Volume = 5})"),
            "");
  // The id chosen for 'test' is pinned to one value, so it must come out the same on every run.
  // Type ids are also accepted as text: tostring(ore) is "77" and still finds the name. As with
  // objects, the name and type lookups return one value for each argument, with nil for what is
  // not found.
  luatest::ExpectEvals(L, {
                              {"string.format('0x%08x', test)", "0xb39542e0"},
                              {"ore", "77"},
                              {"select('#', InvManager.AddObjectDef(nil, 'x', 'flag', 1))", "0"},
                              {"InvManager.InventoryItemTypeToName(ore, 'x')", "ore"},
                              {"select('#', InvManager.InventoryItemTypeToName(ore, 'x'))", "2"},
                              {"select(2, InvManager.InventoryItemTypeToName(ore, 'x'))", "nil"},
                              {"InvManager.InventoryItemTypeToName(tostring(ore))", "ore"},
                              {"InvManager.InventoryItemToType('ore', 'none', {})", "77"},
                              {"select('#', InvManager.InventoryItemToType('ore', 'none', {}))", "3"},
                              {"select(2, InvManager.InventoryItemToType('ore', 'none', {}))", "nil"},
                              {"InvManager.GetInventoryItemParameter(ore, 'Name')", "Iron ore"},
                              {"select('#', InvManager.GetInventoryItemParameter(ore, 'None'))", "0"},
                              {"InvManager.GetInventoryItemParameter(InvManager.InventoryItemToType('gem'), 'Volume')",
                               "5"},
                              {"InvManager.GetInventoryItemPrototype(12345)", "nil"},
                              {"InvManager.GetInventoryItemPrototype(ore) ~= nil", "true"},
                          });
}

TEST_F(DefinitionLibsTest, HostileArgumentsRaiseOrAnswerQuietly) {
  // An argument of the wrong kind raises here as the standard Lua argument checks do, and 'x'
  // fails as a number because it cannot be converted to one.
  luatest::ExpectErrors(L, {
                               {"OManager.AddObjectDef({}, 'a', 'Fake', 'Ship', {})", "number expected, got table"},
                               {"OManager.GetObjectPrototype({})", "string expected, got table"},
                               {"OManager.GetParameter('x', 'k')", "number expected, got string"},
                               {"OManager.GetParameter(1, {})", "string expected, got table"},
                               {"OManager.FindObjectsByGenericType()", "number expected, got no value"},
                               {"InvManager.AddObjectDef('x', 'a', 'flag', 1, {})", "number expected, got string"},
                           });
  // Other bad values are answered without an error. A name that is not a string gives nil, but a
  // NaN id with a string in place of the parameter table still defines an object. The call with
  // 7000 arguments must return 7000 values, far more than the 20 free stack slots that Lua
  // guarantees a C function.
  luatest::ExpectEvals(L, {
                              {"OManager.AddObjectDef(nil, {}, 'Fake', 'Ship', {})", "nil"},
                              {"OManager.AddObjectDef(0/0, 'nan', 'Fake', 'Ship', 'x') ~= nil", "true"},
                              {"select('#', OManager.TypeToClassType(32767))", "0"},
                              {"#OManager.FindObjectsByGenericType(-1/0)", "0"},
                              {"OManager.ObjectNameToType(0/0, 1e300)", "nil"},
                              {"select('#', OManager.ObjectNameToType(unpack((function() local t = {} "
                               "for i = 1, 7000 do t[i] = i end return t end)())))",
                               "7000"},
                              {"InvManager.AddObjectDef(nil, nil, 'flag', 1, {})", "nil"},
                              {"InvManager.GetInventoryItemPrototype(0/0)", "nil"},
                              {"InvManager.GetInventoryItemPrototype({})", "nil"},
                              {"InvManager.InventoryItemTypeToName(1/0, -1/0, 0/0)", "nil"},
                              {"select('#', InvManager.GetInventoryItemParameter({}, {}))", "0"},
                          });
  // The bindings look at the globals on each call, so clearing them is enough to take the
  // registries away. The destructor works on the members and does not need the globals.
  g_object_manager = nullptr;
  g_inventory_item_manager = nullptr;
  // The pattern of results stays the same without a registry: adding returns nothing, while
  // lookups still return nil.
  luatest::ExpectEvals(L, {
                              {"select('#', OManager.AddObjectDef(nil, 'a', 'Fake', 'Ship', {}))", "0"},
                              {"OManager.ObjectNameToType('a')", "nil"},
                              {"select('#', InvManager.AddObjectDef(nil, 'a', 'flag', 1, {}))", "0"},
                              {"InvManager.GetInventoryItemPrototype(1)", "nil"},
                          });
}

}  // namespace

// Add-on definitions and their manager, the registry of live add-ons that a
// redefinition reaches, the "addon" loader, power cells and passive parts.
#include "objects/addon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "objectengine/parametertableloader.h"
#include "objects/addonmanager.h"
#include "objects/passiveaddon.h"
#include "objects/poweraddon.h"

namespace {

using Entries = std::initializer_list<std::pair<const char*, const char*>>;

void Fill(ParameterMap& params, Entries entries) {
  for (const auto& [key, value] : entries) params.Set(key, value);
}

// The manager is a member and is also published through the global g_addon_manager, because some
// code under test, such as the "addon" loader, is handed no manager of its own.
class AddOnManagerTest : public ::testing::Test {
 protected:
  AddOnManagerTest() { g_addon_manager = &manager; }
  // A destructor's body runs before the members are destroyed, so the global is null and the
  // loaders are gone while the manager still exists.
  ~AddOnManagerTest() override {
    g_addon_manager = nullptr;
    DestroyParameterTableLoaders();
  }

  // Answers 1 for a definition that was kept and 0 for one refused. The table is local, so
  // whatever the manager keeps must have been taken out of it or copied before the return.
  int Define(const char* name, Entries entries) {
    ParameterMap params;
    Fill(params, entries);
    return manager.AddDef(name, params);
  }

  AddOnManager manager;
};

// A missing type and one that is no number are refused like one out of range. Reading "x" as 0
// would make it the valid type 0.
TEST_F(AddOnManagerTest, ATypeOutsideZeroToSevenIsRefused) {
  const struct {
    const char* type;  // null: no "Type"
    int result;
  } cases[] = {{nullptr, 0}, {"8", 0}, {"-1", 0}, {"x", 0}, {"0", 1}, {"7", 1}};
  // The counter gives every case a name of its own, def0 to def5, so FindDef can't be answered by
  // a definition an earlier case left behind.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type ? c.type : "(none)");
    const std::string name = "def" + std::to_string(n++);
    ParameterMap params;
    // This entry makes a partly consumed table visible: a refusal leaves it, alone or with "Type",
    // and acceptance leaves the table empty.
    Fill(params, {{"Icon", "i.png"}});
    if (c.type) params.Set("Type", c.type);
    EXPECT_EQ(manager.AddDef(name.c_str(), params), c.result);
    EXPECT_EQ(manager.FindDef(name.c_str()) != nullptr, c.result == 1);
    // Kept or not, the definition takes nothing it refuses.
    EXPECT_EQ(params.Count(), c.result == 1 ? 0u : (c.type ? 2u : 1u));
  }
  // The type is valid here, so the null name alone causes the refusal.
  ParameterMap unnamed;
  Fill(unnamed, {{"Type", "2"}});
  EXPECT_EQ(manager.AddDef(nullptr, unnamed), 0);
}

TEST_F(AddOnManagerTest, APassivePartAnswersZeroToEveryValueItsGridIncluded) {
  ASSERT_EQ(Define("plate", {{"Type", "7"}, {"GridPower", "5"}, {"GridUsage", "3"}}), 1);
  EXPECT_EQ(manager.FindDef("plate")->type, kPassiveAddOn);
  AddOn* plate = manager.CreateAddOn("plate");
  ASSERT_NE(plate, nullptr);
  EXPECT_NE(dynamic_cast<PassiveAddOn*>(plate), nullptr);
  // The member holds the parsed 5 although GetValue answers 0 for every code below. The grid
  // figures are thus loaded but not reported by the add-on itself.
  EXPECT_EQ(plate->m_gridPower, 5);
  for (int code = 0; code <= 30; ++code) EXPECT_EQ(plate->GetValue(code), 0.0f) << code;
  // Any value but 0 will do: if the part stored it, the ADDON_POWER check at the end would show 9.
  float value = 9;
  plate->SetValue(ADDON_POWER, &value);
  plate->SetValue(ADDON_RESET, nullptr);
  plate->Fire(0, {}, nullptr);
  plate->Update(1);
  EXPECT_EQ(plate->GetValue(ADDON_POWER), 0.0f);
  plate->Release();
}

TEST_F(AddOnManagerTest, ParametersOfTheDefinitionByNameAndKey) {
  ASSERT_EQ(Define("cell", {{"Type", "2"}, {"PowerMaximum", "100"}}), 1);
  EXPECT_STREQ(manager.GetParameter("cell", "PowerMaximum"), "100");
  EXPECT_EQ(manager.GetParameter("cell", "Absent"), nullptr);
  EXPECT_EQ(manager.GetParameter("Cell", "PowerMaximum"), nullptr);  // exact names
  EXPECT_EQ(manager.GetParameter("nothing", "Type"), nullptr);
  EXPECT_EQ(manager.GetParameter(nullptr, "Type"), nullptr);
}

TEST_F(AddOnManagerTest, TwoCreatedAddOnsAreIndependentClonesWithoutItems) {
  ASSERT_EQ(Define("cell", {{"Type", "2"}, {"PowerMaximum", "100"}, {"Icon", "cell.png"}}), 1);
  AddOn* prototype = manager.GetPrototype("cell");
  ASSERT_NE(prototype, nullptr);
  // Set on the prototype after it was built, so the clones can show z = 3 only by copying the
  // prototype; a fresh build from the table would not have it.
  prototype->m_mountPosition = {1, 2, 3};
  EXPECT_EQ(manager.GetPrototype("cell"), prototype);  // built once

  AddOn* a = manager.CreateAddOn("cell");
  AddOn* b = manager.CreateAddOn("cell");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_NE(a, prototype);
  for (AddOn* addOn : {a, b}) {
    // A new clone carries one reference, the caller's, so the single Release below is enough to
    // end it.
    EXPECT_EQ(addOn->m_refCount, 1);
    EXPECT_EQ(addOn->m_itemId, 0);
    EXPECT_EQ(addOn->m_mountPosition.z, 3.0f);
    EXPECT_STREQ(addOn->DefName(), "cell");
    EXPECT_STREQ(addOn->Icon(), "cell.png");
  }
  // The cell starts full at 100, so drawing 40 leaves 60 in a; b still at 100 proves that clones
  // share no charge.
  float drawn = 40;
  a->SetValue(ADDON_POWER_SUB, &drawn);
  EXPECT_EQ(a->GetValue(ADDON_POWER), 60.0f);
  EXPECT_EQ(b->GetValue(ADDON_POWER), 100.0f);
  // The prototype is counted as a live add-on too: three with a and b, and one left after both are
  // released.
  EXPECT_EQ(LiveAddOnCount(prototype->DefKey()), 3u);
  a->Release();
  b->Release();
  EXPECT_EQ(LiveAddOnCount(prototype->DefKey()), 1u);
  EXPECT_EQ(manager.CreateAddOn("none"), nullptr);
  EXPECT_EQ(manager.GetPrototype("none"), nullptr);
}

TEST_F(AddOnManagerTest, ARedefinitionKeepsTheTypeAndReloadsEveryLiveAddOnAtOnce) {
  ASSERT_EQ(Define("cell", {{"Type", "2"}, {"PowerMaximum", "100"}, {"Icon", "old.png"}}), 1);
  // The unchecked cast holds because type 2 builds a PowerAddOn. The clone is made before the
  // redefinition so that it has to be reached through the registry.
  auto* clone = static_cast<PowerAddOn*>(manager.CreateAddOn("cell"));
  ASSERT_NE(clone, nullptr);
  const char* oldIcon = clone->Icon();
  ASSERT_STREQ(oldIcon, "old.png");

  // Type 7 is valid in itself, yet under a name already defined it doesn't replace the 2. Changing
  // it would leave the live PowerAddOn objects with a definition of another kind.
  ASSERT_EQ(Define("cell", {{"Type", "7"}, {"PowerMaximum", "250"}, {"PowerIncrease", "5"}}), 1);
  EXPECT_EQ(manager.FindDef("cell")->type, kPowerAddOn);
  EXPECT_EQ(clone->m_powerMaximum, 250.0f);
  EXPECT_EQ(clone->m_powerIncrease, 5.0f);
  // The reload fills the cell to its new maximum: 100 of 100 becomes 250 of 250.
  EXPECT_EQ(clone->m_power, 250.0f);
  EXPECT_EQ(clone->Icon(), nullptr);  // the new table has none
  EXPECT_EQ(static_cast<PowerAddOn*>(manager.GetPrototype("cell"))->m_powerMaximum, 250.0f);
  EXPECT_STREQ(manager.GetParameter("cell", "Type"), "7");  // the text changes, the type does not
  clone->Release();
}

TEST_F(AddOnManagerTest, InstantiateAllBuildsWhatItCanAndClearLeavesLiveAddOnsDetached) {
  ASSERT_EQ(Define("cell", {{"Type", "2"}}), 1);
  ASSERT_EQ(Define("laser", {{"Type", "0"}}), 1);
  ASSERT_EQ(Define("launcher", {{"Type", "1"}}), 1);
  ASSERT_EQ(Define("lightning", {{"Type", "5"}}), 1);
  manager.InstantiateAll();
  EXPECT_NE(manager.FindDef("cell")->prototype, nullptr);
  EXPECT_NE(manager.FindDef("laser")->prototype, nullptr);
  EXPECT_NE(manager.FindDef("launcher")->prototype, nullptr);
  EXPECT_NE(manager.FindDef("lightning")->prototype, nullptr);

  AddOn* survivor = manager.CreateAddOn("cell");
  ASSERT_NE(survivor, nullptr);
  // Read before Clear, which sets the survivor's key to 0; afterwards the old value could no
  // longer be obtained from it.
  const uint64_t oldKey = survivor->DefKey();
  manager.Clear();
  EXPECT_EQ(manager.Count(), 0u);
  // Both the prototype and the survivor have left the registry, though the survivor still exists
  // through the reference held here.
  EXPECT_EQ(LiveAddOnCount(oldKey), 0u);
  EXPECT_EQ(survivor->DefKey(), 0u);
  EXPECT_STREQ(survivor->DefName(), "cell");  // its own copy

  // A new definition of the same name never reaches the old add-on.
  ASSERT_EQ(Define("cell", {{"Type", "2"}, {"PowerMaximum", "9"}}), 1);
  AddOn* fresh = manager.CreateAddOn("cell");
  ASSERT_NE(fresh, nullptr);
  // Keys are not reused for the same name. With the old key, old and new add-ons could not be told
  // apart by it.
  EXPECT_NE(fresh->DefKey(), oldKey);
  // No "Type" is needed this time, since the name exists and keeps its type. For a new name the
  // same table would be refused.
  ASSERT_EQ(Define("cell", {{"PowerMaximum", "77"}}), 1);
  EXPECT_EQ(static_cast<PowerAddOn*>(fresh)->m_powerMaximum, 77.0f);
  // The survivor's first definition gave no maximum, so 0 means that neither the 9 nor the 77
  // reached it.
  EXPECT_EQ(static_cast<PowerAddOn*>(survivor)->m_powerMaximum, 0.0f);
  survivor->Release();
  fresh->Release();
}

TEST_F(AddOnManagerTest, TheAddonLoaderDefinesThroughTheManager) {
  ParameterTableLoader* loader = FindParameterTableLoader("addon");
  ASSERT_NE(loader, nullptr);
  EXPECT_STREQ(loader->GetKind(), "addon");
  ParameterMap params;
  Fill(params, {{"Type", "7"}});
  DefDescription description;
  description.name = "plate";
  // The loader passes on the manager's verdict: 1 here, and 0 for the type 9 below.
  EXPECT_EQ(loader->Define(description, params), 1);
  EXPECT_NE(manager.FindDef("plate"), nullptr);
  ParameterMap refused;
  Fill(refused, {{"Type", "9"}});
  description.name = "bad";
  EXPECT_EQ(loader->Define(description, refused), 0);
  // Clearing the loader empties the manager's definitions, not just something of the loader's own.
  loader->Clear();
  EXPECT_EQ(manager.Count(), 0u);
}

// Without the fixture, g_addon_manager isn't set here and the only manager is gone before the
// loader is used. Type 7 would otherwise be accepted, so the 0 comes from the absence of a
// manager.
TEST(AddOnLoaderTest, OutlivesItsManagerAndThenDefinesNothing) {
  { AddOnManager manager; }
  ParameterTableLoader* loader = FindParameterTableLoader("addon");
  ASSERT_NE(loader, nullptr);
  ParameterMap params;
  Fill(params, {{"Type", "7"}});
  EXPECT_EQ(loader->Define({"x", nullptr, nullptr}, params), 0);
  loader->Clear();
  // No fixture destructor does this here, so the test removes the loaders itself rather than leave
  // them to later tests in the process.
  DestroyParameterTableLoaders();
}

// ---- power cells ----

class PowerCellTest : public ::testing::Test {
 protected:
  // The cell is built straight from a table with key 0, without a manager, so these tests depend
  // on the class alone.
  PowerCellTest() {
    ParameterMap params;
    Fill(params, {{"PowerMaximum", "100"}, {"PowerIncrease", "10"}, {"GridPower", "4"}});
    cell = new PowerAddOn({"cell", 0}, params);
  }
  ~PowerCellTest() override { cell->Release(); }

  // SetValue takes a pointer; the by-value parameter gives it an address that is good for the
  // length of the call.
  void Set(int code, float value) { cell->SetValue(code, &value); }

  PowerAddOn* cell;
};

TEST_F(PowerCellTest, SettingsAreHeldBetweenEmptyAndFull) {
  EXPECT_EQ(cell->m_power, 100.0f);  // made full
  // The steps run in order on one cell, each starting from the power the last one left: 100 - 150
  // is held at 0, 0 + 200 at 100, and later 100 - 30 + 10 gives 80. The closing NAN must end at 0,
  // since a NaN kept as power would spoil every later sum.
  const struct {
    int code;
    float value;
    float power;
  } steps[] = {
      {ADDON_POWER_SUB, 150, 0}, {ADDON_POWER_ADD, 200, 100}, {ADDON_POWER, 42, 42},     {ADDON_POWER, -5, 0},
      {ADDON_POWER, 1e9f, 100},  {ADDON_POWER_SUB, 30, 70},   {ADDON_POWER_ADD, 10, 80}, {ADDON_POWER, NAN, 0},
  };
  for (const auto& s : steps) {
    Set(s.code, s.value);
    EXPECT_EQ(cell->GetValue(ADDON_POWER), s.power) << s.code << " " << s.value;
  }
  Set(ADDON_POWER_INCREASE, 3);
  EXPECT_EQ(cell->GetValue(ADDON_POWER_INCREASE), 3.0f);
  // The power is 0 after the last step, so the 100 below comes from the reset, which needs no
  // value.
  cell->SetValue(ADDON_RESET, nullptr);
  EXPECT_EQ(cell->m_power, 100.0f);
  cell->SetValue(ADDON_POWER, nullptr);  // no value: nothing
  EXPECT_EQ(cell->m_power, 100.0f);
}

TEST_F(PowerCellTest, UpdateRefillsAtTheRateUpToTheMaximum) {
  // Drawing more than the cell holds leaves exactly 0, which gives the refill a known start: three
  // updates of 1 at rate 10 make 30, or 0.3 of 100.
  Set(ADDON_POWER_SUB, 150);
  for (int i = 0; i < 3; ++i) cell->Update(1.0f);
  EXPECT_EQ(cell->GetValue(ADDON_POWER), 30.0f);
  EXPECT_FLOAT_EQ(cell->GetValue(ADDON_POWER_FRACTION), 0.3f);
  // At rate 10 this would add 1000, so the result shows the limit at the maximum.
  cell->Update(100.0f);
  EXPECT_EQ(cell->GetValue(ADDON_POWER), 100.0f);
}

TEST_F(PowerCellTest, ValuesOfACell) {
  // A cell has no ammunition and says so with -1, which differs from 0, an empty supply. Values it
  // lacks otherwise, such as its grid usage here, read as 0.
  EXPECT_EQ(cell->GetValue(ADDON_AMMO), -1.0f);
  EXPECT_EQ(cell->GetValue(ADDON_POWER_MAXIMUM), 100.0f);
  EXPECT_EQ(cell->GetValue(ADDON_POWER_INCREASE), 10.0f);
  EXPECT_EQ(cell->GetValue(ADDON_GRID_POWER), 4.0f);
  EXPECT_EQ(cell->GetValue(ADDON_GRID_USAGE), 0.0f);
  EXPECT_EQ(cell->GetValue(ADDON_MAX_SPEED), 0.0f);
  cell->Fire(0, {}, nullptr);  // nothing to fire
  EXPECT_EQ(cell->m_power, 100.0f);
}

TEST(PowerCellEmptyTest, ACellOfNoCapacityHasFractionZero) {
  ParameterMap params;
  PowerAddOn* cell = new PowerAddOn({"empty", 0}, params);
  // With a maximum of 0 a plain division would be 0 / 0, a NaN; the cell must answer 0 instead.
  EXPECT_EQ(cell->GetValue(ADDON_POWER_FRACTION), 0.0f);
  float more = 5;
  // The 5 is held to the maximum of 0, so nothing is stored.
  cell->SetValue(ADDON_POWER_ADD, &more);
  EXPECT_EQ(cell->m_power, 0.0f);
  AddOn* copy = cell->Clone();
  EXPECT_EQ(copy->GetValue(ADDON_POWER_FRACTION), 0.0f);
  copy->Release();
  cell->Release();
}

}  // namespace

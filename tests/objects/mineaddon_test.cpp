// Compiled on its own: its helpers share names with other tests of the folder.
#include "objects/mineaddon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objectengine/parametertableloader.h"
#include "objects/addonmanager.h"
#include "objects/objectfactories.h"
#include "tests/objects/weaponfixture.h"

namespace kestest {
namespace {

constexpr uint32_t kMineClass = 31;

// A ship that pays energy from a store.
class PayingShip : public StdObject {
 public:
  explicit PayingShip(const ParameterMap& params) : StdObject(params) {}
  Object* Clone() override { return new PayingShip(*this); }
  bool Do(int command, void* data) override {
    // Command 18 asks for energy: the whole amount is taken or, when the store holds less, nothing
    // and the answer is false. An amount equal to the store is paid.
    if (command != 18) return StdObject::Do(command, data);
    const float amount = *static_cast<float*>(data);
    if (amount > energy) return false;
    energy -= amount;
    return true;
  }
  float energy = 1000;

 protected:
  // Only the base is copied, so a clone begins with a full store of 1000 whatever the original has
  // left.
  PayingShip(const PayingShip& other) : StdObject(other) {}
};

class LocalEventClient : public RecordingEventClient {
 public:
  void LocalEvent(int32_t type, void* data) override {
    if (type == 11) texts.emplace_back(static_cast<const char*>(data));
    if (type == 12)
      noEnergy.push_back(std::vector<int32_t>(static_cast<int32_t*>(data), static_cast<int32_t*>(data) + 4));
  }
  std::vector<std::string> texts;
  std::vector<std::vector<int32_t>> noEnergy;
};

struct MineLaid {
  uint8_t code = 0;
  uint32_t item = 0;
  uint32_t count = 0;
  uint32_t classId = 0;
  bool operator==(const MineLaid&) const = default;
};

class MineLayerTest : public StdObjectTest {
 protected:
  MineLayerTest() {
    g_object_manager = &manager;
    manager.RegisterDef("ProxMine", new StdMineFactory, kMineClass);
    ship = Enter(Make<PayingShip>({}, kLocal, 1));
    ship->AddRef();
  }
  // Layers and ship are released while the engine and the manager still exist, and the global
  // pointer is cleared before the manager goes.
  ~MineLayerTest() override {
    for (MineAddOn* layer : layers) layer->Release();
    ship->Release();
    engine.Clear();
    g_object_manager = nullptr;
  }
  MineAddOn* Layer(std::initializer_list<std::pair<const char*, const char*>> entries, int32_t mines) {
    ParameterMap params;
    SetParams(params, entries);
    auto* layer = new MineAddOn({"layer", 1}, params);
    layer->m_itemId = 77;
    // The count goes in after the parameters because it is held to MaxMines, which must be known
    // by then.
    layer->SetValue(ADDON_AMMO, &mines);
    layers.push_back(layer);
    return layer;
  }
  std::vector<MineLaid> Laid() const {
    std::vector<MineLaid> laid;
    for (const auto& sent : client.sent) {
      // No event is skipped: whatever the client was sent is read as a mine event, from a copy so
      // that the recorded one stays as it was.
      EventBuf event = sent.event;
      event.StartRead();
      MineLaid m;
      EXPECT_TRUE(event.GetByte(m.code, 2) && event.GetInt(m.item, 0) && event.GetInt(m.count, 0) &&
                  event.GetInt(m.classId, 0));
      EXPECT_EQ(sent.destination, 0x80000000u);
      laid.push_back(m);
    }
    return laid;
  }
  // Holds the trigger for the steps; answers the steps that laid a mine and
  // those that clicked.
  void Hold(MineAddOn* layer, int steps, std::vector<int>& laidSteps, std::vector<int>& clickSteps) {
    for (int step = 0; step < steps; ++step) {
      // The counts from before the step tell whether it sent an event or a text. Fire comes first,
      // so step 0 can act before any time has passed.
      const size_t sent = client.sent.size();
      const size_t texts = client.texts.size();
      layer->Fire(0, InventoryItemHandle(), ship);
      layer->Update(0.032f);
      if (client.sent.size() > sent) laidSteps.push_back(step);
      if (client.texts.size() > texts) clickSteps.push_back(step);
    }
  }

  ObjectManager manager;
  LocalEventClient client;
  PayingShip* ship = nullptr;
  std::vector<MineAddOn*> layers;
};

// 1.5 / 0.032 = 46.9, so the timer ends in the 47th update. Clicks keep the same pace as mines and
// cost no energy: three mines take 30 of 1000.
TEST_F(MineLayerTest, HeldTriggerLaysEachMineAfterTheDelayThenClicks) {
  MineAddOn* layer = Layer({{"Delay", "1.5"}, {"ObjectType", "ProxMine"}, {"EnergyUsage", "10"}}, 3);
  std::vector<int> laid, clicks;
  Hold(layer, 200, laid, clicks);
  // 1.5 s are 47 steps of 32 ms.
  EXPECT_EQ(laid, (std::vector<int>{0, 47, 94}));
  EXPECT_EQ(clicks, (std::vector<int>{141, 188}));
  EXPECT_EQ(client.texts[0], "<CLICK!> Out of mines!");
  EXPECT_EQ(Laid(), std::vector<MineLaid>(3, MineLaid{kMineLaidEvent, 77, 1, kMineClass}));
  EXPECT_EQ(layer->m_mines, 0);
  EXPECT_FLOAT_EQ(ship->energy, 970);
}

// With the delay left at its default of 1.5 s, tries fall on steps 0 and 47 of the 50, hence two
// reports. The need of 10.7 is reported as 10, and the mines stay at 3.
TEST_F(MineLayerTest, WithoutEnergyItReportsAndTriesAgainAfterTheDelay) {
  MineAddOn* layer = Layer({{"EnergyUsage", "10.7"}}, 3);
  ship->energy = 5;
  std::vector<int> laid, clicks;
  Hold(layer, 50, laid, clicks);
  EXPECT_TRUE(laid.empty());
  // An unknown class goes as it is.
  EXPECT_EQ(client.noEnergy, (std::vector<std::vector<int32_t>>(2, {0xFFFF, 77, 10, 0})));
  EXPECT_EQ(layer->m_mines, 3);
  ship->energy = 100;
  // The last failed try left the timer running; the reset ends it, so a single step is enough to
  // lay a mine.
  layer->SetValue(ADDON_RESET, nullptr);
  Hold(layer, 1, laid, clicks);
  EXPECT_EQ(Laid(), (std::vector<MineLaid>{{kMineLaidEvent, 77, 1, 0xFFFF}}));
}

TEST_F(MineLayerTest, CountIsHeldWithinTheMagazine) {
  MineAddOn* layer = Layer({{"MaxMines", "5"}}, 2);
  // The cases build on each other, starting from 2 mines: 2 + 10 is held to 5, 0 - 1 to 0. The
  // last adds 0x7FFFFFFF to 2, more than a signed 32-bit integer can hold, and must still end at 5
  // instead of wrapping below zero.
  const struct {
    int code;
    int32_t value;
    int32_t expected;
  } cases[] = {{ADDON_ADD_AMMO, 10, 5}, {ADDON_AMMO, 9, 5},     {ADDON_AMMO, -3, 0},
               {ADDON_ADD_AMMO, -1, 0}, {ADDON_ADD_AMMO, 2, 2}, {ADDON_ADD_AMMO, 0x7FFFFFFF, 5}};
  for (const auto& c : cases) {
    int32_t value = c.value;
    layer->SetValue(c.code, &value);
    EXPECT_EQ(layer->m_mines, c.expected) << c.code << " " << c.value;
    EXPECT_FLOAT_EQ(layer->GetValue(ADDON_AMMO), static_cast<float>(c.expected));
  }
  float refire = 0.75f;
  layer->SetValue(ADDON_REFIRE_TIME, &refire);
  EXPECT_FLOAT_EQ(layer->GetValue(ADDON_REFIRE_TIME), 0.75f);
  EXPECT_FLOAT_EQ(layer->GetValue(ADDON_MAX_AMMO), 5);
  EXPECT_FLOAT_EQ(layer->GetValue(ADDON_DELAY), 1.5f);

  // A redefinition keeps the count and the timer; a clone copies them.
  ParameterMap again;
  SetParams(again, {{"MaxMines", "8"}, {"Delay", "3"}});
  // The count of 5 stood at the old limit and the new one is 8; the load neither refills nor
  // empties it.
  layer->LoadParameters(again);
  EXPECT_EQ(layer->m_mines, 5);
  EXPECT_FLOAT_EQ(layer->m_refireTime, 0.75f);
  EXPECT_FLOAT_EQ(layer->m_delay, 3);
  AddOn* copy = layer->Clone();
  EXPECT_FLOAT_EQ(copy->GetValue(ADDON_AMMO), 5);
  EXPECT_FLOAT_EQ(copy->GetValue(ADDON_MAX_AMMO), 8);
  copy->Release();
}

// The add-on manager picks the class from Type, and the cast shows that 4 gives a MineAddOn. The
// layer is released before the definitions are cleared.
TEST_F(MineLayerTest, TypeFourDefinitionsBuildMineLayers) {
  AddOnManager addOns;
  ParameterMap params;
  SetParams(params, {{"Type", "4"}, {"MaxMines", "7"}});
  ASSERT_EQ(addOns.AddDef("layer", params), 1);
  AddOn* layer = addOns.CreateAddOn("layer");
  ASSERT_NE(dynamic_cast<MineAddOn*>(layer), nullptr);
  EXPECT_FLOAT_EQ(layer->GetValue(ADDON_MAX_AMMO), 7);
  layer->Release();
  addOns.Clear();
  DestroyParameterTableLoaders();
}

}  // namespace
}  // namespace kestest

// The session's game commands: their order in the command list, the throttle,
// the window toggles, the weapon groups and "Activate" with its event.
#include "client/session/builtincommands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/base/eventbaseclient.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "tests/client/flightfixture.h"
#include "wgafnet/msgbuf.h"

namespace {

// Runs the registered commands by name and observes what they do from two sides. Script events go
// through the Lua function ProcessEvent into the table events, which Events() joins and empties;
// network events go to RecordingEvents, which stands in as TheEventClient and keeps them for
// Decode. The fixture defines the script functions and registers the commands before a test body
// starts, so a test only has to set up a ship or turret, invoke, and compare. Commands also act on
// globals, which the destructor puts back.
class RecordingEvents : public EventBaseClient {
 public:
  struct Sent {
    EventBuf event;
    uint32_t destination;
  };
  void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t) override { sent.push_back({event, destination}); }
  void LocalEvent(int32_t, void*) override {}
  std::vector<Sent> sent;
};

class BuiltinCommandsTest : public flighttest::FlightTest {
 protected:
  BuiltinCommandsTest() {
    Lua();
    // OpenConsole records the Lua type as well as the value of each argument. The count from
    // select('#') includes empty strings, and the parentheses around select(i, ...) cut its
    // result, which is argument i and all after it, down to one value.
    Run(R"(
      events = {}
      function ProcessEvent(name) events[#events + 1] = name end
      function OpenConsole(...)
        local line = 'OpenConsole'
        for i = 1, select('#', ...) do line = line .. ' ' .. type((select(i, ...))) .. ':' .. (select(i, ...)) end
        events[#events + 1] = line
      end
    )");
    RegisterBuiltinCommands();
    TheEventClient = &sent;
  }
  ~BuiltinCommandsTest() override {
    // The client pointer refers to a member of this fixture, so it is cleared before that member
    // is destroyed.
    TheEventClient = nullptr;
    g_jump_destination_id = 0;
    // The toggle test leaves this at 0 and relies on finding it at 1, so the start value is
    // restored here.
    g_cvars.autoaim = 1;
    ResetAutoAimGate();
  }

  // The ASSERT leaves only this helper, so a test goes on after an unknown command name, with the
  // failure recorded.
  void Invoke(const char* name, std::vector<std::string> words = {}, int value = kPressValue) {
    BaseEvent* command = FindCommand(name);
    ASSERT_NE(command, nullptr) << name;
    CommandArgs args;
    // The argument pointers lead into the by-value words, whose characters are writable and live
    // until Invoke returns.
    for (std::string& word : words) args.push_back(word.data());
    command->Invoke(value, args);
  }
  // The events fired since the last call, joined by ','.
  std::string Events() {
    std::string text = Eval("table.concat(events, ',')");
    Run("events = {}");
    return text;
  }
  // A controlled ship whose power cell holds energy of 100.
  ShipItem* ControlShipWithEnergy(float energy) {
    ShipItem* item = FlyShip(100);
    AddonItem* cell = MakeProbeItem(21, 10, &journal);
    item->ConnectAddOn(cell, 1);
    // A maximum of 100 makes the energy read as a percentage. The cast relies on MakeProbeItem
    // producing a ProbeAddOn.
    static_cast<kestest::ProbeAddOn*>(cell->m_addOn)->values[ADDON_POWER_MAXIMUM] = 100;
    ship->m_energy = energy;
    Control(item);
    return item;
  }
  // The bytes of a sent activation event, decoded: kind, level, then the
  // four bytes of the jump destination; -1 for a byte that is not there.
  static std::vector<int> Decode(const EventBuf& sentEvent) {
    // Reading starts on a copy because the recorded event is const.
    EventBuf event(sentEvent);
    event.StartRead();
    std::vector<int> bytes;
    for (int i = 0; i < 6; ++i) {
      uint8_t byte = 0;
      bytes.push_back(event.GetByte(byte, i == 0 ? 2 : 0) ? byte : -1);
    }
    // The loop asks for exactly six bytes: a shorter event shows up as -1 entries, a longer one is
    // caught here.
    EXPECT_FALSE(event.HasUnreadBits());
    return bytes;
  }

  RecordingEvents sent;
};

TEST_F(BuiltinCommandsTest, CommandsAreLinkedInTableOrderSoTheLastIsFoundFirst) {
  const std::vector<std::string> table = {
      "Throttle", "Activate", "ConsoleToggle",   "Quit",          "Help",          "nav",     "Jettison", "+TopList",
      "-TopList", "CharInfo", "toggleinventory", "FlyModeToggle", "toggleautoaim", "Weapon1", "Weapon2",  "Missile1",
      "Missile2", "Missile3", "Mine1",           "Weapon3",       "Weapon4",       "Weapon5", "Weapon6"};
  // The newest commands first: the game commands, then those linked before.
  std::vector<std::string> linked;
  // The list runs from newest to oldest, so inserting at the front restores registration order.
  // The size limit stops the walk after the 23 game commands, before any linked earlier.
  for (BaseEvent* e = CommandList; e && linked.size() < table.size(); e = e->next)
    linked.insert(linked.begin(), e->name);
  EXPECT_EQ(linked, table);
  EXPECT_EQ(CommandList->kind, BaseEvent::kCommand);
  EXPECT_EQ(FindCommand("Throttle")->kind, BaseEvent::kAnalog);
}

TEST_F(BuiltinCommandsTest, ThrottleMapsTheAnalogRangeOntoTheDesiredSpeed) {
  // The three points lie on the line (value + 1000) / 2000, so the centre position 0 asks for half
  // speed.
  for (const auto& [value, speed] : {std::pair{-1000, 0.0f}, {0, 0.5f}, {1000, 1.0f}}) {
    Invoke("Throttle", {}, value);
    EXPECT_FLOAT_EQ(g_desired_speed, speed) << value;
  }
}

TEST_F(BuiltinCommandsTest, TogglesFireTheirEventsAndCallTheirFunctions) {
  const std::pair<const char*, const char*> fires[] = {{"Quit", "SYSMENU_TOGGLE"},
                                                       {"nav", "NAVMENU_TOGGLE"},
                                                       {"Jettison", "JETTISONMENU_TOGGLE"},
                                                       {"+TopList", "PLAYERLIST_TOGGLE"},
                                                       {"-TopList", "PLAYERLIST_CLOSE"},
                                                       {"CharInfo", "CHARINFOMENU_TOGGLE"},
                                                       {"toggleinventory", "HUD_INVENTORY_TOGGLE"}};
  // Events() empties the table on every pass, so an extra event from one command would show in
  // that command's own comparison.
  for (const auto& [name, event] : fires) {
    Invoke(name);
    EXPECT_EQ(Events(), event) << name;
  }

  // "12" must arrive as a string, not a number, and the empty word must still count as an
  // argument.
  Invoke("ConsoleToggle", {"say", "12", ""});
  EXPECT_EQ(Events(), "OpenConsole string:say string:12 string:");
  // A missing function is skipped without a word.
  Invoke("Help", {"x"});
  EXPECT_EQ(Events(), "");

  Invoke("FlyModeToggle");
  EXPECT_EQ(g_cvars.flymodeflag, 1);
  Invoke("FlyModeToggle");
  EXPECT_EQ(g_cvars.flymodeflag, 0);
  EXPECT_EQ(Events(), "FLIGHT_MODE_CHANGED,FLIGHT_MODE_CHANGED");

  Invoke("toggleautoaim");
  EXPECT_EQ(g_cvars.autoaim, 0);
  EXPECT_EQ(Events(), "AUTOAIM_MODE_CHANGED");
}

TEST_F(BuiltinCommandsTest, WeaponGroupsNeedAControlledShip) {
  Invoke("Weapon3");
  EXPECT_EQ(Events(), "");

  ShipItem* item = ControlShipWithEnergy(0);
  // Every group fires the gun at port 2, so each may be selected.
  ASSERT_EQ(item->ConnectAddOn(MakeProbeItem(22, 10, &journal), 2), 1);
  // The 18 groups form three sets of six: primary 0 to 5, secondary 6 to 11, tertiary 12 to 17.
  // One choice n selects n, n + 6 and n + 12, so Weapon3 gives 2, 8 and 14.
  item->m_weaponGroups.assign(18, std::vector<uint32_t>{2});
  for (const char* name : {"Weapon3", "Missile1"}) {
    // Weapon1 first moves the selection away from group 2; otherwise Missile1 would pass on what
    // Weapon3 left selected. It also accounts for the first of the two events.
    Invoke("Weapon1");
    Invoke(name);
    ShipEnergyInfo info;
    ASSERT_TRUE(item->GetEnergyStatus(info));
    EXPECT_EQ(info.primaryGroup, 2u) << name;
    EXPECT_EQ(info.secondaryGroup, 8u) << name;
    EXPECT_EQ(info.tertiaryGroup, 14u) << name;
    EXPECT_EQ(Events(), "WEAPON_GROUP_CHANGED,WEAPON_GROUP_CHANGED") << name;
  }
  Invoke("Weapon6");
  ShipEnergyInfo info;
  ASSERT_TRUE(item->GetEnergyStatus(info));
  EXPECT_EQ(info.primaryGroup, 5u);
  EXPECT_EQ(info.tertiaryGroup, 17u);
}

TEST_F(BuiltinCommandsTest, ActivateSendsTheEnergyLevelAndJumpDestination) {
  Invoke("Activate");
  EXPECT_TRUE(sent.sent.empty());
  EXPECT_EQ(Events(), "");

  ControlShipWithEnergy(50);
  // Four different bytes make the byte order visible: the event carries the lowest byte first, 4,
  // 3, 2, 1.
  g_jump_destination_id = 0x01020304;
  Invoke("Activate");
  ASSERT_EQ(sent.sent.size(), 1u);
  EXPECT_EQ(sent.sent[0].destination, 0x80000000u);
  // Half of the cell's maximum scales to 50 / 100 * 255 = 127.5, which is cut to 127.
  EXPECT_EQ(Decode(sent.sent[0].event), (std::vector<int>{20, 127, 4, 3, 2, 1}));
  EXPECT_EQ(Events(), "ACTIVATE");

  // The script takes the values instead of the server.
  Run("function Activate_cmd(a, jump) events[#events + 1] = 'cmd ' .. a .. ' ' .. jump end");
  ship->m_energy = 1000;  // more than the cell holds: the level stays 255
  Invoke("Activate");
  // The count is still 1, from the first activation: with Activate_cmd defined nothing more is
  // sent, though the ACTIVATE event still fires.
  EXPECT_EQ(sent.sent.size(), 1u);
  EXPECT_EQ(Events(), "cmd 255 16909060,ACTIVATE");

  // While a cinematic runs, the command does nothing, not even calling the script. The global
  // points at a local and is cleared before that goes out of scope.
  Cinematic running;
  g_current_cinematic = &running;
  Invoke("Activate");
  g_current_cinematic = nullptr;
  EXPECT_EQ(Events(), "");
}

TEST_F(BuiltinCommandsTest, ActivateInATurretWithoutAShipSendsFullEnergy) {
  InventoryItemManager itemManager;
  g_inventory_item_manager = &itemManager;
  RegisterItemTypeCreators(itemManager);
  DefineAddOn("Blaster01", {{"Type", "0"}, {"MaxAmmo", "50"}});
  ParameterMap params;
  kestest::SetParams(params, {{"AddOn", "Blaster01"}});
  DefDescription head;
  head.name = "BlasterItem";
  head.className = "addon";
  const uint32_t blaster = itemManager.DefineItem(head, params, InventoryItemManager::kHashedId);
  StdShip* turretShip = MakeShipItem(30)->CreateShip({10, 0, 0}, {}, {}, {});
  turretShip->id = MakeObjectKey(7, 42);
  turretShip->AddToWorld(false);
  EnterTurret(blaster, turretShip, 3, -1);
  ASSERT_TRUE(TurretManned());

  // A negative id goes out in two's complement: -2 is 0xFFFFFFFE, so the bytes are fe, ff, ff, ff.
  g_jump_destination_id = -2;
  Invoke("Activate");
  ASSERT_EQ(sent.sent.size(), 1u);
  EXPECT_EQ(Decode(sent.sent[0].event), (std::vector<int>{20, 255, 0xfe, 0xff, 0xff, 0xff}));
  EXPECT_EQ(Events(), "ACTIVATE");

  // The turret is left while the manager that defined its gun still exists; then the manager is
  // destroyed and the global that points at this local is cleared.
  ResetTurret();
  itemManager.Destroy();
  g_inventory_item_manager = nullptr;
}

}  // namespace

// Game events: where a sent event goes by its destination, received events
// before and after the local id is known, and the local events of the world
// objects.
#include <gtest/gtest.h>

#include "client/base/eventbaseclient.h"
#include "objects/wgafobject.h"
#include "tests/client/sessionfixture.h"

namespace {

using sessiontest::Buf;
using sessiontest::EventOfKind;
using sessiontest::RecordingNetwork;
using sessiontest::SessionTest;

constexpr uint16_t kLocalOwner = 12;

class GameEvents : public SessionTest {
 protected:
  // Most tests need a known local id, so it is set here; those about the time before login put it
  // back to 0.
  GameEvents() : network(UseRecordingNetwork()) { engine->m_objects.m_LocalOwner = kLocalOwner; }
  RecordingNetwork& network;
};

TEST_F(GameEvents, TheDestinationDecidesBetweenTheServerAndThisClient) {
  struct Case {
    uint32_t destination;
    bool toServer;
    bool here;
  };
  // Destinations starting with hex digit A or C go both ways, those with 8 or B only to the
  // server. A plain id stays here only if it equals the local owner as a whole: 0x10000000 | 12 is
  // a different number from 12, so it is sent out.
  const Case cases[] = {
      {kLocalOwner, false, true},
      {0xA0000001u, true, true},
      {0xC0000000u, true, true},
      {0xCFFFFFFFu, true, true},
      {0x80000000u, true, false},
      {0xB0000000u, true, false},
      {0x10000000u | kLocalOwner, true, false},
      {kLocalOwner + 1, true, false},
  };
  EventBuf event = EventOfKind(17);
  for (const Case& c : cases) {
    // Emptied for each case, so the size checked below tells whether this one send reached the
    // network.
    network.sent.clear();
    engine->SendGameEvent(event, c.destination, 99);

    ASSERT_EQ(network.sent.size(), c.toServer ? 1u : 0u) << std::hex << c.destination;
    if (c.toServer) {
      EXPECT_EQ(network.sent[0].destination, c.destination);
      EXPECT_EQ(network.sent[0].bits, event.BitLength());
    }
    // The delivered line ends in 0, not in the 99 passed to SendGameEvent.
    const std::vector<std::string> here = {"GameEvent " + Buf(event) + " " + std::to_string(c.destination) + " 0"};
    EXPECT_EQ(Calls(), c.here ? here : std::vector<std::string>{}) << std::hex << c.destination;
  }
}

TEST_F(GameEvents, WhileNotLoggedInTheScriptsHearOfEveryEventForTheServer) {
  // The recording network still takes both server events in this state, hence the two entries in
  // its list. For 0xC0000000 (3221225472) the send hook runs before the local delivery, and the
  // event for owner 12 never triggers that hook.
  network.loggedIn = false;
  EventBuf event = EventOfKind(4);
  engine->SendGameEvent(event, 0x80000000u, 7);
  engine->SendGameEvent(event, 0xC0000000u, 7);
  engine->SendGameEvent(event, kLocalOwner, 7);
  EXPECT_EQ(network.sent.size(), 2u);
  const std::string b = Buf(event);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"onSendGameEvent " + b + " 2147483648 0",
                                               "onSendGameEvent " + b + " 3221225472 0",
                                               "GameEvent " + b + " 3221225472 0", "GameEvent " + b + " 12 0"}));
}

// Before the login gave this client its owner id only events of kind 2 are
// delivered, read on past their first byte.
TEST_F(GameEvents, BeforeTheLocalIdIsKnownOnlyKindTwoIsDelivered) {
  // An owner of 0 means that no id has been given yet.
  engine->m_objects.m_LocalOwner = 0;
  // The message about the dropped event needs this level; without it the GameLog and chat lines
  // expected below would be missing.
  g_log_verbosity = 2;
  EventBuf login = EventOfKind(2);
  EventBuf other = EventOfKind(3);
  // Where the first byte's code ends.
  EventBuf kindOnly;
  // Holding nothing but the kind, this buffer's bit length is the position from which the
  // delivered login event is read on.
  kindOnly.PutByte(2, 2);
  kindOnly.FinishWrite();
  const int32_t afterKind = kindOnly.BitLength();
  engine->GameEvent(&login, 40, 0);
  engine->GameEvent(&other, 40, 0);
  // The event of kind 3 leaves no GameEvent line, only the log message and the same text passed on
  // to the scripts as a chat event.
  EXPECT_EQ(CallsAfterDelivery(),
            (std::vector<std::string>{"GameEvent " + Buf(login, afterKind) + " 40 0",
                                      "GameLog GameEvent: weird; I don't have my ID yet\n",
                                      "ProcessEvent CHAT_MSG_PRINT {msg=GameEvent: weird; I don't have my ID yet\n}"}));

  // Once the id is known every event passes from its start.
  engine->m_objects.m_LocalOwner = kLocalOwner;
  // The dropped delivery had already read the kind, so the event is rewound before it is delivered
  // again.
  other.StartRead();
  engine->GameEvent(&other, 41, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{"GameEvent " + Buf(other) + " 41 0"});
}

// The verbosity is not raised here, so an event arriving without a local id leaves no trace at
// all. The event is also empty, which must not upset the check of its kind.
TEST_F(GameEvents, TheDroppedEventIsLoggedOnlyFromLevelTwo) {
  engine->m_objects.m_LocalOwner = 0;
  EventBuf empty;
  empty.FinishWrite();
  engine->GameEvent(&empty, 1, 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
}

TEST_F(GameEvents, LocalEventsReachTheirScriptFunctions) {
  ASSERT_EQ(sessiontest::RunChunk(L(), R"(
    function Registered() record('Registered') end
    registered = Registered
  )"),
            "");
  lua_getglobal(L(), "registered");
  // luaL_ref pops the function and returns an integer key for it; the registry call event is given
  // a pointer to that integer.
  int reference = luaL_ref(L(), LUA_REGISTRYINDEX);

  // The script values count references on the objects; the test holds its
  // own, dropped once the values are collected.
  auto* zone = new WGAFObject;
  auto* ship = new WGAFObject;
  zone->AddRef();
  ship->AddRef();
  ZoneEventData entered{zone, ship};
  // A null object must reach the script as nil, as must the null name in the unnamed trigger
  // below.
  ZoneEventData left{zone, nullptr};
  TriggerEventData trigger{"gate", 3};
  TriggerEventData unnamed{nullptr, -4};
  // The last value is above 2147483647: read as a signed 32-bit number it would reach the script
  // as -294967296.
  uint32_t status[4] = {1, 2, 3, 4000000000u};
  int noFunction = LUA_REFNIL;

  // Thirteen events are fired but ten lines are expected: kinds 4 and 13 and the call with
  // LUA_REFNIL record nothing.
  engine->LocalEvent(4, status);
  engine->LocalEvent(13, status);
  engine->LocalEvent(kLocalEnterZone, &entered);
  engine->LocalEvent(kLocalLeaveZone, &left);
  engine->LocalEvent(kLocalRegistryCall, &reference);
  engine->LocalEvent(kLocalRegistryCall, &noFunction);
  engine->LocalEvent(kLocalTrigger, &trigger);
  engine->LocalEvent(kLocalTrigger, &unnamed);
  engine->LocalEvent(kLocalShipStatus, status);
  engine->LocalEvent(kLocalAttacker, status);
  // For text events the data pointer is the string itself, not the address of a struct, and null
  // becomes nil.
  engine->LocalEvent(kLocalText, const_cast<char*>("low energy"));
  engine->LocalEvent(kLocalText, nullptr);
  engine->LocalEvent(kLocalShotRefused, status);

  EXPECT_EQ(Calls(), (std::vector<std::string>{"ZoneTrigger EnterZone userdata userdata",
                                               "ZoneTrigger LeaveZone userdata nil", "Registered", "OnTrigger gate 3",
                                               "OnTrigger nil -4", "LocalGameEvent 9 1 2 3 4000000000",
                                               "LocalGameEvent 10 1 2 3 4000000000", "LocalGameEvent 11 low energy",
                                               "LocalGameEvent 11 nil", "LocalGameEvent 12 1 2 3 4000000000"}));
  // The reference stays in the registry.
  lua_rawgeti(L(), LUA_REGISTRYINDEX, reference);
  EXPECT_TRUE(lua_isfunction(L(), -1));
  lua_pop(L(), 1);
  luaL_unref(L(), LUA_REGISTRYINDEX, reference);
  // A value left on the stack by one of the event calls would show here, and could also keep an
  // object alive through the collection that follows.
  EXPECT_EQ(lua_gettop(L()), 0);
  // The userdata made for the zone events hold references until they are collected, so a full
  // collection must come before the counts are checked. The remaining 1 is the test's own AddRef.
  lua_gc(L(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(zone->refCount, 1);
  EXPECT_EQ(ship->refCount, 1);
  zone->Release();
  ship->Release();
}

}  // namespace

// The session's receivers of the network client's events: what reaches the
// object engine and which script function is called with what.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "gk/logrepeats.h"
#include "objects/wgafobject.h"
#include "tests/client/sessionfixture.h"

namespace {

using sessiontest::Buf;
using sessiontest::EventOfKind;
using sessiontest::kPlainClass;
using sessiontest::RunChunk;
using sessiontest::SessionTest;
using sessiontest::StateAt;

class SessionEvents : public SessionTest {};

TEST_F(SessionEvents, AnAddOfAnUnknownClassGoesToUnknownObjectAddWithACopyOfTheState) {
  EventBuf state = StateAt(1, 2, 3);
  // Bit 15 marks a player ship; the low 15 bits name no class.
  engine->ObjectAdd(3, 4, 0x8000 | 7, &state);
  engine->ObjectAdd(3, 5, 0x8000 | kPlainClass, &state);

  EXPECT_EQ(Calls(), (std::vector<std::string>{"UnknownObjectAdd 3 4 32775 " + Buf(state), "ObjectAdd 3 5 32773"}));
  EXPECT_FALSE(InWorld(3, 4));
  ASSERT_TRUE(InWorld(3, 5));
  Object* ship = engine->m_objects.GetObjectByID(MakeObjectKey(3, 5));
  EXPECT_EQ(ship->classId, 0x8000 | kPlainClass);
  EXPECT_EQ(ship->position.y, 2.0f);
}

// The bytes of a state as a huge position's line shows them: the first 32,
// and "..." for more.
std::string ShownBytes(const EncodeBuffer& state) {
  std::string shown;
  char byte[8];
  for (int32_t i = 0; i < std::min(state.m_len, 32); ++i) {
    std::snprintf(byte, sizeof(byte), "%02x", state.m_buf[i]);
    if (i > 0) shown += ' ';
    shown += byte;
  }
  return shown + (state.m_len > 32 ? " ..." : "");
}

// The script calls heard, less the log's own (its lines, whose texts go to
// logged, and their chat events).
std::vector<std::string> Heard(const std::vector<std::string>& calls, std::vector<std::string>* logged) {
  std::vector<std::string> heard;
  for (const std::string& call : calls) {
    if (call.rfind("GameLog ", 0) == 0) {
      if (logged) logged->push_back(call.substr(8));
    } else if (call.rfind("ProcessEvent", 0) != 0) {
      heard.push_back(call);
    }
  }
  return heard;
}

// Coordinates beyond 1500000 (or no number at all) mark a broken state: it
// is logged with its identity, its length and its first bytes (never more,
// however long the server made it), the object is not kept, and the script
// still hears of the add.
TEST_F(SessionEvents, AnAddAtAHugePositionIsLoggedAndNotKept) {
  struct Case {
    float x, y, z;
    bool kept;
    int padding;  // bytes the server adds after the state
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {1500000.0f, 0, 0, true, 0},     {1500000.5f, 0, 0, false, 0}, {0, -1500000.0f, 0, true, 0},
      {0, -1500000.5f, 0, false, 0},   {0, 0, 2.0e9f, false, 0},     {0, 0, nan, false, 0},
      {-1500000.0f, 0, 1500000.0f, true, 0}, {3.0e7f, 0, 0, false, 1900},
  };
  uint16_t serial = 1;
  for (const Case& c : cases) {
    EventBuf state;
    {
      WGAFObject writer;
      writer.position = Float3{c.x, c.y, c.z};
      writer.WriteState(&state);
      for (int i = 0; i < c.padding; ++i) state.PutByte(static_cast<uint8_t>(i), 0);
      state.FinishWrite();
      state.StartRead();
    }
    engine->ObjectAdd(2, serial, kPlainClass, &state);
    // Each case as a session of its own: its first line is written.
    engine->m_objects.m_EngineLines.End(g_game_log);

    const std::string where = std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z);
    EXPECT_EQ(InWorld(2, serial), c.kept) << where;
    std::vector<std::string> logged;
    EXPECT_EQ(Heard(CallsAfterDelivery(), &logged), std::vector<std::string>{"ObjectAdd 2 " + std::to_string(serial) + " 5"})
        << where;
    if (c.kept) {
      EXPECT_TRUE(logged.empty()) << where;
    } else {
      EXPECT_EQ(logged, std::vector<std::string>{"tried to add object (2:" + std::to_string(serial) +
                                                 ") type (plain) with huge position: state of " +
                                                 std::to_string(state.m_len) + " bytes: " + ShownBytes(state) + "\n"})
          << where;
    }
    ++serial;
  }
}

TEST_F(SessionEvents, UpdatesOfUnknownAndKnownObjects) {
  EventBuf state = StateAt(10, 0, 0);
  engine->ObjectAdd(2, 1, kPlainClass, &state);
  Calls();

  EventBuf moved = StateAt(20, 0, 0);
  engine->ObjectUpdate(2, 9, &moved);
  engine->ObjectUpdate(2, 1, &moved);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"UnknownObjectUpdate 2 9 " + Buf(moved), "ObjectUpdate 2 1"}));
  auto* object = dynamic_cast<WGAFObject*>(engine->m_objects.GetObjectByID(MakeObjectKey(2, 1)));
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->received.position.x, 20.0f);

  // A huge update removes the object, also while it would only blend toward
  // the new state; the script still hears of it.
  EventBuf huge = StateAt(0, 3.0e6f, 0);
  engine->ObjectUpdate(2, 1, &huge);
  EXPECT_FALSE(InWorld(2, 1));
  std::vector<std::string> logged;
  EXPECT_EQ(Heard(CallsAfterDelivery(), &logged), std::vector<std::string>{"ObjectUpdate 2 1"});
  EXPECT_EQ(logged, std::vector<std::string>{"tried to update object (2:1) type (plain) with huge position: state of " +
                                             std::to_string(huge.m_len) + " bytes: " + ShownBytes(huge) + "\n"});
}

TEST_F(SessionEvents, RemovesOfKnownAndUnknownObjects) {
  EventBuf state = StateAt(0, 0, 0);
  engine->ObjectAdd(2, 1, kPlainClass, &state);
  Calls();
  engine->ObjectRemove(2, 1);
  engine->ObjectRemove(2, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ObjectRemove 2 1", "UnknownObjectRemove 2 1"}));
}

// The client's own objects are its own: a server's add, update or remove
// naming its owner id is said and dropped, and the flown object stays as it
// was (no second add of its id goes back to the server).
TEST_F(SessionEvents, AServerMessageNamingTheClientsOwnObjectIsIgnored) {
  engine->m_objects.m_LocalOwner = 7;
  EventBuf state = StateAt(5, 0, 0);
  engine->ObjectAdd(2, 1, kPlainClass, &state);
  Calls();
  EventBuf own = StateAt(9, 9, 9);
  engine->ObjectAdd(7, 1, kPlainClass, &own);
  own.StartRead();
  engine->ObjectUpdate(7, 1, &own);
  engine->ObjectRemove(7, 1);
  // Another owner's objects are the server's to change.
  engine->ObjectRemove(2, 1);
  std::vector<std::string> heard;
  for (const std::string& call : CallsAfterDelivery())
    if (call.rfind("ProcessEvent", 0) != 0) heard.push_back(call);
  std::vector<std::string> expected;
  for (const char* message : {"ObjectAdd", "ObjectUpdate", "ObjectRemove"})
    expected.push_back(std::string("GameLog weird: the server's ") + message +
                       " names this client's own object (7:1); ignored\n");
  expected.push_back("ObjectRemove 2 1");
  EXPECT_EQ(heard, expected);
  EXPECT_FALSE(InWorld(7, 1));
}

// A server's packets that repeat one such message (three hundred removes of
// the client's own object in each, 3 bytes a message) cost the log, and the
// scripts' GameLog, the first message's line for the connection and the
// count of the others when the connection ends; a packet of adds or updates
// at a huge position logs the first one's state only.
TEST_F(SessionEvents, PacketsRepeatingARefusedMessageCostTheConnectionALineAndACount) {
  sessiontest::RecordingNetwork& network = UseRecordingNetwork();
  engine->m_objects.m_LocalOwner = 7;
  constexpr int kRepeats = 300;
  constexpr int kPackets = 2;
  EventBuf state = StateAt(5, 0, 0);
  EventBuf huge = StateAt(2.0e9f, 0, 0);
  EventBuf wild;
  {
    WGAFObject writer;
    writer.velocity = Float3{std::numeric_limits<float>::infinity(), 0, 0};
    writer.WriteState(&wild);
    wild.FinishWrite();
  }
  const std::string hugeLine =
      "tried to add object (2:1) type (plain) with huge position: state of " + std::to_string(huge.m_len) +
      " bytes: " + ShownBytes(huge);
  struct Case {
    std::string first;  // the first message's log line, without its line end
    int perPacket;      // the lines a packet would cost, one a message
    std::function<void(uint16_t serial)> message;
  } cases[] = {
      {"weird: the server's ObjectRemove names this client's own object (7:1); ignored", kRepeats,
       [&](uint16_t serial) { engine->ObjectRemove(7, serial); }},
      {"weird: the server's ObjectAdd names this client's own object (7:1); ignored", kRepeats,
       [&](uint16_t serial) {
         state.StartRead();
         engine->ObjectAdd(7, serial, kPlainClass, &state);
       }},
      {"weird: the server's ObjectUpdate names this client's own object (7:1); ignored", kRepeats,
       [&](uint16_t serial) {
         state.StartRead();
         engine->ObjectUpdate(7, serial, &state);
       }},
      {hugeLine, kRepeats,
       [&](uint16_t serial) {
         huge.StartRead();
         engine->ObjectAdd(2, serial, kPlainClass, &huge);
       }},
      // Said at verbose level 2 only: game events before the client's id.
      {"GameEvent: weird; I don't have my ID yet", kRepeats,
       [&](uint16_t) {
         EventBuf chat = EventOfKind(40);
         engine->m_objects.m_LocalOwner = 0;
         engine->GameEvent(&chat, 5, 0);
         engine->m_objects.m_LocalOwner = 7;
       }},
      // The object's state readers' lines: a state whose motion is past
      // the float range.
      {"object (3:1): state with a velocity past the float range, read as zero", kRepeats,
       [&](uint16_t serial) {
         wild.StartRead();
         engine->ObjectAdd(3, serial, kPlainClass, &wild);
       }},
      // Said at verbose level 1 only, for each table looked in: removes
      // of objects the session does not have.
      {"unable to remove object 2/1", 2 * kRepeats, [&](uint16_t serial) { engine->ObjectRemove(2, serial); }},
  };
  const int32_t verbosity = std::exchange(g_log_verbosity, 2);
  for (const Case& c : cases) {
    CallsAfterDelivery();
    std::vector<std::string> logged;
    for (int packet = 0; packet < kPackets; ++packet) {
      {
        const GKLogRepeats::Span span(network.packetLines);
        for (int i = 0; i < kRepeats; ++i) c.message(static_cast<uint16_t>(i + 1));
      }
      Heard(CallsAfterDelivery(), &logged);
    }
    EXPECT_EQ(logged, std::vector<std::string>{c.first + "\n"}) << c.first;
    // The connection ends.
    network.packetLines.End(g_game_log);
    logged.clear();
    Heard(CallsAfterDelivery(), &logged);
    EXPECT_EQ(logged, std::vector<std::string>{"left out: " + std::to_string(kPackets * c.perPacket - 1) +
                                               " more of \"" + c.first + "\"\n"})
        << c.first;
  }
  g_log_verbosity = verbosity;
  EXPECT_FALSE(InWorld(7, 1));
}

// Adds naming the client's owner id may come before the event that names
// the id: once the scripts set it, those objects go (each said), the
// server's other objects stay, and later messages naming the id are
// refused as before.
TEST_F(SessionEvents, ObjectsAddedUnderTheClientsOwnIdBeforeItWasKnownGoWhenItIsSet) {
  EventBuf state = StateAt(5, 0, 0);
  engine->ObjectAdd(7, 1, kPlainClass, &state);
  engine->ObjectAdd(7, 2, kPlainClass, &state);
  engine->ObjectAdd(3, 1, kPlainClass, &state);
  ASSERT_EQ(engine->m_objects.remote_objects.Size(), 3u);
  Calls();
  ASSERT_EQ(RunChunk(L(), "OE.SetID(7)"), "");
  EXPECT_EQ(engine->m_objects.GetLocalOwner(), 7);
  EXPECT_EQ(engine->m_objects.remote_objects.Size(), 1u);
  EXPECT_TRUE(InWorld(3, 1));
  // The session's book says its count as the session ends.
  engine->m_objects.m_EngineLines.End(g_game_log);
  engine->ObjectAdd(7, 3, kPlainClass, &state);
  EXPECT_FALSE(InWorld(7, 3));
  std::vector<std::string> heard;
  for (const std::string& call : CallsAfterDelivery())
    if (call.rfind("ProcessEvent", 0) != 0) heard.push_back(call);
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "GameLog weird: the server added object (7:1) under this client's own id before naming it; "
                       "dropped\n",
                       "GameLog left out: 1 more of \"weird: the server added object (7:1) under this client's own id "
                       "before naming it; dropped\"\n",
                       "GameLog weird: the server's ObjectAdd names this client's own object (7:3); ignored\n"}));
  // Setting the same id again drops nothing more.
  ASSERT_EQ(RunChunk(L(), "OE.SetID(7)"), "");
  EXPECT_EQ(engine->m_objects.remote_objects.Size(), 1u);
}

// However many objects the server added under the id (each a message of a
// few bytes), naming it costs the log two lines: the first, and the count
// said with the others of the session's book.
TEST_F(SessionEvents, ManyObjectsAddedUnderTheClientsOwnIdCostTheLogTwoLinesWhenItIsSet) {
  EventBuf state = StateAt(5, 0, 0);
  constexpr int kObjects = 300;
  for (int serial = 1; serial <= kObjects; ++serial) {
    state.StartRead();
    engine->ObjectAdd(7, static_cast<uint16_t>(serial), kPlainClass, &state);
  }
  ASSERT_EQ(engine->m_objects.remote_objects.Size(), static_cast<size_t>(kObjects));
  Calls();
  ASSERT_EQ(RunChunk(L(), "OE.SetID(7)"), "");
  EXPECT_EQ(engine->m_objects.remote_objects.Size(), 0u);
  engine->m_objects.m_EngineLines.End(g_game_log);
  std::vector<std::string> heard;
  for (const std::string& call : CallsAfterDelivery())
    if (call.rfind("GameLog ", 0) == 0) heard.push_back(call);
  const std::string first = "weird: the server added object (7:1) under this client's own id before naming it; dropped";
  EXPECT_EQ(heard, (std::vector<std::string>{"GameLog " + first + "\n",
                                             "GameLog left out: " + std::to_string(kObjects - 1) + " more of \"" +
                                                 first + "\"\n"}));
}

TEST_F(SessionEvents, UsersReachTheScriptsAndARemovedUsersObjectsGoEvenWithoutAScriptFunction) {
  EventBuf state = StateAt(0, 0, 0);
  engine->ObjectAdd(4, 1, kPlainClass, &state);
  engine->ObjectAdd(4, 2, kPlainClass, &state);
  engine->ObjectAdd(6, 1, kPlainClass, &state);
  Calls();

  EventBuf data = EventOfKind(1);
  engine->UserAdd(4, 77, &data);
  engine->UserUpdate(4, &data);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"UserAdd 4 77 " + Buf(data), "UserUpdate 4 " + Buf(data)}));

  ASSERT_EQ(sessiontest::RunChunk(L(), "UserRemove = nil"), "");
  engine->UserRemove(4);
  EXPECT_EQ(Calls(), std::vector<std::string>{});
  EXPECT_FALSE(InWorld(4, 1));
  EXPECT_FALSE(InWorld(4, 2));
  EXPECT_TRUE(InWorld(6, 1));
}

TEST_F(SessionEvents, ServerNotificationsWithAndWithoutAMessage) {
  EventBuf message = EventOfKind(3);
  engine->ServerNotify(0, nullptr);
  engine->ServerNotify(35, &message);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"ServerNotify 0 nil", "ServerNotify 35 " + Buf(message)}));
}

// A script error in a function whose failure is not fatal is reported and
// the session goes on.
TEST_F(SessionEvents, AFailingServerNotifyIsReportedAndSurvived) {
  ASSERT_EQ(sessiontest::RunChunk(L(), "function ServerNotify() error('broken') end"), "");
  testing::internal::CaptureStdout();
  engine->ServerNotify(1, nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("broken"), std::string::npos) << out;
  const auto calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].rfind("logerror ", 0), 0u) << calls[0];
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(SessionEvents, AProblemIsLoggedAndHandedToTheBugReportWhoseErrorsAreDropped) {
  engine->ReportProblem("socket trouble");
  // The line reaches the scripts at the next safe point, after the report.
  EXPECT_EQ(CallsAfterDelivery(),
            (std::vector<std::string>{"SendLuaBugReport socket trouble", "GameLog socket trouble\n",
                                      "ProcessEvent CHAT_MSG_PRINT {msg=socket trouble\n}"}));

  ASSERT_EQ(sessiontest::RunChunk(L(), "function SendLuaBugReport() error('no report') end"), "");
  testing::internal::CaptureStdout();
  engine->ReportProblem("again");
  DeliverScriptLogLines();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // Neither logerror nor anything else hears of the error.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GameLog again\n", "ProcessEvent CHAT_MSG_PRINT {msg=again\n}"}));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(SessionEvents, TheServerClockSteersTheSessionClock) {
  engine->m_clock.Reset(1000);
  engine->SyncServerClock(500000, 20);
  EXPECT_EQ(engine->m_clock.time, 500010);
}

}  // namespace

/*
 * Checks the gknet functions by putting recording objects in place of the session and the network
 * client. The recorders register themselves in the global pointers TheEventClient and
 * TheNetworkClient when constructed and set them to null when destroyed, so a test chooses what
 * exists by what it declares. Lua calls then travel through gknet to the recorders, and the tests
 * compare the stored events and call texts. Chat tests also use a stepped clock, because sending
 * depends on the time since earlier messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/base/eventbaseclient.h"
#include "client/base/networkclient.h"
#include "gk/net/gknet.h"
#include "lua/eventbuffer.h"
#include "tests/lua/luatest.h"
#include "tests/lua/scriptreactor.h"
#include "tests/support/capturedlog.h"
#include "wgafnet/clientif.h"

namespace {

using luatest::RunChunk;
using luatest::ScriptState;

// Holds the event by value, so it can still be decoded after the sending call has returned.
struct SentEvent {
  EventBuf event;
  uint32_t destination;
  uint32_t flags;
};

class RecordingSession : public EventBaseClient {
 public:
  RecordingSession() { TheEventClient = this; }
  ~RecordingSession() override { TheEventClient = nullptr; }
  void SendGameEvent(EventBuf& event, uint32_t destination, uint32_t flags) override {
    sent.push_back({event, destination, flags});
  }
  void LocalEvent(int32_t, void*) override {}
  std::vector<SentEvent> sent;
};

class RecordingNetwork : public WGAFClientIF {
 public:
  RecordingNetwork() { TheNetworkClient = this; }
  ~RecordingNetwork() override { TheNetworkClient = nullptr; }
  int32_t Connect(const char* server, const char* login, const char* password, uint8_t protocol) override {
    calls.push_back(std::string("Connect ") + server + " " + login + " " + password + " " + std::to_string(protocol));
    return 0;
  }
  void Shutdown() override {}
  bool IsLoggedIn() const override { return true; }
  int SetOption(int code, intptr_t value) override {
    calls.push_back("SetOption " + std::to_string(code) + " " + std::to_string(value));
    return 0;
  }
  void AddObject(uint16_t, uint16_t, uint16_t, const EncodeBuffer*) override {}
  void RemoveObject(uint16_t, uint16_t) override {}
  void UpdateObject(uint16_t, uint16_t, const EncodeBuffer*) override {}
  void Reserved() override {}
  void SendGameEvent(uint32_t, const EncodeBuffer*, uint32_t) override {}
  void SendServerRequest(uint8_t number, const EncodeBuffer* body) override {
    // A missing body is recorded as 'none', which keeps it apart from an empty one, recorded as 0.
    calls.push_back("Request " + std::to_string(number) + " " + (body ? std::to_string(body->m_len) : "none"));
  }
  // Returns ten times the index, so the results reveal which statistics were asked for and in what
  // order.
  uint32_t GetStat(int which) override { return static_cast<uint32_t>(which) * 10; }
  int PassThrough(intptr_t, intptr_t) override { return 0; }
  bool CheckPassword(const char* text) override { return std::string(text) == "pw"; }
  void Disconnect(uint32_t reason) override { calls.push_back("Disconnect " + std::to_string(reason)); }
  void ParsePacket(EncodeBuffer*) override {}
  void HandleFragment(EncodeBuffer*) override {}
  std::vector<std::string> calls;
};

// The fields of a chat message in order; the channel is -1 when absent.
struct ChatFields {
  int type;
  std::string text;
  std::string second;
  // Wider than the 32-bit channel on the wire, so that -1 cannot be mistaken for a real channel.
  int64_t channel;
};

// Reads the fields in the order and with the contexts they were written. Nothing in the message
// tells whether a second string follows, so the caller has to say.
ChatFields Decode(const EventBuf& sent, bool withSecond) {
  // Reading moves the position inside the buffer, so a copy is read and the recorded event stays
  // unchanged.
  EventBuf event(sent);
  event.StartRead();
  ChatFields f{-1, "", "", -1};
  uint8_t code = 0, type = 0;
  EXPECT_TRUE(event.GetByte(code, 2));
  EXPECT_EQ(code, 2);
  EXPECT_TRUE(event.GetByte(type, 17));
  f.type = type;
  char* text = event.GetStringAlloc(5);
  f.text = text;
  // GetStringAlloc hands over a buffer that the caller must release with free.
  std::free(text);
  if (withSecond) {
    char* second = event.GetStringAlloc(5);
    f.second = second;
    std::free(second);
  }
  uint32_t channel = 0;
  // The channel is optional and comes last: bits left over at this point mean that one was sent,
  // and after it nothing may remain.
  if (event.HasUnreadBits() && event.GetInt(channel, 0)) f.channel = channel;
  EXPECT_FALSE(event.HasUnreadBits());
  return f;
}

TEST(GkNet, ChatMessagesCarryTheirFields) {
  ScriptState state;
  luatest::SteppedGameClock clock;
  RecordingSession session;
  // The clock stands still during these sends. They pass because their types, or for type 4 their
  // channels, have separate waiting times.
  ASSERT_EQ(RunChunk(state.get(), R"(
    gknet.ResetChatTimes()
    gknet.SendChat('all', 0xC0000000, 9)
    gknet.SendChat('tell', 5, 1, 'Someone')
    gknet.SendChat('say', 0x80000000, 2)
    gknet.SendChannelChat('chan', 0, 4, 3)
    gknet.SendMissionChat('mission', 7, 0x01020304)
    gknet.SendChannelChat('sector', 3, 4, 7)
  )"),
            "");
  ASSERT_EQ(session.sent.size(), 6u);
  struct Expected {
    uint32_t destination;
    ChatFields fields;
  };
  // SendChat to 0xC0000000 adds channel 0, while the sends to 5 and 0x80000000 add none.
  // SendChannelChat includes its channel for destination 0 but drops the 7 for destination 3.
  // SendMissionChat uses type 10 and puts its last argument in the channel field.
  const Expected expected[] = {
      {0xC0000000u, {9, "all", "", 0}}, {5, {1, "tell", "Someone", -1}},      {0x80000000u, {2, "say", "", -1}},
      {0, {4, "chan", "", 3}},          {7, {10, "mission", "", 0x01020304}}, {3, {4, "sector", "", -1}},
  };
  for (size_t i = 0; i < session.sent.size(); ++i) {
    const Expected& want = expected[i];
    SCOPED_TRACE(want.fields.text);
    EXPECT_EQ(session.sent[i].destination, want.destination);
    EXPECT_EQ(session.sent[i].flags, 0u);
    ChatFields got = Decode(session.sent[i].event, !want.fields.second.empty());
    EXPECT_EQ(got.type, want.fields.type);
    EXPECT_EQ(got.text, want.fields.text);
    EXPECT_EQ(got.second, want.fields.second);
    EXPECT_EQ(got.channel, want.fields.channel);
  }
}

TEST(GkNet, FloodControlRefusesEarlyMessages) {
  ScriptState state;
  lua_State* L = state.get();
  luatest::SteppedGameClock clock;
  RecordingSession session;
  kestest::CapturedLog log;
  struct Step {
    int32_t advanceMs;
    const char* call;
    bool sent;
  };
  // Type 2 has to wait 333 ms: 'c' comes 100 ms after 'b' and is refused, 'd' comes 100 + 233 =
  // 333 ms after it and passes. The refused 'c' therefore did not restart the wait. Types 0 and 11
  // have no wait. Type 4 waits per channel: 'k' is 1000 ms after 'i' and too early, 'l' is exactly
  // 30000 ms after it. Types 12 and -1 are never sent.
  const Step steps[] = {
      {0, "gknet.ResetChatTimes()", false},
      {0, "gknet.SendChat('a', 0, 2)", true},  // starts the times: not recorded
      {0, "gknet.SendChat('b', 0, 2)", true},
      {100, "gknet.SendChat('c', 0, 2)", false},
      {233, "gknet.SendChat('d', 0, 2)", true},
      {0, "gknet.SendChat('e', 0, 0)", true},
      {0, "gknet.SendChat('f', 0, 0)", true},
      {0, "gknet.SendChat('g', 0, 11)", true},
      {0, "gknet.SendChat('h', 0, 11)", true},
      {0, "gknet.SendChannelChat('i', 0, 4, 3)", true},
      {500, "gknet.SendChannelChat('j', 0, 4, 5)", true},
      {500, "gknet.SendChannelChat('k', 0, 4, 3)", false},
      {29000, "gknet.SendChannelChat('l', 0, 4, 3)", true},
      {0, "gknet.SendChat('m', 0, 4)", true},  // channel 0 uses the type's time
      {0, "gknet.SendChat('n', 0, 12)", false},
      {0, "gknet.SendChat('o', 0, -1)", false},
  };
  // Counts the sends expected so far, so a refused step is checked by the total staying the same.
  size_t sent = 0;
  for (const Step& step : steps) {
    clock.Advance(step.advanceMs);
    ASSERT_EQ(RunChunk(L, step.call), "") << step.call;
    if (step.sent) ++sent;
    EXPECT_EQ(session.sent.size(), sent) << step.call;
  }
  // The literal is split because a \x escape takes in as many hex digits as follow, and the f's
  // would become part of it. The time left is 333 - 100 = 233 ms, shown as 0.23 seconds.
  EXPECT_THAT(log.text, testing::HasSubstr("\x7f"
                                           "ffffffYou must wait 0.23 seconds before sending this type of message."));
  // After a reset the first message is sent unchecked, and so is the next.
  ASSERT_EQ(RunChunk(L, "gknet.ResetChatTimes() gknet.SendChat('p', 0, 8) gknet.SendChat('q', 0, 8)"), "");
  EXPECT_EQ(session.sent.size(), sent + 2);
  // The second message after the reset was recorded, so a third at the same moment is refused.
  ASSERT_EQ(RunChunk(L, "gknet.SendChat('r', 0, 8)"), "");
  EXPECT_EQ(session.sent.size(), sent + 2);
}

TEST(GkNet, ConnectionFunctionsReachTheNetworkClient) {
  ScriptState state;
  lua_State* L = state.get();
  RecordingSession session;
  RecordingNetwork network;
  // Left-out arguments have defaults: protocol 0 for Connect, reason 0 for Disconnect, and
  // destination 0x80000000 with flags 0 for SendGameEvent.
  ASSERT_EQ(RunChunk(L, R"(
    gknet.Connect('srv', 'name', 'pw', 7)
    gknet.Connect('srv', 12, 'pw')
    gknet.Disconnect()
    gknet.Disconnect(3)
    gknet.SetMSS(1200)
    gknet.SetIPv6Support(1)
    gknet.SendServerRequest(12)
    gknet.SendServerRequest(258)
    b = EventBuffer('abc')
    gknet.SendServerRequest(13, b)
    gknet.SendGameEvent(b)
    gknet.SendGameEvent(b, 0xC0000000, 3)
    stats = {gknet.GetStats()}
    gknet.SetgetaddrinfoTimeout(5)
  )"),
            "");
  // The request number travels as one byte, so 258 arrives as 258 - 256 = 2. A number given as the
  // login is passed on as its text.
  EXPECT_THAT(network.calls, testing::ElementsAre("Connect srv name pw 7", "Connect srv 12 pw 0", "Disconnect 0",
                                                  "Disconnect 3", "SetOption 8 1200", "SetOption 9 1",
                                                  "Request 12 none", "Request 2 none", "Request 13 3"));
  ASSERT_EQ(session.sent.size(), 2u);
  EXPECT_EQ(session.sent[0].destination, 0x80000000u);
  EXPECT_EQ(session.sent[0].flags, 0u);
  EXPECT_EQ(session.sent[0].event.m_len, 3);
  EXPECT_EQ(session.sent[1].destination, 0xC0000000u);
  EXPECT_EQ(session.sent[1].flags, 3u);
  EXPECT_EQ(g_getaddrinfoTimeout.load(), 5);
  // The timeout is a global of the process and would otherwise stay at 5 for later tests.
  g_getaddrinfoTimeout.store(30);
  // Nine values from 20 to 100 mean that GetStats asked for the indexes 2 to 10 in rising order.
  luatest::ExpectEvals(L, {
                              {"table.concat(stats, ' ')", "20 30 40 50 60 70 80 90 100"},
                              {"gknet.VerifyPassword('pw')", "true"},
                              {"gknet.VerifyPassword('no')", "false"},
                              {"gknet.IsConnected()", "true"},
                          });
  // The body of a server request may be left out, but one that is given must be an EventBuffer.
  luatest::ExpectErrors(L, {
                               {"gknet.SendGameEvent(5)", "EventBuffer expected, got number"},
                               {"gknet.SendServerRequest(1, 'x')", "EventBuffer expected, got string"},
                               {"gknet.SendChat()", "string expected, got no value"},
                               {"gknet.SendChat('x', 0)", "number expected, got no value"},
                               {"gknet.Connect('a', 'b')", "string expected, got no value"},
                           });
}

TEST(GkNet, WithoutSessionOrNetworkNothingHappens) {
  ScriptState state;
  // No recorder is declared here, so both global pointers are null. The sending calls return no
  // values and raise no error, while GetStats still returns its nine, so scripts can unpack them
  // without a connection.
  luatest::ExpectEvals(state.get(), {
                                        {"gknet.IsConnected()", "false"},
                                        {"gknet.VerifyPassword('pw')", "false"},
                                        {"select('#', gknet.GetStats())", "9"},
                                        {"select('#', gknet.SendChat('x', 0, 0))", "0"},
                                        {"select('#', gknet.SendGameEvent(EventBuffer()))", "0"},
                                        {"select('#', gknet.Connect('a', 'b', 'c'))", "0"},
                                    });
}

}  // namespace

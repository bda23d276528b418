// A recorded session played back: a session logged in to the loopback test
// server records while the server adds, moves and removes objects, with the
// game clock stepped by hand; a fresh session then plays the recording on
// the same clock. After every frame each object's key, class and written
// state equal what the recording session had at the same clock time.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/base/networkclient.h"
#include "client/mainloop.h"
#include "client/session/demoplayback.h"
#include "client/session/demorecording.h"
#include "gk/net/udpx.h"
#include "objects/object.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/hangbound.h"
#include "tests/support/loginpeer/loginpeer.h"
#include "tests/support/udppeer/transportpeer.h"

namespace {

using sessiontest::kPlainClass;
using sessiontest::StateAt;

constexpr const char* kPassword = "correct horse";
constexpr uint16_t kLocalOwner = 7;
constexpr uint16_t kServerOwner = 3;
constexpr int32_t kFrameMs = 10;

struct ObjectView {
  uint32_t key;
  int32_t classId;
  std::vector<uint8_t> state;
  bool operator==(const ObjectView&) const = default;
};
using SceneView = std::vector<ObjectView>;

void PrintTo(const ObjectView& v, std::ostream* os) {
  *os << std::hex << v.key << "/" << v.classId << ":" << testing::PrintToString(v.state);
}

class DemoReplayThreads : public sessiontest::SessionTest {
 protected:
  DemoReplayThreads() { plat::FreezeClock(0x10000000u); }
  ~DemoReplayThreads() override {
    if (g_demo_playing) StopDemoPlayback(true);
    StopRecording();
    engine.reset();
    peer.reset();
    transport.reset();
    g_game_server_port = kGameServerPort;
    plat::ThawClock();
  }

  WGAFClientInst* Client() const { return static_cast<WGAFClientInst*>(engine->m_network.get()); }

  // Every object of the engine, remote then local, as the recording sees it.
  SceneView View() {
    SceneView view;
    for (const ObjectHashTable* table : {&engine->m_objects.remote_objects, &engine->m_objects.local_objects}) {
      for (ObjectNode* node = table->First(); node; node = node->next) {
        Object& object = *node->value;
        EventBuf state;
        object.WriteState(&state);
        state.FinishWrite();
        view.push_back({MakeObjectKey(object.Owner(), object.Serial()), object.classId,
                        std::vector<uint8_t>(state.m_buf, state.m_buf + state.m_len)});
      }
    }
    return view;
  }

  // One frame of the recording session: the clock steps, what the server
  // sent is received, the engine runs.
  void RecordingFrame() {
    plat::StepClock(kFrameMs);
    engine->m_clock.Tick();
    ASSERT_TRUE(Client()->Worker().WaitProcessed(Client()->RequestsHandedOver(), kestest::kHangBoundMs))
        << "the worker did not answer";
    UDPXcvr* x = Client()->Xcvr();
    plat::PollItem items[1] = {{x->socket, plat::kPollRead, 0}};
    plat::PollSockets(items, 1, 20);
    peer->Pump();
    engine->m_events.ProcessEvents();
    RunSimulation();
    seen[engine->m_clock.Now()] = View();
  }

  std::unique_ptr<kestest::TransportPeer> transport;
  std::unique_ptr<kestest::LoginPeer> peer;
  std::map<int32_t, SceneView> seen;
};

TEST_F(DemoReplayThreads, APlayedRecordingRebuildsTheRecordedSceneFrameByFrame) {
  transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
  peer = std::make_unique<kestest::LoginPeer>(*transport, kPassword, "$2y$04$abcdefghijklmnopqrstuu");
  g_game_server_port = transport->Port();
  ASSERT_EQ(engine->Init(), 1);
  ASSERT_EQ(sessiontest::RunChunk(L(), "gknet.Connect('127.0.0.1', 'pilot', 'correct horse', 7)"), "");
  for (int round = 0; round < 600 && !Client()->IsLoggedIn(); ++round) {
    ASSERT_TRUE(Client()->Worker().WaitProcessed(Client()->RequestsHandedOver(), kestest::kHangBoundMs))
        << "the worker did not answer";
    peer->Pump();
    engine->m_events.ProcessEvents();
    plat::StepClock(kFrameMs);
    engine->m_clock.Tick();
    UDPXcvr* x = Client()->Xcvr();
    plat::PollItem items[2] = {{transport->Socket(), plat::kPollRead, 0}, {x->socket, plat::kPollRead, 0}};
    plat::PollSockets(items, 2, 20);
  }
  ASSERT_TRUE(Client()->IsLoggedIn());
  engine->m_objects.m_LocalOwner = kLocalOwner;
  engine->m_objects.m_TimeMs = engine->m_clock.Now();

  // Recording starts before the first add, as playback starts the engine.
  ASSERT_TRUE(StartRecording("replay.rec"));
  const int32_t start = engine->m_clock.Now();
  // The server's script: two adds, moves, an event and a remove, spread
  // over the frames.
  struct Send {
    int frame;
    std::function<void(EncodeBuffer&)> write;
  };
  EventBuf a = StateAt(100, 0, 0), b = StateAt(-50, 20, 5), a2 = StateAt(140, 3, 0), b2 = StateAt(-60, 25, 5);
  EventBuf event = sessiontest::EventOfKind(30, 4);
  const Send script[] = {
      {2,
       [&](EncodeBuffer& p) {
         p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8), p.PutShort(kPlainClass, 10);
         p.PutPacket(a, 12);
         p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(2, 8), p.PutShort(kPlainClass, 10);
         p.PutPacket(b, 12);
       }},
      {7,
       [&](EncodeBuffer& p) {
         p.PutByte(MSG_OBJECT_UPDATE, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8), p.PutPacket(a2, 12);
         p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(kServerOwner, 7), p.PutPacket(event, 13);
       }},
      {12,
       [&](EncodeBuffer& p) {
         p.PutByte(MSG_OBJECT_UPDATE, 1), p.PutShort(kServerOwner, 7), p.PutShort(2, 8), p.PutPacket(b2, 12);
       }},
      {18, [&](EncodeBuffer& p) { p.PutByte(MSG_OBJECT_REMOVE, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8); }},
  };
  constexpr int kFrames = 24;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (const Send& s : script) {
      if (s.frame == frame) peer->SendPacket(s.write);
    }
    RecordingFrame();
  }
  StopRecording();
  ASSERT_TRUE(InWorld(kServerOwner, 2));
  ASSERT_FALSE(InWorld(kServerOwner, 1));

  // A fresh session without a network plays the recording on the same clock.
  const int32_t stepMs = engine->m_objects.m_StepMs;
  const float stepSeconds = engine->m_objects.m_StepSeconds;
  engine.reset();
  Restart();
  // The step of an initialised session, without its network.
  engine->m_objects.m_StepMs = stepMs;
  engine->m_objects.m_StepSeconds = stepSeconds;
  peer.reset();
  transport.reset();
  ASSERT_TRUE(StartDemoPlayback("replay.rec", 0, true, 0, false));
  ASSERT_EQ(g_demo_playing, 1);
  ASSERT_EQ(engine->m_clock.Now(), start);
  int compared = 0;
  for (const auto& [time, view] : seen) {
    plat::StepClock(kFrameMs);
    engine->m_clock.Tick();
    ASSERT_EQ(engine->m_clock.Now(), time);
    DemoPlaybackStep(engine->m_clock.Now());
    RunSimulation();
    EXPECT_EQ(View(), view) << "at " << time - start << " ms";
    compared += view.empty() ? 0 : 1;
  }
  EXPECT_GT(compared, kFrames / 2);
  // The recording ends after its last record.
  EXPECT_NE(DemoPlaybackStep(engine->m_clock.Now() + 1000), 0);
}

}  // namespace

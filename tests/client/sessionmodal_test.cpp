// The program's script state logged in to the test game server on loopback,
// whose script answers a message of the server with a modal dialog closed by
// a timer, as a script that asks the player something does: the popup runs
// the frame loop nested, and the server's later messages are heard after the
// dialog, in the order sent, so no object outlives its remove.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/base/networkclient.h"
#include "gk/net/udpx.h"
#include "gk/runcontrol.h"
#include "iup/koshow.h"
#include "objectengine/objectkey.h"
#include "objectengine/objectmanager.h"
#include "platform/sockets.h"
#include "tests/client/samplescripttest.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/hangbound.h"
#include "tests/support/loginpeer/loginpeer.h"
#include "tests/support/udppeer/transportpeer.h"

namespace sessionmodaltest {

constexpr const char* kPassword = "correct horse";
constexpr uint16_t kServerOwner = 3;
// The popup loop's frames: a bound far above what the dialog's timer needs.
constexpr int kMaxPopupFrames = 2000;
constexpr int32_t kFrameMs = 10;

class SessionModal : public clienttest::SampleScriptTest {
 protected:
  SessionModal() {
    g_object_manager->RegisterDef("plain", new sessiontest::PlainObjectDef, sessiontest::kPlainClass);
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    m_peer = std::make_unique<kestest::LoginPeer>(*m_transport, kPassword, "$2y$04$abcdefghijklmnopqrstuu");
    g_game_server_port = m_transport->Port();
    EXPECT_EQ(Engine()->Init(), 1);
    s_running = this;
    m_before = koSetPopupLoop(&SessionModal::PopupLoop);
  }
  ~SessionModal() override {
    koSetPopupLoop(m_before);
    s_running = nullptr;
    m_state.reset();
    m_peer.reset();
    m_transport.reset();
    g_game_server_port = kGameServerPort;
  }

  static ClientEngine* Engine() { return g_client_engine; }
  static WGAFClientInst* Client() { return static_cast<WGAFClientInst*>(Engine()->m_network.get()); }

  // One frame's share of the session as the frame loop runs it (the game
  // clock, the reactor) and a pass of the server; then a wait for the
  // worker's results and a datagram to either side.
  void Frame() {
    EXPECT_TRUE(Client()->Worker().WaitProcessed(Client()->RequestsHandedOver(), kestest::kHangBoundMs))
        << "the worker did not answer";
    m_peer->Pump();
    Engine()->m_clock.Tick();
    Engine()->m_events.ProcessEvents();
    g_fixed_time += kFrameMs;
    UDPXcvr* x = Client()->Xcvr();
    plat::PollItem items[2] = {{m_transport->Socket(), plat::kPollRead, 0}, {x->socket, plat::kPollRead, 0}};
    plat::PollSockets(items, x->IsOpen() ? 2 : 1, 20);
  }
  template <class Condition>
  bool RunUntil(Condition done, int frames = 600) {
    for (int i = 0; i < frames && !done(); ++i) Frame();
    return done();
  }
  // The toolkit's modal loop: frames until the dialog's hiding asks it to
  // leave. Its first frame runs what the test wants done while it is open.
  static void PopupLoop(const LoopLeave* leave) {
    SessionModal* t = s_running;
    if (t->m_whilePopupOpen) std::exchange(t->m_whilePopupOpen, nullptr)();
    for (int i = 0; i < kMaxPopupFrames && !leave->requested; ++i) t->Frame();
  }

  std::vector<std::string> Heard() { return sessiontest::GlobalList(L(), "heard"); }
  bool HeardLine(const std::string& line) {
    const std::vector<std::string> lines = Heard();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  static inline SessionModal* s_running = nullptr;
  std::unique_ptr<kestest::TransportPeer> m_transport;
  std::unique_ptr<kestest::LoginPeer> m_peer;
  KoPopupLoop m_before = nullptr;
  std::function<void()> m_whilePopupOpen;
};

// The script of a player asked a question by the first game event.
constexpr const char* kAskingScript = R"(
  heard = {}
  local function say(s) heard[#heard + 1] = s end
  function ServerNotify(code) say('notify ' .. code) end
  function ObjectAdd(o, s) say('add ' .. o .. ' ' .. s) end
  function ObjectRemove(o, s) say('remove ' .. o .. ' ' .. s) end
  function UnknownObjectRemove(o, s) say('unknown remove ' .. o .. ' ' .. s) end
  function GameEvent(buffer, sender)
    say('event ' .. sender)
    if asked then return end
    asked = true
    local d = iup.dialog{iup.label{title = 'Ready, pilot?'}; title = 'question'}
    local t = Timer()
    t:SetTimeout(500, function() iup.Hide(d.handle) end)
    say('modal in')
    iup.Popup(d.handle, -1, -1)
    say('modal out')
    iup.Destroy(d.handle)
  end
  gknet.Connect('127.0.0.1', 'pilot', 'correct horse', 7)
)";

TEST_F(SessionModal, AModalDialogInAGameEventHearsTheServersLaterMessagesAfterIt) {
  ASSERT_EQ(sessiontest::RunChunk(L(), kAskingScript), "");
  ASSERT_TRUE(RunUntil([&] { return Client()->IsLoggedIn(); }));

  const EventBuf state = sessiontest::StateAt(100, 0, 0);
  const EventBuf event = sessiontest::EventOfKind(2);
  // The world's first packet: the question, then the target's add.
  m_peer->SendPacket([&](EncodeBuffer& p) {
    p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(kServerOwner, 7), p.PutPacket(event, 13);
    p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8);
    p.PutShort(sessiontest::kPlainClass, 10), p.PutPacket(state, 12);
  });
  // While the question is open, a later packet: the target is gone.
  m_whilePopupOpen = [&] {
    m_peer->SendPacket(
        [&](EncodeBuffer& p) { p.PutByte(MSG_OBJECT_REMOVE, 1), p.PutShort(kServerOwner, 7), p.PutShort(1, 8); });
  };
  ASSERT_TRUE(RunUntil([&] { return HeardLine("modal out") && m_transport->Outstanding() == 0; }));
  RunUntil([&] { return HeardLine("remove 3 1"); }, 20);

  EXPECT_EQ(Heard(), (std::vector<std::string>{"notify 0", "notify 35", "event 3", "modal in", "modal out", "add 3 1",
                                               "remove 3 1"}));
  EXPECT_EQ(Engine()->m_objects.GetObjectByID(MakeObjectKey(kServerOwner, 1)), nullptr);
  EXPECT_EQ(Engine()->m_objects.remote_objects.Size(), 0u);
}

// A script that keeps its player online logs in again from inside the close
// notification: the log-in stands and reaches the server started on the
// same port after the close.
TEST_F(SessionModal, ALoginFromTheCloseNotificationReachesTheNextServer) {
  ASSERT_EQ(sessiontest::RunChunk(L(), R"(
    heard = {}
    function ServerNotify(code)
      heard[#heard + 1] = 'notify ' .. code
      if code == 4 then gknet.Connect('127.0.0.1', 'pilot', 'correct horse', 7) end
    end
    gknet.Connect('127.0.0.1', 'pilot', 'correct horse', 7)
  )"),
            "");
  ASSERT_TRUE(RunUntil([&] { return Client()->IsLoggedIn(); }));
  m_transport->SendReliable(PKT_CLOSE, {});
  ASSERT_TRUE(RunUntil([&] { return HeardLine("notify 4"); }));

  kestest::TransportPeer::Options options;
  options.port = m_transport->Port();
  m_peer.reset();
  m_transport.reset();
  m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs, options);
  m_peer = std::make_unique<kestest::LoginPeer>(*m_transport, kPassword, "$2y$04$abcdefghijklmnopqrstuu");
  // Within a second of the game clock.
  EXPECT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 1000 / kFrameMs));
  EXPECT_TRUE(RunUntil([&] { return Client()->IsLoggedIn(); }));
  EXPECT_EQ(Heard(), (std::vector<std::string>{"notify 0", "notify 35", "notify 4", "notify 0", "notify 35"}));
}

}  // namespace sessionmodaltest

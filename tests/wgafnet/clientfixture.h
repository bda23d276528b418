#pragma once
// The game-protocol client and the test game server on loopback, sharing a
// game clock the test steps by hand. After each step both sides are pumped
// until every datagram either sent has been read; the client's worker is
// waited for by its count of processed requests, never by time (real time
// bounds a wait only to tell a hang).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/event.h"
#include "gk/gameclock.h"
#include "platform/clock.h"
#include "tests/gk/net/nettest.h"
#include "tests/support/hangbound.h"
#include "tests/support/loginpeer/loginpeer.h"
#include "tests/support/tempdir.h"
#include "wgafnet/clientif.h"

namespace clienttest {

// A stream over bytes of bits bits, read position at the start.
inline void Attach(EncodeBuffer& s, std::vector<uint8_t>& bytes, int32_t bits = -1) {
  s.m_buf = bytes.data();
  s.m_size = s.m_len = static_cast<int32_t>(bytes.size());
  s.m_lastbits = bits >= 0 ? bits % 8 : 0;
  s.StartRead();
}

// Keeps every call the client makes, with copies of the buffers.
class RecordingSink : public EventIF {
 public:
  struct Call {
    std::string what;
    uint32_t a = 0, b = 0, c = 0;
    std::vector<uint8_t> data;
    int32_t bits = -1;  // -1: no buffer
  };
  void SyncServerClock(uint32_t t, uint32_t rtt) override { Add("clock", t, rtt, 0, nullptr); }
  void ReportProblem(const char* text) override { Add((std::string("problem:") + text).c_str(), 0, 0, 0, nullptr); }
  void ObjectAdd(uint16_t o, uint16_t s, uint16_t c, EncodeBuffer* b) override { Add("add", o, s, c, b); }
  void ObjectRemove(uint16_t o, uint16_t s) override { Add("remove", o, s, 0, nullptr); }
  void ObjectUpdate(uint16_t o, uint16_t s, EncodeBuffer* b) override { Add("update", o, s, 0, b); }
  void UserAdd(uint16_t u, uint32_t v, EncodeBuffer* b) override { Add("useradd", u, v, 0, b); }
  void UserRemove(uint16_t u) override { Add("userremove", u, 0, 0, nullptr); }
  void UserUpdate(uint16_t u, EncodeBuffer* b) override { Add("userupdate", u, 0, 0, b); }
  void GameEvent(EncodeBuffer* e, uint32_t id, uint32_t extra) override { Add("event", id, extra, 0, e); }
  void ServerNotify(uint8_t code, EncodeBuffer* m) override { Add("notify", code, 0, 0, m); }

  void Add(const char* what, uint32_t a, uint32_t b, uint32_t c, EncodeBuffer* buf) {
    Call call;
    call.what = what;
    call.a = a;
    call.b = b;
    call.c = c;
    if (buf) {
      EXPECT_EQ(buf->m_ptr, 0);
      call.data.assign(buf->m_buf, buf->m_buf + buf->m_len);
      call.bits = buf->BitLength();
    }
    calls.push_back(std::move(call));
    // A copy: the hook may be called back into, which grows the list.
    if (onCall) onCall(Call(calls.back()));
  }
  // The codes of the notifications, in order.
  std::vector<uint32_t> Notifications() const {
    std::vector<uint32_t> codes;
    for (const Call& c : calls)
      if (c.what == "notify") codes.push_back(c.a);
    return codes;
  }
  // Texts of the notification's buffer, read from its start (after a
  // leading flag bit when skipBit).
  static std::string Text(const Call& c, bool skipBit = false) {
    std::vector<uint8_t> bytes = c.data;
    EncodeBuffer s;
    Attach(s, bytes, c.bits);
    if (skipBit) s.GetBit();
    char text[1024] = {};
    s.GetString(text, sizeof(text), 5);
    return text;
  }
  const Call* Last(const std::string& what) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
      if (it->what == what) return &*it;
    return nullptr;
  }

  std::vector<Call> calls;
  // Runs after each call is recorded, inside the client's call: a test's
  // handler.
  std::function<void(const Call&)> onCall;
};

class ClientTest : public testing::Test {
 protected:
  static constexpr int32_t kStartTime = 0x7FFFF000;

  void SetUp() override {
    plat::FreezeClock(0xFFFF0000u);
    g_fixed_timestep = 0;
    m_clock.Reset(kStartTime);
    g_game_clock = &m_clock;
    m_reactor = std::make_unique<EventManager>();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
  }
  void TearDown() override {
    if (m_client) {
      EXPECT_EQ(m_client->Xcvr()->RefCount(), 1);
    }
    m_client.reset();
    m_peer.reset();
    m_transport.reset();
    m_reactor.reset();
    g_game_clock = nullptr;
    plat::ThawClock();
  }

  void MakeClient(bool useWorker, const std::string& password = "correct horse",
                  const std::string& setting = "$2y$04$abcdefghijklmnopqrstuu") {
    m_password = password;
    m_setting = setting;
    m_outBase = m_inBase = 0;
    m_peer = std::make_unique<kestest::LoginPeer>(*m_transport, password, setting);
    m_client = std::make_unique<WGAFClientInst>(m_reactor.get(), &m_sink, m_transport->Port(), useWorker);
  }
  // A fresh server (transport and login) on the port the client knows.
  void RestartServer() {
    kestest::TransportPeer::Options options;
    options.port = m_transport->Port();
    // The client's totals go on; the new server counts from here.
    m_outBase = m_client->GetStat(4);
    m_inBase = m_client->GetStat(5);
    m_peer.reset();
    m_transport.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs, options);
    m_peer = std::make_unique<kestest::LoginPeer>(*m_transport, m_password, m_setting);
  }
  // Runs passes of both sides, the clock standing still and the worker not
  // waited for, until done(); false when it never holds (a hang).
  template <class Condition>
  bool PumpUntil(Condition done) {
    const kestest::HangDeadline deadline;
    while (!done() && !deadline.Passed()) {
      m_peer->Pump();
      m_reactor->ProcessEvents();
      if (done()) break;
      AwaitDatagram(deadline.SliceMs(50));
    }
    return done();
  }
  // Runs that many passes of both sides, the clock standing still and the
  // worker not waited for, each followed by a wait of up to 50 ms for a
  // datagram.
  void PumpRounds(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      m_peer->Pump();
      m_reactor->ProcessEvents();
      AwaitDatagram(50);
    }
  }
  void AwaitDatagram(int ms) {
    UDPXcvr* x = m_client->Xcvr();
    plat::PollItem items[2] = {{m_transport->Socket(), plat::kPollRead, 0}, {x->socket, plat::kPollRead, 0}};
    plat::PollSockets(items, x->IsOpen() ? 2 : 1, ms);
  }

  // Pumps both sides until neither has a datagram on its way to the other.
  // Every request handed to the worker is answered before a pass, so the
  // clock steps on at the same points however slow the worker is.
  void Settle() {
    UDPXcvr* x = m_client->Xcvr();
    const kestest::HangDeadline deadline;
    for (;;) {
      if (!m_client->Worker().WaitProcessed(m_client->RequestsHandedOver(), deadline.LeftMs())) {
        ADD_FAILURE() << "the worker did not answer";
        return;
      }
      m_peer->Pump();
      m_reactor->ProcessEvents();
      bool toPeer = m_transport->BytesReceived() < m_client->GetStat(4) - m_outBase;
      bool toClient = x->IsOpen() && m_client->GetStat(5) - m_inBase < m_transport->BytesSent();
      if (!toPeer && !toClient) return;
      if (deadline.Passed()) break;
      AwaitDatagram(deadline.SliceMs(200));
    }
    ADD_FAILURE() << "the two sides did not settle";
  }
  void Step(int32_t ms) {
    plat::StepClock(static_cast<uint32_t>(ms));
    Settle();
  }
  template <class Condition>
  bool RunUntil(Condition done, int32_t limitMs, int32_t stepMs = 50) {
    Settle();
    for (int32_t t = 0; t < limitMs && !done(); t += stepMs) Step(stepMs);
    return done();
  }
  bool LogIn(const char* name = "pilot", const char* password = "correct horse") {
    m_client->Connect("127.0.0.1", name, password, 7);
    return RunUntil([&] { return m_client->State() == LOGIN_DONE || m_client->State() == LOGIN_IDLE; }, 10000) &&
           m_client->IsLoggedIn();
  }

  std::string m_password;
  std::string m_setting;
  uint32_t m_outBase = 0;
  uint32_t m_inBase = 0;
  kestest::TempDir m_dir;
  kestest::ScopedChdir m_chdir{m_dir.path()};
  GameClock m_clock;
  std::unique_ptr<EventManager> m_reactor;
  std::unique_ptr<kestest::TransportPeer> m_transport;
  std::unique_ptr<kestest::LoginPeer> m_peer;
  RecordingSink m_sink;
  std::unique_ptr<WGAFClientInst> m_client;
};

// Logged in before each test, with the login's notifications cleared.
class LoggedInTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    MakeClient(false);
    ASSERT_TRUE(LogIn());
    m_sink.calls.clear();
  }
};

}  // namespace clienttest

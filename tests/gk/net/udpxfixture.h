#pragma once
// A client transceiver and the test peer on loopback, both reading one game
// clock that the test steps by hand. Nothing waits on wall time: after each
// step the two sides are pumped until every datagram either of them sent
// has been read by the other.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/udpx.h"
#include "platform/clock.h"
#include "tests/support/hangbound.h"
#include "tests/support/tempdir.h"
#include "tests/support/udppeer/transportpeer.h"

namespace udpxtest {

using Bytes = std::vector<uint8_t>;

// Game milliseconds from then to now, across the 32-bit wrap.
inline int32_t Elapsed(int32_t now, int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

// Records every callback and releases the reference each one carries.
class RecordingReceiver : public UDPReceiver {
 public:
  struct Packet {
    int type;
    Bytes payload;
  };

  bool OnPacket(Transceiver* x, int type, const uint8_t* payload, int length) override {
    packets.push_back(Packet{type, Bytes(payload, payload + length)});
    x->Release();
    return true;
  }
  void OnBadPacket(Transceiver* x, int, int, int) override {
    ++badPackets;
    x->Release();
  }
  void OnTimeout(Transceiver* x) override {
    timeouts.push_back(GetGameTimeMs());
    x->Release();
  }
  void OnConnected(Transceiver* x) override {
    ++connected;
    x->Release();
  }
  bool FillPacket(Transceiver* x, int room) override {
    ++fills;
    bool sent = false;
    if (!outbox.empty() && static_cast<int>(outbox.front().size()) <= room) {
      sent = x->Send(PKT_DATA, outbox.front().data(), static_cast<int>(outbox.front().size())) >= 0;
      if (sent) outbox.pop_front();
    }
    x->Release();
    return sent;
  }
  void OnSendQueueEmpty(Transceiver* x) override {
    ++queueEmpty;
    x->Release();
  }
  bool OnTransportInfo(int kind, void* value) override {
    uint32_t* clock = static_cast<uint32_t*>(value);
    if (kind == kTransportInfoPeerClock) peerClocks.push_back(*clock);
    if (kind == kTransportInfoClockToSend && clockToSend) {
      *clock = *clockToSend;
      return true;
    }
    return false;
  }

  std::vector<Packet> packets;
  std::vector<int32_t> timeouts;
  std::vector<uint32_t> peerClocks;
  std::deque<Bytes> outbox;
  std::optional<uint32_t> clockToSend;
  int connected = 0;
  int badPackets = 0;
  int fills = 0;
  int queueEmpty = 0;
};

class TransportTest : public testing::Test {
 protected:
  // Near the signed wrap of the 32-bit game time, so every run crosses it.
  static constexpr int32_t kStartTime = 0x7FFFF000;

  void SetUp() override {
    plat::FreezeClock(0xFFFF0000u);
    g_fixed_timestep = 0;
    m_clock.Reset(kStartTime);
    m_receiver = RecordingReceiver();
    m_foreignBytes = 0;
    g_game_clock = &m_clock;
    m_reactor = std::make_unique<EventManager>();
    MakePeer(kestest::TransportPeer::Options());
    m_xcvr = new UDPXcvr(m_reactor.get(), &m_receiver, m_peer->Port());
  }

  void TearDown() override {
    // Every callback gave its reference back.
    EXPECT_EQ(m_xcvr->RefCount(), 1);
    m_xcvr->Release();
    m_peer.reset();
    m_reactor.reset();
    g_game_clock = nullptr;
    plat::ThawClock();
  }

  void MakePeer(kestest::TransportPeer::Options options) {
    m_peer.reset();
    m_peer = std::make_unique<kestest::TransportPeer>(GetGameTimeMs, options);
  }

  TransportStats Stats() {
    TransportStats s;
    m_xcvr->Control(XCVR_CTL_STATS, reinterpret_cast<intptr_t>(&s));
    return s;
  }

  // Pumps both sides until neither has a datagram on its way to the other.
  void Settle() {
    const kestest::HangDeadline deadline;
    for (;;) {
      m_peer->Pump();
      m_reactor->ProcessEvents();
      TransportStats s = Stats();
      bool toPeer = m_peer->BytesReceived() < s.bytesOut;
      bool toClient = m_xcvr->IsOpen() && s.bytesIn < m_peer->BytesSent() + m_foreignBytes;
      if (!toPeer && !toClient) return;
      if (deadline.Passed()) break;
      plat::PollItem items[2] = {{m_peer->Socket(), plat::kPollRead, 0}, {m_xcvr->socket, plat::kPollRead, 0}};
      plat::PollSockets(items, m_xcvr->IsOpen() ? 2 : 1, deadline.SliceMs(1000));
    }
    ADD_FAILURE() << "the two sides did not settle";
  }

  void Step(int32_t ms) {
    plat::StepClock(static_cast<uint32_t>(ms));
    Settle();
  }

  // Steps until the condition holds or the time is up; true when it held.
  template <class Condition>
  bool RunUntil(Condition done, int32_t limitMs, int32_t stepMs = 10) {
    Settle();
    for (int32_t t = 0; t < limitMs && !done(); t += stepMs) Step(stepMs);
    return done();
  }

  int32_t Now() const { return GetGameTimeMs(); }

  void Connect() {
    ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
    ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED && m_peer->Connected(); }, 5000));
  }

  // The frames the client sent, as the peer read them, in order.
  std::vector<kestest::peerwire::Frame> ClientFrames(size_t from = 0) const {
    std::vector<kestest::peerwire::Frame> frames;
    const auto& arrivals = m_peer->Arrivals();
    for (size_t i = from; i < arrivals.size(); ++i) {
      kestest::peerwire::Frame f;
      if (kestest::peerwire::Parse(arrivals[i].bytes.data(), arrivals[i].bytes.size(), &f, nullptr))
        frames.push_back(f);
    }
    return frames;
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_chdir{m_dir.path()};
  GameClock m_clock;
  std::unique_ptr<EventManager> m_reactor;
  std::unique_ptr<kestest::TransportPeer> m_peer;
  RecordingReceiver m_receiver;
  UDPXcvr* m_xcvr = nullptr;
  uint64_t m_foreignBytes = 0;  // sent to the client from elsewhere
};

}  // namespace udpxtest

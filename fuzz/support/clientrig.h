#pragma once
// A game-protocol client as the session makes it, connected to a loopback
// address the rig owns: its transport opened and established by a real
// handshake (the rig answers the hello as a server would, with the packet
// size fixed so that no probing follows), the protocol version sent, and the
// server's datagrams handed to it as the transport hands them over. It runs
// without its worker thread (the proof is computed on the calling thread,
// under the low login cost cap of the fuzz set-up), and the numeric loopback
// address needs no lookup thread. A rig that starts logged in keeps the
// client of the earlier input when that input left its session standing,
// put back to where a login leaves it: the login's proof is the costliest
// part of an input otherwise.
//
// The rig's input is a list of steps, each behind a 16-bit little-endian
// word w:
//   w < 0x4000           a received datagram of w bytes
//   0x4000 <= w < 0x8000 a transport event of kind (w >> 10) & 0xF with the
//                        value v = w & 0x3FF (loginmessages.h)
//   0x8000 <= w < 0xC000 a clock tick of (w & 0x3FFF) * 8 ms, then one
//                        reactor pass (timers, deadlines, the write service)
//   w >= 0xC000          a game event of (w & 0x3FFF) bytes sent to the
//                        server: the first 4 bytes its destination, the rest
//                        its body (large ones leave as fragments)
// A closed transport receives nothing: datagrams and packets reach the
// client only while its transport is open.
#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "client/base/eventbaseclient.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loggrowth.h"
#include "fuzz/support/loginmessages.h"
#include "fuzz/support/loopbackport.h"
#include "fuzz/support/packetlogcheck.h"
#include "fuzz/support/socketshortage.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/transceiver.h"
#include "gk/net/udpxheader.h"
#include "wgafnet/clientif.h"

namespace kesfuzz {

// Reads what the session would read of each notification: its text.
class ReadingSink : public EventIF {
 public:
  void SyncServerClock(uint32_t, uint32_t) override {}
  void ReportProblem(const char*) override {}
  void ObjectAdd(uint16_t, uint16_t, uint16_t, EncodeBuffer*) override {}
  void ObjectRemove(uint16_t, uint16_t) override {}
  void ObjectUpdate(uint16_t, uint16_t, EncodeBuffer*) override {}
  void UserAdd(uint16_t, uint32_t, EncodeBuffer*) override {}
  void UserRemove(uint16_t) override {}
  void UserUpdate(uint16_t, EncodeBuffer*) override {}
  void GameEvent(EncodeBuffer*, uint32_t, uint32_t) override {}
  void ServerNotify(uint8_t, EncodeBuffer* message) override {
    char text[256];
    if (message) message->GetString(text, sizeof text, 5);
  }
};

// The game time every input starts at.
constexpr int32_t kRigStartTime = 0x10000;
// The packet size the rig's transports are fixed at.
constexpr int kRigPacketSize = 1200;
// Sequence numbers of the transport's packets: 0 to 254.
constexpr int kSequenceNumbers = 255;
// The client's own timer period, as a login leaves it.
constexpr int32_t kClientTimerMs = 250;

// Why a rig that is not Ready skips its input.
constexpr const char* kNoClientPort = "no loopback port for the game client or the rig's server";

class ClientRig {
 public:
  struct Setup {
    EventManager* reactor = nullptr;  // null: the rig's own
    EventIF* sink = nullptr;          // null: a ReadingSink
    GameClock* clock = nullptr;       // null: the rig's own, published
    // Sends the send steps' events; null: the client itself.
    EventBaseClient* sender = nullptr;
    // Starts logged in, with the client of the earlier input when its
    // session still stands (see Resume); else a new client in its login.
    bool loggedIn = false;
    // A logged-in client is kept for the next input only when what it holds
    // outlives this one: a reactor or sink an input makes for itself goes
    // with it, so its client logs in afresh and ends with it.
    bool keep = true;
  };

  ClientRig() : ClientRig(Setup{}) {}
  explicit ClientRig(const Setup& setup)
      : m_reactor(setup.reactor ? setup.reactor : OwnReactor()),
        m_clock(setup.clock ? *setup.clock : OwnClock()),
        m_sender(setup.sender),
        m_sink(setup.sink ? setup.sink : &Sink()),
        m_kept(setup.loggedIn && setup.keep) {
    if (!setup.clock) g_game_clock = &m_clock;
    // The server's clock an earlier input synchronised to leaves drift and
    // steps behind: every input starts from a new clock.
    m_clock = GameClock();
    m_clock.Reset(kRigStartTime);
    if (!m_kept) {
      m_client = NewClient();
      if (m_client && setup.loggedIn && !LogIn(*m_client)) std::abort();
      return;
    }
    std::unique_ptr<WGAFClientInst>& kept = Kept();
    if (!kept || !Resume(*kept)) {
      // The earlier input ended its session (or this is the first): a new
      // connection and a new login, the one proof they cost.
      kept.reset();
      m_clock.Reset(kRigStartTime);
      kept = NewClient();
      if (kept && !LogIn(*kept)) std::abort();
    }
    m_client = std::move(kept);
  }
  ~ClientRig() {
    if (m_kept) {
      Kept() = std::move(m_client);
    } else if (m_client) {
      m_client->Disconnect(0);
    }
  }
  ClientRig(const ClientRig&) = delete;
  ClientRig& operator=(const ClientRig&) = delete;

  // False when the machine would not give the rig's port or the client's
  // socket a loopback port (other programs hold them): the input is then
  // skipped (SkipInput), and nothing else of the rig is used.
  bool Ready() const { return m_client != nullptr; }
  WGAFClientInst& Client() { return *m_client; }
  EventManager& Reactor() { return *m_reactor; }
  GameClock& Clock() { return m_clock; }

  // The session ends its connection and logs in anew, as a script's
  // Connect after a Disconnect: the rig's server answers the hello, and the
  // challenge and the verdict are handed over as received (so, from inside
  // a delivery, they wait behind it). False when the transport could not be
  // established.
  bool Reconnect() {
    WGAFClientInst& client = *m_client;
    client.Disconnect(0);
    LogGrowthCheck::NewConnection();
    ServerPort().Drain();
    client.Connect("127.0.0.1", "pilot", "correct horse", 7);
    client.SetOption(XCVR_CTL_PACKET_SIZE, kRigPacketSize);
    if (!Establish(client)) return false;
    Receive(client, ChallengePayload(nullptr));
    Receive(client, VerdictPayload(true, "welcome"));
    return true;
  }

  // Told the size of every payload the rig hands to the client's transport
  // callbacks (a packet received, a server's close) from now on, before it
  // is handed over.
  void WatchHandOvers(std::function<void(size_t)> watch) { m_handing = std::move(watch); }

  // A data packet's payload, handed over as the transport hands it.
  void Receive(std::string_view payload) { Receive(*m_client, payload); }
  // Logs in with an 8-byte challenge (no password setting, so no bcrypt).
  bool LogIn() { return LogIn(*m_client); }
  // The clock moves on by ms and the reactor makes one pass.
  void Tick(int32_t ms) {
    m_clock.Reset(static_cast<int32_t>(static_cast<uint32_t>(m_clock.Now()) + static_cast<uint32_t>(ms)));
    m_reactor->ProcessEvents();
  }
  // At most limit steps of the input; datagrams go to receive (by default
  // Receive).
  void Run(Input& in, int limit, const std::function<void(std::string_view)>& receive = nullptr) {
    for (int n = 0; n < limit && !in.Empty(); ++n) {
      const uint16_t w = in.U16();
      if (w < kTransportStep) {
        const std::string_view datagram = in.Take(w);
        if (!m_client->Xcvr()->IsOpen()) continue;
        if (receive) {
          receive(datagram);
        } else {
          Receive(datagram);
        }
      } else if (w < kTickStep) {
        TransportEvent((w >> kTransportKindShift) % kTransportEventKinds, w & kTransportValueMask, in);
      } else if (w < kSendStep) {
        Tick((w & kStepValueMask) * kTickUnitMs);
      } else {
        Send(in.Take(w & kStepValueMask));
      }
    }
  }

 private:
  // One reactor for the process, never destroyed: starting and stopping the
  // socket layer for every input would cost more than the input.
  static EventManager* OwnReactor() {
    static EventManager* reactor = new EventManager();
    return reactor;
  }
  static GameClock& OwnClock() {
    static GameClock clock;
    return clock;
  }
  static ReadingSink& Sink() {
    static ReadingSink sink;
    return sink;
  }
  // The logged-in client between inputs.
  static std::unique_ptr<WGAFClientInst>& Kept() {
    static std::unique_ptr<WGAFClientInst> client;
    return client;
  }

  // The transport's callbacks other than a data packet, and the session's
  // own calls that end or restart the login, as one step says.
  void TransportEvent(unsigned kind, uint16_t value, Input& in) {
    WGAFClientInst& client = *m_client;
    UDPXcvr* x = client.Xcvr();
    switch (kind) {
      case kServerClose:
      case kOtherPacket: {
        const int type = kind == kServerClose ? PKT_CLOSE : in.U8();
        const std::string_view payload = in.Take(value);
        // Types from kFirstTransportType up are the transport's own.
        if (!x->IsOpen() || type >= kFirstTransportType) return;
        if (m_handing) m_handing(payload.size());
        x->AddRef();
        const PacketLogCheck check;
        client.OnPacket(x, type, Bytes(payload), static_cast<int>(payload.size()));
        return;
      }
      case kBadPacket: {
        const int error = static_cast<int8_t>(in.U8());
        if (!x->IsOpen()) return;
        x->AddRef();
        client.OnBadPacket(x, 0, value, error);
        return;
      }
      case kPeerClock:
      case kClockToSend: {
        uint32_t clock = kind == kPeerClock ? in.U32() : 0;
        client.OnTransportInfo(kind == kPeerClock ? kTransportInfoPeerClock : kTransportInfoClockToSend, &clock);
        return;
      }
      case kProblem: {
        std::string text(in.Take(value));
        client.OnTransportInfo(kTransportInfoProblem, text.data());
        return;
      }
      case kDisconnect:
        client.Disconnect(in.U32());
        return;
      case kLoginAgain:
        client.Disconnect(0);
        LogGrowthCheck::NewConnection();
        client.Connect("127.0.0.1", "pilot", "correct horse", 7);
        return;
      default:
        return;
    }
  }

  void Receive(WGAFClientInst& client, std::string_view payload) {
    if (m_handing) m_handing(payload.size());
    Transceiver* x = client.Xcvr();
    x->AddRef();
    const PacketLogCheck check;
    client.OnPacket(x, PKT_DATA, Bytes(payload), static_cast<int>(payload.size()));
  }
  bool LogIn(WGAFClientInst& client) {
    Receive(client, ChallengePayload(nullptr));
    Receive(client, VerdictPayload(true, "welcome"));
    return client.IsLoggedIn();
  }

  // A client connected to the rig's port, its transport established by the
  // server's half of the handshake: the hello the client sent is read at
  // the port and answered with its nonce; with the size fixed the transport
  // is established at once and tells the client so, which sends the
  // protocol version. Null when the rig's port or the client's socket could
  // not have a loopback port.
  std::unique_ptr<WGAFClientInst> NewClient() {
    if (!ServerPort().Open()) return nullptr;
    ServerPort().Drain();
    auto client = std::make_unique<WGAFClientInst>(m_reactor, m_sink, ServerPort().Port(), false);
    client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    client->SetOption(XCVR_CTL_PACKET_SIZE, kRigPacketSize);
    if (!Establish(*client)) {
      const int own = client->Xcvr()->socket;
      if (HoldsAPort(own)) std::abort();
      // The transport opened no socket: the machine's want only when the rig
      // cannot have one either (a limit of the process's own ends the run).
      if (own < 0 && !NoSocketToBeHad(SOCK_DGRAM)) {
        Fault("the game client opened no socket while one could be had");
      }
      client->Disconnect(0);
      return nullptr;
    }
    return client;
  }

  // The server's half of the handshake for a client that has just
  // connected: the hello it sent is read at the port and answered with its
  // nonce; with the size fixed the transport is established at once and
  // tells the client so, which sends the protocol version.
  bool Establish(WGAFClientInst& client) {
    m_reactor->ProcessEvents();
    uint8_t datagram[2048];
    for (int i = 0; i < 16; ++i) {
      const ssize_t n = ::recv(ServerPort().Socket(), datagram, sizeof datagram, 0);
      if (n < 0) break;
      TransportHeader header;
      const int at = DecodeTransportHeader(datagram, static_cast<int>(n), &header);
      if (at < 0 || header.type != PKT_HELLO || n - at < 4) continue;
      TransportHeader reply;
      reply.type = PKT_HELLO_REPLY;
      uint8_t answer[kMaxHeaderLength + 8];
      const int length = EncodeTransportHeader(reply, answer);
      std::copy(datagram + at, datagram + at + 4, answer + length);
      for (int k = 0; k < 4; ++k) answer[length + 4 + k] = static_cast<uint8_t>(k + 1);
      client.Xcvr()->Inject(answer, length + 8);
      break;
    }
    return client.Xcvr()->State() == XCVR_ESTABLISHED && client.State() == LOGIN_VERSION_SENT;
  }

  // Puts the earlier input's client back to the state a new login leaves:
  // no messages, every packet it sent acknowledged (as a server does), its
  // timers where a login leaves them. False when its session has ended or
  // its transport still holds a packet.
  bool Resume(WGAFClientInst& client) {
    UDPXcvr* x = client.Xcvr();
    if (!client.IsLoggedIn() || x->State() != XCVR_ESTABLISHED || !x->IsOpen()) return false;
    client.ResetMessages();
    // What the transport still holds goes out with the write service and is
    // acknowledged, a few rounds at most. Every sequence number is
    // acknowledged: the server's port may have dropped some of what a large
    // input sent, and a number not on the wire leaves the books as they are.
    for (int round = 0; round < 4; ++round) {
      ServerPort().Drain();
      for (int first = 0; first < kSequenceNumbers; first += kMaxAcksPerHeader) {
        TransportHeader header;
        header.type = PKT_ACK;
        while (header.ackCount < kMaxAcksPerHeader && first + header.ackCount < kSequenceNumbers)
          header.acks[header.ackCount] = static_cast<uint8_t>(first + header.ackCount), ++header.ackCount;
        uint8_t packet[kMaxHeaderLength];
        x->Inject(packet, EncodeTransportHeader(header, packet));
      }
      if (x->Queue().PacketsQueued() == 0 && x->Queue().PacketsPipelined() == 0) break;
      m_reactor->ProcessEvents();
    }
    if (x->Queue().PacketsQueued() != 0 || x->Queue().PacketsPipelined() != 0) return false;
    client.Schedule(kClientTimerMs);
    // The write service finds nothing to send and sets the transport's
    // timer a full silence limit ahead.
    m_reactor->ProcessEvents();
    return client.IsLoggedIn();
  }

  void Send(std::string_view piece) {
    const std::string_view destination = piece.substr(0, 4);
    uint32_t to = 0;
    for (size_t i = 0; i < destination.size(); ++i)
      to |= static_cast<uint32_t>(static_cast<uint8_t>(destination[i])) << (8 * i);
    EventBuf event;
    for (char c : piece.substr(destination.size())) event.PutByte(static_cast<uint8_t>(c), 0);
    event.FinishWrite();
    if (m_sender) {
      m_sender->SendGameEvent(event, to, 0);
    } else {
      m_client->SendGameEvent(0, &event, to);
    }
  }

  EventManager* m_reactor;
  GameClock& m_clock;
  EventBaseClient* m_sender;
  EventIF* m_sink;
  bool m_kept;
  std::unique_ptr<WGAFClientInst> m_client;
  std::function<void(size_t)> m_handing;
};

}  // namespace kesfuzz

#pragma once
// A test peer that speaks the answering side of the game's datagram
// transport on a loopback socket: it answers the handshake and the size
// probes, acknowledges what it receives (dropping duplicates) and resends
// what it sends until acknowledged. Tests script faults on the path (loss,
// doubling, delay, reordering, a path MTU), silence, closes and resets, and
// drive it by calling Pump between steps of the game clock it shares with
// the client. Every datagram from the client is checked; a protocol
// violation fails the running test.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/sockets.h"
#include "tests/support/udppeer/faults.h"
#include "tests/support/udppeer/peerwire.h"

namespace kestest {

class TransportPeer {
 public:
  struct Options {
    uint32_t address = 0x7F000001;  // host order, within 127.0.0.0/8
    bool ipv6 = false;              // on ::1 instead of address
    uint16_t port = 0;              // 0: any free port
    uint32_t seed = 1;              // the peer's nonces
    bool sizeHints = true;          // tell the client the largest size received
    bool sendClock = false;         // put the game time into every header
    int32_t resendMs = 100;         // game ms between sends of an unacknowledged packet
    int maxInFlight = 4;            // own packets on the wire unacknowledged
  };
  struct Delivered {
    int type;
    std::vector<uint8_t> payload;
  };
  struct Arrival {
    int32_t time;
    std::vector<uint8_t> bytes;
    bool fromClient;  // false: from some other address
  };

  TransportPeer(std::function<int32_t()> clock, const Options& options);
  explicit TransportPeer(std::function<int32_t()> clock) : TransportPeer(std::move(clock), Options()) {}
  ~TransportPeer();
  TransportPeer(const TransportPeer&) = delete;
  TransportPeer& operator=(const TransportPeer&) = delete;

  uint16_t Port() const { return m_port; }
  plat::SocketHandle Socket() const { return m_socket; }
  const plat::SocketAddress& ClientAddress() const { return m_client; }

  // Reads everything that arrived, lets held datagrams go when their time
  // has come, resends what is due and sends the acknowledgements owed.
  void Pump();

  // ---- scripting ----
  void SetFaults(FaultScript script) { m_faults = std::move(script); }
  // Datagrams longer than this are lost in either direction (0: no limit).
  void SetPathMtu(int bytes) { m_pathMtu = bytes; }
  // A silent peer records what arrives and sends nothing at all.
  void SetSilent(bool silent) { m_silent = silent; }
  // A peer that is stopping answers no hello that would start a session (a
  // client logging in again as the close reaches it): that hello is left
  // for the server that listens next, not answered by one about to go.
  void StopTakingSessions() { m_takesSessions = false; }
  void SetSizeHints(bool on) { m_options.sizeHints = on; }
  void SetSendClock(bool on) { m_options.sendClock = on; }
  // The next hello reply echoes a nonce other than the client's.
  void CorruptNextHelloReply() { m_corruptReply = true; }
  // Queues a packet to the client, sent reliably once connected.
  void SendReliable(int type, std::vector<uint8_t> payload);
  // An unsequenced reset: the peer has closed the transport.
  void SendReset();
  // A probe of the given size, padded with zeros, sent reliably.
  void SendProbe(int size);
  // Exactly these bytes to the client, bypassing faults.
  void SendDatagram(const std::vector<uint8_t>& bytes);
  // Builds a frame with the owed acknowledgements attached and sends it
  // bypassing faults (tests that need a header of their own).
  void SendFrame(peerwire::Frame frame);

  // ---- what it saw ----
  bool Connected() const { return m_state == State::kConnected; }
  bool Replied() const { return m_state != State::kIdle; }
  uint32_t ClientNonce() const { return m_clientNonce; }
  uint32_t ClientSizeEstimate() const { return m_clientEstimate; }
  uint32_t PeerNonce() const { return m_peerNonce; }
  const std::vector<Delivered>& Inbox() const { return m_inbox; }
  std::vector<Delivered> TakeInbox();
  const std::vector<Arrival>& Arrivals() const { return m_arrivals; }
  int HighestClientSeq() const { return m_highestSeq; }
  // Own packets not yet acknowledged, or not yet sent.
  size_t Outstanding() const { return m_unacked.size() + m_pending.size(); }
  // Datagrams held back by a delay or reordering.
  size_t Held() const { return m_held.size(); }
  // Wire totals: each datagram counted as its length plus 32, as the
  // client's statistics count them.
  uint64_t BytesReceived() const { return m_bytesIn; }
  uint64_t BytesSent() const { return m_bytesOut; }
  // Protocol violations seen so far. While expected, they are only recorded
  // (tests of the checks themselves); otherwise each one fails the test.
  const std::vector<std::string>& Violations() const { return m_violations; }
  void ExpectViolations(bool expected) { m_expectViolations = expected; }

 private:
  enum class State { kIdle, kReplied, kConnected };
  struct Unacked {
    uint8_t type;
    std::vector<uint8_t> payload;
    int32_t lastSent;
  };
  struct HeldDatagram {
    PeerDirection direction;
    std::vector<uint8_t> bytes;
    int32_t releaseAt;  // game time
    int afterCount;     // later datagrams still to pass first (reordering)
  };

  int32_t Now() const { return m_clock(); }
  void Receive(const uint8_t* data, size_t length, const plat::SocketAddress& from);
  void PassThrough(PeerDirection direction, std::vector<uint8_t> bytes);
  void Deliver(PeerDirection direction, const std::vector<uint8_t>& bytes);
  void ReleaseHeld(bool dueOnly);
  void Handle(const std::vector<uint8_t>& bytes);
  void StartSession(const peerwire::Frame& hello);
  void SendSequenced(uint8_t type, const std::vector<uint8_t>& payload, uint8_t seq);
  void SendPending();
  void Transmit(peerwire::Frame frame);
  void Violation(const std::string& text);

  std::function<int32_t()> m_clock;
  Options m_options;
  plat::SocketHandle m_socket = plat::kInvalidSocket;
  uint16_t m_port = 0;
  bool m_socketsStarted = false;
  plat::SocketAddress m_client;
  std::mt19937 m_rng;

  State m_state = State::kIdle;
  uint32_t m_clientNonce = 0;
  uint32_t m_clientEstimate = 0;
  uint32_t m_peerNonce = 0;
  bool m_corruptReply = false;
  bool m_silent = false;
  bool m_takesSessions = true;
  int m_pathMtu = 0;
  FaultScript m_faults;
  int m_index[2] = {0, 0};

  // Receiving: the last 128 numbers seen, and the acknowledgements owed.
  std::deque<uint8_t> m_recent;
  std::deque<uint8_t> m_owed;
  int m_highestSeq = -1;
  size_t m_largestReceived = 0;
  int m_hintsLeft = 0;

  // Sending.
  uint8_t m_nextSeq = 0;
  std::map<uint8_t, Unacked> m_unacked;
  std::deque<std::pair<uint8_t, std::vector<uint8_t>>> m_pending;
  bool m_sentByPeer[256] = {};

  std::vector<HeldDatagram> m_held;
  std::vector<Delivered> m_inbox;
  std::vector<Arrival> m_arrivals;
  std::vector<std::string> m_violations;
  bool m_expectViolations = false;
  uint64_t m_bytesIn = 0;
  uint64_t m_bytesOut = 0;
};

}  // namespace kestest

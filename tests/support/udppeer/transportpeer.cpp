/*
 * Plays the answering end of a datagram transport, with faults injected on the way. Incoming data
 * runs from Pump through Receive, PassThrough and Deliver to Handle; outgoing packets run from
 * SendPending through SendSequenced, Transmit and PassThrough to Deliver, which writes to the
 * socket. There is no thread or timer: resends, delayed datagrams and leftover acks move only when
 * Pump is called. Handle fills m_owed with numbers to acknowledge, and outgoing frames drain it.
 * SendDatagram and SendFrame go straight to the socket, past the faults, the path MTU and the
 * silence.
 */
#include "tests/support/udppeer/transportpeer.h"

#include <algorithm>
#include <string>

#include "tests/support/udppeer/peerreport.h"

namespace kestest {

namespace {

// How many received numbers are remembered to spot duplicates. It must stay well below the 255
// numbers in use, or a number coming round again would be taken for a repeat.
constexpr size_t kRecentCount = 128;
constexpr int kHintRepeats = 5;
// Hints are sent in units of 8 bytes in one byte: 2040 / 8 = 255, the most that fits.
constexpr size_t kMaxHintedSize = 2040;
// Longest hold for a reordered datagram when too few later ones come to release it; Pump does the
// releasing.
constexpr int kReorderHoldMs = 50;
// A packet may not run this many numbers ahead of an unacknowledged one.
constexpr int kSequenceSpan = 64;
// Reads per pump: far more than the client's window can have sent.
constexpr int kMaxReadsPerPump = 4096;

// Game time wraps at 2^32.
int32_t Since(int32_t now, int32_t then) {
  // Unsigned subtraction gives the right signed distance across the wrap: from 0x7FFFFFFF to
  // 0x80000000 is 1. The two times must lie less than 2^31 apart.
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}
int32_t Later(int32_t time, int32_t ms) {
  return static_cast<int32_t>(static_cast<uint32_t>(time) + static_cast<uint32_t>(ms));
}

// Numbers run from 0 to 254 and then start again, so 255 is not handed out.
uint8_t NextSequence(uint8_t s) { return s == 254 ? 0 : static_cast<uint8_t>(s + 1); }

peerwire::Frame MakeFrame(uint8_t type, std::optional<uint8_t> seq = std::nullopt, std::vector<uint8_t> payload = {}) {
  peerwire::Frame f;
  f.type = type;
  f.seq = seq;
  f.payload = std::move(payload);
  return f;
}

}  // namespace

TransportPeer::TransportPeer(std::function<int32_t()> clock, const Options& options)
    : m_clock(std::move(clock)), m_options(options), m_rng(options.seed) {
  plat::SocketsInfo info;
  m_socketsStarted = plat::StartSockets(plat::SocketsVersion{2, 0}, &info) == 0;
  m_socket = plat::OpenSocket(options.ipv6 ? plat::AddressFamily::kIPv6 : plat::AddressFamily::kIPv4,
                              plat::SocketType::kDatagram, plat::kProtocolUdp);
  // A failure here or in Bind leaves the socket invalid, which turns Pump into a no-op.
  if (m_socket == plat::kInvalidSocket) {
    ReportPeerFailure("transport peer: no socket (error " + std::to_string(plat::LastSocketError()) + ")");
    return;
  }
  plat::SetNonBlocking(m_socket, true);
  plat::SocketAddress local = options.ipv6 ? plat::SocketAddress::IPv6Loopback(options.port)
                                           : plat::SocketAddress::IPv4(options.address, options.port);
  if (plat::Bind(m_socket, local) != 0) {
    ReportPeerFailure("transport peer: cannot bind (error " + std::to_string(plat::LastSocketError()) + ")");
    plat::CloseSocket(m_socket);
    m_socket = plat::kInvalidSocket;
    return;
  }
  // Read back because with port 0 the system picks the number.
  plat::LocalAddress(m_socket, &local);
  m_port = local.Port();
}

TransportPeer::~TransportPeer() {
  if (m_socket != plat::kInvalidSocket) plat::CloseSocket(m_socket);
  if (m_socketsStarted) plat::StopSockets();
}

std::vector<TransportPeer::Delivered> TransportPeer::TakeInbox() {
  std::vector<Delivered> out;
  out.swap(m_inbox);
  return out;
}

// The text is kept in either case; expecting violations only stops them from failing the run.
void TransportPeer::Violation(const std::string& text) {
  m_violations.push_back(text);
  if (!m_expectViolations) ReportPeerFailure("transport peer saw a protocol violation: " + text);
}

// ---- the path between client and peer ----

void TransportPeer::Pump() {
  if (m_socket == plat::kInvalidSocket) return;
  ReleaseHeld(true);

  // Large enough for any UDP datagram. It is reused for each read, so Receive copies what it
  // keeps.
  static thread_local uint8_t buffer[65536];
  for (int reads = 0; reads < kMaxReadsPerPump; ++reads) {
    plat::SocketAddress from;
    int n = plat::RecvFrom(m_socket, buffer, sizeof(buffer), &from);
    if (n < 0) break;
    Receive(buffer, static_cast<size_t>(n), from);
  }
  if (m_silent) return;

  int32_t now = Now();
  // A resend keeps its number, so the receiver can tell it from new data. Sending inside this loop
  // leaves m_unacked alone, since datagrams to the client do not reach Handle.
  for (auto& [seq, packet] : m_unacked) {
    if (Since(now, packet.lastSent) < m_options.resendMs) continue;
    packet.lastSent = now;
    SendSequenced(packet.type, packet.payload, seq);
  }
  // Queued packets go first because each takes up to seven owed acks along. The rest follow in
  // bare frames: ten left over make two.
  SendPending();
  while (!m_owed.empty()) Transmit(MakeFrame(peerwire::kAckOnly));
}

void TransportPeer::Receive(const uint8_t* data, size_t length, const plat::SocketAddress& from) {
  m_bytesIn += length + 32;
  peerwire::Frame frame;
  bool parsed = peerwire::Parse(data, length, &frame, nullptr);
  // A hello from anywhere starts (or repeats) a session with its sender,
  // while the peer takes sessions;
  // anything else counts only from the client of the session.
  bool fromSession = !m_client.IsEmpty() && from.SameEndpoint(m_client);
  bool hello = parsed && frame.type == peerwire::kHello && (m_takesSessions || fromSession);
  bool fromClient = hello || fromSession;
  m_arrivals.push_back(Arrival{Now(), std::vector<uint8_t>(data, data + length), fromClient});
  if (!fromClient) return;
  if (hello && !m_silent) m_client = from;

  peerwire::CheckContext context;
  context.sentByPeer = m_sentByPeer;
  if (m_state != State::kIdle) context.peerNonce = m_peerNonce;
  // Checked before the silence and MTU tests, so violations are noted even in datagrams the peer
  // then ignores.
  for (const std::string& text : peerwire::Check(data, length, context)) Violation(text);

  if (m_silent) return;
  if (m_pathMtu > 0 && length > static_cast<size_t>(m_pathMtu)) return;
  PassThrough(PeerDirection::kToPeer, std::vector<uint8_t>(data, data + length));
}

// Applies the fault chosen for one datagram. The index counts per direction and includes dropped
// ones; a sequence of -1 means the frame has none.
void TransportPeer::PassThrough(PeerDirection direction, std::vector<uint8_t> bytes) {
  peerwire::Frame frame;
  peerwire::Parse(bytes.data(), bytes.size(), &frame, nullptr);
  int d = direction == PeerDirection::kToPeer ? 0 : 1;
  PacketView view{direction, m_index[d]++, frame.type, frame.seq ? *frame.seq : -1, static_cast<int>(bytes.size())};
  Fault fault = m_faults ? m_faults(view) : Fault();
  switch (fault.action) {
    case FaultAction::kDrop:
      return;
    case FaultAction::kDelay:
      m_held.push_back(HeldDatagram{direction, std::move(bytes), Later(Now(), fault.delayMs), 0});
      return;
    case FaultAction::kReorder:
      // At least 1, because a count of 0 marks a datagram released by time alone, as kDelay does.
      m_held.push_back(
          HeldDatagram{direction, std::move(bytes), Later(Now(), kReorderHoldMs), std::max(fault.reorderBy, 1)});
      return;
    case FaultAction::kDuplicate:
      Deliver(direction, bytes);
      Deliver(direction, bytes);
      break;
    case FaultAction::kPass:
      Deliver(direction, bytes);
      break;
  }
  // Datagrams held back for reordering follow once enough later ones passed.
  std::vector<std::vector<uint8_t>> released;
  // Only passed or duplicated datagrams get this far and count down, a duplicate once. With
  // reorderBy 2, A is held, B and C pass, then A follows. Released ones are collected first
  // because Deliver can lead back here through Handle and change m_held during the walk.
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (it->direction == direction && it->afterCount > 0 && --it->afterCount == 0) {
      released.push_back(std::move(it->bytes));
      it = m_held.erase(it);
    } else {
      ++it;
    }
  }
  for (const auto& b : released) Deliver(direction, b);
}

// With dueOnly false everything held goes out, due or not. Released datagrams are not put through
// the faults again.
void TransportPeer::ReleaseHeld(bool dueOnly) {
  int32_t now = Now();
  std::vector<HeldDatagram> due;
  for (auto it = m_held.begin(); it != m_held.end();) {
    if (!dueOnly || Since(now, it->releaseAt) >= 0) {
      due.push_back(std::move(*it));
      it = m_held.erase(it);
    } else {
      ++it;
    }
  }
  for (const HeldDatagram& h : due) Deliver(h.direction, h.bytes);
}

void TransportPeer::Deliver(PeerDirection direction, const std::vector<uint8_t>& bytes) {
  if (direction == PeerDirection::kToPeer) {
    Handle(bytes);
    return;
  }
  if (m_client.IsEmpty()) return;
  if (plat::SendTo(m_socket, bytes.data(), bytes.size(), m_client) == static_cast<int>(bytes.size()))
    m_bytesOut += bytes.size() + 32;
}

// ---- the answering side of the transport ----

void TransportPeer::Handle(const std::vector<uint8_t>& bytes) {
  peerwire::Frame f;
  if (!peerwire::Parse(bytes.data(), bytes.size(), &f, nullptr)) return;

  // Acks count in any frame that parses, whatever the session's state; one for an unknown number
  // erases nothing.
  for (uint8_t a : f.acks) m_unacked.erase(a);
  // A new largest size restarts the hints, which then ride on the next five transmitted frames.
  if (m_options.sizeHints && bytes.size() > m_largestReceived) {
    m_largestReceived = bytes.size();
    m_hintsLeft = kHintRepeats;
  }

  // StartSession reads two 32-bit values, hence the 8 bytes. A hello repeating the current nonce
  // keeps the session; its reply is resent by Pump like any unacknowledged packet.
  if (f.type == peerwire::kHello && f.seq && f.payload.size() >= 8) {
    uint32_t nonce = peerwire::ReadLE32(f.payload.data());
    if (m_state == State::kIdle || nonce != m_clientNonce) {
      if (!m_takesSessions) return;
      StartSession(f);
    }
  }
  // Data is taken only once the handshake is done; before that it is
  // neither acknowledged nor delivered, so the client sends it again.
  if (f.type < peerwire::kProbe && m_state != State::kConnected) return;

  // This comes after StartSession, which clears both lists, so the hello's own number is
  // acknowledged and remembered in the new session.
  if (f.seq) {
    uint8_t s = *f.seq;
    // Owed again even for a duplicate, since the earlier ack may have been lost.
    if (std::find(m_owed.begin(), m_owed.end(), s) == m_owed.end()) m_owed.push_back(s);
    if (std::find(m_recent.begin(), m_recent.end(), s) != m_recent.end()) return;
    m_recent.push_back(s);
    if (m_recent.size() > kRecentCount) m_recent.pop_front();
    m_highestSeq = std::max(m_highestSeq, static_cast<int>(s));
  }

  switch (f.type) {
    case peerwire::kHelloConfirm:
      if (m_state == State::kReplied && f.payload.size() >= 4 && peerwire::ReadLE32(f.payload.data()) == m_peerNonce)
        m_state = State::kConnected;
      break;
    case peerwire::kReset:
      // Packets still in m_pending are kept and wait for the next session.
      m_state = State::kIdle;
      m_unacked.clear();
      break;
    case peerwire::kHello:
    case peerwire::kHelloReply:
    case peerwire::kProbe:
    case peerwire::kAckOnly:
      break;
    default:
      m_inbox.push_back(Delivered{f.type, std::move(f.payload)});
      break;
  }
  // An ack may have made room, or the handshake opened the way for data, so the queue is tried at
  // once.
  SendPending();
}

// Forgets the previous session's traffic, but m_nextSeq is not reset and numbering carries on.
void TransportPeer::StartSession(const peerwire::Frame& hello) {
  m_clientNonce = peerwire::ReadLE32(hello.payload.data());
  m_clientEstimate = peerwire::ReadLE32(hello.payload.data() + 4);
  m_peerNonce = m_rng() & 0x7FFF;
  m_state = State::kReplied;
  m_recent.clear();
  m_owed.clear();
  m_unacked.clear();
  m_highestSeq = -1;
  std::vector<uint8_t> reply;
  peerwire::AppendLE32(&reply, m_corruptReply ? m_clientNonce ^ 0x5A5A : m_clientNonce);
  peerwire::AppendLE32(&reply, m_peerNonce);
  // The corruption applies to one reply only.
  m_corruptReply = false;
  // Placed at the front because SendPending stops at a data packet until the session is connected;
  // a reply behind one would never leave.
  m_pending.emplace_front(peerwire::kHelloReply, std::move(reply));
}

void TransportPeer::SendReliable(int type, std::vector<uint8_t> payload) {
  m_pending.emplace_back(static_cast<uint8_t>(type), std::move(payload));
  SendPending();
}

void TransportPeer::SendProbe(int size) {
  // A size of 500 gives 485 zero bytes; 15 or less gives an empty payload.
  SendReliable(peerwire::kProbe, std::vector<uint8_t>(static_cast<size_t>(std::max(size - 15, 0)), 0));
}

// Carries no number, so it is not resent if lost, and this side's own state stays as it is.
void TransportPeer::SendReset() { Transmit(MakeFrame(peerwire::kReset)); }

void TransportPeer::SendDatagram(const std::vector<uint8_t>& bytes) {
  if (m_client.IsEmpty()) return;
  if (plat::SendTo(m_socket, bytes.data(), bytes.size(), m_client) == static_cast<int>(bytes.size()))
    m_bytesOut += bytes.size() + 32;
}

// The frame is not entered in m_unacked, so it is sent once; owed acks fill it up to seven.
void TransportPeer::SendFrame(peerwire::Frame frame) {
  while (frame.acks.size() < 7 && !m_owed.empty()) {
    frame.acks.push_back(m_owed.front());
    m_owed.pop_front();
  }
  if (frame.seq) m_sentByPeer[*frame.seq] = true;
  SendDatagram(peerwire::Build(frame));
}

void TransportPeer::SendPending() {
  if (m_silent) return;
  int32_t now = Now();
  while (!m_pending.empty() && m_unacked.size() < static_cast<size_t>(m_options.maxInFlight)) {
    auto& [type, payload] = m_pending.front();
    bool transport = type >= peerwire::kProbe;
    // Nothing leaves while idle, and data waits for the finished handshake. A waiting data packet
    // also blocks whatever is queued behind it.
    if (m_state == State::kIdle || (!transport && m_state != State::kConnected)) return;
    uint8_t seq = m_nextSeq;
    // Number 100 has to wait while 36 is unacknowledged, even if maxInFlight leaves room.
    if (m_unacked.count(static_cast<uint8_t>((seq - kSequenceSpan) & 255))) return;
    m_nextSeq = NextSequence(seq);
    m_unacked[seq] = Unacked{type, payload, now};
    SendSequenced(type, payload, seq);
    // Last, because type and payload refer to the front element.
    m_pending.pop_front();
  }
}

void TransportPeer::SendSequenced(uint8_t type, const std::vector<uint8_t>& payload, uint8_t seq) {
  m_sentByPeer[seq] = true;
  Transmit(MakeFrame(type, seq, payload));
}

void TransportPeer::Transmit(peerwire::Frame frame) {
  // Acks leave m_owed even if this frame is then lost; the client's resend makes them owed again.
  while (frame.acks.size() < 7 && !m_owed.empty()) {
    frame.acks.push_back(m_owed.front());
    m_owed.pop_front();
  }
  if (m_options.sendClock) frame.clock = static_cast<uint32_t>(Now());
  if (m_hintsLeft > 0) {
    frame.hint = static_cast<uint8_t>(std::min(m_largestReceived, kMaxHintedSize) / 8);
    --m_hintsLeft;
  }
  std::vector<uint8_t> bytes = peerwire::Build(frame);
  // The sender is not told. A numbered packet stays in m_unacked and is tried again by Pump.
  if (m_pathMtu > 0 && bytes.size() > static_cast<size_t>(m_pathMtu)) return;
  PassThrough(PeerDirection::kToClient, std::move(bytes));
}

}  // namespace kestest

#include "gk/net/udpx.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gk/gameclock.h"
#include "gk/gkassert.h"
#include "gk/net/gknet.h"
#include "gk/wsastartup.h"

namespace {

// Silence after which the peer is given up, in game milliseconds.
constexpr int32_t kSilenceLimit = 60000;
// A hello after this much silence means the peer has restarted.
constexpr int32_t kRestartSilence = 2000;
// Rates are taken over windows of at least a minute, in bits per second
// (bytes over eighths of seconds).
constexpr int32_t kRateWindow = 60000;
constexpr int32_t kRateUnit = 8000;
// Each datagram is counted with the IP and UDP headers it travels in.
constexpr uint32_t kDatagramOverhead = 32;
constexpr int kProbeTries = 2;
constexpr int kIPv6AddressLength = 28;
constexpr int kIPv4AddressLength = 16;
constexpr uint32_t kNonceMask = 0x7FFF;
// A receiver that says it has more to send is asked again at most this
// often in one write service (the queue holds four packets).
constexpr int kMaxFillsPerService = 16;
// Datagrams read before a silence verdict: what a starved thread left waiting.
constexpr int kMaxWaitingReads = 256;
constexpr int kWouldBlock = 10035;

void PutLE32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetLE32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// Game time wraps at 2^32: differences are taken modulo 2^32.
int32_t Elapsed(int32_t now, int32_t then) {
  return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

uint32_t EntropySeed() {
  std::random_device device;
  return device() ^ (device() << 1);
}

}  // namespace

UDPXcvr::UDPXcvr(EventManager* reactor, UDPReceiver* receiver, int serverPort)
    : Transceiver(reactor, receiver), m_serverPort(serverPort), m_queue(this), m_nonceSource(EntropySeed()) {
  // The transport keeps acknowledging while its receiver's handler runs a
  // nested frame; the receiver holds back what it is handed meanwhile.
  readsWhileReading = true;
  m_path.ResetAll();
  m_lastReceive = m_windowStart = GetGameTimeMs();
}

UDPXcvr::~UDPXcvr() { Shutdown(); }

// ---- opening and closing ----

bool UDPXcvr::Open(const char* host, int port) { return FinishOpen(ResolveOpen(PrepareOpen(host, port))); }

UDPOpenRequest UDPXcvr::PrepareOpen(const char* host, int port) {
  UDPOpenRequest request;
  request.host = host ? host : "";
  request.port = port;
  request.family = m_addressFamily;
  request.ticket = ++m_openTicket;
  return request;
}

UDPOpenResult UDPXcvr::ResolveOpen(const UDPOpenRequest& request) {
  UDPOpenResult result;
  result.ticket = request.ticket;
  result.resolved = ResolveAddress(&result.address, request.host.c_str(), request.port, plat::SocketType::kDatagram,
                                   plat::kProtocolUdp, request.family);
  return result;
}

bool UDPXcvr::FinishOpen(const UDPOpenResult& result) {
  if (result.ticket != m_openTicket) return false;
  // A socket of an earlier connection goes first, with its queues.
  Shutdown();
  m_seenSeq.Clear();
  m_sendClock = false;
  m_acceptClock = false;
  if (!result.resolved) {
    FailOpen();
    return false;
  }

  m_peer = result.address;
  m_peerLen = m_peer.Family() == plat::AddressFamily::kIPv6 ? kIPv6AddressLength : kIPv4AddressLength;
  m_path.StartConnection(PeerIsIPv6());

  socket = plat::OpenSocket(m_peer.Family(), plat::SocketType::kDatagram, plat::kProtocolUdp);
  if (socket == plat::kInvalidSocket) {
    LogWinsockError(plat::LastSocketError(), 43, "gknet");
    // Without a socket nothing would ever be sent or time out; report the
    // failure as a time-out, as for a name that did not resolve.
    FailOpen();
    return false;
  }
  if (plat::SetNonBlocking(socket, true) != 0) LogWinsockError(plat::LastSocketError(), 98, "gknet");
  SetFlags(kWantRead);

  m_lastReceive = GetGameTimeMs();
  m_localNonce = m_nonceSource() & kNonceMask;
  uint8_t hello[8];
  PutLE32(hello, m_localNonce);
  PutLE32(hello + 4, static_cast<uint32_t>(m_path.m_sizeEstimate));
  Send(PKT_HELLO, hello, sizeof(hello));
  m_state = XCVR_HELLO_SENT;
  PokeWrite();
  return true;
}

void UDPXcvr::FailOpen() {
  // Just past the limit, so that the very next timer pass reports it.
  m_lastReceive = Elapsed(GetGameTimeMs(), kSilenceLimit + 1);
  Schedule(0);
}

void UDPXcvr::Close() {
  ++m_openTicket;
  Shutdown();
}

void UDPXcvr::Shutdown() {
  SayReceiveErrors();
  Cancel();
  SetFlags(0);
  m_writePending = false;
  if (socket != plat::kInvalidSocket) {
    plat::CloseSocket(socket);
    socket = plat::kInvalidSocket;
  }
  m_canWrite = true;
  m_queue.Reset();
  m_ackQueue.Clear();
}

// ---- write interest ----

void UDPXcvr::RequestWrite() {
  if (socket == plat::kInvalidSocket) return;
  SetFlags(kWantRead | kWantWrite);
  m_writePending = true;
}

void UDPXcvr::ClearWrite() {
  m_writePending = false;
  SetFlags(socket != plat::kInvalidSocket ? kWantRead : 0);
}

bool UDPXcvr::PokeWrite() {
  if (m_canWrite && !m_writePending && socket != plat::kInvalidSocket) RequestWrite();
  return m_writePending;
}

// ---- sending ----

int UDPXcvr::Send(int type, const void* data, int length) { return m_queue.Queue(type, data, length); }

int UDPXcvr::SendRaw(int type, const uint8_t* data, int length, int seq, int tries) {
  if (!GK_ASSERT(length >= 0 && length <= MAX_PACKETSIZE)) return 0;
  if (type == PKT_MTU_PROBE && tries > kProbeTries) {
    // The third try of a probe is not sent: the size does not get through.
    m_queue.Ack(seq, length);
    m_path.ProbeFailed(length);
    DiscoverSize();
    return 0;
  }
  return Transmit(type, data, length, seq, tries == 1);
}

int UDPXcvr::Transmit(int type, const uint8_t* payload, int length, int seq, bool countHint) {
  TransportHeader header;
  header.type = static_cast<uint8_t>(type);
  if (seq != kNoSequence) {
    header.hasSequence = true;
    header.sequence = static_cast<uint8_t>(seq);
  }
  header.ackCount = static_cast<uint8_t>(m_ackQueue.Take(header.acks, kMaxAcksPerHeader));
  if (m_sendClock) {
    uint32_t clock = 0;
    if (m_receiver && !m_receiver->OnTransportInfo(kTransportInfoClockToSend, &clock)) clock = 0;
    header.hasClock = true;
    header.clock = clock;
  }
  if (m_path.m_hintsLeft > 0) {
    header.hasSizeHint = true;
    header.sizeHint = m_path.HintByte();
    if (countHint) --m_path.m_hintsLeft;
  }

  // Sending happens on the game thread only; one datagram is built at a time.
  uint8_t datagram[kMaxHeaderLength + MAX_PACKETSIZE];
  int n = EncodeTransportHeader(header, datagram);
  if (length > 0) std::memcpy(datagram + n, payload, static_cast<size_t>(length));
  n += length;
  // Nothing larger than the largest datagram goes out, and nothing cut short
  // either: the packet stays unsent.
  if (!GK_ASSERT(n <= MAX_PACKETSIZE)) return 0;

  int sent = plat::SendTo(socket, datagram, static_cast<size_t>(n), m_peer);
  if (sent != n) {
    LogWinsockError(sent < 0 ? plat::LastSocketError() : 0, 451, "udpx");
    return 0;
  }
  CountDatagram(&m_bytesOut, &m_windowOut, n);
  return 1;
}

void UDPXcvr::SendAcks() {
  while (!m_ackQueue.Empty() && socket != plat::kInvalidSocket) Transmit(PKT_ACK, nullptr, 0, kNoSequence, true);
}

void UDPXcvr::CountDatagram(uint32_t* total, uint32_t* window, int length) {
  *total += static_cast<uint32_t>(length) + kDatagramOverhead;
  *window += static_cast<uint32_t>(length) + kDatagramOverhead;
  int32_t now = GetGameTimeMs();
  int32_t elapsed = Elapsed(now, m_windowStart);
  if (elapsed <= kRateWindow) return;
  uint32_t d = static_cast<uint32_t>(elapsed / kRateUnit);
  m_rateOut = m_windowOut / d;
  m_rateIn = m_windowIn / d;
  m_windowOut = m_windowIn = 0;
  m_windowStart = now;
}

bool UDPXcvr::PeerIPv4(uint8_t bytes[4]) const {
  if (m_peer.Family() != plat::AddressFamily::kIPv4) return false;
  unsigned a[4];
  if (std::sscanf(m_peer.ToString().c_str(), "%u.%u.%u.%u", &a[0], &a[1], &a[2], &a[3]) != 4) return false;
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(a[i]);
  return true;
}

// ---- the write service and the timer ----

void UDPXcvr::OnWritable() {
  AddRef();
  WriteService();
  Release();
}

int UDPXcvr::WriteService() {
  ClearWrite();
  if (!m_receiver) return -1;
  int32_t next = 0;
  int room = m_queue.Service(&next);
  int n = 0;
  for (int fills = 0; m_state == XCVR_ESTABLISHED && fills < kMaxFillsPerService; ++fills) {
    n = std::min({room, MAX_PACKETSIZE, m_path.m_packetSize}) - kMaxHeaderLength;
    if (n <= 0) break;
    AddRef();
    if (!m_receiver->FillPacket(this, n)) {
      if (socket == plat::kInvalidSocket) return -1;
      break;
    }
    room = m_queue.Service(&next);
  }
  // The timer also has to come when the silence limit passes: rescheduled a
  // full minute ahead on every service, it would never see an idle peer die.
  int32_t delay = next != 0 ? next : kSilenceLimit;
  int32_t untilSilent = kSilenceLimit + 1 - Elapsed(GetGameTimeMs(), m_lastReceive);
  Schedule(std::clamp(untilSilent, 0, delay));
  SendAcks();
  int result = n > 0 ? 1 : 0;
  m_canWrite = result == 1;
  return result;
}

void UDPXcvr::OnTimer(int32_t now) {
  // A game thread held up past the silence limit (a long frame, a load) runs
  // its timers before it reads its sockets: what the peer sent meanwhile is
  // read before the silence is judged.
  if (Elapsed(now, m_lastReceive) > kSilenceLimit) ReadWaiting();
  if (Elapsed(now, m_lastReceive) <= kSilenceLimit) {
    RequestWrite();
    return;
  }
  Shutdown();
  m_state = XCVR_TIMED_OUT;
  if (m_receiver) {
    AddRef();
    m_receiver->OnTimeout(this);
  }
}

// ---- receiving ----

void UDPXcvr::ReadWaiting() {
  AddRef();
  for (int i = 0; i < kMaxWaitingReads && socket != plat::kInvalidSocket; ++i) {
    plat::PollItem item{socket, plat::kPollRead, 0};
    if (plat::PollSockets(&item, 1, 0) <= 0 || !(item.ready & plat::kPollRead)) break;
    OnReadable();
  }
  Release();
}

void UDPXcvr::NoteReceiveError(int error) {
  if (m_receiveErrors++ == 0) LogWinsockError(error, 558, "udpx");
}

void UDPXcvr::SayReceiveErrors() {
  if (m_receiveErrors > 1) LogWinsockRepeats(558, "udpx", m_receiveErrors - 1);
  m_receiveErrors = 0;
}

void UDPXcvr::OnReadable() {
  AddRef();
  uint8_t datagram[MAX_PACKETSIZE];
  plat::SocketAddress from;
  int n = plat::RecvFrom(socket, datagram, sizeof(datagram), &from);
  if (n < 0) {
    const int error = plat::LastSocketError();
    // A datagram too long to read is dropped unread; from anyone but the
    // peer it is not even counted, so no stranger can grow the log.
    const bool strangersOversized = error == plat::kSockErrMessageSize && !from.SameEndpoint(m_peer);
    if (error != kWouldBlock && !strangersOversized) NoteReceiveError(error);
  } else {
    m_path.NoteReceived(n);
    CountDatagram(&m_bytesIn, &m_windowIn, n);
    if (from.SameEndpoint(m_peer)) TakeDatagram(datagram, n);
  }
  Release();
}

void UDPXcvr::Inject(const void* data, int length) {
  if (!data || length < 0) return;
  AddRef();
  length = std::min(length, MAX_PACKETSIZE);
  m_path.NoteReceived(length);
  CountDatagram(&m_bytesIn, &m_windowIn, length);
  TakeDatagram(static_cast<const uint8_t*>(data), length);
  Release();
}

void UDPXcvr::TakeDatagram(const uint8_t* datagram, int length) {
  DecodePacket(datagram, length);
  m_lastReceive = GetGameTimeMs();
  PokeWrite();
}

bool UDPXcvr::DecodePacket(const uint8_t* datagram, int length) {
  if (!m_receiver) return false;
  TransportHeader h;
  int headerLength = DecodeTransportHeader(datagram, length, &h);
  if (headerLength < 0) return true;
  const uint8_t* payload = datagram + headerLength;
  int payloadLength = length - headerLength;

  if (h.hasClock && m_acceptClock && (!h.hasSequence || static_cast<uint8_t>(h.sequence - 1) == m_lastSeq)) {
    uint32_t clock = h.clock;
    m_receiver->OnTransportInfo(kTransportInfoPeerClock, &clock);
  }
  if (h.hasSizeHint) {
    m_path.ApplyGoodSize(h.sizeHint * 8);
    DiscoverSize();
  }

  bool acked = false;
  for (int i = 0; i < h.ackCount; ++i) {
    int a = h.acks[i];
    if (a == m_path.m_probeSeq) {
      m_path.m_probeSeq = -1;
      m_path.ApplyGoodSize(m_path.m_packetSize);
      DiscoverSize();
    }
    if (a == kNoSequence) return true;
    m_queue.Ack(a, i == 0 ? payloadLength : 0);
    acked = true;
    m_canWrite = true;
    if (m_state == XCVR_ESTABLISHED && m_queue.PacketsQueued() == 0 && m_queue.PacketsPipelined() == 0) {
      AddRef();
      m_receiver->OnSendQueueEmpty(this);
    }
  }

  bool transportType = h.type >= kFirstTransportType;
  if (m_state != XCVR_ESTABLISHED && !transportType) return true;

  bool recorded = false;
  if (h.hasSequence) {
    m_lastSeq = h.sequence;
    m_ackQueue.Push(h.sequence);
    if (m_seenSeq.Contains(h.sequence)) return true;
    m_seenSeq.Remember(h.sequence);
    recorded = true;
  }

  bool result = true;
  if (transportType) {
    HandleControl(h, payload, payloadLength);
  } else {
    AddRef();
    result = m_receiver->OnPacket(this, h.type, payload, payloadLength);
  }
  if (((acked && m_queue.PacketsPipelined() > 0) || recorded) && socket != plat::kInvalidSocket) RequestWrite();
  return result;
}

void UDPXcvr::HandleControl(const TransportHeader& h, const uint8_t* payload, int length) {
  switch (h.type) {
    case PKT_RESET:
      Shutdown();
      return;
    case PKT_HELLO:
      if (m_state == XCVR_IDLE || m_state == XCVR_TIMED_OUT) {
        if (length < 4) return;
        m_peerNonce = GetLE32(payload);
        if (length >= 8) {
          int s = static_cast<int>(std::min<uint32_t>(GetLE32(payload + 4), SizeDiscovery::kFirstProbe));
          if (s != 0 && (m_path.m_sizeBound == 0 || m_path.m_sizeBound > s)) m_path.m_goodSize = m_path.m_sizeBound = s;
        }
        m_queue.Reset();
        // The answering side's own nonce is drawn now; a transport that never
        // opened has none yet.
        m_localNonce = m_nonceSource() & kNonceMask;
        uint8_t reply[8];
        PutLE32(reply, m_peerNonce);
        PutLE32(reply + 4, m_localNonce);
        Send(PKT_HELLO_REPLY, reply, sizeof(reply));
        m_state = XCVR_HELLO_ANSWERED;
      } else if (Elapsed(GetGameTimeMs(), m_lastReceive) > kRestartSilence) {
        Shutdown();
        m_state = XCVR_TIMED_OUT;
        AddRef();
        m_receiver->OnTimeout(this);
      }
      return;
    case PKT_HELLO_REPLY:
      if (m_state == XCVR_HELLO_SENT && length >= 8 && GetLE32(payload) == m_localNonce) {
        m_peerNonce = GetLE32(payload + 4);
        uint8_t confirm[4];
        PutLE32(confirm, m_peerNonce);
        Send(PKT_HELLO_CONFIRM, confirm, sizeof(confirm));
        m_state = XCVR_DISCOVERING;
        DiscoverSize();
      }
      return;
    case PKT_HELLO_CONFIRM:
      if (m_state == XCVR_HELLO_ANSWERED && length >= 4 && GetLE32(payload) == m_localNonce) {
        m_state = XCVR_DISCOVERING;
        DiscoverSize();
      }
      return;
    default:  // probes and acknowledgement-only packets: nothing more
      return;
  }
}

// ---- size discovery ----

void UDPXcvr::DiscoverSize() {
  if (m_state != XCVR_DISCOVERING) return;
  if (m_path.Finished()) {
    m_path.m_packetSize = m_path.m_goodSize;
    m_state = XCVR_ESTABLISHED;
    if (m_receiver) {
      AddRef();
      m_receiver->OnConnected(this);
    }
    return;
  }
  if (m_path.m_probeSeq >= 0) return;
  static constexpr uint8_t kPadding[MAX_PACKETSIZE] = {};
  int size = m_path.NextProbeSize();
  m_path.m_packetSize = size;
  m_path.m_probeSeq = Send(PKT_MTU_PROBE, kPadding, size - SizeDiscovery::kProbeOverhead);
  PokeWrite();
}

// ---- options and statistics ----

int UDPXcvr::Control(int code, intptr_t value) {
  switch (code) {
    case XCVR_CTL_STATS: {
      auto* stats = reinterpret_cast<TransportStats*>(value);
      if (!stats) return 0;
      m_queue.GetStats(stats);
      stats->bytesOut = m_bytesOut;
      stats->bytesIn = m_bytesIn;
      stats->rateIn = m_rateIn;
      stats->rateOut = m_rateOut;
      stats->packetSize = m_path.m_packetSize;
      stats->sizeEstimate = m_path.m_sizeEstimate;
      return 1;
    }
    case XCVR_CTL_FLUSH:
      m_queue.Flush();
      return 1;
    case XCVR_CTL_SEND_ACKS:
      SendAcks();
      return 1;
    case XCVR_CTL_SEND_CLOCK:
      m_sendClock = value != 0;
      return 1;
    case XCVR_CTL_ACCEPT_CLOCK:
      m_acceptClock = value != 0;
      return 1;
    case XCVR_CTL_PACKET_SIZE:
      if (value == 0) {
        m_path.Rediscover(PeerIsIPv6());
        return 1;
      }
      if (value < 0) return 1;
      m_path.Fix(static_cast<int>(std::min<intptr_t>(value, INT32_MAX)));
      if (m_path.m_probeSeq >= 0) {
        m_queue.Ack(m_path.m_probeSeq, m_path.m_goodSize);
        m_path.ProbeFailed(m_path.m_goodSize);
        DiscoverSize();
      }
      return 1;
    case XCVR_CTL_ALLOW_IPV6:
      m_addressFamily = value != 0 ? 0 : 2;
      return 0;
    default:
      return 0;
  }
}

// The datagram transport's receive path: datagrams handed to a transceiver
// as its socket would deliver them, or sent to its socket from the server's
// port, in one of four states: never opened (the answering side of a
// handshake), opened with its hello sent, established after a handshake the
// target completes with the hello's nonce, or discovering its packet size
// after that handshake (the first probe queued). The target's game
// clock moves only when the input says, so resends, probes given up on their
// third try and a minute of silence happen without waiting for them.
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loopbackport.h"
#include "fuzz/support/reach.h"
#include "fuzz/support/socketshortage.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/udpx.h"
#include "gk/net/udpxheader.h"

namespace {

constexpr int kEstablishedSize = 1200;
// The clock every input starts at, and the unit of its steps.
constexpr int32_t kStartTime = 0x10000;
constexpr int32_t kTickUnitMs = 8;
// The clock value the transport is given for its own headers.
constexpr uint32_t kOwnClock = 0x5EC0;
// Data packets the receiver has for the transport when it offers room.
constexpr int kPacketsToSend = 6;
constexpr int kDataBytes = 48;

// Takes what the transport hands up and lets go of each reference it lends;
// sends data when asked to fill a packet, and takes the peer's clock values.
class Receiver : public UDPReceiver {
 public:
  bool OnPacket(Transceiver* x, int, const uint8_t*, int) override { return Done(x), true; }
  void OnBadPacket(Transceiver* x, int, int, int) override { Done(x); }
  void OnTimeout(Transceiver* x) override { Done(x); }
  void OnConnected(Transceiver* x) override { Done(x); }
  bool FillPacket(Transceiver* x, int room) override {
    const bool more = m_toSend > 0;
    if (more) {
      --m_toSend;
      static const uint8_t kData[kDataBytes] = {1, 2, 3};
      x->Send(PKT_DATA, kData, std::min(room, kDataBytes));
    }
    Done(x);
    return more;
  }
  void OnSendQueueEmpty(Transceiver* x) override { Done(x); }
  bool OnTransportInfo(int kind, void* value) override {
    if (kind == kTransportInfoClockToSend) {
      *static_cast<uint32_t*>(value) = kOwnClock;
      return true;
    }
    if (kind == kTransportInfoPeerClock) {
      // Only a value the peer sent reaches the receiver.
      const uint32_t clock = *static_cast<const uint32_t*>(value);
      bool sent = false;
      for (uint32_t c : m_peerClocks) sent = sent || c == clock;
      if (!sent) kesfuzz::Fault("transport: a clock value the peer never sent was handed up (%u)", clock);
    }
    return false;
  }

  // What this input starts with.
  void Start(int toSend) {
    m_toSend = toSend;
    m_peerClocks.clear();
  }
  // The clock value of a datagram the peer sends, if it has one.
  void PeerSends(const uint8_t* datagram, int length) {
    TransportHeader h;
    if (DecodeTransportHeader(datagram, length, &h) >= 0 && h.hasClock) m_peerClocks.push_back(h.clock);
  }

 private:
  static void Done(Transceiver* x) { x->Release(); }

  int m_toSend = 0;
  std::vector<uint32_t> m_peerClocks;
};

GameClock g_clock;
Receiver g_receiver;

constexpr const char* kNoPort = "no loopback port for the transport or the target's server";

// The nonce of the hello the transceiver sent to the target's port.
bool ReadHelloNonce(uint32_t* nonce) {
  uint8_t d[2048];
  const ssize_t n = ::recv(kesfuzz::ServerPort().Socket(), d, sizeof d, 0);
  TransportHeader h;
  const int header = n > 0 ? DecodeTransportHeader(d, static_cast<int>(n), &h) : -1;
  if (header < 0 || h.type != PKT_HELLO || n - header < 4) return false;
  const uint8_t* p = d + header;
  *nonce = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  return true;
}

// Answers the hello with its nonce. With the packet size fixed the
// transceiver is established as after a whole handshake; without, it
// discovers the size: its confirm and first probe are queued. False when the
// hello could not leave for want of a loopback port.
bool Establish(EventManager& reactor, UDPXcvr& x, bool fixSize) {
  reactor.ProcessEvents();  // the write service sends the hello
  uint32_t nonce = 0;
  if (!ReadHelloNonce(&nonce)) {
    if (kesfuzz::HoldsAPort(x.socket)) std::abort();
    return false;
  }
  TransportHeader h;
  h.type = PKT_HELLO_REPLY;
  uint8_t reply[kMaxHeaderLength + 8];
  const int header = EncodeTransportHeader(h, reply);
  for (int i = 0; i < 4; ++i) reply[header + i] = static_cast<uint8_t>(nonce >> (8 * i));
  for (int i = 0; i < 4; ++i) reply[header + 4 + i] = static_cast<uint8_t>(0x1234u >> (8 * i));
  x.Inject(reply, header + 8);
  if (fixSize) {
    x.Control(XCVR_CTL_PACKET_SIZE, kEstablishedSize);
    if (x.State() != XCVR_ESTABLISHED) std::abort();
  } else {
    // The confirm and the first probe wait for the transport's timer.
    if (x.State() != XCVR_DISCOVERING) std::abort();
  }
  return true;
}

// The transceiver's own port, once its first send has bound its socket; 0
// before.
uint16_t LocalPort(const UDPXcvr& x) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (!x.IsOpen() || ::getsockname(x.socket, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET)
    return 0;
  return ntohs(a.sin_port);
}

// A datagram from the server's port to the transceiver's socket, read when
// the reactor next serves it.
void SendFromServer(const UDPXcvr& x, std::string_view datagram) {
  const uint16_t port = LocalPort(x);
  if (port == 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port);
  (void)::sendto(kesfuzz::ServerPort().Socket(), datagram.data(), datagram.size(), MSG_DONTWAIT,
                 reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  g_game_clock = &g_clock;
  return 0;
}

// Input: the set-up byte (bits 0-1: 0 never opened, 1 hello sent, 2
// established, 3 discovering; bit 2: the transport puts the clock into its
// headers and hands the peer's on; bit 3: the receiver has data to send),
// then up to 64 steps, each behind a 16-bit little-endian word w:
//   w < 0x4000            a datagram of w bytes handed to the transport
//   0x4000 <= w < 0x8000  a datagram of w & 0x3FFF bytes sent to its socket
//                         from the server's port
//   w >= 0x8000           the clock moves on by (w & 0x7FFF) * 8 ms and the
//                         reactor makes one pass (timers, reads, writes)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::ReachSpan reach;
  kesfuzz::Input in(data, size);
  const uint8_t setup = in.U8();
  const int state = setup & 3;
  if (!kesfuzz::ServerPort().Open()) return kesfuzz::SkipInput(kNoPort);
  kesfuzz::ServerPort().Drain();
  g_clock = GameClock();
  g_clock.Reset(kStartTime);
  g_receiver.Start(setup & 8 ? kPacketsToSend : 0);
  EventManager reactor;
  auto* x = new UDPXcvr(&reactor, &g_receiver, kesfuzz::ServerPort().Port());
  // A numeric address always resolves: opening fails only for want of a
  // socket, which the machine (not the target) is short of only when a
  // socket of its own cannot be had either; the process's own descriptor
  // limit ends the run (socketshortage.h).
  const bool opened = state == 0 || x->Open("127.0.0.1");
  if (!opened && !kesfuzz::NoSocketToBeHad(SOCK_DGRAM)) {
    kesfuzz::Fault("the transport opened no socket while one could be had");
  }
  if (!opened || (state >= 2 && !Establish(reactor, *x, state == 2))) {
    x->Close();
    x->Release();
    return kesfuzz::SkipInput(kNoPort);
  }
  // Clock values both ways, as the client asks once connected (an open
  // clears both).
  if (setup & 4) {
    x->Control(XCVR_CTL_SEND_CLOCK, 1);
    x->Control(XCVR_CTL_ACCEPT_CLOCK, 1);
  }
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    const uint16_t w = in.U16();
    if (w >= 0x8000) {
      g_clock.Reset(AfterMs(g_clock.Now(), (w & 0x7FFF) * kTickUnitMs));
      reactor.ProcessEvents();
      continue;
    }
    const std::string_view d = in.Take(w & 0x3FFF);
    g_receiver.PeerSends(kesfuzz::Bytes(d), static_cast<int>(d.size()));
    if (w >= 0x4000) {
      SendFromServer(*x, d);
    } else {
      x->Inject(d.data(), static_cast<int>(d.size()));
    }
  }
  // One pass of the reactor: what the datagrams made the transport send.
  reactor.ProcessEvents();
  x->OnTimer(GetGameTimeMs());
  x->Close();
  x->Release();
  return 0;
}

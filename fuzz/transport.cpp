// The datagram transport's receive path: datagrams handed to a transceiver
// as its socket would deliver them, in one of three states: never opened
// (the answering side of a handshake), opened with its hello sent, or
// established after a handshake the target completes with the hello's nonce.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/loopbackport.h"
#include "fuzz/support/socketshortage.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/udpx.h"
#include "gk/net/udpxheader.h"

namespace {

// Takes what the transport hands up and lets go of each reference it lends.
class Receiver : public UDPReceiver {
 public:
  bool OnPacket(Transceiver* x, int, const uint8_t*, int) override { return Done(x), true; }
  void OnBadPacket(Transceiver* x, int, int, int) override { Done(x); }
  void OnTimeout(Transceiver* x) override { Done(x); }
  void OnConnected(Transceiver* x) override { Done(x); }
  bool FillPacket(Transceiver*, int) override { return false; }
  void OnSendQueueEmpty(Transceiver* x) override { Done(x); }
  bool OnTransportInfo(int, void*) override { return false; }

 private:
  static void Done(Transceiver* x) { x->Release(); }
};

constexpr int kEstablishedSize = 1200;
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

// Answers the hello with its nonce and fixes the packet size, so that the
// transceiver is established as after a whole handshake. False when the
// hello could not leave for want of a loopback port.
bool Establish(EventManager& reactor, UDPXcvr& x) {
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
  x.Control(XCVR_CTL_PACKET_SIZE, kEstablishedSize);
  if (x.State() != XCVR_ESTABLISHED) std::abort();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the state (one byte: 0 never opened, 1 hello sent, 2 established),
// then datagrams, each behind a 16-bit length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const int state = in.U8() % 3;
  if (!kesfuzz::ServerPort().Open()) return kesfuzz::SkipInput(kNoPort);
  kesfuzz::ServerPort().Drain();
  EventManager reactor;
  Receiver receiver;
  auto* x = new UDPXcvr(&reactor, &receiver, kesfuzz::ServerPort().Port());
  // A numeric address always resolves: opening fails only for want of a
  // socket, which the machine (not the target) is short of only when a
  // socket of its own cannot be had either; the process's own descriptor
  // limit ends the run (socketshortage.h).
  const bool opened = state == 0 || x->Open("127.0.0.1");
  if (!opened && !kesfuzz::NoSocketToBeHad(SOCK_DGRAM)) {
    kesfuzz::Fault("the transport opened no socket while one could be had");
  }
  if (!opened || (state == 2 && !Establish(reactor, *x))) {
    x->Close();
    x->Release();
    return kesfuzz::SkipInput(kNoPort);
  }
  for (int n = 0; n < 64 && !in.Empty(); ++n) {
    std::string_view d = in.Piece();
    x->Inject(d.data(), static_cast<int>(d.size()));
  }
  // One pass of the reactor: what the datagrams made the transport send.
  reactor.ProcessEvents();
  x->OnTimer(GetGameTimeMs());
  x->Close();
  x->Release();
  return 0;
}

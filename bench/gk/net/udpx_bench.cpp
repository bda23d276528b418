// Messages through the reliable transport (client transceiver and the test
// peer on loopback, real time) beside a plain UDP echo of the same payloads.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "bench/gk/bench_ratio.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/net/udpx.h"
#include "platform/clock.h"
#include "tests/support/udppeer/transportpeer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kBatch = 64;
constexpr size_t kPayload = 200;
constexpr uint32_t kDeadlineMs = 20000;

double MicrosSince(uint64_t start) {
  return static_cast<double>(plat::HighResCounter() - start) * 1e6 / static_cast<double>(plat::HighResFrequency());
}

// Hands the batch to the transport one packet at a time, stamping each with
// the moment it was handed over.
class BenchReceiver : public UDPReceiver {
 public:
  bool OnPacket(Transceiver* x, int, const uint8_t*, int) override {
    x->Release();
    return true;
  }
  void OnBadPacket(Transceiver* x, int, int, int) override { x->Release(); }
  void OnTimeout(Transceiver* x) override {
    timedOut = true;
    x->Release();
  }
  void OnConnected(Transceiver* x) override { x->Release(); }
  bool FillPacket(Transceiver* x, int room) override {
    bool sent = false;
    if (!outbox.empty() && static_cast<int>(outbox.front().size()) <= room) {
      uint64_t stamp = plat::HighResCounter();
      std::memcpy(outbox.front().data(), &stamp, sizeof(stamp));
      sent = x->Send(PKT_DATA, outbox.front().data(), static_cast<int>(outbox.front().size())) >= 0;
      if (sent) outbox.pop_front();
    }
    x->Release();
    return sent;
  }
  void OnSendQueueEmpty(Transceiver* x) override { x->Release(); }
  bool OnTransportInfo(int, void*) override { return false; }

  std::deque<Bytes> outbox;
  bool timedOut = false;
};

class Link {
 public:
  explicit Link(double loss) {
    g_fixed_timestep = 0;
    m_clock.Reset(0);
    g_game_clock = &m_clock;
    m_reactor = std::make_unique<EventManager>();
    m_peer = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    m_peer->SetFaults(loss > 0 ? kestest::RandomFaults(7, loss, 0.0, 0) : kestest::FaultScript());
    m_xcvr = new UDPXcvr(m_reactor.get(), &m_receiver, m_peer->Port());
    m_xcvr->Open("127.0.0.1");
    Run([&] { return m_xcvr->State() == XCVR_ESTABLISHED; });
  }
  ~Link() {
    m_xcvr->Release();
    m_peer.reset();
    m_reactor.reset();
    g_game_clock = nullptr;
  }

  // Bytes the peer received, the transport's headers and acknowledgements included.
  uint64_t WireBytesIn() const { return m_peer->BytesReceived(); }

  bool Ok() const { return m_xcvr->State() == XCVR_ESTABLISHED && !m_receiver.timedOut; }

  // Sends one batch and waits until the peer has every message; gives the
  // summed delivery time in microseconds.
  double Deliver() {
    for (int i = 0; i < kBatch; ++i) m_receiver.outbox.emplace_back(kPayload, static_cast<uint8_t>(i));
    size_t got = 0;
    double total = 0;
    m_xcvr->PokeWrite();
    Run([&] {
      for (const auto& d : m_peer->TakeInbox()) {
        uint64_t stamp;
        std::memcpy(&stamp, d.payload.data(), sizeof(stamp));
        total += MicrosSince(stamp);
        ++got;
      }
      return got >= kBatch;
    });
    return total;
  }

 private:
  template <class Done>
  void Run(Done done) {
    uint32_t start = plat::TickCount();
    while (!done() && plat::TickCount() - start < kDeadlineMs) {
      // Completion is checked as soon as the peer has been serviced, so the
      // last message of a batch is not followed by an idle wait in the poll.
      m_peer->Pump();
      if (done()) break;
      m_reactor->ProcessEvents();
      plat::PollItem items[2] = {{m_peer->Socket(), plat::kPollRead, 0}, {m_xcvr->socket, plat::kPollRead, 0}};
      plat::PollSockets(items, 2, 1);
    }
  }

  GameClock m_clock;
  std::unique_ptr<EventManager> m_reactor;
  std::unique_ptr<kestest::TransportPeer> m_peer;
  BenchReceiver m_receiver;
  UDPXcvr* m_xcvr = nullptr;
};

// The same payloads bounced off a second socket and read back.
class Echo {
 public:
  Echo() {
    for (plat::SocketHandle& s : m_sockets) {
      s = plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram, plat::kProtocolUdp);
      plat::Bind(s, plat::SocketAddress::IPv4Loopback(0));
    }
    plat::LocalAddress(m_sockets[0], &m_address[0]);
    plat::LocalAddress(m_sockets[1], &m_address[1]);
  }
  ~Echo() {
    for (plat::SocketHandle s : m_sockets) plat::CloseSocket(s);
  }
  void Batch() {
    uint8_t payload[kPayload] = {};
    uint8_t buffer[2048];
    for (int i = 0; i < kBatch; ++i) {
      plat::SocketAddress from;
      plat::SendTo(m_sockets[0], payload, sizeof(payload), m_address[1]);
      int n = plat::RecvFrom(m_sockets[1], buffer, sizeof(buffer), &from);
      plat::SendTo(m_sockets[1], buffer, static_cast<size_t>(n > 0 ? n : 0), m_address[0]);
      plat::RecvFrom(m_sockets[0], buffer, sizeof(buffer), &from);
    }
  }

 private:
  plat::SocketHandle m_sockets[2];
  plat::SocketAddress m_address[2];
};

void BM_TransportDelivery(benchmark::State& state) {
  Link link(static_cast<double>(state.range(0)) / 100.0);
  if (!link.Ok()) {
    state.SkipWithError("the transport did not connect");
    return;
  }
  Echo echo;
  double micros = 0;
  const uint64_t wireBefore = link.WireBytesIn();
  kesbench::RunWithRatio(
      state, "time_vs_udp_echo", [&] { micros += link.Deliver(); }, [&] { echo.Batch(); });
  if (!link.Ok()) state.SkipWithError("the connection was lost");
  state.SetItemsProcessed(state.iterations() * kBatch);
  const double messages = static_cast<double>(state.iterations() * kBatch);
  state.counters["mean_delivery_us"] = micros / messages;
  // What the transport adds to each message on the way to the peer, in bytes.
  state.counters["overhead_bytes_per_msg"] =
      (static_cast<double>(link.WireBytesIn() - wireBefore) - messages * static_cast<double>(kPayload)) / messages;
}
BENCHMARK(BM_TransportDelivery)->Arg(0)->Arg(5)->ArgName("loss_percent")->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PlainUdpEcho(benchmark::State& state) {
  plat::SocketsInfo info;
  bool started = plat::StartSockets(plat::SocketsVersion{2, 0}, &info) == 0;
  {
    Echo echo;
    for (auto _ : state) echo.Batch();
  }
  if (started) plat::StopSockets();
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PlainUdpEcho)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

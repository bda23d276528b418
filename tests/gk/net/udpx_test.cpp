#include "gk/net/udpx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "gk/net/gknet.h"
#include "platform/files.h"
#include "tests/gk/net/udpxfixture.h"
#include "tests/support/hangbound.h"

namespace udpxtest {
namespace {

using kestest::peerwire::Frame;

constexpr int kProbeType = PKT_MTU_PROBE;

int CountType(const std::vector<Frame>& frames, int type) {
  return static_cast<int>(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.type == type; }));
}

bool Acknowledges(const std::vector<Frame>& frames, uint8_t seq) {
  for (const Frame& f : frames) {
    if (std::find(f.acks.begin(), f.acks.end(), seq) != f.acks.end()) return true;
  }
  return false;
}

Frame DataFrame(uint8_t seq, Bytes payload, std::optional<uint32_t> clock = std::nullopt) {
  Frame f;
  f.type = PKT_DATA;
  f.seq = seq;
  f.clock = clock;
  f.payload = std::move(payload);
  return f;
}

// What halving the gap between the good size and the failing size gives on a
// path that loses datagrams above mtu, probes carrying a 3-byte header.
int BisectedSize(int mtu) {
  int good = 64, bound = 0;
  for (int probes = 0; probes < 32; ++probes) {
    if ((bound ? bound : 1468) - good <= 23 || good >= 2025) return good;
    int size = bound ? std::min((good + bound) / 2, 2047) : 1468;
    if (size - 15 + 3 <= mtu) {
      good = std::max(good, size);
    } else if (bound == 0 || bound > size - 15) {
      bound = size - 15;
    }
  }
  return -1;
}

TEST_F(TransportTest, HandshakeThenOneFullSizeProbeOnAnOpenPath) {
  // The peer's size hint would end discovery before the probe's
  // acknowledgement is read (see below).
  m_peer->SetSizeHints(false);
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  EXPECT_EQ(m_xcvr->State(), XCVR_HELLO_SENT);
  Settle();
  // The hello carries a nonce in 0-32767 and the size estimate (none yet).
  std::vector<Frame> frames = ClientFrames();
  ASSERT_GE(frames.size(), 1u);
  EXPECT_EQ(frames[0].type, PKT_HELLO);
  EXPECT_LE(m_peer->ClientNonce(), 0x7FFFu);
  EXPECT_EQ(m_peer->ClientSizeEstimate(), 0u);

  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 2000));
  EXPECT_TRUE(m_peer->Connected());
  EXPECT_EQ(m_xcvr->PacketSize(), 1468);
  EXPECT_EQ(m_receiver.connected, 1);
  frames = ClientFrames();
  EXPECT_EQ(CountType(frames, kProbeType), 1);
  for (const Frame& f : frames) {
    if (f.type == kProbeType) {
      EXPECT_EQ(f.payload.size(), 1468u - 15);
    }
  }
  RunUntil([] { return false; }, 1000, 100);
  EXPECT_EQ(m_receiver.connected, 1);
  EXPECT_TRUE(m_receiver.timeouts.empty());
}

TEST_F(TransportTest, SizeHintOfTheProbeEndsDiscoveryFirst) {
  // The acknowledgement of the 1468 probe comes with the peer's hint of the
  // probe datagram it read (3 header bytes and 1453 of padding, rounded down
  // to a multiple of 8): that is within 23 of the first probe's size, so
  // discovery ends on the hint.
  Connect();
  EXPECT_EQ(m_xcvr->PacketSize(), (3 + 1453) / 8 * 8);
  EXPECT_EQ(m_receiver.connected, 1);
}

TEST_F(TransportTest, IPv6PeerStartsFromLargerSizes) {
  kestest::TransportPeer::Options options;
  options.ipv6 = true;
  options.sizeHints = false;
  MakePeer(options);
  // IPv4 only: the IPv6 address does not resolve.
  EXPECT_EQ(m_xcvr->Control(XCVR_CTL_ALLOW_IPV6, 0), 0);
  EXPECT_FALSE(m_xcvr->Open("::1", m_peer->Port()));
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_receiver.timeouts.size(), 1u);

  m_xcvr->Control(XCVR_CTL_ALLOW_IPV6, 1);
  ASSERT_TRUE(m_xcvr->Open("::1", m_peer->Port()));
  EXPECT_EQ(m_xcvr->PacketSize(), 2400);
  EXPECT_EQ(m_xcvr->GoodSize(), 1200);
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 2000));
  EXPECT_EQ(m_xcvr->PacketSize(), 1468);
  EXPECT_EQ(m_receiver.connected, 1);
}

TEST_F(TransportTest, LateHelloReplyAfterTheHelloWasRepeated) {
  kestest::TransportPeer::Options options;
  options.resendMs = 1000;  // the peer does not repeat its reply meanwhile
  MakePeer(options);
  m_peer->SetFaults([](const kestest::PacketView& p) {
    kestest::Fault f;
    if (p.direction == kestest::PeerDirection::kToClient && p.type == PKT_HELLO_REPLY && p.index == 0) {
      f.action = kestest::FaultAction::kDelay;
      f.delayMs = 400;
    }
    return f;
  });
  const int32_t start = Now();
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1", m_peer->Port()));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 2000));
  // The hello went twice (at 0 and 300 ms), the peer answered the first and
  // acknowledged the second; the reply came at 400 ms.
  EXPECT_EQ(CountType(ClientFrames(), PKT_HELLO), 2);
  EXPECT_GE(Elapsed(Now(), start), 400);
  EXPECT_EQ(m_receiver.connected, 1);
}

TEST_F(TransportTest, HelloReplyWithAnotherNonceIsIgnored) {
  m_peer->CorruptNextHelloReply();
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  RunUntil([] { return false; }, 3000, 100);
  EXPECT_EQ(m_xcvr->State(), XCVR_HELLO_SENT);
  EXPECT_EQ(CountType(ClientFrames(), PKT_HELLO_CONFIRM), 0);
  EXPECT_EQ(m_receiver.connected, 0);
}

TEST_F(TransportTest, BisectionFindsTheSizeThePathAllows) {
  for (int mtu : {1000, 576}) {
    SCOPED_TRACE("path MTU " + std::to_string(mtu));
    TearDown();
    SetUp();
    m_peer->SetSizeHints(false);
    m_peer->SetPathMtu(mtu);
    ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
    ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 20000, 50));
    EXPECT_EQ(m_xcvr->PacketSize(), BisectedSize(mtu));
    EXPECT_EQ(m_receiver.connected, 1);
    // Each failing size is probed twice and then given up.
    std::vector<Frame> frames = ClientFrames();
    EXPECT_EQ(frames[1].type, PKT_HELLO_CONFIRM);
    EXPECT_EQ(frames[2].type, kProbeType);
    EXPECT_EQ(frames[2].payload.size(), 1468u - 15);
    EXPECT_EQ(frames[3].payload, frames[2].payload);
    EXPECT_EQ(frames[4].payload.size(), (64u + 1453) / 2 - 15);
  }
}

TEST_F(TransportTest, HandSetPacketSize) {
  // Set before connecting: no probe at all, and the hello tells the peer.
  m_xcvr->Control(XCVR_CTL_PACKET_SIZE, 512);
  Connect();
  EXPECT_EQ(m_xcvr->PacketSize(), 512);
  EXPECT_EQ(m_peer->ClientSizeEstimate(), 512u);
  EXPECT_EQ(CountType(ClientFrames(), kProbeType), 0);

  // Set during discovery: the outstanding probe fails at once.
  TearDown();
  SetUp();
  m_peer->SetPathMtu(1000);
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  ASSERT_TRUE(
      RunUntil([&] { return m_xcvr->State() == XCVR_DISCOVERING && CountType(ClientFrames(), kProbeType); }, 1000, 1));
  m_xcvr->Control(XCVR_CTL_PACKET_SIZE, 512);
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
  EXPECT_EQ(m_xcvr->PacketSize(), 512);
  RunUntil([] { return false; }, 2000, 100);
  EXPECT_EQ(CountType(ClientFrames(), kProbeType), 1);
  EXPECT_EQ(m_receiver.connected, 1);

  // Discovering again starts from the beginning at the next connection.
  EXPECT_EQ(m_xcvr->Control(XCVR_CTL_PACKET_SIZE, 0), 1);
  EXPECT_EQ(m_xcvr->GoodSize(), 64);
  EXPECT_EQ(m_xcvr->SizeBound(), 0);
}

TEST_F(TransportTest, DataIsTakenOnlyOnceAndOnlyWhenEstablished) {
  // Hold discovery back: the path loses the first probe.
  m_peer->SetPathMtu(1000);
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_DISCOVERING; }, 1000, 1));
  size_t mark = m_peer->Arrivals().size();
  m_peer->SendFrame(DataFrame(40, {1, 2, 3}));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 10000, 50));
  EXPECT_TRUE(m_receiver.packets.empty());
  EXPECT_FALSE(Acknowledges(ClientFrames(mark), 40));

  // Established: delivered once, acknowledged each time it comes.
  mark = m_peer->Arrivals().size();
  m_peer->SendFrame(DataFrame(41, {4, 5}));
  Settle();
  m_peer->SendFrame(DataFrame(41, {4, 5}));
  Settle();
  ASSERT_EQ(m_receiver.packets.size(), 1u);
  EXPECT_EQ(m_receiver.packets[0].type, PKT_DATA);
  EXPECT_EQ(m_receiver.packets[0].payload, (Bytes{4, 5}));
  int acks = 0;
  for (const Frame& f : ClientFrames(mark)) acks += static_cast<int>(std::count(f.acks.begin(), f.acks.end(), 41));
  EXPECT_EQ(acks, 2);
}

TEST_F(TransportTest, DatagramsFromAnyOtherAddressAreIgnored) {
  Connect();
  const plat::SocketAddress client = m_peer->ClientAddress();
  const struct {
    uint32_t address;
    uint16_t port;
  } sources[] = {{0x7F000001, 0}, {0x7F000002, m_peer->Port()}};
  for (const auto& source : sources) {
    plat::SocketHandle s =
        plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram, plat::kProtocolUdp);
    ASSERT_NE(s, plat::kInvalidSocket);
    ASSERT_EQ(plat::Bind(s, plat::SocketAddress::IPv4(source.address, source.port)), 0);
    Bytes datagram = kestest::peerwire::Build(DataFrame(77, {9, 9, 9}));
    ASSERT_EQ(plat::SendTo(s, datagram.data(), datagram.size(), client), static_cast<int>(datagram.size()));
    m_foreignBytes += datagram.size() + 32;
    size_t mark = m_peer->Arrivals().size();
    Step(10);
    plat::CloseSocket(s);
    EXPECT_TRUE(m_receiver.packets.empty());
    EXPECT_FALSE(Acknowledges(ClientFrames(mark), 77));
  }
  // They still count as traffic received.
  EXPECT_EQ(Stats().bytesIn, m_peer->BytesSent() + m_foreignBytes);
}

// A datagram too long for the read buffer is dropped unread. From a
// stranger it leaves no trace, however many come; from the peer the first
// receive error is logged and the rest counted, in one line when the socket
// closes.
TEST_F(TransportTest, OversizedDatagramsGrowTheSocketLogByAtMostTwoLines) {
  Connect();
  const plat::SocketAddress client = m_peer->ClientAddress();
  const Bytes big(3000, 0x55);
  auto drain = [&] {
    for (int round = 0; round < 1000; ++round) {
      plat::PollItem item{m_xcvr->socket, plat::kPollRead, 0};
      if (plat::PollSockets(&item, 1, 0) <= 0) return;
      m_reactor->ProcessEvents();
    }
  };
  plat::SocketHandle stranger =
      plat::OpenSocket(plat::AddressFamily::kIPv4, plat::SocketType::kDatagram, plat::kProtocolUdp);
  ASSERT_NE(stranger, plat::kInvalidSocket);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(plat::SendTo(stranger, big.data(), big.size(), client), 3000);
  plat::CloseSocket(stranger);
  drain();
  EXPECT_FALSE(plat::FileExists("winsock.log"));

  for (int i = 0; i < 5; ++i) m_peer->SendDatagram(big);
  drain();
  auto lines = [] {
    const std::string log = plat::ReadWholeFile("winsock.log").value_or("");
    return std::count(log.begin(), log.end(), '\n');
  };
  EXPECT_EQ(lines(), 1);
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
  m_xcvr->Close();
  EXPECT_EQ(lines(), 2);
  EXPECT_NE(plat::ReadWholeFile("winsock.log").value_or("").find("udpx:(558): 4 more errors after the first\n"),
            std::string::npos);
}

// A game thread held up past the silence limit runs its timers before it
// reads its sockets: what the peer sent meanwhile is read first, and the
// session lives.
TEST_F(TransportTest, AStarvedThreadReadsWhatWaitsBeforeJudgingSilence) {
  Connect();
  plat::StepClock(61000);
  m_peer->SendFrame(DataFrame(0, {1, 2, 3}));
  m_reactor->ProcessEvents();
  EXPECT_TRUE(m_receiver.timeouts.empty());
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
  // With nothing waiting, the silence is what it seems.
  plat::StepClock(61000);
  m_reactor->ProcessEvents();
  EXPECT_EQ(m_receiver.timeouts.size(), 1u);
}

TEST_F(TransportTest, InjectedDatagramsSkipTheSourceCheck) {
  Connect();
  const Bytes datagram = {0x00, PKT_DATA, 'h', 'i'};
  m_xcvr->Inject(datagram.data(), static_cast<int>(datagram.size()));
  ASSERT_EQ(m_receiver.packets.size(), 1u);
  EXPECT_EQ(m_receiver.packets[0].payload, (Bytes{'h', 'i'}));
  m_foreignBytes += datagram.size() + 32;
  Settle();
  EXPECT_EQ(Stats().bytesIn, m_peer->BytesSent() + m_foreignBytes);
}

TEST_F(TransportTest, HelloAfterTwoSecondsOfSilenceMeansThePeerRestarted) {
  Connect();
  auto hello = [](uint8_t seq) {
    Frame f;
    f.type = PKT_HELLO;
    f.seq = seq;
    f.payload = {1, 0, 0, 0, 0, 0, 0, 0};
    return f;
  };
  Step(1000);
  m_peer->SendFrame(hello(60));
  Settle();
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
  EXPECT_TRUE(m_receiver.timeouts.empty());

  Step(2001);
  m_peer->SendFrame(hello(61));
  Settle();
  EXPECT_EQ(m_xcvr->State(), XCVR_TIMED_OUT);
  EXPECT_EQ(m_receiver.timeouts.size(), 1u);
  EXPECT_FALSE(m_xcvr->IsOpen());
}

TEST_F(TransportTest, AnsweringSideTakesTheHellosSizeAsItsBound) {
  // A transport that never opened answers a hello (here handed in, as it has
  // no socket of its own to read from).
  const Bytes hello = {0x10, PKT_HELLO, 0, 0x34, 0x12, 0, 0, 0xBC, 0x02, 0, 0};
  m_xcvr->Inject(hello.data(), static_cast<int>(hello.size()));
  EXPECT_EQ(m_xcvr->State(), XCVR_HELLO_ANSWERED);
  EXPECT_EQ(m_xcvr->GoodSize(), 700);
  EXPECT_EQ(m_xcvr->SizeBound(), 700);
  // A confirm of a nonce it did not give leaves it waiting.
  const Bytes confirm = {0x10, PKT_HELLO_CONFIRM, 1, 0x35, 0x12, 0, 0};
  m_xcvr->Inject(confirm.data(), static_cast<int>(confirm.size()));
  EXPECT_EQ(m_xcvr->State(), XCVR_HELLO_ANSWERED);
}

TEST_F(TransportTest, EightWaitingAcknowledgementsLeaveAsSevenAndOne) {
  Connect();
  for (uint8_t s = 100; s < 108; ++s) m_peer->SendFrame(DataFrame(s, {s}));
  // Read the eight by hand, so no write service sends acknowledgements early.
  for (int read = 0; read < 8; ++read) {
    plat::PollItem item{m_xcvr->socket, plat::kPollRead, 0};
    ASSERT_EQ(plat::PollSockets(&item, 1, static_cast<int>(kestest::kHangBoundMs)), 1);
    m_xcvr->OnReadable();
  }
  ASSERT_EQ(m_receiver.packets.size(), 8u);
  size_t mark = m_peer->Arrivals().size();
  EXPECT_EQ(m_xcvr->Control(XCVR_CTL_SEND_ACKS, 0), 1);
  Settle();
  std::vector<Frame> frames = ClientFrames(mark);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].type, PKT_ACK);
  EXPECT_EQ(frames[0].acks, (Bytes{100, 101, 102, 103, 104, 105, 106}));
  EXPECT_EQ(frames[0].flags & 0x0F, 0x07);  // bit 3 stays clear
  EXPECT_EQ(frames[1].acks, (Bytes{107}));
  EXPECT_EQ(frames[1].flags & 0x0F, 0x01);
}

TEST_F(TransportTest, ClockValuesBothWays) {
  Connect();
  m_xcvr->Control(XCVR_CTL_ACCEPT_CLOCK, 1);
  m_xcvr->Control(XCVR_CTL_SEND_CLOCK, 1);
  m_receiver.clockToSend = 0xA1B2C3D4;
  // In order, a skipped number, then in order again.
  const struct {
    uint8_t seq;
    uint32_t clock;
  } frames[] = {{20, 111}, {21, 222}, {23, 333}, {24, 444}};
  for (const auto& f : frames) {
    m_peer->SendFrame(DataFrame(f.seq, {}, f.clock));
    Settle();
  }
  EXPECT_EQ(m_receiver.peerClocks, (std::vector<uint32_t>{222, 444}));
  std::vector<Frame> sent = ClientFrames();
  ASSERT_FALSE(sent.empty());
  ASSERT_TRUE(sent.back().clock.has_value());
  EXPECT_EQ(*sent.back().clock, 0xA1B2C3D4u);
}

TEST_F(TransportTest, SilentPeerHellosBackOffThenOneTimeOut) {
  m_peer->SetSilent(true);
  const int32_t start = Now();
  ASSERT_TRUE(m_xcvr->Open("127.0.0.1"));
  RunUntil([&] { return !m_receiver.timeouts.empty(); }, 70000, 100);
  std::vector<int32_t> times;
  for (const auto& a : m_peer->Arrivals()) times.push_back(Elapsed(a.time, start));
  std::vector<int32_t> expected = {0, 300, 900, 2100, 4500, 9300};
  for (int32_t t = 14300; t < 60000; t += 5000) expected.push_back(t);
  EXPECT_EQ(times, expected);

  // Reported at the first timer pass after 60000 ms of silence.
  ASSERT_EQ(m_receiver.timeouts.size(), 1u);
  EXPECT_EQ(Elapsed(m_receiver.timeouts[0], start), 60100);
  EXPECT_EQ(m_xcvr->State(), XCVR_TIMED_OUT);
  EXPECT_FALSE(m_xcvr->IsOpen());
  RunUntil([] { return false; }, 70000, 1000);
  EXPECT_EQ(m_receiver.timeouts.size(), 1u);
}

TEST_F(TransportTest, PeerFallingSilentTimesOutAMinuteAfterItsLastWord) {
  Connect();
  m_peer->SetSilent(true);
  const int32_t last = Now();
  RunUntil([&] { return !m_receiver.timeouts.empty(); }, 70000, 100);
  ASSERT_EQ(m_receiver.timeouts.size(), 1u);
  EXPECT_GT(Elapsed(m_receiver.timeouts[0], last), 60000);
  EXPECT_LE(Elapsed(m_receiver.timeouts[0], last), 65000);
  EXPECT_EQ(m_xcvr->State(), XCVR_TIMED_OUT);
}

TEST_F(TransportTest, ResetFromThePeerClosesQuietly) {
  Connect();
  m_peer->SendReset();
  Settle();
  EXPECT_FALSE(m_xcvr->IsOpen());
  EXPECT_EQ(m_xcvr->State(), XCVR_ESTABLISHED);
  size_t mark = m_peer->Arrivals().size();
  RunUntil([] { return false; }, 70000, 1000);
  EXPECT_TRUE(m_receiver.timeouts.empty());
  EXPECT_EQ(m_peer->Arrivals().size(), mark);
}

TEST_F(TransportTest, CloseFromThePeerGoesToTheReceiver) {
  Connect();
  m_peer->SendReliable(PKT_CLOSE, {'b', 'y', 'e'});
  Settle();
  ASSERT_EQ(m_receiver.packets.size(), 1u);
  EXPECT_EQ(m_receiver.packets[0].type, PKT_CLOSE);
  EXPECT_EQ(m_receiver.packets[0].payload, (Bytes{'b', 'y', 'e'}));
  EXPECT_EQ(m_peer->Outstanding(), 0u);  // the close was acknowledged
}

TEST_F(TransportTest, UnresolvedNameIsReportedAsATimeOut) {
  ResolverFunction old =
      SetResolverFunction([](const ResolveQuery&, std::vector<plat::SocketAddress>*) { return 11001; });
  EXPECT_FALSE(m_xcvr->Open("nowhere.invalid"));
  SetResolverFunction(old);
  m_reactor->ProcessEvents();
  ASSERT_EQ(m_receiver.timeouts.size(), 1u);
  EXPECT_EQ(m_xcvr->State(), XCVR_TIMED_OUT);
}

TEST_F(TransportTest, OnlyTheLatestOpenRequestCounts) {
  UDPOpenRequest first = m_xcvr->PrepareOpen("127.0.0.1", m_peer->Port());
  UDPOpenRequest second = m_xcvr->PrepareOpen("127.0.0.1", m_peer->Port());
  EXPECT_FALSE(m_xcvr->FinishOpen(UDPXcvr::ResolveOpen(first)));
  EXPECT_EQ(m_xcvr->State(), XCVR_IDLE);
  EXPECT_FALSE(m_xcvr->IsOpen());

  // A close cancels the request under way.
  UDPOpenResult resolved = UDPXcvr::ResolveOpen(second);
  m_xcvr->Close();
  EXPECT_FALSE(m_xcvr->FinishOpen(resolved));
  EXPECT_FALSE(m_xcvr->IsOpen());

  UDPOpenRequest third = m_xcvr->PrepareOpen("127.0.0.1", m_peer->Port());
  EXPECT_TRUE(m_xcvr->FinishOpen(UDPXcvr::ResolveOpen(third)));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 2000));
}

// The name is resolved on another thread while the game thread keeps
// serving the reactor; only the game thread touches the transceiver, and a
// reference dropped on the other thread is counted atomically.
TEST_F(TransportTest, ResolvesOnAWorkerWhileTheGameThreadRuns) {
  UDPOpenRequest request = m_xcvr->PrepareOpen("127.0.0.1", m_peer->Port());
  m_xcvr->AddRef();
  std::atomic<bool> done{false};
  UDPOpenResult result;
  std::thread worker([&] {
    result = UDPXcvr::ResolveOpen(request);
    m_xcvr->Release();
    done.store(true, std::memory_order_release);
  });
  for (int pass = 0; pass < 100000 && !done.load(std::memory_order_acquire); ++pass) m_reactor->ProcessEvents();
  worker.join();
  EXPECT_TRUE(m_xcvr->FinishOpen(result));
  ASSERT_TRUE(RunUntil([&] { return m_xcvr->State() == XCVR_ESTABLISHED; }, 2000));
}

TEST_F(TransportTest, StatisticsCountEveryDatagram) {
  Connect();
  for (int i = 0; i < 5; ++i) m_receiver.outbox.push_back(Bytes(300, static_cast<uint8_t>(i)));
  m_xcvr->PokeWrite();
  RunUntil([&] { return m_peer->Inbox().size() == 5; }, 2000);
  TransportStats s = Stats();
  EXPECT_EQ(s.bytesOut, m_peer->BytesReceived());
  EXPECT_EQ(s.bytesIn, m_peer->BytesSent());
  EXPECT_EQ(s.packetSize, m_xcvr->PacketSize());
  EXPECT_GT(s.sizeEstimate, 0);
  EXPECT_EQ(s.packetsInFlight, 0u);
  EXPECT_EQ(s.packetsQueued, 0u);
  EXPECT_GT(m_receiver.queueEmpty, 0);
  // Rates appear once a minute has passed; a message every ten seconds
  // keeps the connection alive meanwhile.
  EXPECT_EQ(s.rateOut, 0u);
  for (int second = 1; second <= 70; ++second) {
    if (second % 10 == 0) {
      m_receiver.outbox.push_back(Bytes(10, 1));
      m_xcvr->PokeWrite();
    }
    Step(1000);
  }
  EXPECT_TRUE(m_receiver.timeouts.empty());
  s = Stats();
  EXPECT_GT(s.rateOut, 0u);
  EXPECT_GT(s.rateIn, 0u);
}

}  // namespace
}  // namespace udpxtest

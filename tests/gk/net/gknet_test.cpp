#include "gk/net/gknet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/resolver.h"
#include "platform/sync.h"
#include "tests/gk/net/nettest.h"
#include "tests/support/hangbound.h"

namespace {

using plat::AddressFamily;
using plat::SocketAddress;
using plat::SocketType;

const char kTimeoutLine[] = "getaddrinfo took too long to return a result!\n";

SocketAddress V4(uint32_t a, uint16_t port) { return SocketAddress::IPv4(a, port); }

// An IPv6 address ending in the given byte, in the documentation prefix.
SocketAddress V6(uint8_t last, uint16_t port) {
  std::vector<SocketAddress> answers;
  std::string text = "2001:db8::" + std::to_string(last);
  EXPECT_EQ(plat::ResolveHost(text.c_str(), std::to_string(port).c_str(), AddressFamily::kIPv6, SocketType::kDatagram,
                              plat::kProtocolUdp, &answers),
            0);
  return answers.empty() ? SocketAddress{} : answers[0];
}

std::string Text(const SocketAddress& a) {
  char buf[128];
  SockAddrToString(buf, sizeof buf, a);
  return buf;
}

class ResolveTest : public testing::Test {
 protected:
  void SetUp() override { m_oldTimeout = g_getaddrinfoTimeout.load(); }
  void TearDown() override {
    JoinResolverThreads();
    SetResolverFunction(nullptr);
    g_getaddrinfoTimeout = m_oldTimeout;
  }

  // Canned answers; the query the resolver saw is kept.
  void Answer(int error, std::vector<SocketAddress> answers) {
    SetResolverFunction([this, error, answers](const ResolveQuery& q, std::vector<SocketAddress>* out) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_seen = {q.host, q.service, q.family, q.type, q.protocol};
      *out = answers;
      return error;
    });
  }

  struct Seen {
    std::string host, service;
    AddressFamily family;
    SocketType type;
    int protocol;
  };
  Seen m_seen{};
  std::mutex m_lock;
  int32_t m_oldTimeout = 30;
};

TEST_F(ResolveTest, TheFirstIPv6OrElseTheLastIPv4AnswerIsChosen) {
  const SocketAddress a = V4(0x7F000001, 7000), c = V4(0x7F000003, 7000);
  const SocketAddress b = V6(2, 7000), d = V6(4, 7000);
  struct Case {
    std::vector<SocketAddress> answers;
    SocketAddress want;
  };
  const Case cases[] = {
      {{a, b, c}, b}, {{a, c}, c}, {{b, d}, b}, {{a, c, d, b}, d}, {{a}, a},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log;
    Answer(0, c.answers);
    SocketAddress got = V4(1, 1);
    EXPECT_TRUE(
        ResolveAddress(&got, "game.example", 7000, SocketType::kDatagram, plat::kProtocolUdp, kResolveAnyFamily));
    EXPECT_TRUE(got.SameEndpoint(c.want)) << Text(got) << " instead of " << Text(c.want);
    EXPECT_TRUE(log.Lines().empty());
  }
}

TEST_F(ResolveTest, TheQueryCarriesTheRequest) {
  struct Case {
    const char* host;
    int port;
    SocketType type;
    int protocol;
    int family;
    AddressFamily asked;
  };
  const std::string longName(300, 'h');
  const Case cases[] = {
      {"game.example", 21141, SocketType::kDatagram, plat::kProtocolUdp, kResolveIPv4Only, AddressFamily::kIPv4},
      {"chat.example", 80, SocketType::kStream, plat::kProtocolTcp, kResolveAnyFamily, AddressFamily::kUnspecified},
      {longName.c_str(), 1, SocketType::kStream, plat::kProtocolTcp, kResolveAnyFamily, AddressFamily::kUnspecified},
  };
  for (const Case& c : cases) {
    Answer(0, {V4(0x7F000001, static_cast<uint16_t>(c.port))});
    SocketAddress got;
    ASSERT_TRUE(ResolveAddress(&got, c.host, c.port, c.type, c.protocol, c.family));
    EXPECT_EQ(m_seen.host, std::string(c.host).substr(0, 255));
    EXPECT_EQ(m_seen.service, std::to_string(c.port));
    EXPECT_EQ(m_seen.family, c.asked);
    EXPECT_EQ(m_seen.type, c.type);
    EXPECT_EQ(m_seen.protocol, c.protocol);
  }
}

TEST_F(ResolveTest, FailuresAreLoggedAndLeaveNoAddress) {
  struct Case {
    int error;
    std::vector<SocketAddress> answers;
    std::string text;
  };
  SocketAddress other;
  other.length = 16;  // a family that is neither IPv4 nor IPv6
  const Case cases[] = {
      {plat::kResolveHostNotFound, {}, plat::ErrorText(plat::kResolveHostNotFound)},
      {plat::kResolveTryAgain, {}, plat::ErrorText(plat::kResolveTryAgain)},
      {0, {}, "The answer held no IPv4 or IPv6 address."},
      {0, {other}, "The answer held no IPv4 or IPv6 address."},
  };
  for (const Case& c : cases) {
    nettest::LogCapture log;
    Answer(c.error, c.answers);
    SocketAddress got = V4(0x7F000001, 5);
    EXPECT_FALSE(ResolveAddress(&got, "nowhere.invalid", 5, SocketType::kStream, plat::kProtocolTcp, 0));
    EXPECT_TRUE(got.IsEmpty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "getaddrinfo error: " + c.text + "\n");
    EXPECT_EQ(c.text.find('\n'), std::string::npos);
  }
}

TEST_F(ResolveTest, NumericAddressesNeedNoNetwork) {
  struct Case {
    const char* host;
    int family;
    bool ok;
    const char* text;
  };
  const Case cases[] = {
      {"127.0.0.1", kResolveAnyFamily, true, "127.0.0.1:4321"},
      {"127.0.0.9", kResolveIPv4Only, true, "127.0.0.9:4321"},
      {"::1", kResolveAnyFamily, true, "::1:4321"},
      {"::1", kResolveIPv4Only, false, ""},
  };
  // Answered on the calling thread: even a caller that gives up at its
  // first look has the address.
  g_getaddrinfoTimeout = 0;
  for (const Case& c : cases) {
    nettest::LogCapture log;
    SocketAddress got;
    EXPECT_EQ(ResolveAddress(&got, c.host, 4321, SocketType::kDatagram, plat::kProtocolUdp, c.family), c.ok) << c.host;
    if (c.ok) {
      EXPECT_EQ(Text(got), c.text);
    }
    EXPECT_EQ(log.Count(kTimeoutLine), 0) << c.host;
  }
}

// The platform clock stands still while one lives; the test steps it.
class FrozenClock {
 public:
  FrozenClock() { plat::FreezeClock(0); }
  ~FrozenClock() { plat::ThawClock(); }
  FrozenClock(const FrozenClock&) = delete;
  FrozenClock& operator=(const FrozenClock&) = delete;
};

// A caller looks at its request up to time-out x 10 times, 100 ms apart: it
// waits 9 times for a time-out of 1 s and 19 times for 2 s, and gives up at
// the next look, neither sooner nor later. The clock is stepped by hand, one
// wait at a time.
TEST_F(ResolveTest, ASlowAnswerTimesOutOnceAndTheThreadFinishesAlone) {
  constexpr uint32_t kRealBoundMs = kestest::kHangBoundMs;  // a safety bound, not a pace
  plat::Event release(true, false);
  // However the test ends, the threads waiting on release are let go and
  // joined before it goes.
  struct LetGo {
    plat::Event& release;
    ~LetGo() {
      release.Set();
      JoinResolverThreads();
    }
  } letGo{release};
  SetResolverFunction([&release](const ResolveQuery&, std::vector<SocketAddress>* out) {
    release.Wait();
    out->push_back(V4(0x7F000001, 9));
    return 0;
  });
  const struct {
    int32_t seconds;
    int waits;
  } cases[] = {{1, 9}, {2, 19}};
  nettest::LogCapture log;
  size_t given = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "time-out " << c.seconds << " s");
    g_getaddrinfoTimeout = c.seconds;
    SocketAddress got = V4(0x7F000001, 1);
    std::future<bool> answer;
    // Thawed before the answer is awaited on the way out, so a caller that
    // is still waiting then ends in real time.
    FrozenClock clock;
    answer = std::async(std::launch::async, [&got] {
      return ResolveAddress(&got, "slow.example", 9, SocketType::kStream, plat::kProtocolTcp, 0);
    });
    for (int wait = 0; wait < c.waits; ++wait) {
      ASSERT_TRUE(plat::AwaitClockWaits(1, kRealBoundMs)) << "the caller gave up before wait " << wait + 1;
      plat::StepClock(100);
    }
    ASSERT_EQ(answer.wait_for(std::chrono::milliseconds(kRealBoundMs)), std::future_status::ready)
        << "the caller still waits after " << c.waits << " waits";
    EXPECT_FALSE(answer.get());
    EXPECT_TRUE(got.IsEmpty());
    ++given;
    EXPECT_EQ(log.Lines(), std::vector<std::string>(given, kTimeoutLine));
    EXPECT_EQ(ResolverThreadsRunning(), given);
  }
  // The threads given up on finish alone and say nothing.
  release.Set();
  JoinResolverThreads();
  EXPECT_EQ(ResolverThreadsRunning(), 0u);
  EXPECT_EQ(log.Lines().size(), given);
}

TEST_F(ResolveTest, ARequestRacingItsTimeOutIsFreedOnce) {
  // With no time to wait the caller gives up at its first look, while its
  // thread may or may not have answered: either side may let go last.
  // The sanitizers see a request freed twice or never.
  g_getaddrinfoTimeout = 0;
  Answer(0, {V4(0x7F000001, 1)});
  nettest::LogCapture log;
  int answered = 0;
  for (int k = 0; k < 200; ++k) {
    SocketAddress got;
    answered += ResolveAddress(&got, "race.example", 1, SocketType::kStream, plat::kProtocolTcp, 0);
  }
  EXPECT_EQ(log.Count(kTimeoutLine), 200 - answered);
  JoinResolverThreads();
  EXPECT_EQ(ResolverThreadsRunning(), 0u);
}

TEST_F(ResolveTest, CallersOnTwoThreadsKeepTheirOwnResolverThreads) {
  // The network worker and the game thread resolve at the same time; one
  // caller's clean-up must never take the thread of another that is still
  // collecting its answer.
  Answer(0, {V4(0x7F000001, 1)});
  nettest::LogCapture log;
  constexpr int kRounds = 300;
  std::atomic<int> resolved{0};
  std::atomic<bool> running{true};
  std::thread other([&] {
    for (int k = 0; k < 100000 && running.load(); ++k) ResolverThreadsRunning();
  });
  std::thread worker([&] {
    for (int k = 0; k < kRounds; ++k) {
      SocketAddress got;
      resolved += ResolveAddress(&got, "worker.example", 1, SocketType::kDatagram, plat::kProtocolUdp, 0);
    }
  });
  for (int k = 0; k < kRounds; ++k) {
    SocketAddress got;
    resolved += ResolveAddress(&got, "game.example", 1, SocketType::kStream, plat::kProtocolTcp, 0);
  }
  worker.join();
  running = false;
  other.join();
  EXPECT_EQ(resolved.load(), 2 * kRounds);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(ResolverThreadsRunning(), 0u);
}

TEST(SockAddrToString, FormatsAddressAndPort) {
  SocketAddress other;
  other.length = 16;
  struct Case {
    SocketAddress address;
    size_t size;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {SocketAddress::IPv4Loopback(80), 64, true, "127.0.0.1:80"},
      {SocketAddress::IPv6Loopback(21141), 64, true, "::1:21141"},
      {SocketAddress::IPv4Loopback(80), 6, true, "127.0"},
      {other, 64, false, "?:-1"},
      {SocketAddress{}, 64, false, "?:-1"},
  };
  for (const Case& c : cases) {
    char buf[64];
    EXPECT_EQ(SockAddrToString(buf, c.size, c.address), c.ok);
    EXPECT_EQ(std::string(buf), c.text);
  }
  EXPECT_FALSE(SockAddrToString(nullptr, 10, SocketAddress::IPv4Loopback(1)));
}

}  // namespace

// Logins that a slow, silent or hostile server must not leave hanging: every
// attempt ends logged in or with a notification, on the stepped clock.
#include <cstdio>
#include <memory>

#include "gk/net/gknet.h"
#include "platform/resolver.h"
#include "platform/sync.h"
#include "tests/support/hangbound.h"
#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

constexpr char kTimedOut[] = "Connection to server timed out\n";
constexpr char kRefusedSetting[] = "weird: the server's password setting was refused by bcrypt\n";

// Game ms since start; the clock starts just before it wraps.
int32_t Since(int32_t start) {
  return static_cast<int32_t>(static_cast<uint32_t>(GetGameTimeMs()) - static_cast<uint32_t>(start));
}

class LoginLimitsTest : public ClientTest {
 protected:
  // A new client and server for the next case of a table.
  void Fresh(bool useWorker, const std::string& setting = "$2y$04$abcdefghijklmnopqrstuu") {
    m_sink.calls.clear();
    m_client.reset();
    m_peer.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    MakeClient(useWorker, "correct horse", setting);
  }
  static void WriteConfig(const char* text) {
    FILE* f = std::fopen("config.ini", "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
  }
};

// Puts a resolver in place for the test's lifetime and restores the old one.
class ScopedResolver {
 public:
  explicit ScopedResolver(ResolverFunction resolver) : m_old(SetResolverFunction(std::move(resolver))) {}
  ~ScopedResolver() {
    JoinResolverThreads();
    SetResolverFunction(std::move(m_old));
  }

 private:
  ResolverFunction m_old;
};

// The open's result never comes back in time: the connect watchdog ends the
// attempt after the lookup's own time-out and the margin.
TEST_F(LoginLimitsTest, ConnectWatchdogEndsALookupThatNeverAnswers) {
  nettest::LogCapture log;
  const int32_t oldTimeout = g_getaddrinfoTimeout.load();
  g_getaddrinfoTimeout = 30;
  plat::Event release(true, false);
  {
    // The lookup answers only once the test lets it go. A wait with a limit
    // would run on the platform clock the test steps below, and would answer
    // in the middle of the stepping whenever the lookup's threads got there
    // before the test's thread had stepped past its limit.
    ScopedResolver resolver([&release](const ResolveQuery&, std::vector<plat::SocketAddress>*) {
      release.Wait();
      return plat::kResolveHostNotFound;
    });
    // However the block ends, the lookup is let go before its thread is
    // joined.
    struct LetGo {
      plat::Event& release;
      ~LetGo() { release.Set(); }
    } letGo{release};
    MakeClient(true);
    int32_t start = m_client->Connect("slow.example", "pilot", "pw", 7);
    for (int i = 0; i < 200 && m_client->State() != LOGIN_IDLE; ++i) {
      plat::StepClock(500);
      m_reactor->ProcessEvents();
    }
    int32_t waited = Since(start);
    release.Set();
    EXPECT_EQ(m_client->State(), LOGIN_IDLE);
    EXPECT_GE(waited, 30000 + kConnectMarginMs);
    EXPECT_LE(waited, 30000 + kConnectMarginMs + 500);
    ASSERT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(RecordingSink::Text(m_sink.calls.back(), true), kTimedOut);
    EXPECT_EQ(log.Count(kTimedOut), 1);

    // The lookup answers late: its result changes nothing.
    ASSERT_TRUE(m_client->Worker().WaitProcessed(1, kestest::kHangBoundMs));
    m_reactor->ProcessEvents();
    EXPECT_EQ(m_client->RequestsOutstanding(), 0u);
    EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{4}));
  }
  g_getaddrinfoTimeout = oldTimeout;
  // The worker is free for the next attempt.
  EXPECT_TRUE(LogIn());
}

// A server that answers the transport but not the login: each login step
// has its own limit, and the end closes the transport.
TEST_F(LoginLimitsTest, LoginStepsTimeOut) {
  for (bool atVerdict : {false, true}) {
    SCOPED_TRACE(atVerdict ? "no verdict" : "no challenge");
    Fresh(true);
    m_peer->holdChallenge = !atVerdict;
    m_peer->holdVerdict = atVerdict;
    nettest::LogCapture log;
    m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    ASSERT_TRUE(
        RunUntil([&] { return atVerdict ? !m_peer->credentialNames.empty() : !m_peer->versions.empty(); }, 10000, 10));
    int32_t stepStart = GetGameTimeMs();
    ASSERT_TRUE(RunUntil([&] { return m_client->State() == LOGIN_IDLE; }, kLoginStepLimitMs + 5000, 500));
    int32_t waited = Since(stepStart);
    EXPECT_GE(waited, kLoginStepLimitMs - 10);
    EXPECT_LE(waited, kLoginStepLimitMs + 500);
    ASSERT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{4}));
    EXPECT_EQ(RecordingSink::Text(m_sink.calls.back(), true), kTimedOut);
    EXPECT_EQ(log.Count(kTimedOut), 1);
    Settle();
    EXPECT_EQ(m_peer->closes.size(), 1u);
    EXPECT_FALSE(m_client->Xcvr()->IsOpen());
  }
}

// Challenges that arrive before the first proof is taken: only the newest
// one's proof is computed to the end and sent, and one request at most is
// ever with the worker.
TEST_F(LoginLimitsTest, NewestOfSeveralChallengesIsAnswered) {
  for (int challenges : {2, 3}) {
    SCOPED_TRACE(challenges);
    Fresh(true);
    m_peer->challengesPerReply = challenges;
    EXPECT_TRUE(LogIn());
    EXPECT_EQ(m_peer->proofValid, std::vector<bool>{true});
    EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{0, 35}));
    EXPECT_EQ(m_client->RequestId(), 1 + challenges);
    // The open, the first proof and the newest; the ones between were
    // replaced while they waited.
    EXPECT_EQ(m_client->RequestsHandedOver(), 3u);
  }
}

// Whatever setting the server sends, the client hashes only bcrypt within
// the cost cap; anything else gives a refused proof at once, and the player
// hears the refusal.
TEST_F(LoginLimitsTest, CryptSettingsOutsideBcryptAndTheCapAreRefused) {
  struct Case {
    const char* label;
    const char* storedSetting;  // what the server's stored hash was made with
    const char* sentSetting;    // "" : the stored one
    const char* config;         // config.ini, or null for none
    bool loggedIn;
  } cases[] = {
      {"bcrypt_cost_31", "$2y$04$abcdefghijklmnopqrstuu", "$2y$31$abcdefghijklmnopqrstuu", nullptr, false},
      {"scrypt", "$2y$04$abcdefghijklmnopqrstuu", "$7$DU..../....2Q9obwLhin8qvQl6sisAO", nullptr, false},
      {"yescrypt", "$2y$04$abcdefghijklmnopqrstuu", "$y$j9T$F5Jx5fExrKuJdUSPCx5S91", nullptr, false},
      {"extended_des", "$2y$04$abcdefghijklmnopqrstuu", "_J9..abcd", nullptr, false},
      {"sha512_rounds", "$2y$04$abcdefghijklmnopqrstuu", "$6$rounds=999999999$saltsalt", nullptr, false},
      {"over_configured_cap", "$2y$05$abcdefghijklmnopqrstuu", "", "[Kessaran]\nMaxLoginCost=4\n", false},
      {"within_configured_cap", "$2y$05$abcdefghijklmnopqrstuu", "", "[Kessaran]\nMaxLoginCost=5\n", true},
      {"bcrypt_2b", "$2b$04$abcdefghijklmnopqrstuu", "", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove("config.ini");
    if (c.config) WriteConfig(c.config);
    Fresh(true, c.storedSetting);
    m_peer->sentSetting = c.sentSetting;
    nettest::LogCapture log;
    EXPECT_EQ(LogIn(), c.loggedIn);
    EXPECT_EQ(m_peer->proofValid, std::vector<bool>{c.loggedIn});
    EXPECT_EQ(log.Count(kRefusedSetting), c.loggedIn ? 0 : 1);
    if (!c.loggedIn) {
      ASSERT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{1}));
      EXPECT_EQ(RecordingSink::Text(m_sink.calls.back()), "Wrong password");
      EXPECT_EQ(m_client->State(), LOGIN_IDLE);
    }
  }
}

// A refusal that returns to idle closes the transport: one close packet, no
// keep-alives after it, nothing more read, and Disconnect sends nothing.
TEST_F(LoginLimitsTest, RefusalClosesTheTransport) {
  for (bool version : {true, false}) {
    SCOPED_TRACE(version ? "version refused" : "login refused");
    Fresh(false);
    m_peer->refuseVersion = version;
    EXPECT_FALSE(LogIn("pilot", version ? "correct horse" : "wrong horse"));
    EXPECT_EQ(m_client->State(), LOGIN_IDLE);
    Settle();
    ASSERT_EQ(m_peer->closes.size(), 1u);
    EXPECT_FALSE(m_peer->closes[0].empty());
    EXPECT_FALSE(m_client->Xcvr()->IsOpen());
    uint32_t bytesOut = m_client->GetStat(4);
    int dataPackets = m_peer->dataPackets;
    m_peer->SendPacket([](EncodeBuffer& p) {
      EventBuf data;
      data.PutByte(1, 0);
      data.FinishWrite();
      p.PutByte(0, 1), p.PutShort(3, 7), p.PutPacket(data, 13);
    });
    for (int i = 0; i < 4; ++i) Step(2500);
    m_client->Disconnect(9);
    Settle();
    EXPECT_EQ(m_client->GetStat(4), bytesOut);
    EXPECT_EQ(m_peer->dataPackets, dataPackets);
    EXPECT_EQ(m_peer->closes.size(), 1u);
    EXPECT_EQ(m_sink.Last("event"), nullptr);
  }
}

}  // namespace
}  // namespace clienttest

// Connecting and logging in to the test game server over loopback.
#include <cstdio>
#include <cstring>
#include <functional>

#include "platform/files.h"
#include "tests/wgafnet/clientfixture.h"

namespace clienttest {
namespace {

// One row of the table below: serverPassword and setting go to the test server through MakeClient,
// clientPassword goes to LogIn. loggedIn is used twice, as the expected result of LogIn and as the
// server's expected judgement of the proof.
struct LoginCase {
  const char* label;
  bool useWorker;
  const char* serverPassword;
  const char* setting;
  const char* clientPassword;
  bool loggedIn;
};

class LoginTest : public ClientTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(LoginTest, ProofDecidesTheVerdict) {
  const LoginCase& c = GetParam();
  nettest::LogCapture log(1);
  {
    // The relative path lands in the fixture's temporary directory, which m_chdir made current.
    // The file is closed before the login so that its text has left the stdio buffer by the time
    // it can be read.
    FILE* oem = std::fopen("oem.ini", "w");
    ASSERT_NE(oem, nullptr);
    std::fputs("[oem]\noemid=300\n", oem);
    std::fclose(oem);
  }
  MakeClient(c.useWorker, c.serverPassword, c.setting);
  // LogIn stops at LOGIN_IDLE as well as at LOGIN_DONE, so a refused row ends as soon as the
  // verdict is in and does not run through the 10000 ms limit.
  EXPECT_EQ(LogIn("pilot", c.clientPassword), c.loggedIn);

  ASSERT_EQ(m_peer->versions.size(), 1u);
  const auto& v = m_peer->versions[0];
  EXPECT_EQ(v.magic, 133);
  EXPECT_EQ(v.protocol, 7);
  EXPECT_EQ(v.five, 5);
  // Only the low byte of the oemid is sent: 300 = 256 + 44, so the server sees 44.
  EXPECT_EQ(v.oem, 300 & 0xFF);
  EXPECT_EQ(v.name, "pilot");
  EXPECT_EQ(v.signup, "");
  // Exactly one proof arrives whether or not the password is right: the client does not try again
  // by itself after a refusal.
  ASSERT_EQ(m_peer->proofValid.size(), 1u);
  EXPECT_EQ(m_peer->proofValid[0], c.loggedIn);
  EXPECT_EQ(m_peer->credentialNames[0], "pilot");
  EXPECT_EQ(log.Count("sending protocol version\n"), 1);

  if (c.loggedIn) {
    EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{0, 35}));
    EXPECT_EQ(m_sink.calls.back().bits > 0, true);
    EXPECT_EQ(RecordingSink::Text(m_sink.calls.back()), "Welcome");
    EXPECT_EQ(log.Count("Welcome\n"), 1);
  } else {
    EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(RecordingSink::Text(m_sink.calls.back()), "Wrong password");
    EXPECT_EQ(m_client->State(), LOGIN_IDLE);
  }
  // Neither the password nor its hash reaches the log.
  for (const std::string& line : log.Lines()) {
    EXPECT_EQ(line.find(c.clientPassword), std::string::npos) << line;
    EXPECT_EQ(line.find(c.serverPassword), std::string::npos) << line;
  }
}

// The label becomes part of the test's name, so labels must differ from each other and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginTest,
    testing::Values(
        LoginCase{"inline_bcrypt", false, "correct horse", "$2y$04$abcdefghijklmnopqrstuu", "correct horse", true},
        LoginCase{"worker_bcrypt", true, "correct horse", "$2y$04$abcdefghijklmnopqrstuu", "correct horse", true},
        LoginCase{"worker_eight_bytes", true, "correct horse", "", "correct horse", true},
        LoginCase{"wrong_password", false, "correct horse", "$2y$04$abcdefghijklmnopqrstuu", "correct hors3", false},
        // Same first eight characters: only the hash tells them apart.
        LoginCase{"long_password_tail", true, "correct horse", "$2y$04$abcdefghijklmnopqrstuu", "correct mule", false},
        LoginCase{"short_tail_no_hash", false, "correct horse", "", "correct mule", true}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.label); });

TEST_F(ClientTest, VersionRefusedReturnsToIdle) {
  nettest::LogCapture log;
  MakeClient(false);
  // Set before LogIn, which runs the whole exchange before it returns.
  m_peer->refuseVersion = true;
  EXPECT_FALSE(LogIn());
  EXPECT_EQ(m_client->State(), LOGIN_IDLE);
  ASSERT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{1}));
  EXPECT_EQ(RecordingSink::Text(m_sink.calls.back()),
            "Your Kessaran Online installation is out of date.\nPlease quit the game, rerun to update and try again.");
  EXPECT_EQ(log.Count("Protocol version does not match server.\n"), 1);
  // The refusal ends the attempt at the version step, so the login name never goes out in a
  // credentials message.
  EXPECT_TRUE(m_peer->credentialNames.empty());
}

TEST_F(ClientTest, RefusedForNowKeepsWaitingForTheVerdict) {
  MakeClient(false);
  // The fields reach the client in this order: the text, the two numbers 30 and 5, then the second
  // text. They are read back in the same order below.
  m_peer->verdicts.push_back({false, "Server full", 30, 5, "Queue position"});
  m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
  // LogIn would not do here: it waits for LOGIN_DONE or LOGIN_IDLE, and this verdict leaves the
  // client in neither, so it would step through its full 10000 ms.
  ASSERT_TRUE(RunUntil([&] { return !m_sink.Notifications().empty(); }, 10000));
  EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{60}));
  EXPECT_EQ(m_client->State(), LOGIN_CREDENTIALS_SENT);
  {
    // Read by hand because RecordingSink::Text returns the first string only. The copy must
    // outlive s, which keeps a pointer into it.
    std::vector<uint8_t> bytes = m_sink.calls.back().data;
    EncodeBuffer s;
    Attach(s, bytes, m_sink.calls.back().bits);
    char text[128];
    uint32_t k1 = 0, k2 = 0;
    s.GetString(text, sizeof(text), 5);
    EXPECT_STREQ(text, "Server full");
    EXPECT_TRUE(s.GetInt(k1, 0) && s.GetInt(k2, 0));
    EXPECT_EQ(k1, 30u);
    EXPECT_EQ(k2, 5u);
    s.GetString(text, sizeof(text), 5);
    EXPECT_STREQ(text, "Queue position");
  }
  // A second verdict, sent without a new request from the client: a set bit for acceptance, then
  // the text. The client must still be listening in LOGIN_CREDENTIALS_SENT to take it.
  m_peer->SendLoginReply([](EncodeBuffer& r) {
    r.PutBit(1);
    r.PutString("In", 5);
  });
  ASSERT_TRUE(RunUntil([&] { return m_client->IsLoggedIn(); }, 2000));
  EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{60, 0, 35}));
}

TEST_F(ClientTest, StaleProofIsIgnored) {
  MakeClient(true);
  // Holds the login in LOGIN_VERSION_SENT until the test sends the challenge itself, so the test
  // picks the moment the proof is asked for.
  m_peer->holdChallenge = true;
  m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
  ASSERT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 10000, 10));
  // The challenge arrives and the proof is handed over; its result is taken
  // only at the next reactor pass.
  m_peer->SendChallenge();
  // The first request handed over was the open, the second is the proof. PumpUntil returns
  // straight after the pass that hands it over; RunUntil would settle, wait for the worker and run
  // one more pass, which would take the result.
  ASSERT_TRUE(PumpUntil([&] { return m_client->RequestsHandedOver() == 2; }));
  ASSERT_EQ(m_client->State(), LOGIN_VERSION_SENT);
  OutputWorkerdata old;
  old.kind = kWorkerProof;
  // The request just before the current one, as a late result of an earlier attempt would carry.
  // The kind is right, so only the id can give it away.
  old.requestId = m_client->RequestId() - 1;
  m_client->LoginEvent(LOGIN_EV_PROOF_READY, &old);
  EXPECT_EQ(m_client->State(), LOGIN_VERSION_SENT);
  EXPECT_EQ(m_client->QueuedMessages(), 0u);
  ASSERT_TRUE(RunUntil([&] { return m_client->IsLoggedIn(); }, 2000));
  // The true proof is still accepted afterwards, and the stale one added no second credentials
  // message.
  EXPECT_EQ(m_peer->credentialNames.size(), 1u);
}

// A reconnect while the worker's result of the old attempt still waits to
// be taken: the new attempt's request waits for it and then goes through.
TEST_F(ClientTest, ReconnectWhileAResultWaits) {
  // Without atProof the waiting result is that of the open, handed over by Connect; with it, the
  // login goes on to the challenge and the proof's result waits instead.
  for (bool atProof : {false, true}) {
    SCOPED_TRACE(atProof ? "the proof's result waits" : "the open's result waits");
    m_sink.calls.clear();
    m_client.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    MakeClient(true);
    m_peer->holdChallenge = atProof;
    m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    if (atProof) {
      ASSERT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 10000, 10));
      m_peer->SendChallenge();
      ASSERT_TRUE(PumpUntil([&] { return m_client->RequestsHandedOver() == 2; }));
    }
    // The worker has finished, but no reactor pass has run since, so the result stays untaken and
    // the request still counts as outstanding.
    ASSERT_TRUE(m_client->Worker().WaitProcessed(m_client->RequestsHandedOver(), kestest::kHangBoundMs));
    ASSERT_EQ(m_client->RequestsOutstanding(), 1u);
    int oldId = m_client->RequestId();

    m_client->Disconnect(0);
    // After Disconnect, since RestartServer notes the client's byte totals: what the old session
    // sent must be in the base, or Settle would wait for the new server to receive it.
    RestartServer();
    m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    EXPECT_GT(m_client->RequestId(), oldId);
    // Disconnect did not take the old result, so the new request is held back and the outstanding
    // count stays at one, not two.
    EXPECT_TRUE(m_client->HasHeldBackRequest());
    EXPECT_EQ(m_client->RequestsOutstanding(), 1u);
    ASSERT_TRUE(RunUntil([&] { return m_client->IsLoggedIn(); }, 10000));
    EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{0, 35}));
    // This is the new server's list, as RestartServer made a new LoginPeer: one proof, and a valid
    // one, so the old attempt's result was not used for the new challenge.
    EXPECT_EQ(m_peer->proofValid, std::vector<bool>{true});
    EXPECT_EQ(m_client->RequestsOutstanding(), 0u);
  }
}

TEST_F(ClientTest, SecondConnectWhileConnectingChangesOnlyTheTime) {
  MakeClient(false);
  // With no answer from the server the client stays in LOGIN_CONNECTING for the second Connect.
  m_transport->SetSilent(true);
  int32_t first = m_client->Connect("127.0.0.1", "pilot", "pw", 7);
  EXPECT_EQ(m_client->State(), LOGIN_CONNECTING);
  int id = m_client->RequestId();
  Step(100);
  int32_t second = m_client->Connect("10.0.0.1", "other", "pw2", 9);
  // Connect returns a time on the game clock, which the step between the two calls moved by 100
  // ms.
  EXPECT_EQ(second - first, 100);
  EXPECT_STREQ(m_client->Server(), "127.0.0.1");
  EXPECT_STREQ(m_client->LoginName(), "pilot");
  EXPECT_TRUE(m_client->CheckPassword("pw"));
  EXPECT_FALSE(m_client->CheckPassword("pw2"));
  // The id is unchanged, so the second call started no new attempt.
  EXPECT_EQ(m_client->RequestId(), id);
}

// The session keeps its password for the scripts' check; after a login the
// copy is none of the client's own bytes (which a core dump would hold)
// but lies in pages of its own, as the start-up copy does. A password longer
// than the login takes is kept as the login takes it.
TEST_F(ClientTest, TheSessionsPasswordIsKeptOutsideTheClientObject) {
  MakeClient(false, "Tr0ub4dor&3 of the pilot");
  ASSERT_TRUE(LogIn("pilot", "Tr0ub4dor&3 of the pilot"));
  const std::string password = "Tr0ub4dor&3 of the pilot";
  // Scans the bytes of the object itself, not memory its members point to.
  const auto* bytes = reinterpret_cast<const char*>(m_client.get());
  const std::string object(bytes, bytes + sizeof(*m_client));
  // The first eight characters are enough to look for, so a shortened copy would be found as well.
  EXPECT_EQ(object.find(password.substr(0, 8)), std::string::npos);
  EXPECT_TRUE(m_client->CheckPassword(password.c_str()));
  EXPECT_FALSE(m_client->CheckPassword("Tr0ub4dor&3"));
  const std::string longest(kLoginPasswordMax, 'p');
  m_client->Disconnect(0);
  // Everything past kLoginPasswordMax is cut off, both here and in the text given to
  // CheckPassword. So "tail" and "other tail" both match, while one character less than the
  // maximum does not.
  m_client->Connect("127.0.0.1", "pilot", (longest + "tail").c_str(), 7);
  EXPECT_TRUE(m_client->CheckPassword(longest.c_str()));
  EXPECT_TRUE(m_client->CheckPassword((longest + "other tail").c_str()));
  EXPECT_FALSE(m_client->CheckPassword(longest.substr(1).c_str()));
}

TEST_F(ClientTest, AliasPrefixes) {
  struct Case {
    const char* name;
    bool matched;
    const char* server;
    const char* rest;
  } cases[] = {
      {"test:pilot", true, "test.kessaran-online.net", "pilot"},
      {"ec2b:pilot", true, "ec2b.kessaran-online.net", "pilot"},
      {"ec2:pilot", true, "ec2.kessaran-online.net", "pilot"},
      {"mainly:pilot", true, "login.kessaran-online.net", "pilot"},
      {"zzz:pilot", false, "given", "zzz:pilot"},
      {"test", false, "given", "test"},
  };
  for (const Case& c : cases) {
    const char* server = "given";
    const char* name = c.name;
    // On a match both pointers are changed: server to the alias's host, name to the text after the
    // colon. Without one both stay as they were. "test" has no colon, so it is a plain name
    // although "test:" is an alias.
    EXPECT_EQ(ApplyServerAlias(&server, &name), c.matched) << c.name;
    EXPECT_STREQ(server, c.server) << c.name;
    EXPECT_STREQ(name, c.rest) << c.name;
  }
}

TEST_F(ClientTest, LocalhostAliasLogsInLocally) {
  nettest::LogCapture log;
  MakeClient(false);
  EXPECT_TRUE(LogIn("localhost:pilot"));
  EXPECT_EQ(log.Count("Using server 127.0.0.1, loginname pilot\n"), 1);
  EXPECT_EQ(m_peer->versions.at(0).name, "pilot");
}

TEST_F(ClientTest, ClosesAndTimeouts) {
  nettest::LogCapture log;
  MakeClient(false);
  // Idle: nothing goes out.
  m_client->Disconnect(7);
  ASSERT_TRUE(LogIn());
  m_client->Disconnect(0x01020304);
  Settle();
  ASSERT_EQ(m_peer->closes.size(), 1u);
  EXPECT_EQ(m_client->State(), LOGIN_IDLE);
  EXPECT_FALSE(m_client->Xcvr()->IsOpen());

  // The server closes, with and without a reason of its own.
  struct Case {
    std::vector<uint8_t> payload;
    bool skipBit;
    const char* text;
  } cases[] = {{{}, true, "Connection closed by server\n"}, {{0x80, 0x20, 0x40}, false, ""}};
  for (const Case& c : cases) {
    m_sink.calls.clear();
    m_client.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    MakeClient(false);
    ASSERT_TRUE(LogIn());
    // Sent through the transport, below the login peer, so the payload reaches the client exactly
    // as given.
    m_transport->SendReliable(PKT_CLOSE, c.payload);
    ASSERT_TRUE(RunUntil([&] { return m_client->State() == LOGIN_IDLE; }, 2000));
    const RecordingSink::Call* n = m_sink.Last("notify");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->a, 4u);
    if (c.payload.empty()) {
      // The client's own text follows a flag bit, which skipBit steps over. text and skipBit
      // matter only for the empty payload.
      EXPECT_EQ(RecordingSink::Text(*n, c.skipBit), c.text);
    } else {
      EXPECT_EQ(n->data, c.payload);  // the server's own reason, as it sent it
    }
  }
  EXPECT_GE(log.Count("Connection closed by server\n"), 1);
}

// Whatever ends the session, a log-in started from inside the close
// notification stands: within a second it reaches the server started on the
// same port (after the notification, or just before the log-in when the
// first server is still there) and logs in.
TEST_F(ClientTest, ALoginFromInsideTheCloseNotificationReachesTheServer) {
  struct Case {
    const char* label;
    bool loggedIn;  // else the login waits for its challenge
    // Ends the session or lets it end. limitMs is counted from its return, so time it steps
    // itself, such as the 2500 ms of the restart case, is not part of the limit.
    std::function<void()> end;
    int32_t limitMs;
    int32_t stepMs;
    bool restartFirst;  // the next server is started inside the notification
    int32_t lingerMs = 0;  // the first server stays that long after the notification
  } cases[] = {
      {"the server closes", true, [this] { m_transport->SendReliable(PKT_CLOSE, {}); }, 2000, 50, false},
      {"the server closes with its reason", true,
       [this] {
         m_transport->SendReliable(PKT_CLOSE, {0x80, 0x20, 0x40});
       },
       2000, 50, false},
      {"the server falls silent", true, [this] { m_transport->SetSilent(true); }, 70000, 1000, false},
      {"the server restarts", true,
       [this] {
         m_transport->SetSilent(true);
         Step(2500);
         kestest::peerwire::Frame hello;
         hello.type = kestest::peerwire::kHello;
         kestest::peerwire::AppendLE32(&hello.payload, 1234);
         m_transport->SendFrame(hello);
       },
       2000, 50, false},
      {"the login's step passes its limit", false, [] {}, kLoginStepLimitMs + 5000, 1000, true},
      // As the test server stops: its close waits half a second for the
      // acknowledgement, then the next server starts on the port.
      {"the server stops, its close waiting", true,
       [this] {
         m_transport->StopTakingSessions();
         m_transport->SendReliable(PKT_CLOSE, {});
       },
       2000, 50, false, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    m_sink.onCall = nullptr;
    m_sink.calls.clear();
    m_client.reset();
    // The login peer was built on a reference to the transport, so it goes first.
    m_peer.reset();
    m_transport = std::make_unique<kestest::TransportPeer>(GetGameTimeMs);
    MakeClient(true);
    if (c.loggedIn) {
      ASSERT_TRUE(LogIn());
    } else {
      m_peer->holdChallenge = true;
      m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
      ASSERT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 10000, 10));
    }
    bool again = false;
    m_sink.onCall = [&](const RecordingSink::Call& call) {
      // again is set before Connect, so a further close notification, even one raised inside that
      // call, starts no second log-in.
      if (call.what != "notify" || call.a != NOTIFY_CLOSED || again) return;
      again = true;
      if (c.restartFirst) RestartServer();
      m_client->Connect("127.0.0.1", "pilot", "correct horse", 7);
    };
    c.end();
    ASSERT_TRUE(RunUntil([&] { return again; }, c.limitMs, c.stepMs));
    // Not settled meanwhile: the first server resends its close to a socket
    // the client has closed.
    for (int32_t t = 0; t < c.lingerMs; t += 50) {
      plat::StepClock(50);
      PumpRounds(2);
    }
    // Notes the byte totals again, so whatever the new attempt has sent up to now is not expected
    // at the new server.
    if (!c.restartFirst) RestartServer();
    // versions belongs to the new LoginPeer and starts empty, so an entry means that the log-in
    // reached the new server.
    EXPECT_TRUE(RunUntil([&] { return !m_peer->versions.empty(); }, 1000));
    EXPECT_TRUE(RunUntil([&] { return m_client->IsLoggedIn(); }, 2000));
    // The hook holds references to again and c, which end with this round.
    m_sink.onCall = nullptr;
  }
}

TEST_F(ClientTest, SilentServerTimesOut) {
  nettest::LogCapture log;
  MakeClient(false);
  m_transport->SetSilent(true);
  m_client->Connect("127.0.0.1", "pilot", "pw", 7);
  // Steps of 1000 ms keep the long wait to at most 70 rounds of settling.
  ASSERT_TRUE(RunUntil([&] { return m_client->State() == LOGIN_IDLE; }, 70000, 1000));
  EXPECT_EQ(m_sink.Notifications(), (std::vector<uint32_t>{4}));
  EXPECT_EQ(RecordingSink::Text(m_sink.calls.back(), true), "Connection to server timed out\n");
  EXPECT_EQ(log.Count("Connection to server timed out\n"), 1);
}

TEST_F(ClientTest, StatsOfTheQueue) {
  MakeClient(false);
  // The connection never opens, so all that is queued stays queued and can be counted.
  m_transport->SetSilent(true);
  m_client->Connect("127.0.0.1", "pilot", "pw", 7);
  EventBuf state;
  state.PutByte(1, 0);
  state.FinishWrite();
  m_client->AddObject(1, 10, 3, &state);
  m_client->UpdateObject(1, 11, &state);
  m_client->SendServerRequest(5, nullptr);
  // One each for the add, the update and the request; a request without a buffer counts too. An
  // unknown index gives 0.
  EXPECT_EQ(m_client->GetStat(11), 3u);
  EXPECT_EQ(m_client->GetStat(99), 0u);
}

}  // namespace
}  // namespace clienttest

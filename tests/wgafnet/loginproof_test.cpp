// The login proof and the network worker that computes it.
#include "wgafnet/loginproof.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/gk/net/nettest.h"
#include "tests/support/hangbound.h"
#include "tests/support/hex.h"
#include "tests/support/tempdir.h"
#include "wgafnet/networker.h"

namespace {

constexpr char kSetting[] = "$2y$04$abcdefghijklmnopqrstuu";

std::vector<uint8_t> Challenge(uint8_t seed) {
  std::vector<uint8_t> c(kLoginChallengeSize);
  for (size_t i = 0; i < c.size(); ++i) c[i] = static_cast<uint8_t>(seed + 7 * i);
  return c;
}

bool Zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TEST(LoginProofTest, WhatEachAnswerDependsOn) {
  auto c1 = Challenge(1), c2 = Challenge(2);
  LoginProof base = ComputeLoginProof("abcdefgh", c1.data(), kSetting);
  LoginProof longer = ComputeLoginProof("abcdefghXYZ", c1.data(), kSetting);
  LoginProof other = ComputeLoginProof("abcdefgh", c2.data(), kSetting);
  LoginProof noHash = ComputeLoginProof("abcdefgh", c1.data(), "");
  // Only the first eight characters key the short answer.
  EXPECT_EQ(0, std::memcmp(base.answer8, longer.answer8, 8));
  EXPECT_NE(0, std::memcmp(base.answer32, longer.answer32, 32));
  EXPECT_NE(0, std::memcmp(base.answer8, other.answer8, 8));
  EXPECT_NE(0, std::memcmp(base.answer32, other.answer32, 32));
  // Without a setting: the short answer alone, the long one zeros.
  EXPECT_EQ(0, std::memcmp(base.answer8, noHash.answer8, 8));
  EXPECT_TRUE(Zero(noHash.answer32, 32));
  EXPECT_FALSE(Zero(base.answer32, 32));
  // A challenge differing only past the eighth byte changes only the long answer.
  auto c3 = c1;
  c3[20] ^= 1;
  LoginProof tail = ComputeLoginProof("abcdefgh", c3.data(), kSetting);
  EXPECT_EQ(0, std::memcmp(base.answer8, tail.answer8, 8));
  EXPECT_NE(0, std::memcmp(base.answer32, tail.answer32, 32));
}

// Made outside this code base, with Python's crypt module (libxcrypt's
// crypt) and hashlib:
//   h  = crypt.crypt(password, setting)
//   d1 = sha256(h[29:60]); d2 = sha256(d1 + challenge)
//   answer[i] = (h[29 + i] if i < 31 else 0) ^ d2[i]
TEST(LoginProofTest, MatchesAnAnswerComputedElsewhere) {
  const char* password = "correct horse battery staple";
  const char* setting = "$2b$05$LhayLxezLhK1LhWvKxCyLO";
  // challenge[i] = 0xA5 ^ (29 * i), low byte
  const std::string challengeHex = "a5b89ff2d1340b6e4da0879af9dc33167548af82e1c4db3e1d7057aa89ecc326";
  std::vector<uint8_t> challenge(kLoginChallengeSize);
  for (size_t i = 0; i < challenge.size(); ++i) challenge[i] = static_cast<uint8_t>(0xA5 ^ (29 * i));
  ASSERT_EQ(kestest::Hex(challenge), challengeHex);
  LoginProof proof = ComputeLoginProof(password, challenge.data(), setting);
  EXPECT_EQ(kestest::Hex(proof.answer32, sizeof(proof.answer32)),
            "51468f9303276d18cf109b4d42c0474efb2b42cba4446b7275e16ea1c85df0dc");
}

TEST(LoginProofTest, OnlyBcryptSettingsWithinTheCostCap) {
  struct Case {
    const char* setting;
    int maxCost;
    bool accepted;
  } cases[] = {
      {"$2a$04$abcdefghijklmnopqrstuu", 14, true},
      {"$2b$10$abcdefghijklmnopqrstu.", 14, true},
      {"$2y$14$ABCDEFGHIJKLMNOPQRSTU/", 14, true},
      {"$2y$15$abcdefghijklmnopqrstuu", 14, false},
      {"$2y$31$abcdefghijklmnopqrstuu", 14, false},
      {"$2y$31$abcdefghijklmnopqrstuu", 31, true},
      {"$2y$03$abcdefghijklmnopqrstuu", 14, false},
      {"$2x$05$abcdefghijklmnopqrstuu", 14, false},
      {"$2$05$abcdefghijklmnopqrstuuu", 14, false},
      {"$2y$5$abcdefghijklmnopqrstuuu", 14, false},
      {"$2y$05$abcdefghijklmnopqrstu", 14, false},    // salt one short
      {"$2y$05$abcdefghijklmnopqrstu$", 14, false},   // not a salt character
      {"$2y$05$abcdefghijklmnopqrstuuX", 14, false},  // longer than a setting
      {"$7$DU..../....2Q9obwLhin8qvQl6sisAO", 14, false},
      {"$y$j9T$F5Jx5fExrKuJdUSPCx5S91", 14, false},
      {"$6$rounds=999999999$saltsalt", 14, false},
      {"_J9..abcd", 14, false},
      {"$1$abcdefgh", 14, false},
      {"ab", 14, false},
      {"", 14, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsAcceptedLoginSetting(c.setting, c.maxCost), c.accepted) << c.setting << " cap " << c.maxCost;
  EXPECT_FALSE(IsAcceptedLoginSetting(nullptr, 14));
}

TEST(LoginProofTest, CostCapComesFromTheConfiguration) {
  kestest::TempDir dir;
  kestest::ScopedChdir chdir(dir.path());
  EXPECT_EQ(MaxLoginCostSetting(), kDefaultMaxLoginCost);
  for (auto [text, cost] : std::vector<std::pair<const char*, int>>{
           {"5", 5}, {"31", 31}, {"4", 4}, {"3", kDefaultMaxLoginCost}, {"99", kDefaultMaxLoginCost}}) {
    FILE* f = std::fopen("config.ini", "w");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "[Kessaran]\nMaxLoginCost=%s\n", text);
    std::fclose(f);
    EXPECT_EQ(MaxLoginCostSetting(), cost) << text;
  }
}

TEST(LoginProofTest, RejectedSettingIsSurvived) {
  nettest::LogCapture log;
  auto c = Challenge(3);
  // What the failure token gives: the same refused answer for every setting.
  LoginProof refused = ComputeLoginProof("secret-pass", c.data(), "$9$garbage");
  const char* settings[] = {"$2y$04$short",
                            "*0",
                            "$9$garbage",
                            "$2y$31$abcdefghijklmnopqrstuu",
                            "$6$rounds=999999999$saltsalt",
                            "$7$DU..../....2Q9obwLhin8qvQl6sisAO",
                            "_J9..abcd"};
  for (const char* setting : settings) {
    LoginProof a = ComputeLoginProof("secret-pass", c.data(), setting);
    LoginProof b = ComputeLoginProof("secret-pass", c.data(), setting);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a))) << setting;
    if (std::strcmp(setting, "*0") != 0) {
      EXPECT_EQ(0, std::memcmp(&a, &refused, sizeof(a))) << setting;
    }
  }
  // A cost the cap allows is hashed; a lower cap refuses it.
  LoginProof hashed = ComputeLoginProof("secret-pass", c.data(), kSetting, 4);
  LoginProof capped = ComputeLoginProof("secret-pass", c.data(), "$2y$05$abcdefghijklmnopqrstuu", 4);
  EXPECT_NE(0, std::memcmp(&hashed, &refused, sizeof(hashed)));
  EXPECT_EQ(0, std::memcmp(&capped, &refused, sizeof(capped)));
  EXPECT_EQ(log.Count("weird: the server's password setting was refused by bcrypt\n"), 16);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("secret-pass"), std::string::npos);
}

TEST(NetWorkerTest, OneRequestAtATimeAndResultsInOrder) {
  GKWGAFNetWorkerThread worker;
  auto c = Challenge(4);
  InputWorkerdata first, second;
  first.kind = second.kind = kWorkerProof;
  first.requestId = 1;
  second.requestId = 2;
  std::strcpy(first.password, "pw");
  std::strcpy(first.setting, "");
  std::memcpy(first.challenge, c.data(), c.size());
  // Before the worker runs, the ring holds one request and a second finds it
  // full (the client holds such a request back until the first is answered).
  EXPECT_TRUE(worker.PushInput(first));
  EXPECT_FALSE(worker.PushInput(second));
  ASSERT_TRUE(worker.Start());
  worker.SignalWork();
  ASSERT_TRUE(worker.WaitProcessed(1, kestest::kHangBoundMs));
  OutputWorkerdata out;
  ASSERT_TRUE(worker.PopOutput(out));
  EXPECT_EQ(out.requestId, 1);
  LoginProof direct = ComputeLoginProof("pw", c.data(), "");
  EXPECT_EQ(0, std::memcmp(out.answer8, direct.answer8, 8));
  EXPECT_FALSE(worker.PopOutput(out));

  // An open resolves on the worker and comes back with its ticket.
  InputWorkerdata open;
  open.kind = kWorkerOpen;
  open.requestId = 3;
  open.open.host = "127.0.0.1";
  open.open.port = 21141;
  open.open.ticket = 9;
  ASSERT_TRUE(worker.PushInput(open));
  worker.SignalWork();
  ASSERT_TRUE(worker.WaitProcessed(2, kestest::kHangBoundMs));
  ASSERT_TRUE(worker.PopOutput(out));
  EXPECT_EQ(out.kind, kWorkerOpen);
  EXPECT_TRUE(out.open.resolved);
  EXPECT_EQ(out.open.ticket, 9u);
  worker.Stop();
}

// A request the worker has processed has its result queued already: a
// reactor pass after a wait for the count finds it (the worker's turn at a
// request, taken here on the test's thread as the worker takes it).
TEST(NetWorkerTest, AProcessedRequestsResultIsQueuedBeforeItIsCounted) {
  GKWGAFNetWorkerThread worker;
  for (int kind : {kWorkerProof, kWorkerOpen}) {
    SCOPED_TRACE(kind);
    InputWorkerdata item;
    item.kind = kind;
    item.requestId = 5 + kind;
    std::strcpy(item.setting, kSetting);
    item.open.host = "127.0.0.1";
    item.open.port = 21141;
    const uint32_t before = worker.Processed();
    OutputWorkerdata out;
    worker.Process(item, out);
    ASSERT_EQ(worker.Processed(), before + 1);
    OutputWorkerdata queued;
    ASSERT_TRUE(worker.PopOutput(queued)) << "counted before its result was queued";
    EXPECT_EQ(queued.requestId, item.requestId);
    EXPECT_EQ(queued.kind, kind);
    EXPECT_FALSE(worker.PopOutput(queued));
  }
}

// Once stopping has begun, a request still waiting is not worked on, so
// quitting never waits for more than the hash under way.
TEST(NetWorkerTest, StoppingSkipsWaitingRequests) {
  GKWGAFNetWorkerThread worker;
  InputWorkerdata item;
  item.kind = kWorkerProof;
  item.requestId = 5;
  std::strcpy(item.setting, kSetting);
  OutputWorkerdata out;
  worker.Process(item, out);
  EXPECT_EQ(worker.Processed(), 1u);
  ASSERT_TRUE(worker.PopOutput(out));
  worker.quit.store(1);
  EXPECT_FALSE(worker.Answer(item, out));
  worker.Process(item, out);
  EXPECT_EQ(worker.Processed(), 1u);
  EXPECT_FALSE(worker.PopOutput(out));
}

TEST(NetWorkerTest, MovedRequestLeavesNoPassword) {
  InputWorkerdata a;
  std::strcpy(a.password, "hunter22");
  InputWorkerdata b(std::move(a));
  EXPECT_STREQ(b.password, "hunter22");
  EXPECT_TRUE(Zero(reinterpret_cast<const uint8_t*>(a.password), sizeof(a.password)));
  InputWorkerdata c;
  c = std::move(b);
  EXPECT_TRUE(Zero(reinterpret_cast<const uint8_t*>(b.password), sizeof(b.password)));
}

}  // namespace

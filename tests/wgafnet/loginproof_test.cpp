// The login proof and the network worker that computes it.
#include "wgafnet/loginproof.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/gk/net/nettest.h"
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

TEST(LoginProofTest, RejectedSettingIsSurvived) {
  nettest::LogCapture log;
  auto c = Challenge(3);
  for (const char* setting : {"$2y$04$short", "*0", "$9$garbage"}) {
    LoginProof a = ComputeLoginProof("secret-pass", c.data(), setting);
    LoginProof b = ComputeLoginProof("secret-pass", c.data(), setting);
    EXPECT_EQ(0, std::memcmp(&a, &b, sizeof(a))) << setting;
  }
  EXPECT_EQ(log.Count("weird: the server's password setting was refused by bcrypt\n"), 6);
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
  // Before the worker runs, the ring holds one request; the second is dropped.
  EXPECT_TRUE(worker.PushInput(first));
  EXPECT_FALSE(worker.PushInput(second));
  ASSERT_TRUE(worker.Start());
  worker.SignalWork();
  ASSERT_TRUE(worker.WaitProcessed(1, 5000));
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
  ASSERT_TRUE(worker.WaitProcessed(2, 5000));
  ASSERT_TRUE(worker.PopOutput(out));
  EXPECT_EQ(out.kind, kWorkerOpen);
  EXPECT_TRUE(out.open.resolved);
  EXPECT_EQ(out.open.ticket, 9u);
  worker.Stop();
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

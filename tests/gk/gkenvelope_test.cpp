#include "gk/gkenvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/vfs.h"

namespace {

// Keeps every text written to the console log while it lives.
class CapturedLog : public GameLog {
 public:
  CapturedLog() : m_previous(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = m_previous; }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void Write(const char* text) override { lines.emplace_back(text ? text : ""); }

  std::vector<std::string> lines;

 private:
  GameLog* m_previous;
};

// Reads the text into the envelope through an in-memory file.
void ReadText(GKEnvelope& envelope, const std::string& text) {
  void* buffer = std::malloc(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  VfsFile* file = VfsOpenMemory(buffer, text.size());
  ASSERT_NE(file, nullptr);
  envelope.Read(file);
  VfsClose(file);
}

// Tension, continuity and bias of a key.
struct TCB {
  float tension = 0, continuity = 0, bias = 0;
};

// Two keys at times 0 and 1 with values 0 and 1.
std::string TwoKeys(int linear, int behaviour, float minimum = 0, float maximum = 0, float offset = 0,
                    TCB first = {}, TCB second = {}) {
  char text[320];
  std::snprintf(text, sizeof(text), "DREN\r\n1\n2\n%g\n%g\n%g\n0\n0 %d %g %g %g\n1\n1 %d %g %g %g\nEnd %d\n",
                minimum, maximum, offset, linear, first.tension, first.continuity, first.bias, linear,
                second.tension, second.continuity, second.bias, behaviour);
  return text;
}

TEST(GKEnvelopeTest, EvaluatesSegmentsAndEndBehaviours) {
  struct Case {
    int linear;
    int behaviour;
    float time;
    float expected;
    TCB first = {}, second = {};
  };
  const Case cases[] = {
      {1, 0, 0.25f, 0.25f}, {1, 1, 1.5f, 0.5f}, {1, 3, 1.5f, 0.5f}, {1, 3, 1.75f, 0.25f}, {1, 0, 1.5f, 1.0f},
      {1, 7, 1.5f, 1.0f},   {0, 0, 0.5f, 0.5f}, {0, 0, 0.0f, 0.0f}, {0, 0, -3.0f, 0.0f},  {1, 1, 2.25f, 0.25f},
      // A spline segment with no key beyond either end takes the mean of each
      // key's two tangent weights: (a0 + b0) / 2 = 5/8 of key 0 (T, C, B all
      // 1/2), (a1 + b1) / 2 = 51/32 of key 1 (T -1/2, C 1/4, B -1/4). At
      // u = 1/4 the Hermite weights are 27/32, 5/32, 9/64 and -3/64.
      {0, 0, 0.25f, 347.0f / 2048, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.25f, -0.25f}},
      {0, 0, 0.75f, 1329.0f / 2048, {0.5f, 0.5f, 0.5f}, {-0.5f, 0.25f, -0.25f}},
  };
  for (const Case& c : cases) {
    GKEnvelope envelope(0, 0, 0);
    ReadText(envelope, TwoKeys(c.linear, c.behaviour, 0, 0, 0, c.first, c.second));
    ASSERT_EQ(envelope.KeyCount(), 2);
    EXPECT_NEAR(envelope.Evaluate(c.time), c.expected, 1e-6) << c.linear << " " << c.behaviour << " " << c.time;
    EXPECT_FLOAT_EQ(envelope.LastTime(), c.time);
  }
}

TEST(GKEnvelopeTest, ResetClampsAndOffsetShifts) {
  GKEnvelope reset(0, 0, 0);
  ReadText(reset, TwoKeys(1, 2, 0.2f, 1.0f));
  EXPECT_EQ(reset.Evaluate(1.5f), 0.0f);
  EXPECT_FLOAT_EQ(reset.Current()[0], 0.2f);
  EXPECT_FLOAT_EQ(reset.LastTime(), 1.5f);

  GKEnvelope shifted(0, 0, 0);
  ReadText(shifted, TwoKeys(1, 0, 0, 0, 1.0f));
  EXPECT_FLOAT_EQ(shifted.TimeOffset(), 1.0f);
  EXPECT_FLOAT_EQ(shifted.Evaluate(-0.5f), 0.5f);

  GKEnvelope empty(0.3f, 2.0f, 0);
  EXPECT_FLOAT_EQ(empty.Evaluate(12.0f), 0.3f);
  EXPECT_FLOAT_EQ(empty.GetMaxValue(0), 2.0f);
}

TEST(GKEnvelopeTest, HermiteUsesNeighbouringKeysAndAllChannels) {
  // Three channels; the middle segment's tangents come from its neighbours.
  const std::string text =
      "LWMO\n1\n3\n4\n"
      "0 10 -1\n0 0 0 0 0\n"
      "1 20 -2\n1 0 0 0 0\n"
      "2 40 -3\n2 0 0 0 0\n"
      "4 10 -9\n3 0 0.5 -0.5 0.25\n";
  GKEnvelope envelope(0, 0, 0);
  ReadText(envelope, text);
  ASSERT_EQ(envelope.KeyCount(), 4);
  ASSERT_EQ(envelope.Channels(), 3);
  // Segment 1..2, u = 0.5: h1 = h2 = 0.5, h3 = 0.125, h4 = -0.125.
  // Channel 0: outgoing = (1 / 2) * (1 + 1) = 1, incoming = (1 / 2) * (1 + 2) = 1.5.
  EXPECT_FLOAT_EQ(envelope.Evaluate(1.5f), 0.5f * 1 + 0.5f * 2 + 0.125f * 1 - 0.125f * 1.5f);
  // Channel 1: outgoing = (10 + 20) / 2 = 15, incoming = (20 - 30) / 2 = -5.
  EXPECT_FLOAT_EQ(envelope.Current()[1], 0.5f * 20 + 0.5f * 40 + 0.125f * 15 + 0.125f * 5);
  EXPECT_FLOAT_EQ(envelope.GetMaxValue(1), 40.0f);
  EXPECT_FLOAT_EQ(envelope.GetMaxValue(2), -1.0f);
  EXPECT_FLOAT_EQ(envelope.GetMaxValue(5), 0.0f);
  EXPECT_FLOAT_EQ(envelope.GetMaxValue(-1), 0.0f);
  EXPECT_EQ(envelope.Key(3).spline, 1);
  EXPECT_FLOAT_EQ(envelope.Key(3).continuity, -0.5f);

  // Keys 1 and 2 carry tension, continuity and bias; the keys lie unevenly,
  // so the neighbours' spans scale the tangents. Key 1 (T 1/2, C 1/4,
  // B -1/2): a = 3/16, b = 15/16 into it, a = 5/16, b = 9/16 out of it. Key 2
  // (T -1/4, C -1/2, B 1/2): a = 45/16, b = 5/16 into it, a = b = 15/16 out.
  // Segment 0-1: out = 2 (key 0 plain), in = 1/3 (3/16 x 2 + 15/16 x 1) = 7/16.
  // Segment 1-3: out = 2/3 (5/16 x 2 + 9/16 x 1) = 19/24,
  //              in = 2/5 (45/16 x 1 + 5/16 x -2) = 7/8.
  // Segment 3-6: out = 3/5 (15/16 x 1 + 15/16 x -2) = -9/16, in = -2 (key 3 plain).
  GKEnvelope shaped(0, 0, 0);
  ReadText(shaped,
           "LWMO\n1\n1\n4\n"
           "0\n0 0 0 0 0\n"
           "2\n1 0 0.5 0.25 -0.5\n"
           "3\n3 0 -0.25 -0.5 0.5\n"
           "1\n6 0 0 0 0\n");
  ASSERT_EQ(shaped.KeyCount(), 4);
  const struct {
    float time, expected;
  } points[] = {
      {0.5f, 153.0f / 128},  // u = 1/2: 2/2 + 2/8 - 7/128
      {1.5f, 285.0f / 128},  // u = 1/4: 27/32 x 2 + 5/32 x 3 + 9/64 x 19/24 - 3/64 x 7/8
      {2.0f, 239.0f / 96},   // u = 1/2: 5/2 + 19/192 - 7/64
      {4.5f, 279.0f / 128},  // u = 1/2: 2 - 9/128 + 2/8
      {5.0f, 383.0f / 216},  // u = 2/3: 7/27 x 3 + 20/27 x 1 + 2/27 x -9/16 - 4/27 x -2
  };
  for (const auto& p : points) EXPECT_NEAR(shaped.Evaluate(p.time), p.expected, 1e-5) << p.time;
}

TEST(GKEnvelopeTest, VersionTwoAndOneKeyAndShortLines) {
  GKEnvelope v2(0, 0, 0);
  ReadText(v2, "LWEN\n2\n1\n2\n5 0 1 0 0 0\n9 2 1\n");
  ASSERT_EQ(v2.KeyCount(), 2);
  EXPECT_EQ(v2.Key(1).spline, 0);
  EXPECT_FLOAT_EQ(v2.Evaluate(1.0f), 7.0f);

  GKEnvelope single(0, 0, 0);
  ReadText(single, "DREN\n2\n1\n0\n0\n0\n3 4\n7\nx 0\n");
  ASSERT_EQ(single.KeyCount(), 1);
  EXPECT_FLOAT_EQ(single.Evaluate(100.0f), 3.0f);
  EXPECT_FLOAT_EQ(single.Current()[1], 4.0f);

  // A value line without numbers makes no key; a short key line keeps zeros.
  GKEnvelope gaps(0, 0, 0);
  ReadText(gaps, "LWMO\n1\n1\n3\nnothing\n6\n1\n");
  ASSERT_EQ(gaps.KeyCount(), 1);
  EXPECT_FLOAT_EQ(gaps.KeyValues(0)[0], 6.0f);
  EXPECT_FLOAT_EQ(gaps.Key(0).time, 1.0f);
  EXPECT_EQ(gaps.Key(0).spline, 1);
}

TEST(GKEnvelopeTest, BadFilesLeaveNoKeys) {
  CapturedLog log;
  const char* const texts[] = {
      "",
      "MOTION\n1\n1\n1\n0\n0 0 0 0 0\n",
      "LWMO\n3\n1\n1\n0\n0 0 0 0 0\n",
      "LWMO\n1\n-2\n1\n0\n0 0 0 0 0\n",
      "LWMO\n1\n1\n2000000000\n0\n",
      "DREN\n100000\n100000\n0\n0\n0\n",
      "LWMO\n1\n0\n2\n0\n0 0 0 0 0\n1\n1 0 0 0 0\n",
  };
  for (const char* text : texts) {
    GKEnvelope envelope(0.5f, 1, 0);
    ReadText(envelope, TwoKeys(1, 0));
    ReadText(envelope, text);
    if (envelope.Channels() == 0 && envelope.KeyCount() > 0) {
      EXPECT_EQ(envelope.Evaluate(0.5f), 0.0f) << text;  // keys without channels
      continue;
    }
    EXPECT_EQ(envelope.KeyCount(), 0) << text;
    envelope.Evaluate(3.0f);
  }
  EXPECT_EQ(log.lines.size(), 3u);
}

TEST(GKEnvelopeTest, StackedKeysAndRepeatStayFinite) {
  GKEnvelope envelope(0, 0, 0);
  ReadText(envelope, "DREN\n1\n3\n0\n0\n0\n1\n2 0 0 0 0\n2\n2 0 0 0 0\n3\n2 0 0 0 0\nEnd 1\n");
  for (float t : {0.0f, 2.0f, 5.0f}) EXPECT_TRUE(std::isfinite(envelope.Evaluate(t))) << t;
}

TEST(GKEnvelopeTest, PooledEnvelopesAreCounted) {
  GKEnvelope* first = nullptr;
  ASSERT_NE(GKEnvelope::Create(first), nullptr);
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_FLOAT_EQ(first->ThirdValue(), 1.0f);
  GKEnvelope* second = first;
  second->AddRef();
  GKEnvelope::Release(first);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second->RefCount(), 1);
  ReadText(*second, TwoKeys(1, 0));
  EXPECT_FLOAT_EQ(second->Evaluate(0.5f), 0.5f);
  GKEnvelope::Release(second);
  EXPECT_EQ(second, nullptr);
  GKEnvelope::Release(second);

  GKEnvelope owned(1, 2, 3);
  EXPECT_EQ(owned.RefCount(), 0);
  EXPECT_FLOAT_EQ(owned.ThirdValue(), 3.0f);
}

}  // namespace

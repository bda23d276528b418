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

// Two keys at times 0 and 1 with values 0 and 1.
std::string TwoKeys(int linear, int behaviour, float minimum = 0, float maximum = 0, float offset = 0) {
  char text[256];
  std::snprintf(text, sizeof(text), "DREN\r\n1\n2\n%g\n%g\n%g\n0\n0 %d 0 0 0\n1\n1 %d 0 0 0\nEnd %d\n", minimum,
                maximum, offset, linear, linear, behaviour);
  return text;
}

TEST(GKEnvelopeTest, EvaluatesSegmentsAndEndBehaviours) {
  struct Case {
    int linear;
    int behaviour;
    float time;
    float expected;
  };
  const Case cases[] = {
      {1, 0, 0.25f, 0.25f}, {1, 1, 1.5f, 0.5f}, {1, 3, 1.5f, 0.5f}, {1, 3, 1.75f, 0.25f}, {1, 0, 1.5f, 1.0f},
      {1, 7, 1.5f, 1.0f},   {0, 0, 0.5f, 0.5f}, {0, 0, 0.0f, 0.0f}, {0, 0, -3.0f, 0.0f},  {1, 1, 2.25f, 0.25f},
  };
  for (const Case& c : cases) {
    GKEnvelope envelope(0, 0, 0);
    ReadText(envelope, TwoKeys(c.linear, c.behaviour));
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

// The mixer's peak limiter over long runs of frames: a rest of any length
// after a ramp, or with none at all, leaves the gain at 1 and its ramp count
// at rest, so the hours of a game left running never carry the count past
// its range; a ramp itself counts no more than its second.
#include "gk/sound/peaklimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Frames of one level on both sides.
struct Frames {
  float level;
  int64_t frames;
};

struct Case {
  const char* name;
  PeakLimiter start;
  std::vector<Frames> runs;
  // After the last frame.
  float gain;
  int32_t ramp;
};

PeakLimiter CountAt(int32_t ramp) {
  PeakLimiter limiter;
  limiter.ramp = ramp;
  return limiter;
}

TEST(PeakLimiter, RestsOfAnyLengthCountNothing) {
  constexpr int64_t kSecond = PeakLimiter::kHoldFrames;
  // A peak at 1.5 sets the level 1.55 and the gain 1 / 1.55.
  const Case cases[] = {
      {"silence from the start", {}, {{0.0f, 20 * kSecond}}, 1.0f, 0},
      {"quiet frames below the hold level", {}, {{0.5f, 20 * kSecond}}, 1.0f, 0},
      {"a peak, its hold and its ramp, then silence", {}, {{1.5f, 1}, {0.0f, 2 * kSecond + 20 * kSecond}}, 1.0f, 0},
      {"a peak held by frames above 0.9", {}, {{1.5f, 1}, {0.95f, 20 * kSecond}}, 1.0f / 1.55f, 0},
      {"half way down the ramp", {}, {{1.5f, 1}, {0.0f, kSecond + kSecond / 2}}, 0.0f, kSecond / 2},
      // A count at the top of its range, where counting every frame at rest
      // took it after 2^31 frames (13.5 hours): the rest after it and the
      // next peak go on from there.
      {"a count at the end of its range",
       CountAt(std::numeric_limits<int32_t>::max() - 3),
       {{0.0f, 8}, {1.5f, 1}},
       1.0f / 1.55f,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeakLimiter limiter = c.start;
    int32_t highest = 0;
    float gain = 1.0f;
    for (const Frames& run : c.runs) {
      for (int64_t frame = 0; frame < run.frames; ++frame) {
        gain = limiter.Gain(run.level, -run.level);
        if (limiter.Ramping()) highest = std::max(highest, limiter.ramp);
      }
    }
    if (c.gain > 0.0f) {
      EXPECT_FLOAT_EQ(gain, c.gain);
    } else {
      // Between the peak's gain and 1.
      EXPECT_GT(gain, 1.0f / 1.55f);
      EXPECT_LT(gain, 1.0f);
    }
    EXPECT_EQ(limiter.ramp, c.ramp);
    // A ramp counts its second and no more.
    EXPECT_LE(highest, kSecond + 1);
  }
}

}  // namespace

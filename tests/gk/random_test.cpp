#include "gk/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

TEST(Random, Seed5489IsTheReferenceSequence) {
  RandomSeed(5489);
  std::mt19937 ref;  // default seed 5489
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(RandomU32(), ref()) << "output " << i;
}

TEST(Random, RegenerateStartsTheNextBlock) {
  for (uint32_t seed : {1u, 0xDEADBEEFu}) {
    RandomSeed(seed);
    for (int i = 0; i < 5; ++i) RandomU32();
    // The rest of the first block is skipped: output continues at the second block.
    RandomRegenerate();
    std::mt19937 ref(seed);
    ref.discard(624);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomU32(), ref()) << "seed " << seed << " output " << i;
  }
}

TEST(Random, StartupSeedIsFixed) { EXPECT_EQ(kRandomStartupSeed, 0x4B65735Au); }

// The polar method over a reference generator, drawn the same way.
float Uniform(std::mt19937& g) { return 2.0f * (static_cast<float>(g()) / 4294967295.0f) - 1.0f; }

TEST(Random, GaussianCachesItsSecondValue) {
  for (uint32_t seed : {5489u, 42u, 7u}) {
    RandomSeed(seed);
    std::mt19937 ref(seed);
    float u, v, s;
    int draws = 0;
    do {
      u = Uniform(ref);
      v = Uniform(ref);
      draws += 2;
      s = u * u + v * v;
    } while (s >= 1.0f || s == 0.0f);
    float m = std::sqrt(-2.0f * std::log(s) / s);
    EXPECT_FLOAT_EQ(RandomGaussian(), u * m) << "seed " << seed;
    EXPECT_FLOAT_EQ(RandomGaussian(), v * m) << "seed " << seed;
    EXPECT_GE(draws, 2);
    // The first call used `draws` outputs, the second none.
    EXPECT_EQ(RandomU32(), ref()) << "seed " << seed;
  }
}

// A reseed drops the cached value, so the draws that follow depend on the seed alone.
TEST(Random, SeedDropsTheCachedGaussian) {
  RandomSeed(99);
  const float first = RandomGaussian();
  RandomSeed(3);
  RandomGaussian();  // leaves a value cached
  RandomSeed(99);
  EXPECT_EQ(RandomGaussian(), first);
}

TEST(Random, GaussianHasUnitSpread) {
  RandomSeed(12345);
  const int n = 20000;
  double sum = 0, sumSq = 0;
  for (int i = 0; i < n; ++i) {
    double x = RandomGaussian();
    sum += x;
    sumSq += x * x;
  }
  double mean = sum / n, var = sumSq / n - mean * mean;
  EXPECT_NEAR(mean, 0.0, 0.03);
  EXPECT_NEAR(var, 1.0, 0.05);
}

}  // namespace

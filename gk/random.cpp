#include "gk/random.h"

#include <cmath>

namespace {

constexpr int kWords = 624;
constexpr int kShift = 397;

struct RandomState {
  uint32_t mt[kWords];
  int left;  // words still to hand out before the next regeneration
  int next;  // index of the next word
  bool haveCached;
  float cachedGaussian;
};

constexpr void Regenerate(RandomState& s) {
  for (int k = 0; k < kWords; ++k) {
    uint32_t y = (s.mt[k] & 0x80000000u) | (s.mt[(k + 1) % kWords] & 0x7FFFFFFFu);
    uint32_t v = s.mt[(k + kShift) % kWords] ^ (y >> 1);
    if (y & 1) v ^= 0x9908B0DFu;
    s.mt[k] = v;
  }
  s.left = kWords;
  s.next = 0;
}

constexpr void Seed(RandomState& s, uint32_t seed) {
  s.mt[0] = seed;
  for (int i = 1; i < kWords; ++i) s.mt[i] = 1812433253u * (s.mt[i - 1] ^ (s.mt[i - 1] >> 30)) + uint32_t(i);
  Regenerate(s);
  s.haveCached = false;
  s.cachedGaussian = 0.0f;
}

// The start-up seed mixes the process's seeding count (0 for the one seeding
// at start-up) with two constants of ours.
constexpr uint32_t StartupSeed(uint32_t seeding) { return 0x4B65735Au + seeding * 0x2C9277B5u; }

constexpr RandomState Seeded(uint32_t seed) {
  RandomState s{};
  Seed(s, seed);
  return s;
}

// Constant-initialised: seeded before any static constructor can draw from it.
constinit RandomState g_random = Seeded(StartupSeed(0));

}  // namespace

const uint32_t kRandomStartupSeed = StartupSeed(0);

void RandomSeed(uint32_t seed) { Seed(g_random, seed); }

void RandomRegenerate() { Regenerate(g_random); }

uint32_t RandomU32() {
  if (g_random.left == 0) Regenerate(g_random);
  --g_random.left;
  uint32_t y = g_random.mt[g_random.next++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

float RandomGaussian() {
  if (g_random.haveCached) {
    g_random.haveCached = false;
    return g_random.cachedGaussian;
  }
  float u, v, s;
  do {
    u = 2.0f * (static_cast<float>(RandomU32()) / 4294967295.0f) - 1.0f;
    v = 2.0f * (static_cast<float>(RandomU32()) / 4294967295.0f) - 1.0f;
    s = u * u + v * v;
  } while (s >= 1.0f || s == 0.0f);
  float m = std::sqrt(-2.0f * std::log(s) / s);
  g_random.cachedGaussian = v * m;
  g_random.haveCached = true;
  return u * m;
}

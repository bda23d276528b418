// The particle and planar emitters: the emission schedule (burst, delay,
// steady and random rates), launch directions, the path a moving emitter
// spreads a frame's particles along, and every draw checked against a
// Mersenne twister of the standard library seeded alike.
#include "gk/fx/fxparticleemitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gk/fx/fxsettings.h"
#include "gk/random.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

// Row r of the rotation matrix of the unit quaternion q: the emitter's
// axes as the engine reads them (row 2 its local z axis in world space).
Float3 Row(const Quat& q, int r) {
  // A local vector reaches world space as x * row 0 + y * row 1 + z * row 2. A quarter turn about
  // x, with x = w = 0.7071, gives row 2 = (0, 1, 0), so local z then points along world y. The
  // formula holds for unit quaternions only.
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                          {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                          {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  return {static_cast<float>(m[r][0]), static_cast<float>(m[r][1]), static_cast<float>(m[r][2])};
}

// A unit quaternion of an angle (radians) about a unit axis.
Quat AxisAngle(double ax, double ay, double az, double angle) {
  // A quaternion holds half the angle. The axis must have length 1, as (0.6, 0, 0.8) has, or the
  // result is no unit quaternion and Row() gives skewed axes.
  const double s = std::sin(angle / 2);
  Quat q;
  q.x = static_cast<float>(ax * s);
  q.y = static_cast<float>(ay * s);
  q.z = static_cast<float>(az * s);
  q.w = static_cast<float>(std::cos(angle / 2));
  return q;
}

double Length(const Float3& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

void ExpectNear(const Float3& got, const double want[3], const char* what, int index) {
  // One check covers the three components, so a failure prints the whole vector beside the wanted
  // one.
  EXPECT_TRUE(Near(got.x, want[0]) && Near(got.y, want[1]) && Near(got.z, want[2]))
      << what << " of particle " << index << ": (" << got.x << " " << got.y << " " << got.z << ") want (" << want[0]
      << " " << want[1] << " " << want[2] << ")";
}

class FXEmitterTest : public testing::Test {
 protected:
  // Seeds the engine's generator before each test body, so an oracle built with kSeed later starts
  // at the same draw. Any draw made before the checked update would put the two out of step.
  FXEmitterTest() { RandomSeed(kSeed); }

  template <class Kind>
  std::unique_ptr<Kind> Make(std::initializer_list<std::pair<const char*, const char*>> keys) {
    // The definition's kind stays the explosion one even when Kind is the planar emitter. The
    // class is chosen by the template argument, and the definition serves as the carrier of the
    // keys.
    auto emitter = std::make_unique<Kind>(Definition(kFXEmitterExplosion, keys));
    // Particles go to the fixture's capture group, which the emitter refers to by pointer. The
    // group is a member of the fixture, so it outlives the emitters local to a test.
    emitter->m_groups = {&group};
    return emitter;
  }
  // Updates the emitter n times with dt; the results.
  static std::vector<int> Run(FXEmitter& emitter, int n, float dt) {
    std::vector<int> results;
    // An update returns 1 while the emitter is still running, even if it emitted nothing, and 0
    // once it has ended.
    for (int i = 0; i < n; ++i) results.push_back(emitter.Update(dt));
    return results;
  }

  static constexpr uint32_t kSeed = 20261214;
  CaptureGroup group;
};

TEST_F(FXEmitterTest, ABurstEmitsTheWholePartOfItsRateOnceAtTheStartOfTheFrame) {
  for (bool planar : {false, true}) {
    SCOPED_TRACE(planar ? "planar" : "particle");
    group.particles.clear();
    // auto deduces an initializer_list here, the form Definition() is given elsewhere. Its backing
    // array lives as long as this variable, so both definitions can read it.
    auto keys = {std::pair{"PPS", "5.9"}, std::pair{"MinSpeed", "2"}};
    FXParticleEmitter particle(Definition(kFXEmitterExplosion, keys));
    FXPlanarEmitter disc(Definition(kFXEmitterPlanar, keys));
    FXEmitter& emitter = planar ? static_cast<FXEmitter&>(disc) : particle;
    // Both emitters share the group, but only the one picked above is updated, so the particles
    // come from that one.
    particle.m_groups = disc.m_groups = {&group};
    emitter.m_position = {1, 2, 3};
    EXPECT_EQ(emitter.Update(0.1f), 1);
    // Without a Duration key the rate is a count for a single burst. 5.9 gives 5, and the 0.9 is
    // dropped, not carried into later updates.
    ASSERT_EQ(group.particles.size(), 5u);
    for (const CapturedParticle& p : group.particles) {
      EXPECT_EQ(p.age, 0.0f);
      EXPECT_TRUE(Near(p.position.x, 1) && Near(p.position.y, 2) && Near(p.position.z, 3));
    }
    EXPECT_EQ(Run(emitter, 3, 0.1f), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(group.particles.size(), 5u);
  }
}

TEST_F(FXEmitterTest, ADelayHoldsEmissionBackForItsTime) {
  auto emitter = Make<FXParticleEmitter>({{"Delay", "0.5"}, {"PPS", "10"}, {"Duration", "-1"}});
  // The delay runs 0.5, 0.3, 0.1, -0.1. The third update passes the end of the delay but still
  // emits nothing.
  EXPECT_EQ(Run(*emitter, 3, 0.2f), (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(group.particles.empty());
  EXPECT_NEAR(emitter->m_schedule.remainingDelay, -0.1f, 1e-6f);
  EXPECT_EQ(emitter->Update(0.2f), 1);
  // 10 per second over 0.2 s gives 2. The 0.1 s by which the delay was overrun adds no extra
  // particle.
  EXPECT_EQ(group.particles.size(), 2u);
}

TEST_F(FXEmitterTest, EqualRatesEmitOnePerIntervalForeverAndATimedRunEnds) {
  auto endless = Make<FXParticleEmitter>({{"PPS", "10"}, {"PPSMax", "10"}, {"Duration", "-1"}});
  // Many updates are run so that a drift in the carried remainder would show as a frame with none
  // or two.
  for (int i = 1; i <= 200; ++i) {
    ASSERT_EQ(endless->Update(0.1f), 1) << i;
    ASSERT_EQ(group.particles.size(), static_cast<size_t>(i));
  }
  group.particles.clear();
  auto timed = Make<FXPlanarEmitter>({{"PPS", "10"}, {"Duration", "0.25"}});
  // The duration runs 0.25, 0.15, 0.05, -0.05. The third update began with time left, so it emits
  // in full, and the fourth reports the end.
  EXPECT_EQ(Run(*timed, 5, 0.1f), (std::vector<int>{1, 1, 1, 0, 0}));
  EXPECT_EQ(group.particles.size(), 3u);
}

// The intervals between particles, drawn as the standard generator would,
// against the schedule's count and the fractions of its oldest and newest.
TEST_F(FXEmitterTest, RandomIntervalsFollowTheDrawsOfTheGenerator) {
  struct Case {
    float lo, hi;
  };
  // The last case has its rates in falling order: the interval is interpolated between the two,
  // whichever is larger.
  for (const Case c : {Case{0, 20}, Case{10, 40}, Case{25, 5}}) {
    SCOPED_TRACE(testing::Message() << "rates " << c.lo << " " << c.hi);
    RandomSeed(kSeed);
    std::mt19937 oracle(kSeed);
    FXEmissionSchedule schedule;
    schedule.Reset(0, -1);
    FXEmissionSchedule::Due due;
    ASSERT_EQ(schedule.Run(c.lo, c.hi, 1.0f, due), FXEmissionSchedule::kEmit);
    // Time runs from the start of the frame at -1 to its end at 0, and a particle is due at each
    // value below 0. The first is due at once, a full frame back, before anything is drawn.
    double accumulator = -1;
    std::vector<double> fractions;
    while (accumulator < 0) {
      fractions.push_back(-accumulator);
      const double r = oracle() / 4294967296.0;
      // The interval is interpolated, not the rate. For rates 10 and 40 a draw of 0.5 gives 0.1 -
      // 0.0375 = 0.0625 s, or 16 per second and not 25. A low rate of 0 has no finite interval, so
      // the draw then spans 0 to 1 / hi.
      const double interval = c.lo == 0 ? r / c.hi : 1 / double(c.lo) + r * (1 / double(c.hi) - 1 / double(c.lo));
      if (c.lo == 0) {
        EXPECT_GE(interval, 0.0);
        EXPECT_LT(interval, 1.0 / 20);
      }
      // The interval that carries the time past 0 yields no particle, but its draw has been used
      // and counts in the comparison below.
      accumulator += interval;
    }
    ASSERT_EQ(due.count, static_cast<int32_t>(fractions.size()));
    EXPECT_TRUE(Near(due.first, fractions.front()));
    EXPECT_TRUE(Near(due.last, fractions.back()));
    EXPECT_EQ(RandomU32(), oracle());  // no draw more, none fewer
  }
}

// Rates are particles per second: with neither above 0 nothing comes (not
// one stray particle), though a timed run still ends; a second rate of 0 or
// less, or a negative first one, is the other rate (not an endless wait).
TEST_F(FXEmitterTest, RatesOfZeroOrLessEmitNothingOrTakeTheOtherRate) {
  struct Case {
    const char *pps, *ppsMax;
    size_t particles;  // in 20 updates of 0.1 s
  };
  // Each usable rate is 10, so 20 updates of 0.1 s give 20 particles. A first rate of exactly 0
  // with a positive second one is not listed, since it means random intervals, as the test before
  // this shows.
  const Case cases[] = {{"0", "0", 0},    {"-5", "-5", 0},  {"0", "-1", 0},   {"10", "0", 20},
                        {"10", "-3", 20}, {"-5", "10", 20}, {"nan", "10", 20}};
  for (bool planar : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (planar ? "planar " : "particle ") << c.pps << " " << c.ppsMax);
      group.particles.clear();
      const auto keys = {std::pair{"PPS", c.pps}, std::pair{"PPSMax", c.ppsMax}, std::pair{"Duration", "-1"}};
      FXParticleEmitter particle(Definition(kFXEmitterExplosion, keys));
      FXPlanarEmitter disc(Definition(kFXEmitterPlanar, keys));
      FXEmitter& emitter = planar ? static_cast<FXEmitter&>(disc) : particle;
      particle.m_groups = disc.m_groups = {&group};
      EXPECT_EQ(Run(emitter, 20, 0.1f), std::vector<int>(20, 1));
      EXPECT_EQ(group.particles.size(), c.particles);
    }
  }
  group.particles.clear();
  // The duration counts down even when no particle can come, so a timed emitter with a rate of 0
  // still ends after its third update.
  auto timed = Make<FXPlanarEmitter>({{"PPS", "0"}, {"Duration", "0.25"}});
  EXPECT_EQ(Run(*timed, 5, 0.1f), (std::vector<int>{1, 1, 1, 0, 0}));
  EXPECT_TRUE(group.particles.empty());
}

TEST_F(FXEmitterTest, RatesThatCannotEndAFrameAreHeldToACap) {
  // At 1e30 the interval is too small to change a time of -0.1 in float or double, so a loop
  // adding it would not end without the cap. At 1e9 it would end, but with about 1e8 particles
  // due.
  for (const char* pps : {"1e30", "1e9"}) {
    SCOPED_TRACE(pps);
    group.particles.clear();
    auto emitter = Make<FXParticleEmitter>({{"PPS", pps}, {"Duration", "-1"}});
    EXPECT_EQ(emitter->Update(0.1f), 1);
    EXPECT_EQ(group.particles.size(), static_cast<size_t>(kFXMaxParticlesPerUpdate));
  }
  group.particles.clear();
  // A burst takes its count straight from the rate, and 1e30 fits no integer, so the cap has to
  // hold on this path too.
  auto burst = Make<FXPlanarEmitter>({{"PPS", "1e30"}});
  EXPECT_EQ(burst->Update(0.1f), 1);
  EXPECT_EQ(group.particles.size(), static_cast<size_t>(kFXMaxParticlesPerUpdate));
}

TEST_F(FXEmitterTest, LaunchDirectionsFollowTheEmittersAxes) {
  // The axis has two non-zero components and the angle is no simple fraction of a turn, so swapped
  // rows or a reversed rotation would not pass by chance.
  const Quat q = AxisAngle(0.6, 0, 0.8, 1.1);
  const Float3 z = Row(q, 2);
  // A cone of 90 degrees on both sides is the local z axis itself.
  auto flat = Make<FXParticleEmitter>({{"PPS", "20"}, {"MinAngle", "90"}, {"MaxAngle", "90"}, {"MinSpeed", "5"}});
  flat->m_orientation = q;
  flat->Update(0.1f);
  ASSERT_EQ(group.particles.size(), 20u);
  for (const CapturedParticle& p : group.particles) {
    const double want[3] = {5.0 * z.x, 5.0 * z.y, 5.0 * z.z};
    ExpectNear(p.velocity, want, "velocity", 0);
  }
  // With the default angles every direction lies in the half space the
  // local z axis points into.
  group.particles.clear();
  auto wide = Make<FXParticleEmitter>({{"PPS", "200"}, {"MinSpeed", "1"}});
  wide->m_orientation = q;
  wide->Update(0.1f);
  ASSERT_EQ(group.particles.size(), 200u);
  // Directions may lie right in the bounding plane, where rounding can push the product slightly
  // below 0.
  for (const CapturedParticle& p : group.particles) EXPECT_GE(Dot(p.velocity, z), -1e-6f);

  // A negative speed starts particles at the offset and sends them inwards.
  group.particles.clear();
  auto inward = Make<FXParticleEmitter>({{"PPS", "12"}, {"MinSpeed", "-5"}, {"MinOffset", "10"}});
  inward->m_position = {100, 0, 0};
  inward->Update(0.1f);
  ASSERT_EQ(group.particles.size(), 12u);
  for (const CapturedParticle& p : group.particles) {
    const Float3 out = p.position - Float3{100, 0, 0};
    EXPECT_NEAR(Length(out), 10, 1e-4);
    EXPECT_NEAR(Length(p.velocity), 5, 1e-5);
    EXPECT_NEAR(Dot(out, p.velocity), -50, 1e-3);  // straight at the centre
  }

  // The disc: no radius puts every particle on the emitter, moving along z;
  // an offset without speed has no direction and is not applied.
  for (const char* speed : {"4", "0"}) {
    group.particles.clear();
    // strcmp returns nonzero for "4", which pairs speed 4 with offset 0 and speed 0 with offset 3.
    // Both cases then expect the emitter's own position, the second because an offset of 3 has no
    // direction to follow.
    auto disc = Make<FXPlanarEmitter>({{"PPS", "6"}, {"MinSpeed", speed}, {"MinOffset", std::strcmp(speed, "0") ? "0" : "3"}});
    disc->m_position = {1, 2, 3};
    disc->m_orientation = q;
    disc->Update(0.1f);
    ASSERT_EQ(group.particles.size(), 6u);
    const double s = std::atof(speed);
    for (const CapturedParticle& p : group.particles) {
      const double position[3] = {1, 2, 3}, velocity[3] = {s * z.x, s * z.y, s * z.z};
      ExpectNear(p.position, position, "position", 0);
      ExpectNear(p.velocity, velocity, "velocity", 0);
    }
  }
}

// However the emitter is turned, a planar particle starts its offset along
// its own flight line: forward for a positive speed, backward for a
// negative one.
TEST_F(FXEmitterTest, APlanarOffsetLiesAlongTheLaunchInAnyOrientation) {
  const double quarter = 3.14159265358979 / 2;
  const struct {
    const char* what;
    Quat orientation;
    const char* speed;
    // Ten units along row 2 of the rotation, with the sign of the speed. A quarter turn about y
    // makes row 2 (-1, 0, 0), hence -10 in x.
    Float3 start;  // from the emitter
  } cases[] = {
      {"unturned", Quat{}, "5", {0, 0, 10}},
      {"a quarter turn about x", AxisAngle(1, 0, 0, quarter), "5", {0, 10, 0}},
      {"a quarter turn about y", AxisAngle(0, 1, 0, quarter), "5", {-10, 0, 0}},
      {"backwards, turned about x", AxisAngle(1, 0, 0, quarter), "-5", {0, -10, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    group.particles.clear();
    auto disc = Make<FXPlanarEmitter>({{"PPS", "3"}, {"MinSpeed", c.speed}, {"MinOffset", "10"}});
    disc->m_position = {100, 200, 300};
    disc->m_orientation = c.orientation;
    disc->Update(0.1f);
    ASSERT_EQ(group.particles.size(), 3u);
    for (const CapturedParticle& p : group.particles) {
      // Start and velocity turn round together, so their product is 10 x 5 = 50 for both signs of
      // the speed. The particle emitter differs: its test above gets -50 for a negative speed, as
      // the particles start outside and fly inwards.
      const Float3 start = p.position - disc->m_position;
      const double want[3] = {c.start.x, c.start.y, c.start.z};
      ExpectNear(start, want, "start", 0);
      // Along the velocity, whichever way that points.
      EXPECT_NEAR(Dot(start, p.velocity), 50, 1e-3);
    }
  }
}

TEST_F(FXEmitterTest, AMovingEmitterSpreadsAFramesParticlesAlongItsPath) {
  auto emitter = Make<FXParticleEmitter>({{"PPS", "60"}, {"Duration", "-1"}});
  // 10 units in the first step, 30 in the second: the path bends.
  const float xs[3] = {0, 10, 40};
  const float dt = 0.1f;
  for (float x : xs) {
    // Only the last step's particles are kept. By then the emitter has seen three positions,
    // enough for a curve instead of a straight line.
    group.particles.clear();
    emitter->m_position = {x, 5, 0};
    emitter->Update(dt);
  }
  ASSERT_GE(group.particles.size(), 5u);
  // Starts below 0 so that a newest particle of age 0 still counts as older than this.
  float previousAge = -1;
  // Newest last: ages grow from the newest to the oldest.
  for (auto p = group.particles.rbegin(); p != group.particles.rend(); ++p) {
    // Half a frame back the curve gives 40 - 20 + 2.5 = 22.5, where a straight line from 10 to 40
    // would give 25, so the check tells the two apart.
    const double t = p->age / dt;  // frames back
    EXPECT_GT(p->age, previousAge);
    previousAge = p->age;
    // The quadratic through (t 0, x 40), (1, 10), (2, 0).
    EXPECT_NEAR(p->position.x, 40 - 40 * t + 10 * t * t, 1e-3) << "t " << t;
    EXPECT_NEAR(p->position.y, 5, 1e-5);
  }
  EXPECT_LE(group.particles.front().age, dt * 1.000001f);  // the oldest: at most a frame back
}

// The generator of the standard library with the same seed as the engine's.
class Oracle {
 public:
  explicit Oracle(uint32_t seed) : m_mt(seed) {}
  // Dividing by 2^32 maps a 32-bit draw to [0, 1). Each call uses up one draw, so the order of
  // calls in the tests is part of what they check.
  double R() { return m_mt() / 4294967296.0; }
  // The fractions (frames back) of one frame's particles at two rates.
  std::vector<double> Fractions(double lo, double hi, double dt) {
    // Both rates must be above 0 here. The result runs from 1, the start of the frame, down toward
    // 0, and takes one draw for each particle.
    std::vector<double> fractions;
    double accumulator = -dt;
    while (accumulator < 0) {
      fractions.push_back(-accumulator / dt);
      accumulator += 1 / lo + R() * (1 / hi - 1 / lo);
    }
    return fractions;
  }

 private:
  std::mt19937 m_mt;
};

TEST_F(FXEmitterTest, TheParticleEmittersDrawsMatchTheGenerator) {
  auto emitter = Make<FXParticleEmitter>({{"PPS", "10"},
                                          {"PPSMax", "30"},
                                          {"Duration", "-1"},
                                          {"MinSpeed", "2"},
                                          {"MaxSpeed", "7"},
                                          {"MinAngle", "20"},
                                          {"MaxAngle", "120"},
                                          {"MinOffset", "1"},
                                          {"MaxOffset", "3"},
                                          {"Deviation", "0.5"},
                                          {"ParticleAgeRate", "0.5"},
                                          {"Scale", "2"},
                                          {"UseParentVelocity", "1"}});
  const Quat q = AxisAngle(0, 0.6, 0.8, 0.7);
  const Float3 position{5, -2, 7}, parent{1, 2, 3};
  emitter->SetScale(1.5f);
  emitter->m_orientation = q;
  emitter->m_position = position;
  emitter->SetVelocity(parent);
  emitter->SetIntensity(0.8f);
  const float dt = 0.25f;
  emitter->Update(dt);

  Oracle oracle(kSeed);
  // The schedule makes all its draws for the frame before the first particle makes its own, so
  // this call has to come first. Intervals between 1/30 and 1/10 s give three to eight particles
  // in 0.25 s.
  const std::vector<double> fractions = oracle.Fractions(10, 30, dt);
  ASSERT_GE(fractions.size(), 3u);
  ASSERT_EQ(group.particles.size(), fractions.size());
  // The Scale key of 2 multiplies the 1.5 given to SetScale, and the product applies to speeds and
  // offsets alike.
  const double scale = 3, pi = 3.14159265358979;
  const double cosMin = std::cos(20 * pi / 180), cosMax = std::cos(120 * pi / 180);
  const Float3 axes[3] = {Row(q, 0), Row(q, 1), Row(q, 2)};
  const size_t n = fractions.size();
  for (size_t k = 0; k < 3; ++k) {
    // Per particle the draws come in a fixed order: speed, angle around the axis, cone angle,
    // offset, then the deviation. The speed lies between 3 x 2 = 6 and 3 x 7 = 21.
    const double s = scale * (2 + oracle.R() * 5);
    const double a = oracle.R() * 2 * pi;
    // The draw is uniform in the cosine, not in the angle: 0 gives 120 degrees, and values near 1
    // approach 20.
    const double theta = std::acos(cosMax + oracle.R() * (cosMin - cosMax));
    // The sine goes to local z, so theta is measured from the local xy plane, and 90 degrees is
    // the z axis itself.
    const double local[3] = {std::cos(a) * std::cos(theta) * s, std::sin(a) * std::cos(theta) * s, std::sin(theta) * s};
    double w[3];
    for (int c = 0; c < 3; ++c) {
      const float* ax[3] = {&axes[0].x, &axes[1].x, &axes[2].x};
      // The intensity of 0.8 scales the launch velocity. It cancels out of the offset below, which
      // uses only the direction w / norm.
      w[c] = 0.8 * (local[0] * ax[0][c] + local[1] * ax[1][c] + local[2] * ax[2][c]);
    }
    const double o = scale * (1 + oracle.R() * 2);
    const double norm = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // Particles are spaced evenly between the oldest and the newest fraction instead of taking
    // their own. With five particles, k = 1 lies a quarter of the way. At least three are certain
    // here, so n - 1 is not 0.
    const double tt = fractions[0] + (double(k) / double(n - 1)) * (fractions[n - 1] - fractions[0]);
    // A braced list is evaluated from left to right, which keeps the three draws in x, y, z order.
    const double jitter[3] = {0.5 - oracle.R(), 0.5 - oracle.R(), 0.5 - oracle.R()};
    const double inherited[3] = {parent.x, parent.y, parent.z}, start[3] = {position.x, position.y, position.z};
    double velocity[3], at[3];
    for (int c = 0; c < 3; ++c) {
      velocity[c] = w[c] + 0.5 * jitter[c];
      // The offset follows the launch direction without the deviation, but the distance flown
      // since birth uses the deviated velocity plus the parent's.
      at[c] = start[c] + o * w[c] / norm + (velocity[c] + inherited[c]) * tt * dt;
    }
    const CapturedParticle& p = group.particles[k];
    ExpectNear(p.velocity, velocity, "velocity", int(k));
    ExpectNear(p.position, at, "position", int(k));
    ExpectNear(p.inherited, inherited, "inherited velocity", int(k));
    // A particle born a full frame back has age 0.25 + 0.25 x 0.5 = 0.375: the time since its
    // birth plus the part added by ParticleAgeRate.
    EXPECT_TRUE(Near(p.age, tt * dt + dt * 0.5)) << k;
    EXPECT_FLOAT_EQ(p.scale, 3.0f);
  }
}

TEST_F(FXEmitterTest, ThePlanarEmittersDrawsMatchTheGenerator) {
  auto emitter = Make<FXPlanarEmitter>({{"PPS", "10"},
                                        {"PPSMax", "30"},
                                        {"Duration", "-1"},
                                        {"MinRadius", "1"},
                                        {"MaxRadius", "4"},
                                        {"MinSpeed", "3"},
                                        {"MaxSpeed", "6"},
                                        {"MinOffset", "0.5"},
                                        {"MaxOffset", "2"},
                                        {"ParticleAgeRate", "0.5"},
                                        {"Scale", "2"},
                                        {"UseParentVelocity", "1"}});
  const Quat q = AxisAngle(1, 0, 0, -0.9);
  const Float3 position{-3, 4, 1}, parent{0, 0, 9};
  emitter->SetScale(1.5f);
  emitter->m_orientation = q;
  emitter->m_position = position;
  emitter->SetVelocity(parent);
  const float dt = 0.25f;
  emitter->Update(dt);

  Oracle oracle(kSeed);
  // The planar positions and ages do not use the fractions, but their draws must be taken to reach
  // the first particle's own; their number also gives the expected count.
  const std::vector<double> fractions = oracle.Fractions(10, 30, dt);
  ASSERT_GE(fractions.size(), 3u);
  ASSERT_EQ(group.particles.size(), fractions.size());
  const double scale = 3, pi = 3.14159265358979;
  const Float3 axes[3] = {Row(q, 0), Row(q, 1), Row(q, 2)};
  const float* ax[3] = {&axes[0].x, &axes[1].x, &axes[2].x};
  for (size_t k = 0; k < 3; ++k) {
    const double u = oracle.R();
    // The first draw scales the outer radius and the second picks between the inner one and that.
    // With both at 0.5 this is 3 + 0.5 x (6 - 3) = 4.5.
    const double rho = scale * 1 + oracle.R() * (u * scale * 4 - scale * 1);
    const double phi = oracle.R() * 2 * pi;
    double point[3] = {std::cos(phi) * rho, std::sin(phi) * rho, 0};
    const double s = scale * (3 + oracle.R() * 3);
    double velocity[3];
    // Every particle flies along the local z axis wherever it starts on the disc, so the angle
    // drawn above does not affect the velocity.
    for (int c = 0; c < 3; ++c) velocity[c] = s * ax[2][c];
    // The offset runs along the launch: the local z axis, before the turn.
    const double o = scale * (0.5 + oracle.R() * 1.5);
    point[2] += o;
    double at[3];
    const double start[3] = {position.x, position.y, position.z}, inherited[3] = {parent.x, parent.y, parent.z};
    for (int c = 0; c < 3; ++c) at[c] = start[c] + point[0] * ax[0][c] + point[1] * ax[1][c] + point[2] * ax[2][c];
    const CapturedParticle& p = group.particles[k];
    ExpectNear(p.velocity, velocity, "velocity", int(k));
    ExpectNear(p.position, at, "position", int(k));
    ExpectNear(p.inherited, inherited, "inherited velocity", int(k));
    // Unlike the particle emitter's, the age has no part for the time since birth, and the
    // position above has no distance flown, so it is 0.125 for each particle checked.
    EXPECT_TRUE(Near(p.age, dt * 0.5)) << k;
  }
}

TEST_F(FXEmitterTest, IntensityAndModeGateTheParticleEmitterAndTheQualityItsRates) {
  auto emitter = Make<FXParticleEmitter>({{"PPS", "10"}, {"Duration", "-1"}, {"DegradationOverride", "true"}});
  emitter->SetIntensity(0);
  EXPECT_EQ(emitter->Update(0.1f), 1);
  emitter->SetIntensity(1);
  emitter->SetMode(0);
  EXPECT_EQ(emitter->Update(0.1f), 1);
  EXPECT_TRUE(group.particles.empty());
  emitter->SetMode(1);
  // The setting is global and this fixture does not reset it. The checks up to the restoring line
  // are EXPECT ones, which go on after a failure, so the old value is put back.
  const int32_t saved = g_fx_settings.rDoEffects;
  g_fx_settings.rDoEffects = 0;
  EXPECT_EQ(emitter->Update(0.1f), 0);  // no rate left at quality 0
  g_fx_settings.rDoEffects = 3;
  EXPECT_EQ(emitter->Update(0.1f), 1);
  // One particle is 10 x 0.1 for this update alone; the updates held back by intensity, mode or
  // quality are not made up for. The 0 returned at quality 0 was not final either.
  EXPECT_EQ(group.particles.size(), 1u);
  g_fx_settings.rDoEffects = saved;
}

TEST_F(FXEmitterTest, ACopyRestartsWithTheDefinitionsValues) {
  auto emitter = Make<FXParticleEmitter>({{"PPS", "3"}, {"Delay", "0.1"}, {"UseParentVelocity", "1"}});
  emitter->SetMode(-1);
  emitter->SetIntensity(0.5f);
  emitter->SetVelocity({1, 1, 1});
  emitter->m_orientation = AxisAngle(1, 0, 0, 1);
  // The first update uses up the delay, the second makes the burst, and the third finds the
  // emitter finished, so the copy below is taken from one that has ended.
  EXPECT_EQ(Run(*emitter, 3, 0.1f), (std::vector<int>{1, 1, 0}));
  std::unique_ptr<FXEmitter> copy(emitter->Clone());
  auto* fresh = static_cast<FXParticleEmitter*>(copy.get());
  // Mode and intensity carry over to the copy, while the parent velocity, orientation and path
  // history start afresh.
  EXPECT_EQ(fresh->m_mode, -1);
  EXPECT_EQ(fresh->m_intensity, 0.5f);
  EXPECT_TRUE(fresh->m_useParentVelocity);
  EXPECT_EQ(fresh->m_parentVelocity.x, 0.0f);
  EXPECT_EQ(fresh->m_orientation.w, 1.0f);
  EXPECT_EQ(fresh->m_history, 0);
  // The copy points at the same capture group, so its particles can be counted there once the
  // group is cleared.
  EXPECT_EQ(fresh->m_groups, emitter->m_groups);
  group.particles.clear();
  EXPECT_EQ(Run(*fresh, 3, 0.1f), (std::vector<int>{1, 1, 0}));  // waits, bursts, ends again
  // All three particles come although the mode is -1, so that mode does not hold this emitter back
  // as mode 0 does.
  EXPECT_EQ(group.particles.size(), 3u);
}

}  // namespace
}  // namespace fxtest

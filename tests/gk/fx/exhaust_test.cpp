// Engine exhaust: the point trail's emission by intensity, distance and
// room, its particles spread along the frame's path, growth and fading, one
// draw; and the exhaust strip's length and alpha by throttle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/fx/exhaustobj.h"
#include "gk/fx/exhausttexline.h"
#include "gk/fx/fxsettings.h"
#include "gk/fx/gktexturedline.h"
#include "gk/random.h"
#include "gk/supervisor/supervisor.h"
#include "tests/gk/supervisor/cachefixture.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 0.8f};

class ExhaustTest : public supervisortest::CacheTest {
 protected:
  ExhaustTest() { Make(); }
  ~ExhaustTest() override { g_fx_settings.rDoEffects = 3; }

  // Lifespan 1, no start delay, nothing spread, growth or fading unless
  // asked; emission at any distance unless asked.
  std::unique_ptr<ExhaustObj> Trail(float numPerSec, int32_t flags = 0, float deviation = 0, bool anyDistance = true,
                                   float startDelay = 0) {
    return std::make_unique<ExhaustObj>(startDelay, 1.0f, numPerSec, deviation, 2.0f, kWhite, flags, nullptr, 0.0f,
                                        anyDistance, 1.0f);
  }
  static Float3 Position(const ExhaustObj& e, int i) {
    return {e.m_positions[3 * i], e.m_positions[3 * i + 1], e.m_positions[3 * i + 2]};
  }
};

TEST_F(ExhaustTest, IntensityZeroEmitsNothingAndTheTrailFades) {
  auto e = Trail(10);
  e->Update(0.5f);  // 5 due
  ASSERT_EQ(e->Count(), 5);
  e->SetIntensity(0);
  e->Update(0.25f);
  EXPECT_EQ(e->Count(), 5);
  EXPECT_EQ(e->m_accumulator, 0.0f);
  // The newest had its full life of 1 at birth: 0.75 left, alpha 0.75 x 0.8.
  float newest = 0;
  for (int i = 0; i < e->Count(); ++i) newest = std::max(newest, e->m_life[i]);
  EXPECT_FLOAT_EQ(newest, 0.75f);
  for (int i = 0; i < e->Count(); ++i) EXPECT_FLOAT_EQ(e->m_colours[4 * i + 3], e->m_life[i] * 0.8f) << i;
  e->Update(0.8f);
  EXPECT_EQ(e->Count(), 0);
  e->SetIntensity(-3);
  EXPECT_EQ(e->m_intensity, 0.0f);
}

TEST_F(ExhaustTest, EmissionFallsWithCameraDistanceAndStopsAtAThousand) {
  struct Case {
    float distance;
    bool anyDistance;
    int32_t count;
  };
  // 20 per second for 0.5 s: 10, fewer with distance.
  const Case cases[] = {{0, false, 10}, {500, false, 5}, {1000, false, 0}, {5000, false, 0}, {5000, true, 10}};
  for (const Case& c : cases) {
    auto e = Trail(20, 0, 0, c.anyDistance);
    e->m_cameraDistance = c.distance;
    e->Update(0.5f);
    EXPECT_EQ(e->Count(), c.count) << c.distance << " " << c.anyDistance;
  }
  // The effects quality scales the rate.
  g_fx_settings.rDoEffects = 1;
  auto e = Trail(30);
  e->Update(0.5f);
  EXPECT_EQ(e->Count(), 5);
  // Mode 0 stops emission.
  auto stopped = Trail(30);
  stopped->m_mode = 0;
  stopped->Update(0.5f);
  EXPECT_EQ(stopped->Count(), 0);
}

TEST_F(ExhaustTest, ABurstLargerThanTheRoomIsCutAndTheRestDropped) {
  auto e = Trail(10);  // room for (0 + 1) x 10 x 1.5 = 15
  ASSERT_EQ(e->MaxEntries(), 15);
  e->Update(4.05f);  // 40.5 due
  EXPECT_EQ(e->Count(), 15);
  EXPECT_NEAR(e->m_accumulator, 0.5f, 1e-4f);
  // Sizes from data that ask for no room or for far too much.
  EXPECT_EQ(Trail(0)->MaxEntries(), 1);
  EXPECT_EQ(Trail(1e30f)->MaxEntries(), 1 << 16);
  EXPECT_EQ(Trail(std::nanf(""))->MaxEntries(), 1);
  EXPECT_EQ(Trail(-5)->MaxEntries(), 1);
}

TEST_F(ExhaustTest, OneFramesParticlesLieEvenlyAlongItsPathWithTheirDeviation) {
  constexpr uint32_t kSeed = 4242;
  auto e = Trail(40, 0, 2);
  e->Update(0.01f);  // 0.4 due: nothing, but the path starts here
  ASSERT_EQ(e->Count(), 0);
  e->m_pos = {10, 0, 0};
  RandomSeed(kSeed);
  e->Update(0.1f);  // 4.4 due
  ASSERT_EQ(e->Count(), 4);
  std::mt19937 oracle(kSeed);
  const auto u = [&oracle] { return static_cast<double>(oracle()) / 4294967296.0; };
  // Oldest first: a quarter of the frame apart, each advanced by the part
  // of the frame since its birth.
  for (int i = 0; i < 4; ++i) {
    const double back = (3 - i) / 4.0;
    const double v[3] = {2 * (0.5 - u()), 2 * (0.5 - u()), 2 * (0.5 - u())};
    const Float3 p = Position(*e, i);
    const double s = back * 0.1;
    EXPECT_NEAR(e->m_velocities[3 * i], v[0], 1e-5) << i;
    EXPECT_NEAR(e->m_velocities[3 * i + 1], v[1], 1e-5) << i;
    EXPECT_NEAR(e->m_velocities[3 * i + 2], v[2], 1e-5) << i;
    EXPECT_NEAR(p.x, 10 - back * 10 + s * v[0], 1e-5) << i;
    EXPECT_NEAR(p.y, s * v[1], 1e-5) << i;
    EXPECT_NEAR(p.z, s * v[2], 1e-5) << i;
    EXPECT_NEAR(e->m_life[i], 1 - s, 1e-6) << i;
  }
}

TEST_F(ExhaustTest, GrowingParticlesStartAtNothingAndReachNinetyPercentAtThreeTenths) {
  auto e = Trail(10, kTrailGrow);
  e->Update(0.1f);
  ASSERT_EQ(e->Count(), 1);
  EXPECT_EQ(e->m_sizes[0], 0.0f);
  e->m_mode = 0;
  e->Update(0.3f);
  EXPECT_NEAR(e->m_sizes[0], 0.9f * 2, 1e-5f);
  // Without a growth flag a particle has its full size at once; in its
  // start delay it has none.
  auto plain = Trail(20);
  plain->Update(0.1f);
  ASSERT_EQ(plain->Count(), 2);
  EXPECT_EQ(plain->m_sizes[0], 2.0f);
  EXPECT_EQ(plain->m_sizes[1], 0.0f);  // born at the end of the frame: its full life
  auto delayed = Trail(10, 0, 0, true, 0.5f);
  delayed->Update(0.1f);
  delayed->m_mode = 0;
  delayed->Update(0.1f);
  EXPECT_EQ(delayed->m_sizes[0], 0.0f);
}

TEST_F(ExhaustTest, TheTrailIsOneDrawInTheTranslucentPassesWithItsOwnMaterial) {
  WritePicture("smoke.png");
  struct Case {
    int32_t flags;
    uint32_t material;
  };
  for (const Case c : {Case{kExhaustAlpha, 37}, Case{kExhaustPremultiplied, 8197}, Case{0, 7}}) {
    ExhaustObj e(0, 1, 10, 0, 2, kWhite, c.flags, "smoke.png", 0, true, 1);
    EXPECT_EQ(e.m_material->flags, c.material);
    EXPECT_NE(e.m_material->textures[0], nullptr);
  }
  auto e = Trail(10);
  e->m_pos = {0, 30, 40};
  supervisor->m_camerapos = {0, 0, 0};
  e->Update(0.3f);
  gl.ClearCalls();
  e->Render(&gl, 0);
  e->m_mode = -1;
  e->Render(&gl, 1);
  e->m_mode = 1;
  g_fx_settings.rDoEffects = 0;
  e->Render(&gl, 1);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 0u);
  EXPECT_EQ(e->m_cameraDistance, 0.0f);
  g_fx_settings.rDoEffects = 3;
  e->Render(&gl, 1);
  ASSERT_EQ(gl.Count("DrawPrimitive"), 1u);
  EXPECT_EQ(gl.CallsNamed("DrawPrimitive")[0].find("DrawPrimitive({type 1 count 3 "), 0u);
  EXPECT_FLOAT_EQ(e->m_cameraDistance, 50);
}

TEST_F(ExhaustTest, TheStripLengthensWithTheThrottleAndItsAlphaFollowsAtTwoPerSecond) {
  const float rgba[4] = {1, 1, 1, 1};
  ExhaustTexLine line(nullptr, 8, 0.5f, rgba, 1);
  line.m_pos = {1, 2, 3};
  const auto length = [&line] {
    return std::sqrt(LengthSquared(line.m_line->m_points[1] - line.m_line->m_points[0]));
  };
  line.SetIntensity(0);
  line.Update(0);
  EXPECT_FLOAT_EQ(length(), 2);  // a quarter
  EXPECT_FLOAT_EQ(line.m_line->m_points[0].x, 1);
  line.SetIntensity(1);
  line.Update(0);
  EXPECT_FLOAT_EQ(length(), 8);
  EXPECT_FLOAT_EQ(line.m_line->m_halfWidth, 0.5f);

  line.SetIntensity(0.5f);
  std::vector<float> alphas;
  for (int i = 0; i < 4; ++i) {
    line.Update(0.1f);
    alphas.push_back(line.m_material->diffuse[3]);
  }
  EXPECT_NEAR(alphas[0], 0.8f, 1e-6f);
  EXPECT_NEAR(alphas[1], 0.6f, 1e-6f);
  EXPECT_NEAR(alphas[2], 0.5f, 1e-6f);
  EXPECT_NEAR(alphas[3], 0.5f, 1e-6f);
  line.SetIntensity(1);
  line.Update(0.1f);
  EXPECT_NEAR(line.m_material->diffuse[3], 0.7f, 1e-6f);

  // Drawn in the translucent pass while its mode is above 0.
  gl.ClearCalls();
  line.Render(&gl, 1);
  line.m_mode = 0;
  line.Render(&gl, 1);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
}

}  // namespace

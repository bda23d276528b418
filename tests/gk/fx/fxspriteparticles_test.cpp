// Sprite particle groups: ageing by the game clock's stamps, removal by swap
// with the last particle, the size curve and its shapes, per-particle
// lights, growth, and one draw per material pass.
#include "gk/fx/fxspriteparticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/gklight.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

class FXSpriteTest : public FXTest {
 protected:
  FXSpriteTest() { g_fxfactory = &factory; }
  ~FXSpriteTest() override {
    factory.FreeAll();
    g_fxfactory = nullptr;
    g_fx_settings.rDoEffects = 3;
  }

  // The sprite group "s" of the keys, with whatever else the text defines.
  FXSpriteParticles* Group(const std::string& keys, const std::string& more = "") {
    const std::string file = "sprites" + std::to_string(++m_files) + ".dat";
    EXPECT_EQ(Load(more + "FXPGroupSprite \"s\" { " + keys + " }\n", file), 1);
    auto* group = static_cast<FXSpriteParticles*>(factory.CreateParticleGroup(info.FindDefinition("s"), "s"));
    EXPECT_NE(group, nullptr);
    return group;
  }
  static void Add(FXSpriteParticles* g, Float3 p, Float3 v = {}, float age = 0, float scale = 1, Float3 inherited = {}) {
    g->AddParticle(&p, &v, &inherited, scale, age);
  }
  static Float3 Position(const FXSpriteParticles* g, int i) {
    const float* p = g->m_prim.positions + 3 * i;
    return {p[0], p[1], p[2]};
  }
  size_t Draws() const { return gl.CallsNamed("DrawPrimitive").size(); }

  FXFactory factory;
  SteppedClock clock;

 private:
  int m_files = 0;
};

TEST_F(FXSpriteTest, ParticlesAgeOnlyWhenTheGameClockHasMoved) {
  FXSpriteParticles* g = Group("FinalTime = \"10\" ;");
  Add(g, {0, 0, 0}, {2, 0, 0});
  g->Update(0.5f);  // the game time it was made at
  EXPECT_EQ(g->m_pinfo[0].age, 0.0f);
  EXPECT_EQ(Position(g, 0).x, 0.0f);
  clock.Advance(500);
  g->Update(0.5f);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.5f);
  EXPECT_FLOAT_EQ(Position(g, 0).x, 1.0f);
  g->Update(0.5f);  // paused: the clock stands
  EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.5f);
  EXPECT_FLOAT_EQ(Position(g, 0).x, 1.0f);
}

TEST_F(FXSpriteTest, AParticleAtItsFinalTimeGoesAndTheLastTakesItsPlaceInTheSamePass) {
  FXSpriteParticles* g = Group("FinalTime = \"1\" ; VelocityDamper = \"1\" ;");
  Add(g, {0, 0, 0}, {1, 0, 0}, 0.75f);
  Add(g, {10, 0, 0}, {0, 1, 0});
  // The last one inherits velocity, which the damper takes away by FinalTime.
  Add(g, {20, 0, 0}, {0, 0, 1}, 0, 1, {0, 0, 4});
  clock.Advance(250);
  g->Update(0.25f);
  ASSERT_EQ(g->Count(), 2);
  EXPECT_EQ(g->m_prim.count, 2);
  // Slot 0 now holds the former last particle, aged and moved.
  EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.25f);
  EXPECT_FLOAT_EQ(Position(g, 0).z, 1.25f);
  EXPECT_FLOAT_EQ(Position(g, 0).x, 20);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].velocity.z, 5 - 0.25f * 4);
  EXPECT_FLOAT_EQ(Position(g, 1).y, 0.25f);
  // Both run out together.
  for (int step = 0; step < 3; ++step) {
    clock.Advance(250);
    g->Update(0.25f);
  }
  EXPECT_EQ(g->Count(), 0);
}

TEST_F(FXSpriteTest, TheSizeCurveTakesItsShapeFromScaleType) {
  const double k = std::log(0.1) / (0.3 * 3);
  const double half = std::sqrt(0.5);
  struct Case {
    const char* keys;
    float age;
    double size;
  };
  const std::string curve = "SizeInitial = \"2\" ; SizePeak = \"6\" ; SizeFinal = \"0\" ; PeakTime = \"1\" ; "
                            "FinalTime = \"3\" ; ";
  const Case cases[] = {
      {"", 0.5f, 2 + 4 * half},                       // square root without ScaleType
      {"", 2.0f, 6 * (1 - half)},
      {"ScaleType = \"1\" ;", 0.5f, 3},               // square
      {"ScaleType = \"0\" ;", 0.5f, 4},               // linear
      {"ScaleType = \"3\" ;", 0.5f, 4},               // the rising half is linear
      {"ScaleType = \"3\" ;", 2.0f, 6 * std::exp(k * 2)},
      {"ScaleType = \"4\" ;", 2.0f, 6 * std::exp(2 * k * 2)},
      {"ScaleType = \"5\" ;", 2.0f, 6 * std::exp(0.2 * k * 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << " age " << c.age);
    FXSpriteParticles* g = Group(curve + c.keys);
    Add(g, {}, {}, c.age);
    Add(g, {}, {}, c.age, 1.5f);
    EXPECT_NEAR(g->m_prim.sizes[0], c.size, 1e-5);
    EXPECT_NEAR(g->m_prim.sizes[1], 1.5 * c.size, 1e-5);
  }
  // Past the peak a sprite never shrinks below 0; before it, it may.
  FXSpriteParticles* below = Group("SizeInitial = \"-4\" ; SizePeak = \"4\" ; SizeFinal = \"-10\" ; PeakTime = \"1\" ; "
                                   "FinalTime = \"3\" ; ScaleType = \"0\" ; Scale = \"2\" ;");
  Add(below, {}, {}, 0.25f);
  Add(below, {}, {}, 2.5f);
  EXPECT_FLOAT_EQ(below->m_prim.sizes[0], -2 * 2.0f);
  EXPECT_EQ(below->m_prim.sizes[1], 0.0f);
  // A span of no length is at its end; a size that is no number is 0.
  FXSpriteParticles* edges = Group("SizePeak = \"5\" ; SizeFinal = \"3\" ; PeakTime = \"1\" ; FinalTime = \"1\" ;");
  Add(edges, {}, {}, 1.0f);
  EXPECT_EQ(edges->m_prim.sizes[0], 3.0f);
  FXSpriteParticles* nan = Group("SizeInitial = \"nan\" ; PeakTime = \"1\" ;");
  Add(nan, {}, {}, 0.5f);
  EXPECT_EQ(nan->m_prim.sizes[0], 0.0f);
}

TEST_F(FXSpriteTest, AnEnvelopeGivesSizeAndLifetime) {
  File("grow.env", "LWEN\n2\n1\n2\n5 0 1 0 0 0\n9 2 1\n");
  FXSpriteParticles* g = Group("Envelope = \"grow.env\" ; SizeInitial = \"100\" ;");
  ASSERT_NE(g->m_envelope, nullptr);
  EXPECT_EQ(g->m_size.finalTime, 2.0f);
  EXPECT_EQ(g->m_size.peak, 9.0f);  // the envelope's largest value
  Add(g, {}, {}, 1.0f, 2.0f);
  EXPECT_FLOAT_EQ(g->m_prim.sizes[0], 14.0f);
  clock.Advance(1000);
  g->Update(1.0f);
  EXPECT_EQ(g->Count(), 0);
  // A file that is missing or holds no keys gives no envelope.
  File("empty.env", "LWEN\n2\n1\n0\n");
  for (const char* name : {"missing.env", "empty.env"}) {
    FXSpriteParticles* plain = Group(std::string("Envelope = \"") + name + "\" ; PeakTime = \"2\" ;");
    EXPECT_EQ(plain->m_envelope, nullptr) << name;
    EXPECT_EQ(plain->m_size.finalTime, 3.0f) << name;
  }
}

TEST_F(FXSpriteTest, EachParticleCanCarryALightOfItsColour) {
  FXSpriteParticles* g = Group("SizeInitial = \"2\" ; SizePeak = \"3\" ; PeakTime = \"1\" ; FinalTime = \"2\" ; "
                               "LightColor = \"0.5 1\" ; LightScale = \"2\" ; Scale = \"1.5\" ;");
  EXPECT_EQ(g->m_lightColor[2], 0.0f);
  Add(g, {1, 2, 3});
  Add(g, {4, 5, 6}, {}, 0, 2.0f);
  ASSERT_NE(g->m_lights, nullptr);
  const GKLight* light = g->m_lights[1];
  EXPECT_EQ(light->m_post, 0);
  EXPECT_EQ(light->m_lighttype, 1);
  // The largest size and the emitter's scale (the render core widens its copy).
  EXPECT_FLOAT_EQ(light->m_baseradius, 3 * 2.0f * 2 * 6);
  // Without a material the colour is white.
  EXPECT_EQ(std::vector<float>(light->m_lightcolor, light->m_lightcolor + 3), (std::vector<float>{0.5f, 1, 0}));
  EXPECT_EQ(light->m_pos.x, 4.0f);
  const float range = 2 * 3.0f * 2 * 6;  // size x light scale x 6
  EXPECT_FLOAT_EQ(light->m_range, range);
  EXPECT_FLOAT_EQ(light->m_falloff[0], 1);
  EXPECT_FLOAT_EQ(light->m_falloff[1], 2 / range);
  EXPECT_FLOAT_EQ(light->m_falloff[2], 1 / (range * range));

  // A removed particle's light goes dark and waits at the end for reuse.
  GKLight* first = g->m_lights[0];
  clock.Advance(2000);
  g->m_pinfo[1].stamp = clock.clock.time;  // the second one stays
  g->Update(2.0f);
  ASSERT_EQ(g->Count(), 1);
  EXPECT_EQ(g->m_lights[1], first);
  EXPECT_EQ(first->m_post, -1);
  EXPECT_EQ(g->m_lights[0]->m_post, 0);
  factory.ClearAllParticles();
  EXPECT_EQ(g->Count(), 0);
  EXPECT_EQ(g->m_lights[0]->m_post, -1);

  FXSpriteParticles* dark = Group("LightColor = \"1 1 1\" ;");
  Add(dark, {});
  EXPECT_EQ(dark->m_lights, nullptr);
}

TEST_F(FXSpriteTest, GrowingKeepsEveryParticle) {
  FXSpriteParticles* g = Group("Material = \"m\" ; FinalTime = \"10\" ; ScaleType = \"0\" ; SizeFinal = \"5\" ;",
                               "FXMat \"m\" { RGBInitial = \"1 0 0\" ; RGBFinal = \"0 0 1\" ; FinalTime = \"1\" ; }\n");
  ASSERT_NE(g->m_material, nullptr);
  auto add = [&](int i) { Add(g, {float(i), float(2 * i), float(3 * i)}, {}, float(i % 97) / 97.0f); };
  for (int i = 0; i < 1000; ++i) add(i);
  const std::vector<float> positions(g->m_prim.positions, g->m_prim.positions + 3000);
  const std::vector<float> colours(g->m_prim.colours, g->m_prim.colours + 4000);
  const std::vector<float> sizes(g->m_prim.sizes, g->m_prim.sizes + 1000);
  for (int i = 1000; i < 2100; ++i) add(i);
  EXPECT_EQ(g->Count(), 2100);
  EXPECT_EQ(std::vector<float>(g->m_prim.positions, g->m_prim.positions + 3000), positions);
  EXPECT_EQ(std::vector<float>(g->m_prim.colours, g->m_prim.colours + 4000), colours);
  EXPECT_EQ(std::vector<float>(g->m_prim.sizes, g->m_prim.sizes + 1000), sizes);
  EXPECT_EQ(Position(g, 2099).z, 3 * 2099.0f);
  EXPECT_NE(colours[0], colours[4 * 50]);  // the colours do differ with age
}

TEST_F(FXSpriteTest, AGroupDrawsOncePerMaterialPassInTheTranslucentPasses) {
  const std::string materials =
      "InfoList \"twice\" { - \"two\" ; }\n"
      "Effect \"two\" { FXMat { Illum = \"1\" ; } FXMat { Illum = \"0.5\" ; } }\n"
      "FXMat \"one\" { Illum = \"1\" ; }\n"
      "FXMat \"double\" { Techniques = \"twice\" ; }\n";
  struct Case {
    const char* material;
    size_t draws;
  };
  for (const Case c : {Case{"one", 1}, Case{"double", 2}, Case{"nothing", 0}}) {
    SCOPED_TRACE(c.material);
    FXSpriteParticles* g = Group(std::string("Material = \"") + c.material + "\" ; FinalTime = \"5\" ;", materials);
    for (int i = 0; i < 3; ++i) Add(g, {float(i), 0, 0});
    gl.ClearCalls();
    g->Render(&gl, 1);
    ASSERT_EQ(Draws(), c.draws);
    for (const std::string& line : gl.CallsNamed("DrawPrimitive"))
      EXPECT_NE(line.find("{type 1 count 3 "), std::string::npos) << line;
    gl.ClearCalls();
    g->Render(&gl, 0);
    g_fx_settings.rDoEffects = 0;
    g->Render(&gl, 1);
    g_fx_settings.rDoEffects = 3;
    EXPECT_EQ(Draws(), 0u);
    // Without a material the group still ages and lights.
    clock.Advance(100);
    g->Update(0.1f);
    EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.1f);
  }
  // No particles, no draw.
  factory.ClearAllParticles();
  gl.ClearCalls();
  factory.FindParticleGroup("s")->Render(&gl, 1);
  EXPECT_EQ(Draws(), 0u);
}

TEST_F(FXSpriteTest, ATransparentGroupLightsButIsNeverDrawn) {
  WritePicture("transparent.png");
  FXSpriteParticles* g = Group("Material = \"clear\" ; LightScale = \"1\" ; FinalTime = \"5\" ;",
                               "FXMat \"clear\" { Texture = \"transparent.png\" ; }\n");
  ASSERT_NE(g->m_material, nullptr);
  EXPECT_TRUE(g->m_transparent);
  Add(g, {});
  clock.Advance(100);
  g->Update(0.1f);
  EXPECT_FLOAT_EQ(g->m_pinfo[0].age, 0.1f);
  EXPECT_EQ(g->m_lights[0]->m_post, 0);
  gl.ClearCalls();
  g->Render(&gl, 1);
  EXPECT_EQ(Draws(), 0u);
}

}  // namespace
}  // namespace fxtest

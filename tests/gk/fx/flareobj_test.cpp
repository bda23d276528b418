// Flare sprites and the continuous emitters that own effect objects: ramps,
// flicker, the light a flare carries, what it queues on the flare list, and
// how the emitters read their keys, follow the effect and post their object.
#include "gk/fx/flareobj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gk/fx/exhaustobj.h"
#include "gk/fx/fxcontinuousemitters.h"
#include "gk/fx/fxsettings.h"
#include "gk/gkenvelope.h"
#include "gk/random.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/supermaterial.h"
#include "tests/gk/fx/fxtest.h"
#include "tests/gk/fx/particlecapture.h"

namespace fxtest {
namespace {

// With an alpha of 1 here, m_colour[3] reads directly as the ramp's position between 0 and its
// target.
constexpr float kWhite[4] = {1, 1, 1, 1};

// Puts the camera at the origin and a flare ten units away, renders it, and reads back what it
// queued on the supervisor's flare list. The list belongs to the supervisor and not to the flare,
// so it has to be emptied before a count.
class FlareTest : public FXTest {
 protected:
  FlareTest() {
    // Every point is inside the view.
    for (Plane& plane : supervisor->m_frustumplanes.plane) plane = Plane{{0, 0, 0}, 1};
    supervisor->m_camerapos = {0, 0, 0};
  }
  ~FlareTest() override {
    g_fx_settings = FXSettings{};
    // Update(0) empties the flare list, so no sprite queued by a test stays behind on it.
    supervisor->Flares()->Update(0);
  }

  // A point flare at (0, 0, 10) facing the camera (its third axis toward -z).
  static std::unique_ptr<FlareObj> Flare(float rampTime = 0.5f, float flicker = 0, const float* rgba = kWhite,
                                         float spot = 0, float lightScale = 0, bool additive = true, float glow = 1) {
    // The three channels differ, so a swapped or repeated channel shows up in the light tests.
    const Float3 lightColour{1, 0.5f, 0.25f};
    // The size is 2 and the size scale 1.5, so a flare settles at a size of 3. The default ramp
    // time of 0.5 s gives a rate of 1 / 0.5 = 2 per second.
    auto flare = std::make_unique<FlareObj>("glint.png", 2.0f, flicker, rgba, spot, 0.0f, rampTime, glow, 1.5f,
                                            additive, 0, lightScale, &lightColour);
    flare->m_pos = {0, 0, 10};
    flare->m_orient = {0, 1, 0, 0};  // half a turn about y: the third axis points at the camera
    return flare;
  }
  // The sprites queued on the flare list: (alpha, size) of each.
  std::vector<std::pair<float, float>> Queued() const {
    std::vector<std::pair<float, float>> sprites;
    // The list keeps one group per material. Its count gives the sprites in use, with four colour
    // floats to one size, so sprite i has its alpha at 4 * i + 3.
    for (const auto& [material, group] : supervisor->Flares()->Groups())
      for (int32_t i = 0; i < group.primitive.count; ++i)
        sprites.emplace_back(group.colours[static_cast<size_t>(4 * i + 3)], group.sizes[static_cast<size_t>(i)]);
    return sprites;
  }
  // Empties the list before rendering, so the result counts this flare alone. The sprite stays
  // queued afterwards, which lets a test look at Queued() after calling this.
  size_t Drawn(FlareObj& flare) {
    supervisor->Flares()->Update(0);
    flare.Render(&gl, 1);
    return Queued().size();
  }
};

TEST_F(FlareTest, ModeZeroFadesAtTheRampRateAndModeMinusOneHidesAtOnce) {
  // The light scale of 1 gives the flare a light, whose colour is read at the end of the test.
  auto flare = Flare(0.5f, 0, kWhite, 0, 1.0f);
  flare->Post(0);
  flare->Update(0.1f);
  EXPECT_EQ(flare->m_colour[3], 1.0f);
  flare->m_mode = 0;
  // Ramp rate 2 per second: 0.2 less each tenth of a second, still drawn.
  for (float expected : {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f}) {
    // The first expected value is still 1: an update ramps toward the target it already had, so a
    // change of mode shows one update later. From then on each step takes off 2 x 0.1 = 0.2.
    flare->Update(0.1f);
    EXPECT_NEAR(flare->m_colour[3], expected, 1e-5);
    // The expected count comes from the actual alpha, not from the listed number, because repeated
    // subtraction of 0.2 can leave a tiny remainder above 0 that is still drawn.
    EXPECT_EQ(Drawn(*flare), flare->m_colour[3] > 0 ? 1u : 0u) << expected;
  }
  // Whatever remainder rounding left is smaller than a step, so this update lands on exactly 0.
  flare->Update(0.1f);
  EXPECT_EQ(flare->m_colour[3], 0.0f);
  EXPECT_EQ(Drawn(*flare), 0u);
  // A flare that has faded out stays posted, which is what lets mode 1 bring it back below.
  EXPECT_NE(flare->m_post, -1);
  flare->m_mode = 1;
  flare->Update(0.1f);
  // The first update after the change only sets the new target; this one climbs the first 0.2.
  flare->Update(0.1f);
  EXPECT_NEAR(flare->m_colour[3], 0.2f, 1e-5);
  flare->m_mode = -1;
  // Mode -1 skips the ramp: one update is enough to stop the drawing and turn the light black.
  flare->Update(0.1f);
  EXPECT_EQ(Drawn(*flare), 0u);
  for (float c : flare->m_light->m_lightcolor) EXPECT_EQ(c, 0.0f);
  flare->Unpost(0);
}

TEST_F(FlareTest, RampTimeZeroJumpsToTheTarget) {
  auto flare = Flare(0.0f);
  flare->m_mode = 0;
  flare->Update(0.1f);
  flare->Update(0.1f);
  EXPECT_EQ(flare->m_colour[3], 0.0f);
  flare->m_mode = 1;
  // With a time step of 0 no finite rate could move the alpha, so reaching 1 shows that a ramp
  // time of 0 jumps. Two updates are needed again, one to set the target and one to reach it.
  flare->Update(0.0f);
  flare->Update(0.0f);
  EXPECT_EQ(flare->m_colour[3], 1.0f);
  EXPECT_EQ(flare->m_currentSize, 2.0f * 1.5f);
}

// The flicker as its draws say it goes: a flicker starts only when the
// brightness is back at its target, then it ramps up again.
TEST_F(FlareTest, AFlickerStartsOnlyOnceBackAtTheTarget) {
  const uint32_t seed = 77;
  RandomSeed(seed);
  std::mt19937 oracle(seed);
  auto flare = Flare(0.5f, 2.0f);
  // A step of 2 x 0.25 = 0.5 is exact in binary, so the model adds no rounding of its own while
  // ramping.
  const float dt = 0.25f;
  float alpha = 1, target = 1;
  int flickers = 0;
  for (int frame = 0; frame < 200; ++frame) {
    flare->Update(dt);
    // Ramp 2 per second toward the target, then maybe a flicker.
    alpha = std::fabs(target - alpha) <= 2 * dt ? target : alpha + (target > alpha ? 2 * dt : -2 * dt);
    // Nothing is drawn from the generator while the brightness is still ramping. A draw in those
    // frames would shift every later one and part the two sequences.
    if (alpha == target) {
      const double u = oracle() / 4294967296.0;
      // u is uniform in [0, 1), so a flicker starts when u is below 0.25 / 2 = 0.125, in about one
      // of eight frames spent at the target.
      if (dt > u * 2.0) {
        target = 1;
        // A second draw picks the brightness to drop to. From 0.3 it climbs to 0.8 in the next
        // frame and reaches 1 in the one after, where a new flicker may start.
        alpha = static_cast<float>(oracle() / 4294967296.0);
        ++flickers;
      }
    }
    ASSERT_NEAR(flare->m_colour[3], alpha, 1e-5) << frame;
  }
  // Guards against a run in which nothing flickered and the comparison proved little.
  EXPECT_GT(flickers, 5);
  // Both used the same draws: the next ones agree.
  EXPECT_EQ(RandomU32(), oracle());
}

TEST_F(FlareTest, ASpotFlareSeenFromBehindIsNotDrawnAndItsLightKeeps37Percent) {
  // The alpha of 0.1 lies below the 0.37 floor of a spot light, so the floor decides the light's
  // colour.
  const float dim[4] = {1, 1, 1, 0.1f};
  auto flare = Flare(0.5f, 0, dim, 0.8f, 2.0f);
  ASSERT_TRUE(flare->m_light);
  EXPECT_EQ(flare->m_light->m_lighttype, 2);
  flare->Update(0.1f);
  // Facing the camera: alpha sqrt(cos 0 x 0.1).
  ASSERT_EQ(Drawn(*flare), 1u);
  EXPECT_NEAR(Queued()[0].first, std::sqrt(0.1f), 1e-5);
  EXPECT_NEAR(flare->m_light->m_lightcolor[0], 0.37f * 1.0f, 1e-6);
  EXPECT_NEAR(flare->m_light->m_lightcolor[1], 0.37f * 0.5f, 1e-6);
  // Size 2 x scale 1.5 x 6 x light scale 2.
  EXPECT_NEAR(flare->m_light->m_range, 36.0f, 1e-4);
  EXPECT_NEAR(flare->m_light->m_falloff[1], 2 / 36.0f, 1e-6);
  // Drawn() is called without an update in between, so the facing test must use the orientation as
  // it is at rendering time.
  flare->m_orient = Quat{};  // turned away
  EXPECT_EQ(Drawn(*flare), 0u);

  // Directional: range 10 whatever the size; a point light has no floor.
  auto directional = Flare(0.5f, 0, dim, FlareObj::kDirectionalAngle, 2.0f);
  directional->Update(0.1f);
  EXPECT_EQ(directional->m_light->m_range, 10.0f);
  auto point = Flare(0.5f, 0, dim, 0, 2.0f);
  point->Update(0.1f);
  EXPECT_EQ(point->m_light->m_lighttype, 1);
  EXPECT_NEAR(point->m_light->m_lightcolor[0], 0.1f, 1e-6);
}

TEST_F(FlareTest, GlowPassAlphaAndTheSharedMaterials) {
  const float half[4] = {1, 0, 0, 0.9f};
  auto additive = Flare(0.5f, 0, half, 0, 0, true, 0.3f);
  // Building a std::string from a null name is undefined, so this has to stop the test first.
  ASSERT_TRUE(additive->m_material && additive->m_material->name);
  // The digit after the texture name tells the blend modes apart, so an additive and a blended
  // flare with one texture do not share a material.
  EXPECT_EQ(std::string(additive->m_material->name), "glint.png1");
  EXPECT_EQ(additive->m_material->flags, 7u);
  EXPECT_EQ(additive->m_material->diffuse[0], 1.0f);
  EXPECT_EQ(additive->m_material->diffuse[3], 0.9f);
  auto blended = Flare(0.5f, 0, half, 0, 0, false, 0.3f);
  EXPECT_EQ(std::string(blended->m_material->name), "glint.png0");
  EXPECT_EQ(blended->m_material->flags, 37u);
  // One material per texture and blend mode.
  auto again = Flare(0.5f, 0, half, 0, 0, true);
  // The two flares differ in glow, 0.3 against 1, and still share: glow is no part of what selects
  // a material.
  EXPECT_EQ(again->m_material, additive->m_material);

  // While this option answers 1 the flare is queued with its glow of 0.3 in place of its own alpha
  // of 0.9; clearing the answers brings the 0.9 back.
  gl.Answer("GetOption(25)", int64_t{1});
  ASSERT_EQ(Drawn(*additive), 1u);
  EXPECT_FLOAT_EQ(Queued()[0].first, 0.3f);
  gl.ClearAnswers();
  ASSERT_EQ(Drawn(*additive), 1u);
  EXPECT_FLOAT_EQ(Queued()[0].first, 0.9f);
  // Pass 0 draws nothing.
  supervisor->Flares()->Update(0);
  additive->Render(&gl, 0);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(FlareTest, AFlareCopyHoldsItsOwnReferenceOnTheMaterial) {
  auto flare = Flare(0.5f, 0, kWhite, 0.5f, 1.0f);
  SuperMaterial* material = flare->m_material;
  // Taken as a starting value, because others may hold the shared material too; only the
  // difference made by the copy is checked.
  const int32_t references = material->references;
  std::unique_ptr<FlareObj> copy(static_cast<FlareObj*>(flare->Clone()));
  EXPECT_EQ(copy->m_material, material);
  EXPECT_EQ(material->references, references + 1);
  ASSERT_TRUE(copy->m_light);
  EXPECT_NE(copy->m_light, flare->m_light);
  // This gives up the original's reference. The copy then updates and draws, which would touch a
  // released material if it had no reference of its own.
  flare.reset();
  // The copy still draws with it.
  copy->Update(0.1f);
  EXPECT_EQ(Drawn(*copy), 1u);
}

// ---- The continuous emitters.

class ContinuousTest : public FlareTest {
 protected:
  ~ContinuousTest() override { g_fx_settings = FXSettings{}; }
  static std::unique_ptr<FXContinuousFlareEmitter> FlareEmitter(
      std::initializer_list<std::pair<const char*, const char*>> keys) {
    auto emitter = std::make_unique<FXContinuousFlareEmitter>(Definition(kFXContinuousFlare, keys));
    // The scale is set before anything asks the emitter for its flare, an order the other tests
    // here follow as well.
    emitter->SetScale(1.0f);
    return emitter;
  }
};

TEST_F(ContinuousTest, FlareKeysGiveTheAngleAndTheColour) {
  struct Case {
    std::vector<std::pair<const char*, const char*>> keys;
    float angle;
  };
  // A Directional of 1, however written, means an angle of 1.57; another number is taken as the
  // angle itself; and SpotlightAngle wins over both.
  const Case cases[] = {
      {{}, 0.0f},
      {{{"Directional", "1"}}, 1.57f},
      {{{"Directional", "1.0"}}, 1.57f},
      {{{"Directional", "0.5"}}, 0.5f},
      {{{"Directional", "1"}, {"SpotlightAngle", "1"}}, 1.0f},
  };
  for (const Case& c : cases) {
    FXDefinition definition(kFXContinuousFlare, nullptr);
    for (const auto& [key, value] : c.keys) definition.SetParameter(key, value);
    FXContinuousFlareEmitter emitter(definition);
    emitter.SetScale(1);
    EXPECT_EQ(emitter.Flare()->m_spotAngle, c.angle) << c.keys.size();
  }
  // Once a colour key is present its missing channels are 0, while no key at all means white.
  // LightColor below fills its missing blue with 0 in the same way.
  auto red = FlareEmitter({{"RGB", "0.5"}});
  EXPECT_EQ(std::vector<float>(red->Flare()->m_colour, red->Flare()->m_colour + 3), (std::vector<float>{0.5f, 0, 0}));
  auto white = FlareEmitter({});
  EXPECT_EQ(Of(white->Flare()->m_colour), (Colour{1, 1, 1, 1}));
  auto lit = FlareEmitter({{"LightColor", "0.25 0.5"}, {"Lightsource", "3"}, {"LightScale", "2"}});
  EXPECT_EQ(lit->Flare()->m_lightColour[2], 0.0f);
  EXPECT_EQ(lit->Flare()->m_lightScale, 2.0f);
}

TEST_F(ContinuousTest, AnEnvelopeRunsAfterTheDelay) {
  // Two linear keys of alpha, red, green and blue.
  const std::string envelope = "LWMO\n1\n4\n2\n0 1 0 0\n-4 0 0 0 0\n1 0 1 0\n0 0 0 0 0\n";
  File("fade.env", envelope);
  auto emitter = FlareEmitter({{"AlphaEnvelope", "fade.env"}});
  ASSERT_TRUE(emitter->m_envelope);
  emitter->SetDelay(2);
  // Reads the same file with the same class, so the test checks the emitter's timing and channel
  // order, not the envelope's interpolation.
  GKEnvelope reference(0, 0, 1);
  VfsFile* file = VfsOpen("fade.env", "rb", nullptr);
  ASSERT_TRUE(file);
  reference.Read(file);
  VfsClose(file);
  ASSERT_EQ(reference.KeyCount(), 2);
  // The clock starts at minus the delay and moves on after evaluating, so the first update sees
  // -2. The keys run from -4 to 0, which makes alpha (-2 + 4) / 4 = 0.5, then 0.5625 and 0.625.
  for (float t : {-2.0f, -1.75f, -1.5f}) {
    emitter->Update(0.25f);
    EXPECT_EQ(emitter->m_envelope->LastTime(), t);
    const float alpha = reference.Evaluate(t);
    EXPECT_FLOAT_EQ(emitter->Flare()->m_colour[3], alpha) << t;
    EXPECT_FLOAT_EQ(emitter->Flare()->m_baseAlpha, alpha) << t;
    // The envelope puts alpha first, so its channel 2 is green, which is index 1 of the flare's
    // colour.
    EXPECT_FLOAT_EQ(emitter->Flare()->m_colour[1], reference.Current()[2]) << t;
    EXPECT_FLOAT_EQ(emitter->Flare()->m_material->diffuse[1], reference.Current()[2]) << t;
  }
  // Copies share the envelope.
  const int references = emitter->m_envelope->RefCount();
  std::unique_ptr<FXEmitter> copy(emitter->Clone());
  EXPECT_EQ(emitter->m_envelope->RefCount(), references + 1);
  copy.reset();
  EXPECT_EQ(emitter->m_envelope->RefCount(), references);
}

TEST_F(ContinuousTest, TrailKeysAndIntensity) {
  FXContinuousTrailEmitter trail(Definition(kFXContinuousTrail, {{"TRAIL_FADEOUT", "0"},
                                                                 {"MAT_ADDITIVE", ""},
                                                                 {"RGB", "0.5 0.25"},
                                                                 {"Alpha", "0.75"},
                                                                 {"DegradationOverride", "x"}}));
  // Both flags are set although their values are "0" and empty: the presence of the key counts.
  // The same goes for DegradationOverride with "x".
  EXPECT_EQ(trail.m_flags, kTrailFadeOut | kExhaustAdditive);
  // A missing blue stays at 1 here, unlike in the flare's RGB key, where it becomes 0.
  EXPECT_EQ(Of(trail.m_rgba), (Colour{0.5f, 0.25f, 1, 0.75f}));
  EXPECT_TRUE(trail.m_degradationOverride);
  trail.SetScale(2);
  trail.SetIntensity(-3);
  EXPECT_EQ(trail.Object()->m_intensity, 0.0f);
  trail.SetMode(0);
  EXPECT_EQ(trail.Object()->m_mode, 0);
  trail.SetVelocity({1, 2, 3});
  EXPECT_EQ(trail.Object()->m_ownerVelocity.z, 3.0f);
  EXPECT_EQ(static_cast<ExhaustObj*>(trail.Object())->m_exhaustFlags, kTrailFadeOut | kExhaustAdditive);
}

TEST_F(ContinuousTest, QualityZeroPostsNothingAndRaisingItPostsAtTheNextUpdate) {
  auto emitter = FlareEmitter({{"RenderList", "1"}});
  g_fx_settings.rDoEffects = 0;
  emitter->m_position = {1, 2, 3};
  // The result is 1 although nothing was posted, so the emitter lives on and can post once the
  // quality is raised.
  EXPECT_EQ(emitter->Update(0.1f), 1);
  EXPECT_FALSE(emitter->IsPosted());
  EXPECT_EQ(emitter->Object()->m_post, -1);
  g_fx_settings.rDoEffects = 2;
  EXPECT_EQ(emitter->Update(0.1f), 1);
  EXPECT_TRUE(emitter->IsPosted());
  EXPECT_EQ(emitter->Object()->m_post, 1);
  EXPECT_EQ(emitter->Object()->m_pos.z, 3.0f);
  // Mode 0 keeps it posted while it fades.
  emitter->SetMode(0);
  emitter->Update(0.1f);
  EXPECT_TRUE(emitter->IsPosted());
  g_fx_settings.rDoEffects = 0;
  emitter->Update(0.1f);
  EXPECT_EQ(emitter->Object()->m_post, -1);
}

}  // namespace
}  // namespace fxtest

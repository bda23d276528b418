// Fragment-program effects and pair programs: which parameters a compiled
// program has, the light arrays, and what each draw sets and on which
// texture stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/scene/gklight.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkfulleffect.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/lookuptextures.h"
#include "include/supermaterial.h"
#include "tests/gk/supervisor/cachefixture.h"
#include "tests/gk/supervisor/fakeeffect.h"

namespace supervisortest {
namespace {

// Restores a global at the end of a scope.
template <class T>
class Keep {
 public:
  // Keeps a reference to the variable and a copy of its value at this moment, so it must be built
  // before the variable is changed, and the variable must outlive it.
  explicit Keep(T& value) : m_value(value), m_saved(value) {}
  ~Keep() { m_value = m_saved; }
  // A copy would write the saved value back a second time, at the end of some other scope.
  Keep(const Keep&) = delete;
  Keep& operator=(const Keep&) = delete;

 private:
  T& m_value;
  T m_saved;
};

// Lets a check spell out its expected floats: the call's parentheses keep the list's commas within
// one macro argument.
std::vector<float> V(std::initializer_list<float> values) { return values; }

// Runs fragment programs against a fake driver effect that has just the parameters a test names.
// Compile builds the program and looks its parameters up, Bind performs one draw's binding, and
// the tests then read from the fake what was set.
class FPEffectTest : public CacheTest {
 protected:
  // The initialiser list saves both globals before the body overwrites them. Four lights is the
  // count behind array names such as "LightsColor[4]" in the tests.
  FPEffectTest() : m_lights(g_max_shader_lights), m_shadows(g_shadow_variables) {
    g_max_shader_lights = 4;
    g_shadow_variables = ShadowVariables{};
    InitLookupTextures();
  }
  ~FPEffectTest() override { FreeLookupTextures(); }

  // The program is replaced before the effect, so an earlier program is destroyed while the effect
  // it points to still exists. The effect must be attached before the lookup.
  void Compile(std::vector<std::string> names) {
    program = std::make_unique<GKFPEffect>();
    effect = std::make_unique<FakeEffect>(std::move(names));
    program->m_driverEffect = effect.get();
    program->LookupParameters(&gl);
  }
  // Earlier sets are dropped first, so a test sees only what this one draw bound.
  void Bind(int32_t index = 0) {
    effect->sets.clear();
    program->BindParameters(&gl, &material, index);
  }
  // Stage and texture of the sampler's last set.
  std::pair<int32_t, GKGLTexture*> Stage(const std::string& name) const {
    const FakeEffect::Set* set = effect->Find(name);
    if (!set) {
      // The failure is recorded and an impossible stage returned, so the test carries on without
      // touching a null set.
      ADD_FAILURE() << name << " was not bound";
      return {-1, nullptr};
    }
    return {set->element, effect->textures.at(name)};
  }

  Keep<int32_t> m_lights;
  Keep<ShadowVariables> m_shadows;
  std::unique_ptr<GKFPEffect> program;
  std::unique_ptr<FakeEffect> effect;
  SuperMaterial material;
};

TEST_F(FPEffectTest, LookupFindsTheInstanceLimitAndTheLightArrays) {
  struct Case {
    std::vector<std::string> names;
    const char* description;
    int32_t limit;
    int32_t usesLightArrays;
    int32_t lightElements;
  };
  // The number in an array's name is its declared size. A plain SomeColor gives a limit of 1 even
  // beside arrays; with neither form the limit depends on the driver's description, 20 or 40 here.
  // In the sixth case the light arrays have 24 elements, 6 instances times 4 lights.
  const Case cases[] = {
      {{"SomeColor_array[12]"}, "RecordingGKGL", 12, 0, 0},
      {{"SomeColor", "SomeColor_array[32]", "SomeColor_array[12]"}, "RecordingGKGL", 1, 0, 0},
      {{"ModelInverseTranspose_matrix_array[6]"}, "RecordingGKGL", 20, 0, 0},
      {{}, "Vulkan-like", 40, 0, 0},
      {{"LightsDirection[4]", "LightsColor[4]", "SomeColor_array[8]"}, "RecordingGKGL", 1, 1, 4},
      // Not found with L: the instanced declaration keeps the limit.
      {{"SomeColor_array[6]", "LightsDirection[24]", "LightsPosition[24]"}, "RecordingGKGL", 6, 0, 24},
      {{"LightsColor[4]"}, "RecordingGKGL", 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    // The description must be set before the compile, since the lookup's result depends on it.
    gl.SetDescription(c.description);
    Compile(c.names);
    EXPECT_EQ(program->m_instanceLimit, c.limit);
    EXPECT_EQ(program->m_usesLightArrays, c.usesLightArrays);
    EXPECT_EQ(program->LightArrayElements(), c.lightElements);
  }

  // A driver's absurd light count allocates nothing.
  g_max_shader_lights = 1 << 30;
  // Two instances times 2^30 lights would be 2^31, one more than a 32-bit signed integer holds.
  // The light array must then count as absent even though the effect declares it.
  Compile({"LightsDirection[8192]", "SomeColor_array[2]"});
  EXPECT_EQ(program->LightArrayElements(), 0);
  EXPECT_FALSE(program->Has(GKFPEffect::kLightsDirection));
  // Set back by hand because the rest of this test compiles again, while the fixture restores the
  // global only at its end.
  g_max_shader_lights = 4;

  // The 2-D ramp is asked for before the 1-D one; the shadow arrays with 4.
  Compile({"SpecularTexture1D", "SpecularTexture", "ShadowScale[4]", "ShadowOffset[4]", "InvScreenSize"});
  // Gives the position of a name's first lookup. A name never asked for would come out as the
  // list's length and still pass the comparison below, so the mask check is what shows that both
  // ramps were found.
  const auto at = [&](const char* name) {
    return std::find(effect->lookups.begin(), effect->lookups.end(), name) - effect->lookups.begin();
  };
  EXPECT_LT(at("SpecularTexture"), at("SpecularTexture1D"));
  // The mask has one bit for each parameter found, at the parameter's enum index; the 64-bit ones
  // keep the shift valid for indices above 31.
  EXPECT_EQ(program->Mask(),
            (uint64_t{1} << GKFPEffect::kSpecularTexture1D) | (uint64_t{1} << GKFPEffect::kSpecularTexture) |
                (uint64_t{1} << GKFPEffect::kShadowScale) | (uint64_t{1} << GKFPEffect::kShadowOffset) |
                (uint64_t{1} << GKFPEffect::kInvScreenSize));

  program->Release(&gl);
  EXPECT_EQ(program->Mask(), 0u);
  // Release goes through every parameter slot, not just the five that were found.
  EXPECT_EQ(effect->releases, GKFPEffect::kParameterCount);
  // Without an effect nothing is looked up or set.
  program->m_driverEffect = nullptr;
  program->LookupParameters(&gl);
  EXPECT_EQ(program->m_instanceLimit, 1);
  // No check follows: the point is that binding without a driver effect returns normally.
  program->BindParameters(&gl, &material, 0);
}

TEST_F(FPEffectTest, TheRandomTextureIsTakenOnceAndLetGoWithTheProgram) {
  dir.write("images/readme.txt", "");
  WritePicture("images/ssao_random.png");
  Make();
  Compile({"randomTexture"});
  // Compile has already looked the parameters up once. The second lookup must not take another
  // reference, so the count below stays at 2 and only one texture is created.
  program->LookupParameters(&gl);
  SuperTexture* random = program->RandomTexture();
  ASSERT_NE(random, nullptr);
  EXPECT_EQ(random->flags, 0x90);
  EXPECT_EQ(random->references, 2);  // the cache's and the program's
  EXPECT_EQ(gl.Count("CreateTexture"), 1u);
  Bind();
  EXPECT_EQ(Stage("randomTexture").first, 0);
  program.reset();
  // Destroying the program gives back its own reference and leaves the cache's.
  EXPECT_EQ(random->references, 1);
}

TEST_F(FPEffectTest, DepthOnlyDrawsSetNothingAndInstancesOnlyTheirArrays) {
  Make();
  Compile({"SomeColor_array[8]", "ModelInverseTranspose_matrix_array[8]", "LightsDirection[32]", "AmbientColor",
           "BaseTexture"});
  // This answer makes the draw a depth-only one, for which even the parameters the program has are
  // left alone.
  gl.Answer("GetOption(8)", int64_t{1});
  Bind();
  EXPECT_TRUE(effect->sets.empty());
  gl.ClearAnswers();
  // Any index but 0 is a further instance of the same draw: only the array parameters are set, at
  // element 3, while the colour and the texture from instance 0 go on serving. The 32 light
  // elements are 8 instances times 4 lights.
  Bind(3);
  EXPECT_EQ(effect->Names(),
            (std::vector<std::string>{"SomeColor_array[8]@3", "ModelInverseTranspose_matrix_array[8]@3",
                                      "LightsDirection[32]@3"}));
  Bind(0);
  EXPECT_NE(effect->Find("AmbientColor"), nullptr);
  EXPECT_NE(effect->Find("BaseTexture"), nullptr);
}

TEST_F(FPEffectTest, LightArraysHoldTheGatheredLightsByType) {
  Make();
  GKLight sun(0), lamp(1), spot(2);
  sun.m_pos = Float3{1, 2, 3};
  sun.m_lightcolor[0] = 0.5f;
  lamp.m_pos = Float3{4, 5, 6};
  lamp.m_lightcolor[1] = 0.25f;
  lamp.m_falloff[1] = 0.5f;
  spot.m_pos = Float3{7, 8, 9};
  spot.m_coneangle = 0.5f;
  // A quarter turn about the x axis. The spot's direction comes from its orientation and not its
  // position, and is expected at (0, 1, 0), within a small tolerance for the trip through a
  // quaternion.
  const Matrix3 turned{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
  Matrix3ToQuat(spot.m_orient, turned);
  const std::vector<GatheredLight> gathered = {{&sun, -100}, {&lamp, 4}, {&spot, 9}};
  // The supervisor gets a pointer to this local vector, so it is cleared again right after the
  // binding.
  supervisor->m_currentLights = &gathered;
  Compile({"LightsPosition[4]", "LightsDirection[4]", "LightsColor[4]", "LightsFalloffParams[4]"});
  Bind();
  supervisor->m_currentLights = nullptr;

  // Each light fills four floats in gathered order. The spot is black but has a fourth component
  // of 1, while the unused fourth slot is all zeros.
  EXPECT_EQ(effect->Last("LightsColor[4]"), V({0.5f, 0, 0, 1, 0, 0.25f, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
  // The last component tells the types apart: 0 for the sun, whose position stands for a
  // direction, and 1 for the lamp and the spot, which have a place.
  EXPECT_EQ(effect->Last("LightsPosition[4]"), V({1, 2, 3, 0, 4, 5, 6, 1, 7, 8, 9, 1, 0, 0, 0, 0}));
  const std::vector<float> directions = effect->Last("LightsDirection[4]");
  ASSERT_EQ(directions.size(), 16u);
  // The sun shines from its position towards the origin, so its direction is the position negated,
  // not normalised; the lamp has no direction and gets zeros.
  EXPECT_EQ(std::vector<float>(directions.begin(), directions.begin() + 8), V({-1, -2, -3, 0, 0, 0, 0, 0}));
  EXPECT_NEAR(directions[8], 0, 1e-5f);
  EXPECT_NEAR(directions[9], 1, 1e-5f);
  EXPECT_NEAR(directions[10], 0, 1e-5f);
  const std::vector<float> falloff = effect->Last("LightsFalloffParams[4]");
  ASSERT_EQ(falloff.size(), 16u);
  // The first component is the cosine of the cone angle for a spot. The lamp has -1, the cosine of
  // a half turn, and its falloff follows; the sun's entry stays zero.
  EXPECT_EQ(std::vector<float>(falloff.begin() + 4, falloff.begin() + 8), V({-1, 1, 0.5f, 0}));
  EXPECT_FLOAT_EQ(falloff[8], std::cos(0.5f));
  EXPECT_EQ(std::vector<float>(falloff.begin(), falloff.begin() + 4), V({0, 0, 0, 0}));
}

TEST_F(FPEffectTest, TexturesTakeConsecutiveStagesAndShadowMapsStageEight) {
  Make();
  SuperTexture base, environment, shadowMap;
  // Each record's own address serves as its handle, which is distinct and not null; the test only
  // compares them.
  base.handle = reinterpret_cast<GKGLTexture*>(&base);
  environment.handle = reinterpret_cast<GKGLTexture*>(&environment);
  environment.width = 64;
  environment.height = 32;
  shadowMap.handle = reinterpret_cast<GKGLTexture*>(&shadowMap);
  material.textures[kTextureBase] = &base;
  material.textures[kTextureEnvironment] = &environment;
  material.specularExponent = 8.7f;
  // Only the first map exists, so ShadowMap1 must still be bound, with no texture. The supervisor
  // points at this local array until the end of the test.
  SuperTexture* slots[4] = {&shadowMap, nullptr, nullptr, nullptr};
  supervisor->m_shadowMapSlots = slots;
  Compile({"BaseTexture", "EnvTexture", "Dot3Texture", "GlossTexture", "ShadowMap0", "ShadowMap1", "randomTexture",
           "ssaoTexture", "SpecularTexture1D", "SpecularTexture", "Normalizer", "envtexsize"});
  Bind();

  struct Case {
    const char* name;
    int32_t stage;
    GKGLTexture* texture;
  };
  // A sampler without a texture still takes its stage: Dot3Texture gets 2 with nothing in it. The
  // shadow maps do not advance the count, so randomTexture follows GlossTexture at 4.
  const Case cases[] = {
      {"BaseTexture", 0, base.handle}, {"EnvTexture", 1, environment.handle}, {"Dot3Texture", 2, nullptr},
      {"GlossTexture", 3, nullptr},    {"ShadowMap0", 8, shadowMap.handle},   {"ShadowMap1", 9, nullptr},
      {"randomTexture", 4, nullptr},   {"ssaoTexture", 5, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stage(c.name).first, c.stage) << c.name;
    EXPECT_EQ(Stage(c.name).second, c.texture) << c.name;
  }
  // The ramps of exponent 8 on the next two stages; the cube map on the
  // stage after them without taking it.
  EXPECT_EQ(Stage("SpecularTexture1D").first, 6);
  EXPECT_EQ(Stage("SpecularTexture").first, 7);
  EXPECT_EQ(Stage("Normalizer").first, 8);
  EXPECT_NE(Stage("SpecularTexture1D").second, nullptr);
  EXPECT_NE(Stage("Normalizer").second, nullptr);
  EXPECT_EQ(effect->Last("envtexsize"), V({64, 32}));

  // Exponent 8.0 shares the ramps; without shadows no map is bound.
  const size_t made = gl.Count("CreateTexture");
  // The first binding used 8.7. That 8.0 creates no new texture shows the ramps are shared by
  // whole exponent with the fraction dropped; rounding would have given 9.
  material.specularExponent = 8.0f;
  g_shadow_variables.doShadows = 0;
  Bind();
  EXPECT_EQ(gl.Count("CreateTexture"), made);
  EXPECT_EQ(Stage("ShadowMap0").second, nullptr);
  supervisor->m_shadowMapSlots = nullptr;
}

TEST_F(FPEffectTest, ConstantsFromTheShadowCvarsTheScreenAndTheLights) {
  Make();
  gl.Answer("GetRenderSize", std::vector<float>{800, 400});
  gl.Answer("GetFogColor", std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f});
  GKLight sun(0);
  sun.m_pos = Float3{0, 0, 2};
  sun.m_lightcolor[0] = 1.0f;
  sun.m_lightcolor[1] = 0.5f;
  sun.m_lightcolor[2] = 0.25f;
  // The light must land in slot 0, since the Light0 constants below are read from there and slot 1
  // is left empty on purpose.
  ASSERT_EQ(gl.AddLight(&sun), 0);
  material.specular[0] = material.specular[1] = material.specular[2] = 0.5f;
  material.specularExponent = 64;
  Compile({"ShadowParams", "ShadowBias", "PoissonKernelSizes", "ShadowCascadeSliceDistances", "SSAOParams",
           "InvScreenSize", "Light0Color", "Light0VecO", "Light1Color", "Light1VecO", "SpecularColorXLight0Color",
           "SpecularColor", "FogColor"});
  Bind();
  // The values were recorded during the binding, so the local light can leave the driver before
  // they are checked.
  gl.RemoveLight(0);

  EXPECT_EQ(effect->Last("ShadowParams"), V({0.35f, 0.35f, 0.35f, 0.5f}));
  EXPECT_EQ(effect->Last("ShadowBias"), V({0.005f, 0.003f, 0.003f, 0.01f}));
  EXPECT_EQ(effect->Last("PoissonKernelSizes"), V({1300, 2000, 2500, 3000}));
  // The distances are expected as multiples of the range between the near and far planes, computed
  // here from the supervisor's own planes.
  const float depth = supervisor->FarDistance() - supervisor->NearDistance();
  EXPECT_EQ(effect->Last("ShadowCascadeSliceDistances"), V({depth * 100, depth * 500, depth * 3000, depth * 20000}));
  EXPECT_EQ(effect->Last("SSAOParams"), V({1, 0, 1, 1}));
  // The driver answers with different width and height, so swapped components would show.
  EXPECT_EQ(effect->Last("InvScreenSize"), V({1.0f / 800, 1.0f / 400}));
  EXPECT_EQ(effect->Last("Light0Color"), V({1, 0.5f, 0.25f, 1}));
  // The position (0, 0, 2) is normalised to length 1.
  EXPECT_EQ(effect->Last("Light0VecO"), V({0, 0, 1, 1}));
  // An empty light slot is given black and a fixed unit vector, not left unset.
  EXPECT_EQ(effect->Last("Light1Color"), V({0, 0, 0, 1}));
  EXPECT_EQ(effect->Last("Light1VecO"), V({0, 1, 0, 1}));
  // The material's 0.5 multiplies each channel of the light's (1, 0.5, 0.25); the fourth component
  // matches SpecularColor's and is not scaled by the light.
  EXPECT_EQ(effect->Last("SpecularColorXLight0Color"), V({0.5f, 0.25f, 0.125f, 0.5f}));
  EXPECT_EQ(effect->Last("SpecularColor"), V({0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(effect->Last("FogColor"), V({0.1f, 0.2f, 0.3f, 0.4f}));

  // Shadows off: full attenuation, one slice; additive materials no fog.
  g_shadow_variables.doShadows = 0;
  // A zero second distance collapses all four slices to the whole depth range, whatever the other
  // distances hold.
  g_shadow_variables.cascadeDistance[1] = 0;
  material.flags = kMaterialAdditiveBlend;
  Bind();
  EXPECT_EQ(effect->Last("ShadowParams"), V({0.35f, 1, 0.35f, 1}));
  EXPECT_EQ(effect->Last("ShadowCascadeSliceDistances"), V({depth, depth, depth, depth}));
  EXPECT_EQ(effect->Last("FogColor"), V({0, 0, 0, 0}));
}

TEST_F(FPEffectTest, APairBindsBothHalvesOnItsOneEffectVertexFirst) {
  GKVPEffect vertex(kVertexFormatOneTexCoord);
  GKFPEffect fragment;
  GKFullEffect pair(&vertex, &fragment);
  struct Case {
    std::vector<std::string> names;
    int32_t limit;
    int32_t usesLightArrays;
  };
  // With instanced arrays in both halves the smaller limit wins, 6 of 6 and 8. When the fragment
  // half uses light arrays instead, the pair reports that and keeps the vertex half's 6.
  const Case cases[] = {
      {{"Model_matrix_array[6]", "SomeColor_array[8]"}, 6, 0},
      {{"Model_matrix_array[6]", "LightsDirection[4]"}, 6, 1},
  };
  for (const Case& c : cases) {
    FakeEffect fx(c.names);
    pair.m_driverEffect = &fx;
    pair.LookupParameters(&gl);
    // One compiled effect holds both programs, so the lookup hands the pair's effect to each half.
    EXPECT_EQ(pair.VertexHalf().DriverEffect(), &fx);
    EXPECT_EQ(pair.FragmentHalf().DriverEffect(), &fx);
    EXPECT_EQ(pair.m_instanceLimit, c.limit);
    EXPECT_EQ(pair.m_usesLightArrays, c.usesLightArrays);
    // The effect lives only for this pass of the loop, so the halves must let go of it before it
    // is destroyed.
    pair.Release(&gl);
    EXPECT_EQ(pair.VertexHalf().DriverEffect(), nullptr);
  }

  // Two names differ only in case and belong to different halves: ambientcolor to the vertex half,
  // AmbientColor to the fragment half. The list is in neither half's order, so the order checked
  // below comes from the binding itself.
  FakeEffect fx({"BaseTexture", "diffuseMaterial", "AmbientColor", "ambientcolor"});
  pair.m_driverEffect = &fx;
  pair.LookupParameters(&gl);
  pair.BindParameters(&gl, &material, 0);
  EXPECT_EQ(fx.Names(),
            (std::vector<std::string>{"diffuseMaterial@0", "ambientcolor@0", "BaseTexture@0", "AmbientColor@0"}));
  pair.Release(&gl);
}

}  // namespace
}  // namespace supervisortest

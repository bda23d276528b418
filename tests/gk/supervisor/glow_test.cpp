// Glow through a recording driver: target sizes and quality changes, the
// source pass's state, the blur steps and taps, and the composite.
#include "gk/supervisor/glow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxsettings.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "platform/headless.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// The parameters the fixture's glow programs declare (handle = index).
const std::vector<std::string> kParameters = {"ModelViewProj_matrix", "T0_Offset", "T1_Offset", "T2_Offset",
                                              "T3_Offset", "W0", "W1", "W2", "W3", "o0", "o1", "o2", "o3", "T0"};

std::string Target(int w, int h) {
  return "CreateTexture(image " + std::to_string(w) + "x" + std::to_string(h) + " format 4, " +
         std::to_string(kGlowTargetFlags) + ")";
}

class GlowTest : public testing::Test {
 protected:
  GlowTest() : in(dir.path()) {
    plat::UseHeadlessBackend();
    g_glow_quality = 2;
    supervisor = std::make_unique<Supervisor>(dir.file("drivers64"));
    supervisor->SetGraphicsDriver(&gl);
    gl.SetEffectParameters(kParameters);
    gl.Answer("GetOption(4)", int64_t{1});
  }
  ~GlowTest() override {
    supervisor.reset();
    g_glow_quality = 2;
    g_fx_settings = FXSettings{};
  }
  // Registers the glow programs as the shader loading would.
  void AddGlowShaders() {
    if (supervisor->ShaderPrograms().count({kVertexProgram, "shaders/glow.cg"})) return;
    auto* vertex = new GKGlowEffect;
    vertex->m_driverEffect = gl.CreateVertexEffect(nullptr, 0, 0);
    vertex->LookupParameters(&gl);
    auto* pixel = new GKFPGlowEffect;
    pixel->m_driverEffect = gl.CreatePixelEffect(nullptr, 0);
    pixel->LookupParameters(&gl);
    supervisor->ShaderPrograms()[{kVertexProgram, "shaders/glow.cg"}] = vertex;
    supervisor->ShaderPrograms()[{kFragmentProgram, "shaders/glow.cg"}] = pixel;
  }
  std::vector<std::string> Lines(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& line : gl.Calls())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }

  kestest::TempDir dir;
  kestest::ScopedChdir in;
  kestest::RecordingGKGL gl;
  std::unique_ptr<Supervisor> supervisor;
};

TEST_F(GlowTest, TargetsFollowTheFrameQualityAndWideScreenOption) {
  struct Case {
    int quality, wide, width, height;
    float texelX;
  } cases[] = {{2, 0, 910, 512, 1.0f / 910}, {0, 0, 456, 256, 1.0f / 456}, {2, 1, 1820, 512, 0.5f / 1820}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality * 10 + c.wide);
    supervisor->ReleaseGlow();
    gl.ClearCalls();
    gl.ClearAnswers();
    gl.Answer("GetOption(4)", int64_t{1});
    gl.Answer("GetOption(7)", int64_t{c.wide});
    g_glow_quality = c.quality;
    AddGlowShaders();
    supervisor->InitGlow();
    EXPECT_EQ(gl.CallsNamed("CreateTexture"), (std::vector<std::string>{Target(c.width, c.height), Target(c.width, c.height)}));
    EXPECT_FLOAT_EQ(supervisor->m_glow.texelSize[0], c.texelX);
    EXPECT_FLOAT_EQ(supervisor->m_glow.texelSize[1], 1.0f / static_cast<float>(c.height));
    EXPECT_TRUE(supervisor->GlowResourcesReady());
  }
}

TEST_F(GlowTest, AQualityChangeRemakesTheTargetsAndTheSameQualityDoesNothing) {
  AddGlowShaders();
  supervisor->InitGlow();
  gl.ClearCalls();
  SetGlowQuality(0);
  EXPECT_EQ(gl.Count("FreeTexture"), 2u);
  EXPECT_EQ(gl.CallsNamed("CreateTexture"), (std::vector<std::string>{Target(456, 256), Target(456, 256)}));
  gl.ClearCalls();
  SetGlowQuality(0);
  EXPECT_TRUE(gl.Calls().empty());
}

TEST_F(GlowTest, ARefusedTargetIsRetriedSquareThenEverythingGoes) {
  AddGlowShaders();
  gl.Answer(Target(910, 512), static_cast<void*>(nullptr));
  supervisor->InitGlow();
  EXPECT_EQ(gl.CallsNamed("CreateTexture"),
            (std::vector<std::string>{Target(910, 512), Target(512, 512), Target(512, 512)}));
  ASSERT_NE(supervisor->m_glow.targets[1], nullptr);
  EXPECT_EQ(supervisor->m_glow.targets[1]->width, 512);

  supervisor->ReleaseGlow();
  gl.Answer(Target(512, 512), static_cast<void*>(nullptr));
  supervisor->InitGlow();
  const GlowState& g = supervisor->m_glow;
  EXPECT_EQ(g.targets[0], nullptr);
  EXPECT_EQ(g.material, nullptr);
  EXPECT_EQ(g.vertex, nullptr);
  EXPECT_FALSE(supervisor->GlowResourcesReady());
}

TEST_F(GlowTest, WithoutShadersNothingIsMadeAndTheSceneSwitchesGlowOff) {
  supervisor->InitGlow();
  EXPECT_EQ(gl.Count("CreateTexture"), 0u);
  EXPECT_EQ(supervisor->m_glow.quad, nullptr);
  g_fx_settings.rglow = 1;
  supervisor->DrawScene(&gl);
  EXPECT_EQ(g_fx_settings.rglow, 0);
}

TEST_F(GlowTest, TheSourcePassDrawsWithGlowLightingAndPutsTheStateBack) {
  AddGlowShaders();
  supervisor->InitGlow();
  GKLight sun;
  supervisor->m_hardwarelights = {{&sun, 0}, {&sun, -1}, {&sun, 3}};
  supervisor->m_glow.ambient[0] = 0.5f;
  supervisor->m_fogEnabled = 1;
  gl.Answer("GetOption(0)", int64_t{1});
  gl.Answer("GetOption(2)", int64_t{0});
  gl.ClearCalls();
  supervisor->DrawGlowSource(&gl);
  supervisor->m_hardwarelights.clear();
  std::vector<std::string> state;
  for (const std::string& line : gl.Calls())
    for (const char* slot : {"EnableLight", "SetAmbientColor", "SetOption(0", "SetOption(2", "SetFogColor", "EnableFog"})
      if (line.rfind(slot, 0) == 0) state.push_back(line);
  const std::vector<std::string> expected = {
      "EnableLight(0, 0)", "EnableLight(3, 0)", "SetAmbientColor(0.5, 0, 0)", "SetOption(0, 0)", "SetOption(2, 0)",
      "EnableFog(1)", "SetFogColor((0 0 0 1))",
      // The background pass turns fog off and on around its list.
      "EnableFog(0)", "EnableFog(1)", "SetFogColor((0 0 0 1))", "SetOption(0, 1)", "EnableLight(0, 1)",
      "EnableLight(3, 1)", "SetAmbientColor(0.3, 0.3, 0.3)",
      // The blur draws without fog; fog is on again after it.
      "EnableFog(0)", "EnableFog(1)"};
  EXPECT_EQ(state, expected);
}

TEST_F(GlowTest, BlurStepsPingPongWithTheirTapOffsets) {
  for (int quality : {2, 0}) {
    SCOPED_TRACE(quality);
    supervisor->ReleaseGlow();
    g_glow_quality = quality;
    AddGlowShaders();
    supervisor->InitGlow();
    GlowState& g = supervisor->m_glow;
    gl.ClearCalls();
    supervisor->BlurGlow(&gl);
    const std::vector<float> offsets = quality ? std::vector<float>{0.5f, 1.5f, 2.5f, 2.5f, 3.5f}
                                               : std::vector<float>{0.5f, 1.5f, 1.5f, 2.5f};
    const float width = quality ? 910.0f : 456.0f, height = quality ? 512.0f : 256.0f;
    EXPECT_EQ(gl.Count("DrawPrimitive"), offsets.size());
    // Five steps end in target 1, four in target 0.
    EXPECT_EQ(g.material->textures[kTextureBase], g.targets[offsets.size() % 2 == 1 ? 1 : 0]);
    // Each step sets W, o and T_Offset for its four taps.
    std::vector<std::string> expected;
    char text[160];
    for (float step : offsets) {
      const float gx = step / width, gy = step / height;
      const float taps[4][2] = {{-gx, gy}, {gx, gy}, {gx, -gy}, {-gx, -gy}};
      for (int j = 0; j < 4; ++j) {
        std::snprintf(text, sizeof text, "(%d -1), (0.29 0.29 0.29 0.29)", 5 + j);
        expected.push_back(text);
        std::snprintf(text, sizeof text, "(%d -1), (%g %g 0 0)", 9 + j, taps[j][0], taps[j][1]);
        expected.push_back(text);
        std::snprintf(text, sizeof text, "(%d -1), (%g %g 0 0)", 1 + j, taps[j][0], taps[j][1]);
        expected.push_back(text);
      }
    }
    std::vector<std::string> got;
    for (const std::string& line : gl.Calls()) {
      const size_t at = line.find(".SetFloat4(");
      if (at != std::string::npos) got.push_back(line.substr(at + 11, line.rfind(", ") - at - 11));
    }
    EXPECT_EQ(got, expected);
  }
}

TEST_F(GlowTest, TheCompositeAddsTheLastPictureOverTheFrame) {
  AddGlowShaders();
  supervisor->InitGlow();
  supervisor->BlurGlow(&gl);
  gl.ClearCalls();
  supervisor->DrawGlow(&gl);
  GlowState& g = supervisor->m_glow;
  EXPECT_EQ(g.material->flags, kGlowCompositeFlags);
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
  EXPECT_EQ(g.composite->positions[0], 1.0f);

  gl.Answer("GetOption(7)", int64_t{1});
  supervisor->DrawGlow(&gl);
  const std::vector<float> wide(g.composite->positions, g.composite->positions + 12);
  EXPECT_EQ(wide, (std::vector<float>{2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0}));
}

}  // namespace

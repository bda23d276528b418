// Glow through a recording driver: target sizes and quality changes, the
// source pass's state, the blur steps and taps, and the composite.
#include "gk/supervisor/glow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/fxsettings.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkobject.h"
#include "gk/supervisor/effectprogram.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkeffect.h"
#include "include/gkgl.h"
#include "platform/headless.h"
#include "tests/gk/supervisor/idlewatcher.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tests/support/tempdir.h"

namespace {

// The parameters the fixture's glow programs declare (handle = index).
const std::vector<std::string> kParameters = {"ModelViewProj_matrix", "T0_Offset", "T1_Offset", "T2_Offset",
                                              "T3_Offset", "W0", "W1", "W2", "W3", "o0", "o1", "o2", "o3", "T0"};

// Builds the text the recording driver logs when a glow target is created. The tests compare it
// with the log and also use it as the key of Answer, which lets them refuse one size and accept
// another.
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
  // The supervisor goes first, while gl and the temporary directory still exist. The two globals
  // outlive the fixture, so they are put back for the next test.
  ~GlowTest() override {
    supervisor.reset();
    g_glow_quality = 2;
    g_fx_settings = FXSettings{};
  }
  // Registers the glow programs as the shader loading would.
  void AddGlowShaders() {
    // Tests call this again after ReleaseGlow, so a second call must leave registered programs
    // alone. The vertex key stands for both, as the two are added together.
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
    // Quality 2 makes targets 512 lines high, quality 0 makes them 256. Option 7 doubles the width
    // from 910 to 1820 and also halves the horizontal texel, 0.5 / 1820 instead of 1 / 1820; the
    // vertical one stays 1 / height.
    int quality, wide, width, height;
    float texelX;
  } cases[] = {{2, 0, 910, 512, 1.0f / 910}, {0, 0, 456, 256, 1.0f / 456}, {2, 1, 1820, 512, 0.5f / 1820}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality * 10 + c.wide);
    supervisor->ReleaseGlow();
    gl.ClearCalls();
    // ClearAnswers also drops the constructor's answer for option 4, so that one is given again
    // before the case's own.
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
  // The first target fails at 910 x 512 and is retried at 512 x 512. The second is then asked for
  // at the square size straight away, which makes three calls and keeps both targets the same
  // size.
  supervisor->InitGlow();
  EXPECT_EQ(gl.CallsNamed("CreateTexture"),
            (std::vector<std::string>{Target(910, 512), Target(512, 512), Target(512, 512)}));
  ASSERT_NE(supervisor->m_glow.targets[1], nullptr);
  EXPECT_EQ(supervisor->m_glow.targets[1]->width, 512);

  supervisor->ReleaseGlow();
  gl.Answer(Target(512, 512), static_cast<void*>(nullptr));
  // With both sizes refused, InitGlow leaves nothing half made: the material and the vertex
  // program are null as well as the target.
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
  // Three entries share one light and differ in their slot. The one with -1 has no slot to switch,
  // so just 0 and 3 appear among the EnableLight calls.
  supervisor->m_hardwarelights = {{&sun, 0}, {&sun, -1}, {&sun, 3}};
  supervisor->m_glow.ambient[0] = 0.5f;
  supervisor->m_fogEnabled = 1;
  // Option 0 starts on and option 2 off, so only option 0 needs a second SetOption to get its old
  // value back.
  gl.Answer("GetOption(0)", int64_t{1});
  gl.Answer("GetOption(2)", int64_t{0});
  gl.ClearCalls();
  supervisor->DrawGlowSource(&gl);
  // The entries point to sun, a local that dies at the end of this test while the supervisor lives
  // on until the fixture's destructor.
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
      // The taps are the corners of a rectangle round the pixel, step texels away on each axis.
      // For the first step at quality 2 they lie 0.5 / 910 to the side and 0.5 / 512 up or down.
      const float taps[4][2] = {{-gx, gy}, {gx, gy}, {gx, -gy}, {-gx, -gy}};
      for (int j = 0; j < 4; ++j) {
        // Handles are indices into kParameters: 5 + j is W0 to W3, 9 + j is o0 to o3 and 1 + j is
        // T0_Offset to T3_Offset. The four weights add up to 4 * 0.29 = 1.16, a little more than
        // 1.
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
      // ".SetFloat4(" is 11 characters long. The text from there to the last comma leaves out what
      // stands before the call and its final argument.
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
  // Four corners of three floats. With option 7 on, the quad runs from x = -1 to 2, three times
  // the width of the frame, while y stays between 0 and 1.
  EXPECT_EQ(wide, (std::vector<float>{2, 1, 0, -1, 1, 0, 2, 0, 0, -1, 0, 0}));

  // The mode switched off again: the composite covers the frame once more.
  gl.ClearAnswers();
  gl.Answer("GetOption(4)", int64_t{1});
  gl.Answer("GetOption(7)", int64_t{0});
  // DrawGlow has to rewrite the corners on both changes of option 7; if it only widened them, 2
  // and -1 would remain here.
  supervisor->DrawGlow(&gl);
  const std::vector<float> narrow(g.composite->positions, g.composite->positions + 12);
  EXPECT_EQ(narrow, (std::vector<float>{1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}));
}

// An object of the scene list that draws through a function in the glow
// source pass.
class GlowingObject : public GKObject {
 public:
  explicit GlowingObject(std::function<void(GKGL*)> draw) : m_draw(std::move(draw)) {}
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  // Drawing is limited to pass 0 of the glow source, so the ordinary passes of the scene add no
  // DrawVB calls to those the tests count.
  void Render(GKGL* gl, int pass) override {
    if (pass == 0 && gl->GetOption(kOptionPassKind) == kPassGlow) m_draw(gl);
  }

 private:
  std::function<void(GKGL*)> m_draw;
};

// The glow through the main proxy, as a multithreaded run draws it: the
// source pass is watched, and the blur steps and the composite draw only
// where it can have left light.
class ProxiedGlowTest : public GlowTest {
 protected:
  ProxiedGlowTest() {
    AddGlowShaders();
    supervisor->CreateProxies();
    supervisor->OnDeviceRecreated();  // takes the main proxy's lock, makes the targets through it
    main = supervisor->MainProxy();
    // A lit buffer in front of the eye, filled through the proxy.
    buffer = main->CreateVB(4, 32, 0x112, 0);
    void* out = nullptr;
    EXPECT_EQ(buffer->Lock(0, 0, &out, 0), 1);
    std::memset(out, 0, 4 * 32);
    // Four corners at depth 10, one at the start of each 32-byte vertex; the memset leaves the
    // other 20 bytes zero.
    const float corners[4][3] = {{-1, -1, 10}, {1, -1, 10}, {-1, 1, 10}, {1, 1, 10}};
    for (int i = 0; i < 4; ++i) std::memcpy(static_cast<uint8_t*>(out) + 32 * i, corners[i], sizeof corners[i]);
    buffer->Unlock();
    // Despite its name, black has a diffuse colour of 1. The two materials differ in
    // selfIllumination alone, and that is what makes a draw count as light in the source pass.
    for (float& c : black.diffuse) c = 1;
    glowing = black;
    glowing.selfIllumination = 1;
  }
  // The object goes first, as its function refers to this fixture and its buffer. FreeVB goes
  // through the proxy, so it is flushed and replayed to reach the driver before the record lock,
  // held since the constructor, is given up.
  ~ProxiedGlowTest() override {
    object.reset();
    main->FreeVB(buffer);
    main->Flush();
    main->TryReplayCommands();
    main->LeaveRecordLock();
  }
  // One scene drawn through the proxy and replayed; the calls the driver got.
  std::vector<std::string> Frame() {
    // Cleared first so that the log holds this frame alone. DrawScene records into the proxy, and
    // the flushed commands reach the driver in TryReplayCommands, so the log is read after that.
    gl.ClearCalls();
    supervisor->DrawScene(main);
    main->Flush();
    EXPECT_EQ(main->TryReplayCommands(), 1);
    return gl.Calls();
  }
  void Draw(GKGL* g, SuperMaterial* material) {
    GKPrimitive strip;
    strip.type = kPrimTriangleStrip;
    strip.count = 4;
    g->SetMaterial(material);
    g->DrawVB(buffer, nullptr, &strip, 1);
  }
  void Show(std::function<void(GKGL*)> draw) {
    object = std::make_unique<GlowingObject>(std::move(draw));
    object->Post(0);
  }
  static size_t Starting(const std::vector<std::string>& calls, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : calls) n += line.rfind(prefix, 0) == 0;
    return n;
  }

  GKGL_Proxy* main = nullptr;
  GKGLVB* buffer = nullptr;
  SuperMaterial black, glowing;
  std::unique_ptr<GlowingObject> object;
};

// The blur's quad (a triangle strip) and the composite's (in screen space).
const std::string kBlurDraw = "DrawPrimitive({type 5 ";
// 32773 is 0x8005, the strip type 5 with bit 0x8000 added.
const std::string kCompositeDraw = "DrawPrimitive({type 32773 ";

TEST_F(ProxiedGlowTest, TheBlurAndTheCompositeDrawOnlyWhereTheSourcePassLeftLight) {
  Show([this](GKGL* g) { Draw(g, &glowing); });
  g_fx_settings.rglow = 1;
  const std::vector<std::string> calls = Frame();
  const size_t blur = Starting(calls, kBlurDraw), composite = Starting(calls, kCompositeDraw);
  // One lit box: a rectangle for each of the five steps and one for the
  // composite.
  ASSERT_EQ(blur, 5u);
  EXPECT_EQ(composite, 1u);
  // Each of them behind its own scissor rectangle, which is then given back.
  std::vector<float> areas;
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind(kBlurDraw, 0) == 0 || calls[i].rfind(kCompositeDraw, 0) == 0) {
      ASSERT_EQ(calls[i - 1].rfind("SetScissor(", 0), 0u) << i;
      float x = 0, y = 0, w = 0, h = 0;
      ASSERT_EQ(std::sscanf(calls[i - 1].c_str(), "SetScissor(%f, %f, %f, %f)", &x, &y, &w, &h), 4) << calls[i - 1];
      if (calls[i].rfind(kBlurDraw, 0) == 0) areas.push_back(w * h);
    }
  // A step draws only as far as the steps so far carry the light, and
  // never less than the step before it.
  ASSERT_EQ(areas.size(), 5u);
  // Equal neighbours are allowed, since a rectangle has no room to grow beyond its target. The
  // comparison of the first and last area then makes sure that they grow at all.
  for (size_t i = 1; i < areas.size(); ++i) EXPECT_GE(areas[i], areas[i - 1]) << i;
  EXPECT_LT(areas.front(), areas.back());
  // 5 + 1 + 2 = 8 calls: one before each draw and two more. Option 14 goes on twice and off twice,
  // so it is not left on by a frame.
  EXPECT_EQ(Starting(calls, "SetScissor("), blur + composite + 2);
  EXPECT_EQ(Starting(calls, "SetOption(14, 1)"), 2u);
  EXPECT_EQ(Starting(calls, "SetOption(14, 0)"), 2u);
  // Glow target 1, never wholly drawn, starts black.
  const auto clear = std::find(calls.begin(), calls.end(), "Clear(1)");
  ASSERT_NE(clear, calls.end());
  EXPECT_LT(clear - calls.begin(), std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
                                     return line.rfind(kBlurDraw, 0) == 0;
                                   }) - calls.begin());
}

TEST_F(ProxiedGlowTest, ASceneWithNothingGlowingDrawsNoBlurAndNoComposite) {
  Show([this](GKGL* g) { Draw(g, &black); });
  g_fx_settings.rglow = 1;
  const std::vector<std::string> calls = Frame();
  // The buffer is still drawn once, so the missing blur comes from a black picture and not from an
  // empty source pass.
  EXPECT_EQ(Starting(calls, "DrawVB("), 1u) << "the source pass draws the buffer";
  EXPECT_EQ(Starting(calls, kBlurDraw), 0u);
  EXPECT_EQ(Starting(calls, kCompositeDraw), 0u);
  EXPECT_EQ(Starting(calls, "SetOption(14, "), 0u);
}

TEST_F(ProxiedGlowTest, WhatTheWatcherCannotJudgeIsBlurredWhole) {
  IdleWatcher idle;
  struct Case {
    const char* name;
    std::function<void(GKGL*)> draw;
    bool watched;
  } cases[] = {
      {"a program of the host's",
       [this](GKGL* g) {
         g->SetMaterial(&black);
         // A bound vertex program can place and light the vertices in its own way, so even the
         // black material has to be treated as possible light anywhere. It is unbound after the
         // draw so that it does not carry over to later ones.
         g->BindVertexEffect(ProgramOf(supervisor->m_glow.vertex));
         GKPrimitive strip;
         strip.type = kPrimTriangleStrip;
         strip.count = 4;
         g->DrawVB(buffer, nullptr, &strip, 1);
         g->BindVertexEffect(nullptr);
       },
       true},
      {"a proxy that has a watcher already", [this](GKGL* g) { Draw(g, &glowing); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Show(c.draw);
    // The occupied place keeps the source pass from using a watcher of its own, so nothing is
    // known of where the light went and the whole target is blurred.
    if (!c.watched) main->SetRecordWatcher(&idle);
    g_fx_settings.rglow = 1;
    const std::vector<std::string> calls = Frame();
    main->SetRecordWatcher(nullptr);
    EXPECT_EQ(Starting(calls, kBlurDraw), 5u);
    EXPECT_EQ(Starting(calls, kCompositeDraw), 1u);
    EXPECT_EQ(Starting(calls, "SetScissor("), 0u);
    EXPECT_EQ(Starting(calls, "SetOption(14, "), 0u);
  }
}

}  // namespace

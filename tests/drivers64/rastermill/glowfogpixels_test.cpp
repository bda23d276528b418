// The glow drawn by the plug-in: the glowing objects drawn into the glow
// target, blurred and added over the frame, with fixture programs.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlewriter.h"

namespace rmtest {
namespace {

// The blur program: the position through "ModelViewProj_matrix", four taps
// of four samplers at their offsets, weighted.
std::string GlowBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 64;
  vertex.parameters = {{"ModelViewProj_matrix", 0, false}};
  vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 ModelViewProj_matrix;
};
in vec3 a_POSITION;
in vec4 a_COLOR;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = ModelViewProj_matrix * vec4(a_POSITION, 1.0);
  v_TEXCOORD0 = a_TEXCOORD0 + 0.0 * a_COLOR.xy;
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.bufferBytes = 128;
  pixel.parameters = {{"W0", 0, false},  {"W1", 16, false}, {"W2", 32, false}, {"W3", 48, false},
                      {"o0", 64, false}, {"o1", 80, false}, {"o2", 96, false}, {"o3", 112, false},
                      {"T0", 0, true},   {"T1", 1, true},   {"T2", 2, true},   {"T3", 3, true}};
  pixel.source = R"(#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 W0;
  layout(offset = 16) vec4 W1;
  layout(offset = 32) vec4 W2;
  layout(offset = 48) vec4 W3;
  layout(offset = 64) vec4 o0;
  layout(offset = 80) vec4 o1;
  layout(offset = 96) vec4 o2;
  layout(offset = 112) vec4 o3;
};
layout(binding = 0) uniform sampler2D T0;
layout(binding = 1) uniform sampler2D T1;
layout(binding = 2) uniform sampler2D T2;
layout(binding = 3) uniform sampler2D T3;
layout(location = 0) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  vec2 uv = v_TEXCOORD0;
  o_TARGET = W0 * texture(T0, uv + o0.xy) + W1 * texture(T1, uv + o1.xy) + W2 * texture(T2, uv + o2.xy) +
             W3 * texture(T3, uv + o3.xy);
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

// An opaque object that draws through a function in the pass kinds it is
// given.
class DrawnObject : public GKObject {
 public:
  DrawnObject(std::function<void(GKGL*)> draw, std::vector<int> passes)
      : m_draw(std::move(draw)), m_passes(std::move(passes)) {}
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  void Render(GKGL* gl, int pass) override {
    if (pass != 0) return;
    for (int kind : m_passes)
      if (kind == gl->GetOption(kOptionPassKind)) m_draw(gl);
  }

 private:
  std::function<void(GKGL*)> m_draw;
  std::vector<int> m_passes;
};

class GlowFogPixelsTest : public MaterialTest {
 protected:
  GlowFogPixelsTest() : m_in(m_dir.path()) {}

  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_dir.write("shaders/glow.cg", GlowBundle());
    m_supervisor = std::make_unique<Supervisor>(m_dir.file("drivers64"));
    m_supervisor->SetGraphicsDriver(m_d);
    m_supervisor->RegisterShaderFactory("shaders/glow.cg", &CreateGlowVPEffect, kVertexProgram);
    m_supervisor->RegisterShaderFactory("shaders/glow.cg", &CreateGlowFPEffect, kFragmentProgram);
    ASSERT_EQ(ReloadShaders(), 1) << m_log.Text();
    m_supervisor->m_fogVolumesEnabled = 0;
    m_supervisor->InitGlow();
    ASSERT_TRUE(m_supervisor->GlowResourcesReady()) << m_log.Text();
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetNearPlane(m_supervisor->NearDistance());
    m_d->SetFarPlane(m_supervisor->FarDistance());
  }
  void TearDown() override {
    m_objects.clear();
    m_supervisor.reset();
    MaterialTest::TearDown();
  }

  void Post(int list, std::function<void(GKGL*)> draw, std::vector<int> passes) {
    m_objects.push_back(std::make_unique<DrawnObject>(std::move(draw), std::move(passes)));
    m_objects.back()->Post(list);
  }
  // The frame, drawn from a cleared black back buffer.
  std::vector<uint8_t> Frame() {
    m_d->SetClearColor(0, 0, 0, 1);
    EXPECT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_supervisor->DrawScene(m_d);
    std::vector<uint8_t> frame;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, m_width, m_height), S_OK);
    return frame;
  }
  // Red + green + blue of a pixel at fractions of the frame.
  int Brightness(const std::vector<uint8_t>& frame, float fx, float fy) const {
    const auto x = static_cast<size_t>(fx * static_cast<float>(m_width));
    const auto y = static_cast<size_t>(fy * static_cast<float>(m_height));
    const uint8_t* p = &frame[(y * m_width + x) * 4];
    return p[0] + p[1] + p[2];
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  std::unique_ptr<Supervisor> m_supervisor;
  std::vector<std::unique_ptr<DrawnObject>> m_objects;
  UINT m_width = 0, m_height = 0;
};

constexpr uint8_t kRed[4] = {255, 0, 0, 255};
constexpr uint8_t kWhite[4] = {255, 255, 255, 255};

TEST_F(GlowFogPixelsTest, GlowBrightensThePixelsNextToAGlowingObject) {
  SuperMaterial plain;
  for (float& c : plain.diffuse) c = 1.0f;
  plain.selfIllumination = 1;
  // Without a frame target the scene would go into the target the glow
  // left bound: the first background puts the back buffer back, as the
  // game's frame target does.
  Post(3, [&](GKGL* gl) { gl->SetRenderTarget(nullptr, 0); }, {kPassNormal});
  // A red square in the frame, drawn white into the glow.
  Post(0, [&](GKGL* gl) { DrawSquare(gl, 10, 1, kRed, &plain); }, {kPassNormal});
  Post(0, [&](GKGL* gl) { DrawSquare(gl, 10, 1, kWhite, &plain); }, {kPassGlow});
  // The square's right edge: x / z over tan 30 / 0.5625 from the middle.
  const float edge = 0.5f + 0.1f / (0.57735027f / 0.5625f) * 0.5f;

  m_supervisor->m_glowEnabled = 1;
  const std::vector<uint8_t> glowing = Frame();
  EXPECT_EQ(m_supervisor->m_glowEnabled, 1);
  m_supervisor->m_glowEnabled = 0;
  const std::vector<uint8_t> plainFrame = Frame();
  for (float fx : {edge + 0.004f, edge + 0.008f}) {
    SCOPED_TRACE(fx);
    EXPECT_EQ(Brightness(plainFrame, fx, 0.5f), 0);
    EXPECT_GT(Brightness(glowing, fx, 0.5f), Brightness(plainFrame, fx, 0.5f));
  }
  // Far from the square the frame stays black either way.
  EXPECT_EQ(Brightness(glowing, 0.9f, 0.5f), 0);
}

}  // namespace
}  // namespace rmtest

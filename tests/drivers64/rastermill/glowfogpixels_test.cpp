// Compiled on its own: its helpers share names with other tests of the folder.
// The glow and the fog volumes drawn by the plug-in, with fixture programs:
// the glowing objects drawn into the glow target, blurred and added over the
// frame; a fog box's faces drawn into the depth targets and its thickness
// blended over the frame in its colour.
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/flareobj.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/fogvolumes.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/squaremesh.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlesource.h"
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

// A mesh program of the fog maps: the mesh part's position, normal and
// texture coordinates through "ModelViewProj_matrix"; the pixel half is the
// caller's.
std::string FogMeshBundle(const std::vector<shaderbundle::Parameter>& pixelParameters, const std::string& pixelSource) {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 64;
  vertex.parameters = {{"ModelViewProj_matrix", 0, false}};
  vertex.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 ModelViewProj_matrix;
};
in vec3 a_POSITION;
in vec3 a_NORMAL;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = ModelViewProj_matrix * vec4(a_POSITION, 1.0);
  v_COLOR0 = vec4(0.0 * a_NORMAL, 0.0 * a_TEXCOORD0.x);
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.parameters = pixelParameters;
  pixel.source = pixelSource;
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

// The scene's depth: the fragment's depth.
std::string FogDepthBundle() {
  return FogMeshBundle({}, R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  float depth = gl_FragCoord.z + v_COLOR0.x;
  o_TARGET = vec4(depth, depth, depth, 1.0);
}
)");
}

// A volume face's depth, stopped at the scene's depth (texture 0) in front
// of it.
std::string FogFrontBackBundle() {
  return FogMeshBundle({{"BaseTexture", 0, true}}, R"(#version 450
layout(binding = 0) uniform sampler2D BaseTexture;
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  float scene = texelFetch(BaseTexture, ivec2(gl_FragCoord.xy), 0).r;
  float depth = min(gl_FragCoord.z + v_COLOR0.x, scene);
  o_TARGET = vec4(depth, depth, depth, 1.0);
}
)");
}

// The composite: back (texture 2) less front (texture 0) depth, scaled into
// the fog colour's alpha.
std::string FogThicknessBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
in vec3 a_POSITION;
in vec4 a_COLOR;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = vec4(a_POSITION.xy, 0.0, 1.0);
  v_TEXCOORD0 = a_TEXCOORD0 + 0.0 * a_COLOR.xy;
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.bufferBytes = 16;
  pixel.parameters = {{"FogColor", 0, false}, {"BaseTexture", 0, true}, {"EnvTexture", 2, true}};
  pixel.source = R"(#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 FogColor;
};
layout(binding = 0) uniform sampler2D BaseTexture;
layout(binding = 2) uniform sampler2D EnvTexture;
layout(location = 0) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  float thickness = texture(EnvTexture, v_TEXCOORD0).r - texture(BaseTexture, v_TEXCOORD0).r;
  o_TARGET = vec4(FogColor.rgb, clamp(thickness * 40.0, 0.0, 1.0));
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

// A closed box of half-size h about the origin, every face wound the same
// way seen from outside; its arrays belong to the record (the mesh frees
// them).
GKPrimitive* FogBox(float h) {
  GKPrimitive* p = CreateGKPrimitive(kPrimIndexedTriangleList, 8);
  for (int i = 0; i < 8; ++i) {
    p->positions[3 * i] = (i & 1) ? h : -h;
    p->positions[3 * i + 1] = (i & 2) ? h : -h;
    p->positions[3 * i + 2] = (i & 4) ? h : -h;
  }
  std::memset(p->texcoords, 0, sizeof(float) * 16);
  p->normals = static_cast<float*>(std::calloc(24, sizeof(float)));
  std::vector<uint16_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    const int a = 1 << ((axis + 1) % 3), b = 1 << ((axis + 2) % 3);
    for (int side : {0, 1 << axis}) {
      const uint16_t quad[4] = {static_cast<uint16_t>(side), static_cast<uint16_t>(side | a),
                                static_cast<uint16_t>(side | a | b), static_cast<uint16_t>(side | b)};
      // The corners run one way round +axis: outward on the far side,
      // inward on the near side, which therefore takes them backwards.
      const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
      const uint16_t reversed[6] = {0, 2, 1, 0, 3, 2};
      for (uint16_t k : side ? order : reversed) indices.push_back(quad[k]);
    }
  }
  std::free(p->indices);
  p->indices = static_cast<uint16_t*>(std::malloc(indices.size() * sizeof(uint16_t)));
  std::memcpy(p->indices, indices.data(), indices.size() * sizeof(uint16_t));
  p->indexCount = static_cast<int32_t>(indices.size());
  return p;
}

// A self-lit red square of half-size h facing the camera, both windings,
// its buffers made by the mesh.
GKMesh* RedSquareMesh(Supervisor& supervisor, float h) {
  SuperMaterial* material = supervisor.GetMaterial(nullptr);
  material->diffuse[0] = material->diffuse[3] = 1;
  material->selfIllumination = 1;
  return FacingSquareMesh(h, h * 1.4143f, material);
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

class GlowFogPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_dir.write("shaders/glow.cg", GlowBundle());
    MakeSupervisor();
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
    SupervisorPixelTest::TearDown();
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

  g_fx_settings.rglow = 1;
  const std::vector<uint8_t> glowing = Frame();
  EXPECT_EQ(g_fx_settings.rglow, 1);
  g_fx_settings.rglow = 0;
  const std::vector<uint8_t> plainFrame = Frame();
  for (float fx : {edge + 0.004f, edge + 0.008f}) {
    SCOPED_TRACE(fx);
    EXPECT_EQ(Brightness(plainFrame, fx, 0.5f), 0);
    EXPECT_GT(Brightness(glowing, fx, 0.5f), Brightness(plainFrame, fx, 0.5f));
  }
  // Far from the square the frame stays black either way.
  EXPECT_EQ(Brightness(glowing, 0.9f, 0.5f), 0);
}

// The glow as a run has it: the sample tree's "ShaderList" entry names the
// glow programs, the program shipped in tools/shaders is loaded from
// "shaders/glow.cg", and the cvar "rglow" switches the pass.
class ShippedGlowPixelsTest : public GlowFogPixelsTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ShipGlowBundle(m_info);
    if (HasFatalFailure()) return;
    MakeSupervisor();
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
    m_flare.reset();
    GlowFogPixelsTest::TearDown();
    g_fxinfo = nullptr;
  }

  FXInfo m_info;
  std::unique_ptr<FlareObj> m_flare;
};

TEST_F(ShippedGlowPixelsTest, AnEngineGlowBrightensThePixelsAroundItWhileTheCVarIsOn) {
  Post(3, [&](GKGL* gl) { gl->SetRenderTarget(nullptr, 0); }, {kPassNormal});
  // The sample ships' engine glow, drawn in every pass, 10 ahead.
  const float blue[4] = {0.45f, 0.75f, 1, 1};
  m_flare = std::make_unique<FlareObj>("textures/fx_glow.png", 2.5f, 0.0f, blue, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, true, 0,
                                       0.0f, nullptr);
  m_flare->m_pos = {0, 0, 10};
  m_flare->Update(0.1f);
  m_flare->Post(0);

  g_fx_settings.rglow = 1;
  const std::vector<uint8_t> glowing = Frame();
  EXPECT_EQ(g_fx_settings.rglow, 1) << "the glow could be drawn";
  g_fx_settings.rglow = 0;
  const std::vector<uint8_t> plainFrame = Frame();
  m_flare->Unpost(0);

  // The sprite lies about the middle either way; right of it the plain
  // frame turns black where the glowing one is still lit.
  ASSERT_GT(Brightness(plainFrame, 0.5f, 0.5f), 0) << "the flare is drawn";
  float edge = 0.5f;
  while (edge < 0.9f && Brightness(plainFrame, edge, 0.5f) > 0) edge += 0.001f;
  ASSERT_LT(edge, 0.9f);
  for (float fx : {edge + 0.002f, edge + 0.006f}) {
    SCOPED_TRACE(fx);
    EXPECT_EQ(Brightness(plainFrame, fx, 0.5f), 0);
    EXPECT_GT(Brightness(glowing, fx, 0.5f), 0);
  }
  // Far from it the frame stays black either way.
  EXPECT_EQ(Brightness(glowing, 0.95f, 0.5f), 0);
}

// The glow fixture with the three fog programs loaded and the fog targets
// made; a blue fog box ahead of the camera, in front of a grey wall.
class FogPixelsTest : public GlowFogPixelsTest {
 protected:
  static constexpr float kBoxHalfSide = 1.0f;
  static constexpr float kBoxAhead = 10.0f;

  void SetUp() override {
    GlowFogPixelsTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    const std::pair<const char*, std::string> shaders[] = {{"shaders/fogdepth.cg", FogDepthBundle()},
                                                           {"shaders/fogfrontback.cg", FogFrontBackBundle()},
                                                           {"shaders/fogthickness.cg", FogThicknessBundle()}};
    for (const auto& [name, bundle] : shaders) {
      m_dir.write(name, bundle);
      m_supervisor->RegisterShaderFactory(name, &CreateGenericVPEffect, kVertexProgram);
      m_supervisor->RegisterShaderFactory(name, &CreateGenericFPEffect, kFragmentProgram);
    }
    ASSERT_EQ(ReloadShaders(), 1) << m_log.Text();
    m_supervisor->InitFogVolumes();
    const FogVolumes& f = m_supervisor->m_fogVolumes;
    ASSERT_TRUE(f.TargetsComplete()) << m_log.Text();
    ASSERT_NE(f.resultMaterial->fragmentProgram, nullptr);
    g_fx_settings.rglow = 0;
    m_supervisor->m_fogVolumesEnabled = 1;

    auto* mesh = new GKMesh;
    mesh->m_radius = kBoxHalfSide * 1.7321f;
    mesh->m_radiusSquared = mesh->m_radius * mesh->m_radius;
    MeshPart* part = mesh->AddPart(FogBox(kBoxHalfSide), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(f.frontBackMaterial->vertexProgram->BuildVertexBuffer(m_d, part), 1);
    m_box = std::make_unique<GKMeshObject>();
    m_box->AddLOD(mesh, 1.0f, 0, 0);
    m_box->m_pos = Float3{0, 0, kBoxAhead};
    const float blue[4] = {0, 0, 1, 1};
    std::copy(std::begin(blue), std::end(blue), m_box->m_color);

    m_wall.selfIllumination = 1;
    for (float& c : m_wall.diffuse) c = 1.0f;
    // The fog passes leave their last target bound, as the glow does.
    Post(3, [](GKGL* gl) { gl->SetRenderTarget(nullptr, 0); }, {kPassNormal});
    Post(0, [this](GKGL* gl) { DrawSquare(gl, 4 * kBoxAhead, 4 * kBoxAhead, kGrey, &m_wall); }, {kPassNormal});
  }
  void TearDown() override {
    if (m_box && m_posted) m_box->Unpost(5);
    m_box.reset();
    GlowFogPixelsTest::TearDown();
  }
  void PostBox() {
    m_box->Post(5);
    m_posted = true;
  }
  // Blue, green, red of a pixel at fractions of the frame.
  std::array<int, 3> Pixel(const std::vector<uint8_t>& frame, float fx, float fy) const {
    const auto x = static_cast<size_t>(fx * static_cast<float>(m_width));
    const auto y = static_cast<size_t>(fy * static_cast<float>(m_height));
    const uint8_t* p = &frame[(y * m_width + x) * 4];
    return {p[0], p[1], p[2]};
  }

  static constexpr uint8_t kGrey[4] = {128, 128, 128, 255};
  SuperMaterial m_wall;
  std::unique_ptr<GKMeshObject> m_box;
  bool m_posted = false;
};

TEST_F(FogPixelsTest, ABlueFogBoxTurnsItsFootprintBlueAndLeavesTheRestAlone) {
  const std::vector<uint8_t> before = Frame();
  PostBox();
  const std::vector<uint8_t> fogged = Frame();
  // The box's near face spans x / z = 1 / 9 either side of the middle: a
  // tenth of the frame's width, a fifth of its height.
  for (auto [fx, fy] : {std::pair{0.5f, 0.5f}, std::pair{0.48f, 0.46f}, std::pair{0.52f, 0.54f}}) {
    SCOPED_TRACE(testing::Message() << fx << ", " << fy);
    const std::array<int, 3> was = Pixel(before, fx, fy), now = Pixel(fogged, fx, fy);
    EXPECT_NEAR(was[0], 128, 2);
    EXPECT_GT(now[0], was[0] + 64) << "blue";
    EXPECT_LT(now[1], was[1] - 64) << "green";
    EXPECT_LT(now[2], was[2] - 64) << "red";
  }
  for (auto [fx, fy] : {std::pair{0.3f, 0.5f}, std::pair{0.7f, 0.5f}, std::pair{0.5f, 0.2f}, std::pair{0.5f, 0.8f},
                        std::pair{0.1f, 0.1f}, std::pair{0.9f, 0.9f}}) {
    SCOPED_TRACE(testing::Message() << fx << ", " << fy);
    EXPECT_EQ(Pixel(fogged, fx, fy), Pixel(before, fx, fy));
  }
}

TEST_F(FogPixelsTest, TheSceneInFrontOfTheBoxKeepsTheFogOffWhatItCovers) {
  // A red square between the camera and the box's left half: x / z from
  // -0.12 to 0, y / z within 0.06, at half the box's distance.
  auto occluder = std::make_unique<GKMeshObject>(RedSquareMesh(*m_supervisor, 0.3f));
  occluder->m_pos = Float3{-0.3f, 0, kBoxAhead / 2};
  occluder->m_foglevel = 1;
  occluder->Post(0);
  auto frame = [&] {
    m_supervisor->MoveObjects(0.016f);
    m_supervisor->UpdateObjects(0.016f);
    m_supervisor->UpdateLODs(0.016f);
    return Frame();
  };
  const std::vector<uint8_t> before = frame();
  PostBox();
  const std::vector<uint8_t> fogged = frame();
  occluder->Unpost(0);
  const std::array<int, 3> covered = Pixel(before, 0.47f, 0.5f);
  EXPECT_GT(covered[2], 200) << "the square is drawn";
  EXPECT_EQ(Pixel(fogged, 0.47f, 0.5f), covered);
  // Beside it the box still fogs the wall.
  const std::array<int, 3> open = Pixel(fogged, 0.53f, 0.5f);
  EXPECT_GT(open[0], Pixel(before, 0.53f, 0.5f)[0] + 64);
}

}  // namespace
}  // namespace rmtest

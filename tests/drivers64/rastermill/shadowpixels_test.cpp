// The shadow atlas drawn by the supervisor on the driver: a fixture shadow
// program writes each caster's depth in the light's box, so the atlas reads
// white where nothing casts and darker under a caster, in the quarter of the
// cascade that holds it.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gk/scene/gklight.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/shadowmaps.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlewriter.h"

namespace rmtest {
namespace {

constexpr const char* kShadowName = "shaders/shadow.cg";
constexpr const char* kBlurName = "shaders/shadowblur.cg";
constexpr float kCasterHalfSide = 4.0f;
// Cascade 0 spans 0-100 along the view: its box is centred 50 ahead.
constexpr float kCasterAhead = 50.0f;

// The shadow program: instanced model matrices under the light's view and
// box; the pixel half writes the fragment's depth as its colour.
std::string ShadowBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 640;
  vertex.parameters = {{"Model_matrix_array[8]", 0, false}, {"View_matrix", 512, false}, {"Proj_matrix", 576, false}};
  vertex.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 Model_matrix_array[8];
  layout(offset = 512) mat4 View_matrix;
  layout(offset = 576) mat4 Proj_matrix;
};
in vec3 a_POSITION;
in vec3 a_NORMAL;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = Proj_matrix * View_matrix * Model_matrix_array[gl_InstanceID] * vec4(a_POSITION, 1.0);
  v_COLOR0 = vec4(0.0 * a_NORMAL, a_TEXCOORD0.x * 0.0);
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.source = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  float depth = gl_FragCoord.z + v_COLOR0.x;
  o_TARGET = vec4(depth, depth, depth, 1.0);
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

// The blur program: the base texture copied through the quad's coordinates.
std::string BlurBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.inputs = {{"POSITION", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
in vec3 a_POSITION;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = vec4(a_POSITION, 1.0);
  v_TEXCOORD0 = a_TEXCOORD0;
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.bufferBytes = 16;
  pixel.parameters = {{"TexelSize", 0, false}, {"BaseTexture", 0, true}};
  pixel.source = R"(#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 TexelSize;
};
layout(binding = 0) uniform sampler2D BaseTexture;
layout(location = 0) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = texture(BaseTexture, v_TEXCOORD0) + 0.0 * TexelSize;
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

// A flat square about the origin, facing along z, both windings; its arrays
// belong to the record (the mesh frees them).
GKPrimitive* CasterSquare() {
  GKPrimitive* p = CreateGKPrimitive(kPrimIndexedTriangleList, 4);
  const float h = kCasterHalfSide;
  const float positions[12] = {-h, -h, 0, -h, h, 0, h, -h, 0, h, h, 0};
  std::memcpy(p->positions, positions, sizeof positions);
  std::memset(p->texcoords, 0, sizeof(float) * 8);
  p->normals = static_cast<float*>(std::calloc(12, sizeof(float)));
  static const uint16_t kIndices[12] = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
  std::free(p->indices);
  p->indices = static_cast<uint16_t*>(std::malloc(sizeof kIndices));
  std::memcpy(p->indices, kIndices, sizeof kIndices);
  p->indexCount = 12;
  return p;
}

class ShadowPixelsTest : public SupervisorPixelTest {
 protected:
  ShadowPixelsTest() : m_saved(g_shadow_variables) {}

  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_dir.write(kShadowName, ShadowBundle());
    m_dir.write(kBlurName, BlurBundle());
    MakeSupervisor();
    m_supervisor->RegisterShaderFactory(kShadowName, &CreateGenericVPEffect, kVertexProgram);
    m_supervisor->RegisterShaderFactory(kShadowName, &CreateGenericFPEffect, kFragmentProgram);
    m_supervisor->RegisterShaderFactory(kBlurName, &CreateShadowBlurVPEffect, kVertexProgram);
    m_supervisor->RegisterShaderFactory(kBlurName, &CreateShadowBlurFPEffect, kFragmentProgram);
    ASSERT_EQ(ReloadShaders(), 1) << m_log.Text();
    // The sun straight overhead of a camera at the origin looking along x.
    m_sun.m_pos = {0, 0, 1};
    m_supervisor->AddLight(&m_sun);
    Supervisor::CameraView& view = m_supervisor->m_views[0];
    view.eye = {0, 0, 0};
    view.forward = {1, 0, 0};
    view.up = {0, 0, 1};
    view.side = {0, 1, 0};
    m_d->SetLookAt(0, &view.eye, &view.forward, &view.up);
    m_supervisor->InitShadowMaps();
    ASSERT_NE(Atlas(), nullptr) << m_log.Text();
  }
  void TearDown() override {
    m_supervisor->m_meshobjectList.clear();
    m_caster.reset();
    m_supervisor.reset();
    g_shadow_variables = m_saved;
    SupervisorPixelTest::TearDown();
  }

  SuperTexture* Atlas() { return m_supervisor->ShadowState().maps[0]; }

  // One square caster at the place, under the light, its buffers built for
  // the shadow program; filed with the scene's meshes unless asked not to.
  void AddCaster(const Float3& at, bool filed = true) {
    auto* mesh = new GKMesh;
    mesh->m_radius = 2 * kCasterHalfSide;
    mesh->m_radiusSquared = mesh->m_radius * mesh->m_radius;
    MeshPart* part = mesh->AddPart(CasterSquare(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(m_supervisor->ShadowState().material->vertexProgram->BuildVertexBuffer(m_d, part), 1);
    m_caster = std::make_unique<GKMeshObject>();
    m_caster->AddLOD(mesh, 1.0f, 0, 0);
    m_caster->m_pos = at;
    m_caster->m_foglevel = 1;
    if (filed) m_supervisor->m_meshobjectList.push_back(m_caster.get());
  }

  // The atlas read back with the driver's frame lock: its size and the red
  // channel at fractions (u, v) from its top left.
  struct Readback {
    float width = 0, height = 0;
    std::vector<int> red;
  };
  Readback ReadAtlas(const std::vector<std::pair<float, float>>& points) {
    Readback r;
    m_d->SetRenderTarget(Atlas()->handle, 0);
    int32_t pitch = 0;
    const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
    EXPECT_NE(pixels, nullptr);
    m_d->GetRenderSize(&r.width, &r.height);
    if (pixels) {
      for (const auto& [u, v] : points) {
        const auto x = static_cast<size_t>(u * r.width), y = static_cast<size_t>(v * r.height);
        r.red.push_back(pixels[y * static_cast<size_t>(pitch) + 4 * x + 2]);
      }
      m_d->UnlockFrame();
    }
    m_d->SetRenderTarget(nullptr, 0);
    return r;
  }

  ShadowVariables m_saved;
  GKLight m_sun{0};
  std::unique_ptr<GKMeshObject> m_caster;
  static GKMeshObject* s_cockpit;
};

GKMeshObject* ShadowPixelsTest::s_cockpit = nullptr;

TEST_F(ShadowPixelsTest, CasterDarkensItsFootprintInCascadeZerosQuarter) {
  AddCaster(Float3{kCasterAhead, 0, 0});
  m_supervisor->RenderShadowMaps();
  // Cascade 0's quarter: dark at its centre, white at its corners.
  const Readback atlas = ReadAtlas({{0.25f, 0.25f}, {0.01f, 0.01f}, {0.49f, 0.01f}, {0.01f, 0.49f}, {0.49f, 0.49f}});
  EXPECT_EQ(atlas.width, 2048);
  EXPECT_EQ(atlas.height, 2048);
  ASSERT_EQ(atlas.red.size(), 5u);
  // The caster lies in the middle of the light's box: half depth.
  EXPECT_NEAR(atlas.red[0], 128, 2);
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(atlas.red[i], 255) << i;
}

TEST_F(ShadowPixelsTest, AtlasStaysWhiteWithoutCasters) {
  m_supervisor->RenderShadowMaps();
  const Readback atlas = ReadAtlas({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.75f}});
  EXPECT_EQ(atlas.red, (std::vector<int>{255, 255, 255, 255}));
}

TEST_F(ShadowPixelsTest, ShownCockpitCastsOverTheWholeAtlasOfASingleCascade) {
  // The caster is only the cockpit: not among the scene's meshes.
  AddCaster(Float3{kCasterAhead, 0, 0}, false);
  g_shadow_variables.cascadeDistance[1] = 0;
  m_supervisor->ShadowState().cockpitHook = [] { return s_cockpit; };
  struct Case {
    bool shown;
    int centre;
  };
  for (const Case& c : {Case{true, 128}, Case{false, 255}}) {
    SCOPED_TRACE(c.shown);
    s_cockpit = c.shown ? m_caster.get() : nullptr;
    m_supervisor->RenderShadowMaps();
    const Readback atlas = ReadAtlas({{0.5f, 0.5f}, {0.25f, 0.25f}, {0.99f, 0.99f}});
    ASSERT_EQ(atlas.red.size(), 3u);
    EXPECT_NEAR(atlas.red[0], c.centre, 2);
    EXPECT_EQ(atlas.red[1], 255);
    EXPECT_EQ(atlas.red[2], 255);
  }
  s_cockpit = nullptr;
}

}  // namespace
}  // namespace rmtest

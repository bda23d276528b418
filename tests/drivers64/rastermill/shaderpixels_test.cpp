// A shader program of the render core on the driver: its file loaded by
// name, a mesh part's buffers built in its layout, and what a draw with its
// parameters puts on the frame.
#include <array>
#include <string>
#include <vector>

#include "gk/scene/gkmesh.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlewriter.h"

namespace rmtest {
namespace {

constexpr const char* kShaderName = "shaders/flat.cg";

// A vertex program placing the vertex by "ModelViewProj_matrix" and giving
// it the colour "diffuseMaterial"; a pixel program writing that colour.
std::string FixtureBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 80;
  vertex.parameters = {{"ModelViewProj_matrix", 0, false}, {"diffuseMaterial", 64, false}};
  vertex.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 ModelViewProj_matrix;
  layout(offset = 64) vec4 diffuseMaterial;
};
in vec3 a_POSITION;
in vec3 a_NORMAL;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = ModelViewProj_matrix * vec4(a_POSITION, 1.0);
  v_COLOR0 = diffuseMaterial + 0.0 * vec4(a_NORMAL, a_TEXCOORD0.x);
}
)";
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.source = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = v_COLOR0;
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, pixel}, bundle, error)) << error;
  return bundle;
}

class ShaderPixelsTest : public MaterialTest {
 protected:
  ShaderPixelsTest() : m_in(m_dir.path()) {}

  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    m_bundle = FixtureBundle();
    m_dir.write(kShaderName, m_bundle);
    m_supervisor = std::make_unique<Supervisor>(m_dir.file("drivers64"));
    m_supervisor->SetGraphicsDriver(m_d);
  }
  void TearDown() override {
    if (m_part.prim) {
      m_d->FreeVB(m_part.vb);
      m_d->FreeIB(m_part.ib);
    }
    m_supervisor.reset();
    MaterialTest::TearDown();
  }

  // A square of side 0.5 about the origin at depth 0.5, both windings.
  void MakePart() {
    m_positions = {-0.25f, -0.25f, 0.5f, -0.25f, 0.25f, 0.5f, 0.25f, -0.25f, 0.5f, 0.25f, 0.25f, 0.5f};
    m_normals.assign(12, 0.0f);
    m_texcoords.assign(8, 0.0f);
    m_indices = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    m_primitive.type = kPrimIndexedTriangleList;
    m_primitive.count = 4;
    m_primitive.positions = m_positions.data();
    m_primitive.normals = m_normals.data();
    m_primitive.texcoords = m_texcoords.data();
    m_primitive.indexCount = static_cast<int32_t>(m_indices.size());
    m_primitive.indices = m_indices.data();
    m_part.prim = &m_primitive;
    m_primitive.material = &m_material;
  }

  // Draws the part moved to x = 0.5 on a grey frame, the program's
  // parameters set from the material.
  void DrawPart(GKEffect* program, GKGLEffect* pixel) {
    const Matrix4 identity = Matrix4::Identity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    const Float3 offset{0.5f, 0, 0};
    m_d->Translate(&offset);
    m_d->SetClearColor(0.5f, 0.5f, 0.5f, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_d->SetMaterial(&m_material);
    m_d->BindVertexEffect(program->DriverEffect());
    m_d->BindPixelEffect(pixel);
    program->BindParameters(m_d, &m_material, 0);
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawVB(m_part.vb, m_part.ib, m_part.prim, 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  }
  std::array<int, 3> Rgb(UINT x, UINT y) const {
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    return {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
  }
  void ExpectRgb(UINT x, UINT y, std::array<int, 3> want) const {
    const std::array<int, 3> got = Rgb(x, y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "pixel " << x << "," << y << " channel " << c;
  }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  std::unique_ptr<Supervisor> m_supervisor;
  std::string m_bundle;
  SuperMaterial m_material;
  GKPrimitive m_primitive;
  MeshPart m_part;
  std::vector<float> m_positions, m_normals, m_texcoords;
  std::vector<uint16_t> m_indices;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(ShaderPixelsTest, APartDrawsInTheMaterialsDiffuseColourWhereItsProgramPlacesIt) {
  m_supervisor->RegisterShaderFactory(kShaderName, &CreateGenericVPEffect, kVertexProgram);
  ASSERT_EQ(ReloadShaders(), 1);
  GKEffect* program = FindShader(kShaderName, kVertexProgram);
  ASSERT_NE(program, nullptr) << m_log.Text();
  ASSERT_NE(program->DriverEffect(), nullptr);
  GKGLEffect* pixel = m_d->CreatePixelEffect(m_bundle.data(), static_cast<int32_t>(m_bundle.size()));
  ASSERT_NE(pixel, nullptr) << m_log.Text();

  MakePart();
  m_material.vertexProgram = program;
  m_material.diffuse[0] = 1.0f;
  m_material.diffuse[1] = 0.5f;
  m_material.diffuse[2] = 0.25f;
  EXPECT_EQ(program->BuildVertexBuffer(m_d, &m_part), 1);
  ASSERT_NE(m_part.vb, nullptr);
  ASSERT_NE(m_part.ib, nullptr);

  // The square spans x 0.25 to 0.75 of clip space: three quarters across.
  struct Case {
    float selfIllumination;
    std::array<int, 3> inside;
  };
  for (const Case& c : {Case{0.0f, {255, 128, 64}}, Case{1.0f, {0, 0, 0}}}) {
    SCOPED_TRACE(c.selfIllumination);
    m_material.selfIllumination = c.selfIllumination;
    DrawPart(program, pixel);
    ExpectRgb(m_width * 3 / 4, m_height / 2, c.inside);
    ExpectRgb(m_width * 5 / 8 + 2, m_height * 3 / 8 + 2, c.inside);
    ExpectRgb(m_width / 2, m_height / 2, {128, 128, 128});
    ExpectRgb(m_width * 3 / 4, m_height / 8, {128, 128, 128});
  }
  m_d->FreeEffect(pixel);
}

}  // namespace
}  // namespace rmtest

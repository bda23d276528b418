// Mesh parts drawn by the render core's bucket walk on the driver: one
// primitive under nine objects goes out as instanced draws of an instancing
// program, each instance placed by its own model matrix, and the fog-state
// rule keeps objects off the frame.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gk/scene/gkmeshobject.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlewriter.h"

namespace rmtest {
namespace {

constexpr const char* kShaderName = "shaders/instanced.cg";
constexpr int kGrid = 3;
constexpr float kSpacing = 0.6f;  // clip-space distance between neighbours
constexpr float kHalfSide = 0.1f;

// An instancing program: eight model matrices, one per instance of a draw,
// under the view and projection of the frame; the pixel half writes the
// material's diffuse colour.
std::string InstancingBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 656;
  vertex.parameters = {{"Model_matrix_array[8]", 0, false},
                       {"View_matrix", 512, false},
                       {"Proj_matrix", 576, false},
                       {"diffuseMaterial", 640, false}};
  vertex.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}};
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 Model_matrix_array[8];
  layout(offset = 512) mat4 View_matrix;
  layout(offset = 576) mat4 Proj_matrix;
  layout(offset = 640) vec4 diffuseMaterial;
};
in vec3 a_POSITION;
in vec3 a_NORMAL;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = Proj_matrix * View_matrix * Model_matrix_array[gl_InstanceID] * vec4(a_POSITION, 1.0);
  v_COLOR0 = diffuseMaterial + 0.0 * vec4(a_NORMAL, a_TEXCOORD0.x);
}
)";
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, ColourPixelSection()}, bundle, error)) << error;
  return bundle;
}

class MeshPartPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    m_dir.write(kShaderName, InstancingBundle());
    MakeSupervisor();
    m_supervisor->RegisterShaderFactory(kShaderName, &CreateGenericVPEffect, kVertexProgram);
    m_supervisor->RegisterShaderFactory(kShaderName, &CreateGenericFPEffect, kFragmentProgram);
    ASSERT_EQ(ReloadShaders(), 1);
    m_material.vertexProgram = FindShader(kShaderName, kVertexProgram);
    m_material.fragmentProgram = FindShader(kShaderName, kFragmentProgram);
    ASSERT_TRUE(m_material.vertexProgram && m_material.vertexProgram->DriverEffect()) << m_log.Text();
    ASSERT_TRUE(m_material.fragmentProgram && m_material.fragmentProgram->DriverEffect()) << m_log.Text();
    m_material.selfIllumination = 0;
    m_material.diffuse[0] = 1.0f;
    m_material.diffuse[1] = 0.5f;
    m_material.diffuse[2] = 0.0f;
    MakePart();
    ASSERT_EQ(m_material.vertexProgram->BuildVertexBuffer(m_d, &m_part), 1);
    ASSERT_NE(m_part.vb, nullptr);
  }
  void TearDown() override {
    if (m_part.vb) m_d->FreeVB(m_part.vb);
    if (m_part.ib) m_d->FreeIB(m_part.ib);
    m_objects.clear();
    m_material.vertexProgram = nullptr;
    m_material.fragmentProgram = nullptr;
    SupervisorPixelTest::TearDown();
  }

  // A square about the origin at depth 0.5, both windings.
  void MakePart() {
    const float h = kHalfSide;
    m_positions = {-h, -h, 0.5f, -h, h, 0.5f, h, -h, 0.5f, h, h, 0.5f};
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
    m_primitive.material = &m_material;
    m_part.prim = &m_primitive;
  }

  // Object i of the grid, in row-major order from the lower left.
  static float GridX(int i) { return static_cast<float>(i % kGrid - 1) * kSpacing; }
  static float GridY(int i) { return static_cast<float>(i / kGrid - 1) * kSpacing; }

  // One node per grid object, each with the given fog state.
  RenderNodeList Nodes(const std::vector<int32_t>& fogStates) {
    RenderNodeList bucket;
    for (size_t i = 0; i < fogStates.size(); ++i) {
      m_objects.push_back(std::make_unique<GKMeshObject>());
      GKMeshObject* o = m_objects.back().get();
      o->m_pos = Float3{GridX(static_cast<int>(i)), GridY(static_cast<int>(i)), 0};
      o->m_foglevel = fogStates[i];
      bucket.push_back({&m_part, o});
    }
    return bucket;
  }

  // Walks the bucket with the material on a grey frame under identity view
  // and projection; the frame read back.
  void Walk(const RenderNodeList& bucket) {
    const Matrix4 identity = Matrix4::Identity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetClearColor(0.5f, 0.5f, 0.5f, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_supervisor->DrawBucket(bucket, &m_material, m_d);
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  }

  // The pixel at clip-space (x, y).
  std::array<int, 3> RgbAt(float x, float y) const {
    const auto px = static_cast<size_t>((x + 1) * 0.5f * static_cast<float>(m_width));
    const auto py = static_cast<size_t>((1 - y) * 0.5f * static_cast<float>(m_height));
    const size_t at = (py * m_width + px) * 4;
    return {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
  }
  static bool Near(std::array<int, 3> a, std::array<int, 3> b) {
    for (int c = 0; c < 3; ++c)
      if (a[c] - b[c] > 2 || b[c] - a[c] > 2) return false;
    return true;
  }

  static constexpr std::array<int, 3> kGrey{128, 128, 128};
  static constexpr std::array<int, 3> kOrange{255, 128, 0};

  SuperMaterial m_material;
  GKPrimitive m_primitive;
  MeshPart m_part;
  std::vector<float> m_positions, m_normals, m_texcoords;
  std::vector<uint16_t> m_indices;
  std::vector<std::unique_ptr<GKMeshObject>> m_objects;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(MeshPartPixelsTest, NineObjectsOfOnePrimitiveGoOutAsEightAndOneAtTheirOwnPlaces) {
  ASSERT_NE(m_d->GetOption(kOptionShaderSupport), 0);
  ASSERT_EQ(m_material.vertexProgram->m_instanceLimit, 8);
  const int32_t draws = m_d->GetDrawCount();
  Walk(Nodes(std::vector<int32_t>(9, 1)));
  EXPECT_EQ(m_d->GetDrawCount(), draws + 2);  // one draw of 8, one of 1
  EXPECT_EQ(m_supervisor->LargestBatch(), 8u);
  for (int i = 0; i < kGrid * kGrid; ++i) {
    SCOPED_TRACE(i);
    const float x = GridX(i), y = GridY(i);
    EXPECT_TRUE(Near(RgbAt(x, y), kOrange)) << "centre";
    // Between the squares the frame stays grey.
    EXPECT_TRUE(Near(RgbAt(x + kSpacing / 2, y + kSpacing / 2), kGrey)) << "gap";
  }
}

TEST_F(MeshPartPixelsTest, ObjectOutsideFogIsAbsentWhileTheCameraIsInside) {
  // The centre object is of fog state 0, its neighbours of state 1 and 2.
  std::vector<int32_t> states(9, 1);
  states[4] = 0;
  states[0] = 2;
  struct Case {
    int32_t camera;
    bool centreDrawn, cornerDrawn;
  };
  for (const Case& c : {Case{2, false, true}, Case{0, true, false}}) {
    SCOPED_TRACE(c.camera);
    m_supervisor->m_cameraFogState = c.camera;
    Walk(Nodes(states));
    EXPECT_TRUE(Near(RgbAt(GridX(4), GridY(4)), c.centreDrawn ? kOrange : kGrey));
    EXPECT_TRUE(Near(RgbAt(GridX(0), GridY(0)), c.cornerDrawn ? kOrange : kGrey));
    for (int i : {1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(Near(RgbAt(GridX(i), GridY(i)), kOrange)) << i;
  }
}

}  // namespace
}  // namespace rmtest

// A shader program of the render core on the driver: its file loaded by
// name, a mesh part's buffers built in its layout, and what a draw with its
// parameters puts on the frame.
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/scene/gklight.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/gkfpeffect.h"
#include "gk/supervisor/gkscreeneffects.h"
#include "gk/supervisor/gkvpeffect.h"
#include "gk/supervisor/lookuptextures.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/bundlebytes.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/support/tempdir.h"
#include "tools/bundlewriter.h"

namespace rmtest {
namespace {

// The same string names the file in the temporary directory, the registration and the lookup, so
// all three must agree.
constexpr const char* kShaderName = "shaders/flat.cg";

// A vertex program placing the vertex by "ModelViewProj_matrix" and giving
// it the colour "diffuseMaterial"; a pixel program writing that colour.
std::string FixtureBundle() {
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  // The 80 bytes are a 64-byte matrix and a 16-byte vector. The parameter offsets 0 and 64 must
  // match the layout in the source below.
  vertex.bufferBytes = 80;
  vertex.parameters = {{"ModelViewProj_matrix", 0, false}, {"diffuseMaterial", 64, false}};
  vertex.inputs = {{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}};
  // The normal and texture coordinate are multiplied by zero, so the shader uses each input of the
  // mesh layout without changing the colour.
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
  // A function that returns a value cannot use ASSERT, so a failed build is recorded here and the
  // test goes on with whatever the bundle holds.
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle({vertex, ColourPixelSection()}, bundle, error)) << error;
  return bundle;
}

// A vertex program passing the position through "ModelViewProj_matrix" and
// the first texture coordinate on, with the inputs of the layout.
shaderbundle::Section TexturingVertexSection(std::vector<shaderbundle::Input> inputs, const std::string& declarations) {
  // The main function below uses a_POSITION and a_TEXCOORD0, so the declarations must contain
  // both, and they must agree with the inputs.
  shaderbundle::Section vertex;
  vertex.stage = shaderbundle::Stage::kVertex;
  vertex.bufferBytes = 64;
  vertex.parameters = {{"ModelViewProj_matrix", 0, false}};
  vertex.inputs = std::move(inputs);
  vertex.source = R"(#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 ModelViewProj_matrix;
};
)" + declarations +
                  R"(
layout(location = 0) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = ModelViewProj_matrix * vec4(a_POSITION, 1.0);
  v_TEXCOORD0 = a_TEXCOORD0;
}
)";
  return vertex;
}

std::string Bundle(const std::vector<shaderbundle::Section>& sections) {
  std::string bundle, error;
  EXPECT_TRUE(shaderbundle::BuildBundle(sections, bundle, error)) << error;
  return bundle;
}

// The lit program: the base texture times light 0's colour.
std::string LitBundle() {
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  pixel.bufferBytes = 16;
  // The last member marks a sampler. For a constant the number is its byte offset in the buffer,
  // for a sampler its binding, so both can be 0 without clashing.
  pixel.parameters = {{"Light0Color", 0, false}, {"BaseTexture", 0, true}};
  pixel.source = R"(#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 Light0Color;
};
layout(binding = 0) uniform sampler2D BaseTexture;
layout(location = 0) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = texture(BaseTexture, v_TEXCOORD0) * Light0Color;
}
)";
  // The inputs and the GLSL declarations describe the same three attributes and have to be changed
  // together.
  return Bundle({TexturingVertexSection({{"POSITION", 0}, {"NORMAL", 0}, {"TEXCOORD", 0}},
                                        "in vec3 a_POSITION;\nin vec3 a_NORMAL;\nin vec2 a_TEXCOORD0;"),
                 pixel});
}

// The glow pair: four taps of four samplers, averaged.
std::string GlowBundle() {
  shaderbundle::Section pixel;
  pixel.stage = shaderbundle::Stage::kPixel;
  // The program has samplers only, so no buffer size is set. The numbers 0 to 3 are the bindings
  // in the source.
  pixel.parameters = {{"T0", 0, true}, {"T1", 1, true}, {"T2", 2, true}, {"T3", 3, true}};
  pixel.source = R"(#version 450
layout(binding = 0) uniform sampler2D T0;
layout(binding = 1) uniform sampler2D T1;
layout(binding = 2) uniform sampler2D T2;
layout(binding = 3) uniform sampler2D T3;
layout(location = 0) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  vec2 uv = v_TEXCOORD0;
  o_TARGET = 0.25 * (texture(T0, uv) + texture(T1, uv) + texture(T2, uv) + texture(T3, uv));
}
)";
  // The second input is a colour where the lit program has a normal. The shader declares it but
  // never reads it.
  return Bundle({TexturingVertexSection({{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}},
                                        "in vec3 a_POSITION;\nin vec4 a_COLOR;\nin vec2 a_TEXCOORD0;"),
                 pixel});
}

// Each test loads its programs from a bundle file, builds a part's buffers through the vertex
// program, draws, and compares pixels of the back buffer. The part, its arrays and the material
// are members, so they outlive the test body and are still there for TearDown.
class ShaderPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    // A fatal failure or a skip in the base only ends the base's function, so without this check
    // the lines below would use a driver that may not exist.
    if (HasFatalFailure() || IsSkipped()) return;
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    m_bundle = FixtureBundle();
    m_dir.write(kShaderName, m_bundle);
    MakeSupervisor();
  }
  void TearDown() override {
    // A non-null prim is the sign that a test filled in the part. Its buffers are freed before the
    // base class tears down the driver they came from.
    if (m_part.prim) {
      m_d->FreeVB(m_part.vb);
      m_d->FreeIB(m_part.ib);
    }
    SupervisorPixelTest::TearDown();
  }

  // A square of side 0.5 about the origin at depth 0.5, both windings.
  void MakePart() {
    m_positions = {-0.25f, -0.25f, 0.5f, -0.25f, 0.25f, 0.5f, 0.25f, -0.25f, 0.5f, 0.25f, 0.25f, 0.5f};
    m_normals.assign(12, 0.0f);
    m_texcoords.assign(8, 0.0f);
    // Two triangles make the square and the next two repeat them in reverse order, so it shows
    // whichever winding is culled. That makes 4 triangles and 12 indices.
    m_indices = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
    m_primitive.type = kPrimIndexedTriangleList;
    m_primitive.count = 4;
    // The primitive only points into the member vectors. Resizing one of them after this can leave
    // it with a dangling pointer.
    m_primitive.positions = m_positions.data();
    m_primitive.normals = m_normals.data();
    m_primitive.texcoords = m_texcoords.data();
    m_primitive.indexCount = static_cast<int32_t>(m_indices.size());
    m_primitive.indices = m_indices.data();
    m_part.prim = &m_primitive;
    m_primitive.material = &m_material;
  }

  // Draws the part moved to x = 0.5 on a grey frame, the program's (and the
  // fragment program's, when given) parameters set from the material.
  void DrawPart(GKEffect* program, GKGLEffect* pixel, GKEffect* fragment = nullptr) {
    // With identity view and projection the translation alone places the square: x from -0.25 +
    // 0.5 = 0.25 to 0.75, and y still from -0.25 to 0.25.
    const Matrix4 identity = Matrix4::Identity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    const Float3 offset{0.5f, 0, 0};
    m_d->Translate(&offset);
    m_d->SetClearColor(0.5f, 0.5f, 0.5f, 1);
    // ASSERT leaves only this helper, not the calling test, so after a failure the caller still
    // goes on to its pixel checks.
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_d->SetMaterial(&m_material);
    m_d->BindVertexEffect(program->DriverEffect());
    m_d->BindPixelEffect(pixel);
    program->BindParameters(m_d, &m_material, 0);
    if (fragment) fragment->BindParameters(m_d, &m_material, 0);
    // Comparing the count before and after tells a draw that was never issued from one that was
    // issued but landed elsewhere; both would leave grey at the checked pixel.
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawVB(m_part.vb, m_part.ib, m_part.prim, 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  }
  std::array<int, 3> Rgb(UINT x, UINT y) const {
    // Pixels are four bytes in the order blue, green, red, alpha, with rows packed at m_width, so
    // the three channels are read backwards to give red first.
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    return {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
  }
  void ExpectRgb(UINT x, UINT y, std::array<int, 3> want) const {
    const std::array<int, 3> got = Rgb(x, y);
    // The tolerance of 2 covers rounding: 0.5 of 255 is 127.5 and may come back as 127 or 128.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "pixel " << x << "," << y << " channel " << c;
  }

  // A texture of one colour (blue, green, red, alpha) for the material's
  // first slot.
  SuperTexture* SolidTexture(std::array<uint8_t, 4> bgra) {
    GImage image;
    image.bitsPerPixel = 32;
    image.shift = 2;
    image.width = image.height = 4;
    image.format = GIMAGE_8888;
    // 4 x 4 pixels of 4 bytes each are 64 bytes, filled by the 16 copies below. With one colour
    // throughout, the texture coordinates used cannot affect the result.
    image.ptr = std::malloc(64);
    for (int i = 0; i < 16; ++i) std::memcpy(static_cast<uint8_t*>(image.ptr) + i * 4, bgra.data(), 4);
    return m_supervisor->CreateTextureFromImage(&image, static_cast<int32_t>(4u << 26), nullptr, m_d);
  }
  // Both programs of a shader registered and loaded from its file.
  std::pair<GKEffect*, GKEffect*> Load(const char* name, const std::string& bundle, ShaderCreator vertex,
                                       ShaderCreator fragment) {
    // The file has to be in place before ReloadShaders, which loads what has been registered. One
    // name carries two registrations, told apart by the program kind.
    m_dir.write(name, bundle);
    m_supervisor->RegisterShaderFactory(name, vertex, kVertexProgram);
    m_supervisor->RegisterShaderFactory(name, fragment, kFragmentProgram);
    EXPECT_EQ(ReloadShaders(), 1);
    GKEffect* v = FindShader(name, kVertexProgram);
    GKEffect* f = FindShader(name, kFragmentProgram);
    // Either pointer may still be null after this check fails, so callers must test both before
    // using them.
    EXPECT_TRUE(v && v->DriverEffect() && f && f->DriverEffect()) << m_log.Text();
    return {v, f};
  }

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
  // Only the vertex half goes through the registry. The pixel effect is made straight from the
  // same bundle's bytes, so this test owns it and frees it at the end.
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
  // Builds both the vertex and the index buffer in the layout the program's inputs ask for, so the
  // program must be loaded first.
  EXPECT_EQ(program->BuildVertexBuffer(m_d, &m_part), 1);
  ASSERT_NE(m_part.vb, nullptr);
  ASSERT_NE(m_part.ib, nullptr);

  // The square spans x 0.25 to 0.75 of clip space: three quarters across.
  struct Case {
    float selfIllumination;
    std::array<int, 3> inside;
  };
  // At self-illumination 0 the diffuse colour arrives unchanged: 1, 0.5 and 0.25 of 255 give 255,
  // 128 and 64. At 1 nothing of it is left, and the square is black on the grey frame.
  for (const Case& c : {Case{0.0f, {255, 128, 64}}, Case{1.0f, {0, 0, 0}}}) {
    SCOPED_TRACE(c.selfIllumination);
    m_material.selfIllumination = c.selfIllumination;
    DrawPart(program, pixel);
    // Clip x 0.5, the square's centre, falls at (0.5 + 1) / 2 = 3/4 of the width.
    ExpectRgb(m_width * 3 / 4, m_height / 2, c.inside);
    // The square's top left corner, clip (0.25, 0.25), lies at 5/8 of the width and 3/8 of the
    // height. Two pixels further in must already be covered, which pins the edges.
    ExpectRgb(m_width * 5 / 8 + 2, m_height * 3 / 8 + 2, c.inside);
    // Clip x 0 is left of the square's edge at 0.25, so a square drawn without its translation
    // would cover this pixel and fail here.
    ExpectRgb(m_width / 2, m_height / 2, {128, 128, 128});
    // An eighth of the height down is clip y 0.75, well above the square's top at 0.25.
    ExpectRgb(m_width * 3 / 4, m_height / 8, {128, 128, 128});
  }
  m_d->FreeEffect(pixel);
}

TEST_F(ShaderPixelsTest, AFragmentProgramLightsTheBaseTextureByLightZero) {
  const auto [vertex, fragment] = Load("shaders/lit.cg", LitBundle(), &CreateGenericVPEffect, &CreateGenericFPEffect);
  ASSERT_TRUE(vertex && fragment);
  // Both names must have been found in the loaded program; otherwise a wrong colour later could
  // not be told from a parameter that was never bound.
  ASSERT_TRUE(static_cast<GKFPEffect*>(fragment)->Has(GKFPEffect::kLight0Color));
  ASSERT_TRUE(static_cast<GKFPEffect*>(fragment)->Has(GKFPEffect::kBaseTexture));
  SuperTexture* texture = SolidTexture({40, 120, 200, 255});
  ASSERT_NE(texture, nullptr) << m_log.Text();
  GKLight sun(0);
  sun.m_pos = Float3{0, 0, 1};
  sun.m_lightcolor[0] = 1.0f;
  sun.m_lightcolor[1] = 0.5f;
  sun.m_lightcolor[2] = 0.25f;
  ASSERT_GE(m_d->AddLight(&sun), 0);

  MakePart();
  m_material.vertexProgram = vertex;
  m_material.fragmentProgram = fragment;
  m_material.textures[kTextureBase] = texture;
  EXPECT_EQ(vertex->BuildVertexBuffer(m_d, &m_part), 1);
  // Passing the fragment program as well makes DrawPart bind its parameters, which here supply the
  // light colour and the base texture.
  DrawPart(vertex, fragment->DriverEffect(), fragment);
  // Red 200 x 1, green 120 x 0.5, blue 40 x 0.25; the frame stays grey.
  ExpectRgb(m_width * 3 / 4, m_height / 2, {200, 60, 10});
  ExpectRgb(m_width / 2, m_height / 2, {128, 128, 128});
  // The material is a fixture member and lives on after the test body, so its pointers to the
  // texture and the program are cleared first.
  m_material.textures[kTextureBase] = nullptr;
  m_material.fragmentProgram = nullptr;
  // The driver was given the address of a local light, so the light is removed before it goes out
  // of scope.
  m_d->RemoveLight(0);
}

TEST_F(ShaderPixelsTest, TheGlowQuadFillsTheWholeTarget) {
  const auto [vertex, fragment] = Load("shaders/glow.cg", GlowBundle(), &CreateGlowVPEffect, &CreateGlowFPEffect);
  ASSERT_TRUE(vertex && fragment);
  auto* glow = static_cast<GKGlowEffect*>(vertex);
  auto* blur = static_cast<GKFPGlowEffect*>(fragment);
  // One sampler for each of T0 to T3 shows that all four names were picked up from the bundle.
  ASSERT_EQ(blur->m_samplers.size(), 4u);
  SuperTexture* texture = SolidTexture({20, 220, 90, 255});
  ASSERT_NE(texture, nullptr) << m_log.Text();

  // The screen quad from -1 to 1, both windings.
  m_positions = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
  // The v coordinate runs against clip y: the lower left corner (-1, -1) gets (0, 1) and the upper
  // left gets (0, 0).
  m_texcoords = {0, 1, 1, 1, 0, 0, 1, 0};
  m_indices = {0, 1, 2, 2, 1, 3, 0, 2, 1, 2, 3, 1};
  m_primitive.type = kPrimIndexedTriangleList;
  m_primitive.count = 4;
  m_primitive.positions = m_positions.data();
  m_primitive.texcoords = m_texcoords.data();
  m_primitive.indexCount = static_cast<int32_t>(m_indices.size());
  m_primitive.indices = m_indices.data();
  m_part.prim = &m_primitive;
  m_primitive.material = &m_material;
  EXPECT_EQ(glow->BuildVertexBuffer(m_d, &m_part), 1);
  ASSERT_NE(m_part.vb, nullptr);
  ASSERT_NE(m_part.ib, nullptr);

  // Only the base slot is filled, yet the full colour is expected, so all four samplers must read
  // this texture. Were one of them to read black, green would drop from 220 to 165.
  m_material.textures[kTextureBase] = texture;
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_d->SetMaterial(&m_material);
  m_d->BindVertexEffect(glow->DriverEffect());
  m_d->BindPixelEffect(blur->DriverEffect());
  // Both glow programs are set up through SetTextureMatrix, after they are bound, and not through
  // BindParameters as in DrawPart.
  glow->SetTextureMatrix(m_d, &m_material);
  blur->SetTextureMatrix(m_d, &m_material);
  m_d->DrawVB(m_part.vb, m_part.ib, m_part.prim, 1);
  UINT width = 0, height = 0;
  ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  // The outermost corner pixels are checked because a quad even one pixel short would leave the
  // black clear colour there.
  for (const auto& [x, y] : {std::pair<UINT, UINT>{0, 0},
                             {m_width - 1, 0},
                             {0, m_height - 1},
                             {m_width - 1, m_height - 1},
                             {m_width / 2, m_height / 2}})
    ExpectRgb(x, y, {90, 220, 20});
  m_material.textures[kTextureBase] = nullptr;
}

}  // namespace
}  // namespace rmtest

// Shaders from containers, input layouts against them, state-object
// descriptions, and pairing any vertex shader with any pixel shader.
#include <algorithm>
#include <string>

#include "tests/platform/d3d11/drawfixture.h"

namespace {

using d3dtest::Container;
using d3dtest::D3DDrawTest;
using d3dtest::Near;
using d3dtest::Ref;
using shaderbundle::Input;
using shaderbundle::Stage;

// Checks a Direct3D 11 layer that runs on OpenGL, judging it by returned HRESULTs, by the words it
// logs and by pixels read back after a draw. GLSL text is packed into containers, containers
// become shaders, input layouts are checked against a vertex container, and the last tests bind
// these and draw. The layer's log outlives a single call, so a test clears it just before the call
// whose lines it inspects. LogHas then needs both strings in the same line, which ties an error
// word to the call that reported it.
bool LogHas(const std::string& a, const std::string& b) {
  for (const std::string& line : kd3d11::LogLines())
    if (line.find(a) != std::string::npos && line.find(b) != std::string::npos) return true;
  return false;
}

TEST_F(D3DDrawTest, ForeignOrDamagedContainersAreRefused) {
  // Bytecode of another compiler starts with "DXBC" too.
  std::string foreign = "DXBC";
  // The explicit length 4 keeps the zero bytes; built from the bare literal the string would stop
  // after its first byte. The buffer comes to 4 + 16 + 4 + 40 = 64 bytes, so it is not refused
  // merely for being empty.
  foreign += std::string(16, '\x5a') + std::string("\x01\x00\x00\x00", 4) + std::string(40, '\0');
  Ref<ID3D11VertexShader> vs;
  Ref<ID3D11PixelShader> ps;
  EXPECT_EQ(m_device->CreateVertexShader(foreign.data(), foreign.size(), nullptr, vs.Out()), E_INVALIDARG);
  EXPECT_EQ(m_device->CreatePixelShader(foreign.data(), foreign.size(), nullptr, ps.Out()), E_INVALIDARG);
  EXPECT_EQ(m_device->CreateVertexShader(nullptr, 0, nullptr, vs.Out()), E_INVALIDARG);
  EXPECT_FALSE(vs);

  // Every cut of a good container, and one byte too many, is refused.
  const std::string good = Container(Stage::kVertex, d3dtest::kColourVS, {{"POSITION", 0}, {"COLOR", 0}});
  // The pointer still leads to the whole container and only the length shrinks, so the layer has
  // to go by the size it is given. The full length is left out because it is accepted further
  // down.
  for (size_t length = 0; length < good.size(); ++length)
    ASSERT_EQ(m_device->CreateVertexShader(good.data(), length, nullptr, vs.Out()), E_INVALIDARG) << length;
  const std::string longer = good + "x";
  EXPECT_EQ(m_device->CreateVertexShader(longer.data(), longer.size(), nullptr, vs.Out()), E_INVALIDARG);

  // Counts beyond the bytes, another version, a stage the call does not make,
  // an input without a binding.
  std::string huge = good;
  // Each damaged copy starts again from the good container and changes one byte, so a refusal can
  // have only that cause.
  huge[16] = '\xff';  // input count
  EXPECT_EQ(m_device->CreateVertexShader(huge.data(), huge.size(), nullptr, vs.Out()), E_INVALIDARG);
  std::string version = good;
  version[8] = 2;
  EXPECT_EQ(m_device->CreateVertexShader(version.data(), version.size(), nullptr, vs.Out()), E_INVALIDARG);
  // The container is unchanged here; the same bytes pass as a vertex shader below.
  EXPECT_EQ(m_device->CreatePixelShader(good.data(), good.size(), nullptr, ps.Out()), E_INVALIDARG);
  const std::string unbound = Container(Stage::kVertex, "#version 450\nin vec4 a_FOG;\nvoid main() {}\n", {{"FOG", 0}});
  EXPECT_EQ(m_device->CreateVertexShader(unbound.data(), unbound.size(), nullptr, vs.Out()), E_INVALIDARG);

  // The good one builds; without an out pointer it is only checked.
  EXPECT_EQ(m_device->CreateVertexShader(good.data(), good.size(), nullptr, nullptr), S_FALSE);
  EXPECT_EQ(m_device->CreateVertexShader(good.data(), good.size(), nullptr, vs.Out()), S_OK);
  // OpenGL never gives the name 0 to a program, so a nonzero name shows that one was really made.
  EXPECT_NE(kd3d11::ShaderProgramName(vs.get()), 0u);
}

TEST_F(D3DDrawTest, BrokenGlslLogsTheCompilerAndFails) {
  kd3d11::ClearLog();
  // The semicolon missing after vec4(1.0) is the syntax error the compiler has to report.
  PixelShader("#version 450\nlayout(location = 0) out vec4 o;\nvoid main() { o = vec4(1.0) }\n", E_INVALIDARG);
  EXPECT_TRUE(LogHas("CreatePixelShader", "error")) << "the compiler's report is in the log";
  // Without this second clearing, lines from the pixel shader's failure could answer for the
  // vertex shader's.
  kd3d11::ClearLog();
  // Compiles, but has nothing to link: no main.
  VertexShader("#version 450\nin vec4 a_POSITION;\nvec4 f() { return a_POSITION; }\n", {{"POSITION", 0}}, E_INVALIDARG);
  EXPECT_TRUE(LogHas("CreateVertexShader", "link"));
}

TEST_F(D3DDrawTest, InputLayoutsMatchTheShadersInputs) {
  const std::vector<Input> inputs = {{"POSITION", 0}, {"COLOR", 0}};
  const D3D11_INPUT_ELEMENT_DESC position{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA,
                                          0};
  // The colour starts at byte 12, right behind the three 4-byte floats of the position.
  const D3D11_INPUT_ELEMENT_DESC colour{"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0};
  kd3d11::ClearLog();
  // The shader's inputs include COLOR 0 but the layout offers only the position. The log must name
  // the absent input as semantic plus index, COLOR0.
  Layout({position}, d3dtest::kColourVS, inputs, E_INVALIDARG);
  EXPECT_TRUE(LogHas("CreateInputLayout", "COLOR0"));
  // Semantics compare without case; an element the shader does not read is
  // fine.
  D3D11_INPUT_ELEMENT_DESC lower = colour;
  lower.SemanticName = "color";
  const D3D11_INPUT_ELEMENT_DESC extra{"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};
  EXPECT_TRUE(Layout({position, lower, extra}, d3dtest::kColourVS, inputs));

  // A faulty element and the reason it is refused; the reason appears in the test's output when
  // the expectation fails.
  struct Bad {
    const char* why;
    D3D11_INPUT_ELEMENT_DESC element;
  };
  // Each element is paired with the valid position in slot 0. That is why per-instance data in
  // slot 0 clashes: one slot cannot step both per vertex and per instance. Per-vertex data must
  // also have a step rate of 0. The 4-byte colour at offset 2046 would end at 2050, past
  // Direct3D's 2048-byte vertex limit.
  const Bad bad[] = {
      {"unread format", {"COLOR", 0, DXGI_FORMAT_R16G16_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
      {"slot 16", {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 16, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}},
      {"step on vertex data", {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 1}},
      {"instance data in a vertex slot",
       {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_INSTANCE_DATA, 1}},
      {"past the vertex", {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 2046, D3D11_INPUT_PER_VERTEX_DATA, 0}},
      {"twice", position},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.why);
    Layout({position, b.element}, d3dtest::kColourVS, inputs, E_INVALIDARG);
  }
  // Every format the layer reads.
  for (const DXGI_FORMAT f : {DXGI_FORMAT_R32_FLOAT, DXGI_FORMAT_R32G32_FLOAT, DXGI_FORMAT_R32G32B32_FLOAT,
                              DXGI_FORMAT_R32G32B32A32_FLOAT, DXGI_FORMAT_R8G8B8A8_UNORM}) {
    // Only the format differs from the accepted colour element. Even the widest one, 16 bytes from
    // offset 12, ends at byte 28.
    D3D11_INPUT_ELEMENT_DESC c = colour;
    c.Format = f;
    EXPECT_TRUE(Layout({position, c}, d3dtest::kColourVS, inputs)) << f;
  }
  // A pixel shader's container carries no input signature.
  const std::string pixel = Container(Stage::kPixel, d3dtest::kColourPS);
  Ref<ID3D11InputLayout> layout;
  const D3D11_INPUT_ELEMENT_DESC both[] = {position, colour};
  // The two elements are a pair accepted above, so the refusal rests on the container alone.
  EXPECT_EQ(m_device->CreateInputLayout(both, 2, pixel.data(), pixel.size(), layout.Out()), E_INVALIDARG);
}

TEST_F(D3DDrawTest, StateDescriptionsAreCheckedAndKept) {
  // Independent blending stays FALSE, so only RenderTarget[0] counts. The other targets keep
  // zeros, which are not valid blend factors, and the description must still be accepted once
  // target 0 is right.
  D3D11_BLEND_DESC blend{};
  blend.RenderTarget[0] = {TRUE,
                           D3D11_BLEND_SRC_ALPHA,
                           D3D11_BLEND_INV_SRC_ALPHA,
                           D3D11_BLEND_OP_ADD,
                           D3D11_BLEND_SRC_COLOR,  // a colour factor for alpha
                           D3D11_BLEND_ZERO,
                           D3D11_BLEND_OP_ADD,
                           15};
  Ref<ID3D11BlendState> bs;
  EXPECT_EQ(m_device->CreateBlendState(&blend, bs.Out()), E_INVALIDARG);
  // Each fault is repaired before the next is put in, so two faults never hide one another.
  blend.RenderTarget[0].SrcBlendAlpha = D3D11_BLEND_ONE;
  // Blend operations run from 1 to 5, so 9 names none.
  blend.RenderTarget[0].BlendOp = static_cast<D3D11_BLEND_OP>(9);
  EXPECT_EQ(m_device->CreateBlendState(&blend, bs.Out()), E_INVALIDARG);
  blend.RenderTarget[0].BlendOp = D3D11_BLEND_OP_ADD;
  ASSERT_EQ(m_device->CreateBlendState(&blend, bs.Out()), S_OK);
  D3D11_BLEND_DESC kept{};
  bs->GetDesc(&kept);
  EXPECT_EQ(kept.RenderTarget[0].DestBlend, D3D11_BLEND_INV_SRC_ALPHA);

  const D3D11_DEPTH_STENCILOP_DESC zero{D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_ZERO, D3D11_STENCIL_OP_ZERO,
                                        D3D11_COMPARISON_ALWAYS};
  D3D11_DEPTH_STENCIL_DESC depth{TRUE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL, TRUE, 0xFF, 0xFF, zero,
                                 zero};
  Ref<ID3D11DepthStencilState> ds;
  EXPECT_EQ(m_device->CreateDepthStencilState(&depth, ds.Out()), S_OK);
  // Comparison functions start at 1. The rest of the description is the one just accepted, so a
  // zeroed DepthFunc is the sole fault.
  depth.DepthFunc = static_cast<D3D11_COMPARISON_FUNC>(0);
  EXPECT_EQ(m_device->CreateDepthStencilState(&depth, ds.Out()), E_INVALIDARG);

  // Cull modes start at 1 (none), so a zero is an error and not a way to say "no culling".
  D3D11_RASTERIZER_DESC raster{
      D3D11_FILL_SOLID, static_cast<D3D11_CULL_MODE>(0), FALSE, 0, 0, 0, TRUE, FALSE, TRUE, FALSE};
  Ref<ID3D11RasterizerState> rs;
  EXPECT_EQ(m_device->CreateRasterizerState(&raster, rs.Out()), E_INVALIDARG);

  D3D11_SAMPLER_DESC sampler{D3D11_FILTER_ANISOTROPIC,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_MIRROR,
                             D3D11_TEXTURE_ADDRESS_BORDER,
                             0,
                             16,
                             D3D11_COMPARISON_NEVER,
                             {0, 0, 0, 1},
                             0,
                             4};
  Ref<ID3D11SamplerState> ss;
  EXPECT_EQ(m_device->CreateSamplerState(&sampler, ss.Out()), S_OK);
  // Direct3D allows anisotropy up to 16: the value accepted above is the limit and 17 is the first
  // one past it.
  sampler.MaxAnisotropy = 17;
  EXPECT_EQ(m_device->CreateSamplerState(&sampler, ss.Out()), E_INVALIDARG);
  sampler.MaxAnisotropy = 1;
  // 0x45 lies between defined filter values but is not one itself, so a plain range check would
  // let it through.
  sampler.Filter = static_cast<D3D11_FILTER>(0x45);
  EXPECT_EQ(m_device->CreateSamplerState(&sampler, ss.Out()), E_INVALIDARG);
  sampler.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  // Address modes run from 1 to 5; the filter has been made valid again first.
  sampler.AddressV = static_cast<D3D11_TEXTURE_ADDRESS_MODE>(6);
  EXPECT_EQ(m_device->CreateSamplerState(&sampler, ss.Out()), E_INVALIDARG);
}

TEST_F(D3DDrawTest, AnyVertexShaderPairsWithAnyPixelShader) {
  const std::vector<Input> inputs = {{"POSITION", 0}, {"COLOR", 0}};
  // A second vertex shader with a second varying, and a pixel shader that
  // reads that one only.
  const char* tinted = R"(#version 450
in vec4 a_POSITION;
in vec4 a_COLOR;
layout(location = 0) out vec4 v_COLOR0;
layout(location = 1) out vec4 v_COLOR1;
void main() {
  gl_Position = a_POSITION;
  v_COLOR0 = a_COLOR;
  v_COLOR1 = vec4(0.0, 0.0, 1.0, 1.0);
}
)";
  // Stages meet by location, and this shader reads location 0. Red (1, 0, 0) becomes (0, 1, 1),
  // the 0, 255, 255 expected below from both vertex shaders. The extra output at location 1 is
  // simply not read here.
  const char* inverse = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() { o_TARGET = vec4(1.0 - v_COLOR0.rgb, 1.0); }
)";
  // This one triangle covers the whole clip square: its long edge passes exactly through the
  // corner (1, -1). All three corners are red, so interpolation cannot change the colour at the
  // pixel tested.
  UseColourPipeline({{-1, 1, 0.5f, 255, 0, 0, 255}, {3, 1, 0.5f, 255, 0, 0, 255}, {-1, -3, 0.5f, 255, 0, 0, 255}});
  Ref<ID3D11VertexShader> vs[] = {VertexShader(d3dtest::kColourVS, inputs), VertexShader(tinted, inputs)};
  Ref<ID3D11PixelShader> ps[] = {PixelShader(d3dtest::kColourPS), PixelShader(inverse)};
  for (int v = 0; v < 2; ++v)
    for (int p = 0; p < 2; ++p) {
      m_context->VSSetShader(vs[v].get(), nullptr, 0);
      m_context->PSSetShader(ps[p].get(), nullptr, 0);
      // Black is neither expected result, so a draw that does nothing fails instead of passing on
      // the pixels of the previous pair.
      Clear(0, 0, 0, 1);
      m_context->DrawInstanced(3, 1, 0, 0);
      EXPECT_TRUE(Near(Pixel(Pixels(), 8, 8),
                       p == 0 ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 255, 255, 255}))
          << "vertex shader " << v << ", pixel shader " << p;
    }
  // No vertex shader: nothing is drawn.
  m_context->VSSetShader(nullptr, nullptr, 0);
  // The pixel shader of the last pair is still bound, so the clear colour can survive only because
  // the vertex shader is gone.
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(3, 1, 0, 0);
  EXPECT_TRUE(Near(Pixel(Pixels(), 8, 8), {0, 0, 0, 255}));
}

TEST_F(D3DDrawTest, AnEmptyVertexSlotStillDraws) {
  UseColourPipeline({{-1, 1, 0.5f, 255, 0, 0, 255}, {3, 1, 0.5f, 255, 0, 0, 255}, {-1, -3, 0.5f, 255, 0, 0, 255}});
  const std::vector<Input> inputs = {{"POSITION", 0}, {"COLOR", 0}};
  // The colour comes from slot 1, which holds no buffer.
  m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                     {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}},
                    d3dtest::kColourVS, inputs);
  m_context->IASetInputLayout(m_layout.get());
  // Blue marks undrawn pixels: a blue channel of 0 afterwards proves the triangle covered them.
  // The red and green it produced are left unchecked.
  Clear(0, 0, 1, 1);
  kd3d11::ClearLog();
  m_context->DrawInstanced(3, 1, 0, 0);
  const std::array<int, 4> got = Pixel(Pixels(), 8, 8);
  EXPECT_EQ(got[2], 0) << "the triangle was drawn";
  // The message after << is evaluated only when the expectation fails, so front() is not called on
  // an empty log.
  EXPECT_TRUE(kd3d11::LogLines().empty()) << kd3d11::LogLines().front();
}

TEST_F(D3DDrawTest, PipelineObjectsLeaveNoOpenGLObjectBehind) {
  UseColourPipeline({{-1, 1, 0.5f, 255, 0, 0, 255}, {3, 1, 0.5f, 255, 0, 0, 255}, {-1, -3, 0.5f, 255, 0, 0, 255}});
  D3D11_SAMPLER_DESC sd{D3D11_FILTER_MIN_MAG_MIP_POINT,
                        D3D11_TEXTURE_ADDRESS_WRAP,
                        D3D11_TEXTURE_ADDRESS_WRAP,
                        D3D11_TEXTURE_ADDRESS_WRAP,
                        0,
                        1,
                        D3D11_COMPARISON_NEVER,
                        {1, 1, 1, 1},
                        0,
                        1};
  Ref<ID3D11SamplerState> sampler;
  ASSERT_EQ(m_device->CreateSamplerState(&sd, sampler.Out()), S_OK);
  ID3D11SamplerState* samplers[] = {sampler.get()};
  m_context->PSSetSamplers(3, 1, samplers);
  Clear(0, 0, 0, 1);
  // Drawing before the releases brings objects the layer may create only at draw time into the
  // count.
  m_context->DrawInstanced(3, 1, 0, 0);
  // Released while still bound: the context keeps them to the end.
  sampler.Reset();
  m_vs.Reset();
  m_ps.Reset();
  m_layout.Reset();
  m_vertices.Reset();
  m_rtv.Reset();
  m_dsv.Reset();
  m_target.Reset();
  m_depth.Reset();
  m_device.Reset();
  // The fixture's own references are gone except the context, so whatever is still alive is held
  // through it.
  EXPECT_GT(kd3d11::LiveGLObjects(), 0);
  m_context.Reset();
  // The count must be exactly zero, so a fixture member added later that holds a layer object has
  // to be reset above as well.
  EXPECT_EQ(kd3d11::LiveGLObjects(), 0);
}

}  // namespace

/*
 * Prepares a small colour and depth target for each test and draws coloured vertices into it.
 * SetUp binds the target; UseColourPipeline then creates and binds shaders, layout and vertices,
 * after which a test clears, draws and reads back with Pixels. Pixel picks one texel from that
 * copy and Near compares it with the expected colour. The fixture's members keep the target and
 * the latest pipeline objects alive between those steps.
 */
#pragma once
// Drawing through the layer in tests: a small render target with a depth
// buffer, shaders made from GLSL text, buffers, state objects and read-back
// of the target as RGBA bytes.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/d3d11/d3dfixture.h"
#include "tools/bundlewriter.h"

namespace d3dtest {

// A vertex shader that places clip-space positions and passes the colour on.
inline const char* kColourVS = R"(#version 450
in vec4 a_POSITION;
in vec4 a_COLOR;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = a_POSITION;
  v_COLOR0 = a_COLOR;
}
)";

// Input location 0 pairs with the vertex shader's output at location 0, and output location 0
// feeds the first render target.
inline const char* kColourPS = R"(#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() { o_TARGET = v_COLOR0; }
)";

// Packs GLSL text and its input list into the bytes that the shader-creating calls take as
// bytecode. Callers pass the size with the data and do not rely on a terminator.
inline std::string Container(shaderbundle::Stage stage, const std::string& glsl,
                             const std::vector<shaderbundle::Input>& inputs = {}) {
  shaderbundle::Section s;
  s.stage = stage;
  s.source = glsl;
  s.inputs = inputs;
  return shaderbundle::BuildContainer(s);
}

// A vertex: position (x, y, z) and a colour of four bytes.
struct ColourVertex {
  // Three floats take 12 bytes, which is the offset of the colour in UseColourPipeline's layout.
  // With the four colour bytes the stride is 16. A change here needs the same change there.
  float x, y, z;
  uint8_t r, g, b, a;
};

class D3DDrawTest : public D3DTest {
 protected:
  static constexpr UINT kSize = 16;

  void SetUp() override {
    D3DTest::SetUp();
    // A skip or failed assertion in the base SetUp returns only from that function. Without this
    // check MakeTarget would go on to use an empty device.
    if (IsSkipped() || HasFatalFailure()) return;
    MakeTarget(kSize, kSize);
  }

  // May be called again for another size: the assignments and Out drop the old textures and views,
  // and the viewport follows. Pixels and Pixel index by the size stored here.
  void MakeTarget(UINT width, UINT height) {
    m_width = width;
    m_height = height;
    m_target = Texture2D(width, height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
    ASSERT_EQ(m_device->CreateRenderTargetView(m_target.get(), nullptr, m_rtv.Out()), S_OK);
    m_depth = Texture2D(width, height, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL);
    ASSERT_EQ(m_device->CreateDepthStencilView(m_depth.get(), nullptr, m_dsv.Out()), S_OK);
    ID3D11RenderTargetView* targets[] = {m_rtv.get()};
    m_context->OMSetRenderTargets(1, targets, m_dsv.get());
    const D3D11_VIEWPORT vp{0, 0, static_cast<float>(width), static_cast<float>(height), 0, 1};
    m_context->RSSetViewports(1, &vp);
  }

  // Clears only the fixture's own target, whatever else is bound. Depth goes to 1 by default, the
  // far end, so a following quad at 0.5 passes a less-than test.
  void Clear(float r, float g, float b, float a, float depth = 1.0f) {
    const FLOAT colour[4] = {r, g, b, a};
    m_context->ClearRenderTargetView(m_rtv.get(), colour);
    m_context->ClearDepthStencilView(m_dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, depth, 0);
  }

  // A test of a refused shader passes the error it expects and should not use the Ref it gets
  // back.
  Ref<ID3D11VertexShader> VertexShader(const std::string& glsl, const std::vector<shaderbundle::Input>& inputs,
                                       HRESULT expected = S_OK) {
    const std::string c = Container(shaderbundle::Stage::kVertex, glsl, inputs);
    Ref<ID3D11VertexShader> vs;
    EXPECT_EQ(m_device->CreateVertexShader(c.data(), c.size(), nullptr, vs.Out()), expected);
    return vs;
  }

  Ref<ID3D11PixelShader> PixelShader(const std::string& glsl, HRESULT expected = S_OK) {
    const std::string c = Container(shaderbundle::Stage::kPixel, glsl);
    Ref<ID3D11PixelShader> ps;
    EXPECT_EQ(m_device->CreatePixelShader(c.data(), c.size(), nullptr, ps.Out()), expected);
    return ps;
  }

  // Direct3D checks a layout against the vertex shader's input signature, so the shader's
  // container is built again here. Give it the same text and inputs as VertexShader.
  Ref<ID3D11InputLayout> Layout(const std::vector<D3D11_INPUT_ELEMENT_DESC>& elements, const std::string& vsGlsl,
                                const std::vector<shaderbundle::Input>& inputs, HRESULT expected = S_OK) {
    const std::string c = Container(shaderbundle::Stage::kVertex, vsGlsl, inputs);
    Ref<ID3D11InputLayout> layout;
    EXPECT_EQ(m_device->CreateInputLayout(elements.data(), static_cast<UINT>(elements.size()), c.data(), c.size(),
                                          layout.Out()),
              expected);
    return layout;
  }

  Ref<ID3D11Buffer> Buffer(const void* data, UINT bytes, UINT bind, bool dynamic = false) {
    // Only a dynamic buffer gets CPU write access, which Direct3D requires for mapping it. A
    // default one is filled from the initial data.
    D3D11_BUFFER_DESC d{bytes, dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                        bind,  dynamic ? static_cast<UINT>(D3D11_CPU_ACCESS_WRITE) : 0u,
                        0,     0};
    D3D11_SUBRESOURCE_DATA init{data, 0, 0};
    Ref<ID3D11Buffer> b;
    // With null data no initial data is passed at all, as a description holding a null pointer
    // would not be the same request.
    EXPECT_EQ(m_device->CreateBuffer(&d, data ? &init : nullptr, b.Out()), S_OK);
    return b;
  }

  // Binds the colour shaders, their layout and the vertices as a list.
  void UseColourPipeline(const std::vector<ColourVertex>& vertices,
                         D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST) {
    // The names and indices match the layout elements below, and the shader's attributes carry the
    // same names after "a_".
    const std::vector<shaderbundle::Input> inputs = {{"POSITION", 0}, {"COLOR", 0}};
    m_vs = VertexShader(kColourVS, inputs);
    m_ps = PixelShader(kColourPS);
    // Three floats feed a vec4, whose missing w is filled with 1, so positions need no perspective
    // divide. The colour bytes are normalised: 255 arrives as 1.0.
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                       {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      kColourVS, inputs);
    // Each call makes new objects. Assigning them drops the fixture's references to the previous
    // ones, and the calls below replace the context's bindings.
    m_vertices =
        Buffer(vertices.data(), static_cast<UINT>(vertices.size() * sizeof(ColourVertex)), D3D11_BIND_VERTEX_BUFFER);
    m_context->VSSetShader(m_vs.get(), nullptr, 0);
    m_context->PSSetShader(m_ps.get(), nullptr, 0);
    m_context->IASetInputLayout(m_layout.get());
    ID3D11Buffer* vb[] = {m_vertices.get()};
    const UINT stride = sizeof(ColourVertex), offset = 0;
    m_context->IASetVertexBuffers(0, 1, vb, &stride, &offset);
    m_context->IASetPrimitiveTopology(topology);
  }

  // The target's texels as rows of red, green, blue, alpha bytes.
  std::vector<uint8_t> Pixels() {
    UINT pitch = 0;
    std::vector<uint8_t> raw = ReadBack(m_target.get(), &pitch);
    std::vector<uint8_t> out;
    // Rows lie pitch bytes apart, but only width * 4 of them are texels: 64 for a target 16 wide.
    // Padding is cut here so that Pixel can index without the pitch. A failed read-back gives an
    // empty result.
    for (UINT y = 0; y < m_height && !raw.empty(); ++y)
      out.insert(out.end(), raw.begin() + y * pitch, raw.begin() + y * pitch + m_width * 4);
    return out;
  }

  std::array<int, 4> Pixel(const std::vector<uint8_t>& pixels, UINT x, UINT y) const {
    // Rows are tightly packed: (5, 9) in a target 16 wide is (9 * 16 + 5) * 4 = 596.
    const size_t i = (static_cast<size_t>(y) * m_width + x) * 4;
    // Beyond the data, or when the read-back failed, each channel is -1, which no byte can be.
    if (i + 3 >= pixels.size()) return {-1, -1, -1, -1};
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  }

  UINT m_width = 0, m_height = 0;
  Ref<ID3D11Texture2D> m_target, m_depth;
  Ref<ID3D11RenderTargetView> m_rtv;
  Ref<ID3D11DepthStencilView> m_dsv;
  Ref<ID3D11VertexShader> m_vs;
  Ref<ID3D11PixelShader> m_ps;
  Ref<ID3D11InputLayout> m_layout;
  Ref<ID3D11Buffer> m_vertices;
};

// Each channel within tolerance.
inline ::testing::AssertionResult Near(const std::array<int, 4>& got, const std::array<int, 4>& want,
                                       int tolerance = 1) {
  // Blending and rounding may differ by one step between drivers. If 125 is wanted, 124 to 126
  // pass and 127 fails. The first channel out of range ends the check, and the message shows all
  // four.
  for (int i = 0; i < 4; ++i)
    if (std::abs(got[i] - want[i]) > tolerance)
      return ::testing::AssertionFailure()
             << "got (" << got[0] << ", " << got[1] << ", " << got[2] << ", " << got[3] << "), want (" << want[0]
             << ", " << want[1] << ", " << want[2] << ", " << want[3] << ")";
  return ::testing::AssertionSuccess();
}

}  // namespace d3dtest

// Indexed and instanced draws, per-instance data, constant buffers and
// sampled textures.
#include <cmath>
#include <cstring>

#include "tests/platform/d3d11/drawfixture.h"

namespace {

using d3dtest::ColourVertex;
using d3dtest::D3DDrawTest;
using d3dtest::Near;
using d3dtest::Ref;
using shaderbundle::Input;

// This is what Clear(0, 0, 0, 1) leaves behind, so a pixel that matches it was not drawn over.
constexpr std::array<int, 4> kBlack = {0, 0, 0, 255};

// Four corners of the clip rectangle, clockwise from the top left, for
// indices 0 1 2, 0 2 3.
void Corners(std::vector<ColourVertex>& out, float x0, float y0, float x1, float y1, std::array<uint8_t, 4> c) {
  // Clip space has y pointing up, so y1 is the top edge and comes first. The vertices are
  // appended, which puts the corners of a second call at 4 to 7. Depth 0.5 lies in the middle of
  // the clip range.
  for (const auto& [x, y] : {std::pair{x0, y1}, std::pair{x1, y1}, std::pair{x1, y0}, std::pair{x0, y0}})
    out.push_back({x, y, 0.5f, c[0], c[1], c[2], c[3]});
}

TEST_F(D3DDrawTest, IndexedDrawsHonourStartIndexAndBaseVertex) {
  std::vector<ColourVertex> vertices;
  Corners(vertices, -1, -1, 0, 1, {255, 0, 0, 255});  // vertices 0-3: left half, red
  Corners(vertices, 0, -1, 1, 1, {0, 255, 0, 255});   // vertices 4-7: right half, green
  UseColourPipeline(vertices);
  // Six indices of no use, then the quad's six.
  const uint16_t narrow[] = {3, 3, 3, 3, 3, 3, 0, 1, 2, 0, 2, 3};
  // The same indices as above in 32 bits. Start index 6 is counted in indices and not in bytes, so
  // it means byte 12 in the narrow buffer and byte 24 in this one.
  const uint32_t wide[] = {3, 3, 3, 3, 3, 3, 0, 1, 2, 0, 2, 3};
  for (const bool isWide : {false, true}) {
    SCOPED_TRACE(isWide ? "32-bit" : "16-bit");
    Ref<ID3D11Buffer> indices = isWide ? Buffer(wide, sizeof wide, D3D11_BIND_INDEX_BUFFER)
                                       : Buffer(narrow, sizeof narrow, D3D11_BIND_INDEX_BUFFER);
    m_context->IASetIndexBuffer(indices.get(), isWide ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT, 0);
    Clear(0, 0, 0, 1);
    // Start index 6 skips the six 3s, and base vertex 4 is added to each index read, so 0 1 2, 0 2
    // 3 fetches vertices 4 5 6, 4 6 7: the green quad. If the start index were ignored, the
    // triangles would be 3 3 3, which have no area, and nothing would appear.
    m_context->DrawIndexedInstanced(6, 1, 6, 4, 0);
    const std::vector<uint8_t> px = Pixels();
    // Column 3 lies in the left half and column 12 in the right half. The left must stay black,
    // since a lost base vertex would paint it red.
    EXPECT_TRUE(Near(Pixel(px, 3, 8), kBlack));
    EXPECT_TRUE(Near(Pixel(px, 12, 8), {0, 255, 0, 255}));
    Clear(0, 0, 0, 1);
    // The same indices with base vertex 0 now select vertices 0 to 3, so the red quad appears on
    // the left.
    m_context->DrawIndexedInstanced(6, 1, 6, 0, 0);
    EXPECT_TRUE(Near(Pixel(Pixels(), 3, 8), {255, 0, 0, 255}));
  }
}

TEST_F(D3DDrawTest, InstanceIdIndexesPerInstanceConstants) {
  // Each instance moves a quarter of the target to the right and takes its
  // colour from the constant buffer through gl_InstanceID.
  const char* vs = R"(#version 450
layout(std140, binding = 0, row_major) uniform Instances {
  layout(offset = 0) vec4 colours[4];
};
in vec4 a_POSITION;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = a_POSITION + vec4(0.5 * float(gl_InstanceID), 0.0, 0.0, 0.0);
  v_COLOR0 = colours[gl_InstanceID];
}
)";
  const std::vector<Input> inputs = {{"POSITION", 0}};
  m_vs = VertexShader(vs, inputs);
  m_ps = PixelShader(d3dtest::kColourPS);
  // The layout is built from the same shader source and input list as the vertex shader, so that
  // the elements and the shader's attributes match.
  m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0}}, vs, inputs);
  // Two triangles covering x from -1 to -0.5 over the full height. The target is 2 units wide in
  // clip space, so this is a quarter of it. Instance 3 is moved by 1.5 and ends up at 0.5 to 1.
  const float quad[] = {-1, 1, 0.5f, -0.5f, 1, 0.5f, -1, -1, 0.5f, -0.5f, 1, 0.5f, -0.5f, -1, 0.5f, -1, -1, 0.5f};
  m_vertices = Buffer(quad, sizeof quad, D3D11_BIND_VERTEX_BUFFER);
  // 64 bytes are four vec4 of 16 bytes, the size of the std140 array in the shader. The discarding
  // Map below needs a buffer the CPU may write to.
  Ref<ID3D11Buffer> constants = Buffer(nullptr, 64, D3D11_BIND_CONSTANT_BUFFER, true);
  const float colours[16] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  D3D11_MAPPED_SUBRESOURCE mapped{};
  // A discarding Map gives no promise about the old contents, so the buffer has to be written in
  // full. The 16 floats do fill its 64 bytes.
  ASSERT_EQ(m_context->Map(constants.get(), 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped), S_OK);
  std::memcpy(mapped.pData, colours, sizeof colours);
  m_context->Unmap(constants.get(), 0);

  m_context->VSSetShader(m_vs.get(), nullptr, 0);
  m_context->PSSetShader(m_ps.get(), nullptr, 0);
  m_context->IASetInputLayout(m_layout.get());
  ID3D11Buffer* vb[] = {m_vertices.get()};
  // The stride is three floats. The shader declares a vec4, whose missing w component is filled
  // with 1, so the position needs no perspective divide.
  const UINT stride = 12, offset = 0;
  m_context->IASetVertexBuffers(0, 1, vb, &stride, &offset);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  ID3D11Buffer* cb[] = {constants.get()};
  m_context->VSSetConstantBuffers(0, 1, cb);
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(6, 4, 0, 0);
  const std::vector<uint8_t> px = Pixels();
  const std::array<std::array<int, 4>, 4> want = {
      {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};
  // Each instance covers four pixel columns, and the samples at 2, 6, 10 and 14 lie well inside
  // them, away from the edges.
  for (UINT column = 0; column < 4; ++column) EXPECT_TRUE(Near(Pixel(px, column * 4 + 2, 5), want[column]));
}

TEST_F(D3DDrawTest, PerInstanceVertexDataStartsAtTheStartInstance) {
  const char* vs = R"(#version 450
in vec4 a_POSITION;
in vec4 a_COLOR;
in float a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  gl_Position = a_POSITION + vec4(a_TEXCOORD0, 0.0, 0.0, 0.0);
  v_COLOR0 = a_COLOR;
}
)";
  const std::vector<Input> inputs = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
  m_vs = VertexShader(vs, inputs);
  m_ps = PixelShader(d3dtest::kColourPS);
  // Slot 0 advances per vertex; slot 1 advances once per instance, because its step rate is 1. The
  // colour takes bytes 0 to 3 of slot 1, so the appended float lands at byte 4, where Instance
  // keeps its shift.
  m_layout = Layout(
      {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
       {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 1, 0, D3D11_INPUT_PER_INSTANCE_DATA, 1},
       {"TEXCOORD", 0, DXGI_FORMAT_R32_FLOAT, 1, D3D11_APPEND_ALIGNED_ELEMENT, D3D11_INPUT_PER_INSTANCE_DATA, 1}},
      vs, inputs);
  // Stops here if the layout was refused, since the draw below would have nothing to feed the
  // shader with.
  ASSERT_TRUE(m_layout);
  // A quarter-width column at the left; each instance shifts it.
  const float corners[] = {-1, 1, 0.5f, -0.5f, 1, 0.5f, -0.5f, -1, 0.5f, -1, -1, 0.5f};
  m_vertices = Buffer(corners, sizeof corners, D3D11_BIND_VERTEX_BUFFER);
  // Four bytes and a float make 8 bytes without padding. The offsets in the layout above and the
  // stride of slot 1 depend on this arrangement.
  struct Instance {
    uint8_t r, g, b, a;
    float shift;
  };
  // The first entry is red with no shift. The draw begins at instance 1, so red must not show up
  // anywhere.
  const Instance instances[] = {{255, 0, 0, 255, 0.0f}, {0, 255, 0, 255, 0.5f}, {0, 0, 255, 255, 1.0f}};
  Ref<ID3D11Buffer> perInstance = Buffer(instances, sizeof instances, D3D11_BIND_VERTEX_BUFFER);
  const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
  Ref<ID3D11Buffer> ib = Buffer(indices, sizeof indices, D3D11_BIND_INDEX_BUFFER);

  m_context->VSSetShader(m_vs.get(), nullptr, 0);
  m_context->PSSetShader(m_ps.get(), nullptr, 0);
  m_context->IASetInputLayout(m_layout.get());
  ID3D11Buffer* vbs[] = {m_vertices.get(), perInstance.get()};
  const UINT strides[] = {12, sizeof(Instance)}, offsets[] = {0, 0};
  m_context->IASetVertexBuffers(0, 2, vbs, strides, offsets);
  m_context->IASetIndexBuffer(ib.get(), DXGI_FORMAT_R16_UINT, 0);
  m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
  Clear(0, 0, 0, 1);
  // Start instance 1 selects entries 1 and 2 of slot 1. Green is shifted by 0.5 to x from -0.5 to
  // 0, columns 4 to 7; blue is shifted by 1 to x from 0 to 0.5, columns 8 to 11.
  m_context->DrawIndexedInstanced(6, 2, 0, 0, 1);  // instances 1 and 2
  const std::vector<uint8_t> px = Pixels();
  // Columns 0 to 3 would be red if the start instance were ignored.
  EXPECT_TRUE(Near(Pixel(px, 2, 8), kBlack));
  EXPECT_TRUE(Near(Pixel(px, 6, 8), {0, 255, 0, 255}));
  EXPECT_TRUE(Near(Pixel(px, 10, 8), {0, 0, 255, 255}));
  EXPECT_TRUE(Near(Pixel(px, 14, 8), kBlack));
}

// A 2x2 texture drawn over a 4x4 target: texel (0, 0) red, (1, 0) green,
// (0, 1) blue, (1, 1) white; given as blue, green, red, alpha bytes.
class D3DSampleTest : public D3DDrawTest {
 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // tested again here before a target is made on a device that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    // With 4x4 pixels each texel of the 2x2 texture covers a block of 2x2 pixels, so the expected
    // values can be worked out by hand.
    MakeTarget(4, 4);
  }

  // Draws the texture over the whole target with the given filter and returns the pixels. The
  // checks inside are EXPECT because the ASSERT macros return without a value and can't be used in
  // a function that returns a vector.
  std::vector<uint8_t> DrawWith(D3D11_FILTER filter) {
    const char* vs = R"(#version 450
in vec4 a_POSITION;
in vec2 a_TEXCOORD0;
layout(location = 2) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = a_POSITION;
  v_TEXCOORD0 = a_TEXCOORD0;
}
)";
    const char* ps = R"(#version 450
layout(binding = 0) uniform sampler2D texture0;
layout(location = 2) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() { o_TARGET = texture(texture0, v_TEXCOORD0); }
)";
    const std::vector<Input> inputs = {{"POSITION", 0}, {"TEXCOORD", 0}};
    m_vs = VertexShader(vs, inputs);
    m_ps = PixelShader(ps);
    m_layout = Layout({{"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
                       {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 8, D3D11_INPUT_PER_VERTEX_DATA, 0}},
                      vs, inputs);
    // Each vertex is x, y, u, v. The top left corner has u, v of 0, 0 and v grows downwards, so
    // the first row of texels appears at the top of the target.
    const float strip[] = {-1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1};
    m_vertices = Buffer(strip, sizeof strip, D3D11_BIND_VERTEX_BUFFER);
    const uint8_t texels[] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
    // The row pitch is 8 bytes: two texels of four bytes.
    const D3D11_SUBRESOURCE_DATA init{texels, 8, 0};
    Ref<ID3D11Texture2D> texture =
        Texture2D(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE, 0, &init);
    Ref<ID3D11ShaderResourceView> view;
    EXPECT_EQ(m_device->CreateShaderResourceView(texture.get(), nullptr, view.Out()), S_OK);
    // Clamping matters to the linear filter. The outermost pixel centres sample beyond the centres
    // of the edge texels, and wrapping would blend in the opposite side there.
    D3D11_SAMPLER_DESC sd{filter,
                          D3D11_TEXTURE_ADDRESS_CLAMP,
                          D3D11_TEXTURE_ADDRESS_CLAMP,
                          D3D11_TEXTURE_ADDRESS_CLAMP,
                          0,
                          1,
                          D3D11_COMPARISON_NEVER,
                          {1, 1, 1, 1},
                          -D3D11_FLOAT32_MAX,
                          D3D11_FLOAT32_MAX};
    Ref<ID3D11SamplerState> sampler;
    EXPECT_EQ(m_device->CreateSamplerState(&sd, sampler.Out()), S_OK);

    m_context->VSSetShader(m_vs.get(), nullptr, 0);
    m_context->PSSetShader(m_ps.get(), nullptr, 0);
    m_context->IASetInputLayout(m_layout.get());
    ID3D11Buffer* vb[] = {m_vertices.get()};
    const UINT stride = 16, offset = 0;
    m_context->IASetVertexBuffers(0, 1, vb, &stride, &offset);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11ShaderResourceView* views[] = {view.get()};
    m_context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler.get()};
    m_context->PSSetSamplers(0, 1, samplers);
    // Clears to zero alpha, which no texel has, so a pixel the strip misses can't pass for a
    // sampled one.
    Clear(0, 0, 0, 0);
    m_context->DrawInstanced(4, 1, 0, 0);
    return Pixels();
  }
};

// Indexed by row, column and channel, in the red, green, blue, alpha order of the checks, although
// the upload is in blue-first order. The values are floats so that the linear test can weight them
// without conversions.
constexpr std::array<float, 4> kTexels[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}},
                                                {{0, 0, 255, 255}, {255, 255, 255, 255}}};

TEST_F(D3DSampleTest, PointSamplerReadsTheNearestTexel) {
  const std::vector<uint8_t> px = DrawWith(D3D11_FILTER_MIN_MAG_MIP_POINT);
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      // Halving the pixel position gives the texel: pixel (3, 0) reads kTexels[0][1], green.
      const auto& t = kTexels[y / 2][x / 2];
      EXPECT_TRUE(Near(Pixel(px, x, y), {int(t[0]), int(t[1]), int(t[2]), int(t[3])})) << x << ", " << y;
    }
}

TEST_F(D3DSampleTest, LinearSamplerBlendsNeighbours) {
  const std::vector<uint8_t> px = DrawWith(D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  // Pixel centres fall at texel coordinates -0.25, 0.25, 0.75 and 1.25;
  // clamping keeps the edge texels whole.
  const float weight[4] = {0.0f, 0.25f, 0.75f, 1.0f};  // share of texel 1
  for (UINT y = 0; y < 4; ++y)
    for (UINT x = 0; x < 4; ++x) {
      std::array<int, 4> want{};
      for (int c = 0; c < 4; ++c) {
        const float wx = weight[x], wy = weight[y];
        // Blends along x within both texel rows first and then along y between them. For pixel (1,
        // 0), wx is 0.25 and wy is 0, so red is 255 * 0.75 = 191.25 and green is 255 * 0.25 =
        // 63.75.
        const float top = kTexels[0][0][c] * (1 - wx) + kTexels[0][1][c] * wx;
        const float bottom = kTexels[1][0][c] * (1 - wx) + kTexels[1][1][c] * wx;
        // Rounds to the nearest value, so 63.75 is expected as 64; a bare cast would cut it to 63.
        want[c] = static_cast<int>(std::lround(top * (1 - wy) + bottom * wy));
      }
      EXPECT_TRUE(Near(Pixel(px, x, y), want)) << x << ", " << y;
    }
}

}  // namespace

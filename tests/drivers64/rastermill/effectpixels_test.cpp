// What the built-in effects draw: their shaders and constant buffers bound
// directly on the context (the driver's own draw path binds them the same
// way), the frame read back.
#include <array>

#include "drivers64/rastermill/effect.h"
#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;
using rastermill::ComRef;
using rastermill::D3DEffect;

// The values are the indices that BuiltinEffect takes, so their order has to follow the driver's:
// four vertex effects, then two pixel effects.
enum Builtin { kVs2d = 0, kVs3dPC = 1, kVs3dPT = 2, kVs3dPCT = 3, kPs = 4, kPsPC = 5 };

// The null semantic name ends an element list; Draw appends this entry, so tests pass their lists
// without it.
constexpr D3D11_INPUT_ELEMENT_DESC kEnd = {nullptr, 0, DXGI_FORMAT_UNKNOWN, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0};

D3D11_INPUT_ELEMENT_DESC Element(const char* semantic, DXGI_FORMAT format, UINT offset) {
  return {semantic, 0, format, 0, offset, D3D11_INPUT_PER_VERTEX_DATA, 0};
}

// Each test sets its effect parameters, then calls Begin, Draw and ReadFrame in that order and
// compares single pixels. Positions are derived from m_width and m_height, so the checks follow
// whatever size mode 0 gives.
class EffectPixelsTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from there; without this check the
    // driver would be made with no window.
    if (HasFatalFailure() || IsSkipped()) return;
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    for (int i = 0; i < CDirectX::kBuiltinEffectCount; ++i) ASSERT_NE(m_d->BuiltinEffect(i), nullptr) << i;
  }

  D3DEffect* Effect(Builtin b) const { return static_cast<D3DEffect*>(m_d->BuiltinEffect(b)); }

  // A black frame, no depth test, no blending.
  void Begin() {
    ASSERT_EQ(m_d->Clear(1), 1);
    ID3D11DeviceContext* context = m_d->Context();
    context->OMSetDepthStencilState(m_d->States().DepthStencil(3), 0);
    const float factor[4] = {};
    // The mask has all bits set, so no sample is left out of the write.
    context->OMSetBlendState(m_d->States().Blend(0), factor, 0xFFFFFFFFu);
  }

  // Draws the vertices as a triangle list with the two effects.
  void Draw(D3DEffect* vs, D3DEffect* ps, const std::vector<float>& vertices, UINT stride, int32_t format,
            const std::vector<D3D11_INPUT_ELEMENT_DESC>& elements) {
    ID3D11Device* device = m_d->Device();
    ID3D11DeviceContext* context = m_d->Context();
    // An immutable buffer can't be written later, so the vertices are handed over at creation and
    // each draw makes a buffer of its own.
    const D3D11_BUFFER_DESC desc{
        static_cast<UINT>(vertices.size() * sizeof(float)), D3D11_USAGE_IMMUTABLE, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{vertices.data(), 0, 0};
    ComRef<ID3D11Buffer> buffer;
    ASSERT_EQ(device->CreateBuffer(&desc, &data, buffer.Out()), S_OK);
    std::vector<D3D11_INPUT_ELEMENT_DESC> list = elements;
    list.push_back(kEnd);
    // The effect keeps its layouts by format, so within one effect a format value has to stand for
    // one element list only.
    ID3D11InputLayout* layout = vs->GetInputLayout(device, format, list.data());
    ASSERT_NE(layout, nullptr) << m_log.Text();
    // Setters change only the effect's copy of its constants; without the upload the shader would
    // read the old values.
    vs->UploadConstants(context);
    ps->UploadConstants(context);
    const UINT offset = 0;
    context->IASetInputLayout(layout);
    context->IASetVertexBuffers(0, 1, buffer.Address(), &stride, &offset);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    ID3D11Buffer* constants = vs->ConstantBuffer();
    context->VSSetConstantBuffers(0, 1, &constants);
    context->VSSetShader(vs->VertexShader(), nullptr, 0);
    context->PSSetShader(ps->PixelShader(), nullptr, 0);
    // The vertex count is the byte size over the stride: 21 floats are 84 bytes, and at a stride
    // of 28 that makes 3 vertices.
    context->DrawInstanced(static_cast<UINT>(vertices.size() * sizeof(float) / stride), 1, 0, 0);
  }

  void ReadFrame() {
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
    ASSERT_EQ(width, m_width);
    ASSERT_EQ(height, m_height);
  }
  // Red, green and blue of a pixel of the frame read last.
  std::array<int, 3> Rgb(UINT x, UINT y) const {
    // Rows are taken as tightly packed, four bytes a pixel: at a width of 640, pixel (10, 30)
    // starts at (30 * 640 + 10) * 4 = 76840. The bytes lie as blue, green, red, hence the reversed
    // order below.
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    return {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
  }
  void ExpectRgb(UINT x, UINT y, std::array<int, 3> want, int tolerance = 2) const {
    const std::array<int, 3> got = Rgb(x, y);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], want[c], tolerance) << "pixel " << x << "," << y << " channel " << c;
  }
  GKGLEffectHandle Handle(Builtin effect, const char* name) const {
    GKGLEffectHandle h;
    // A missing name fails the test but doesn't stop it; the handle is returned either way.
    EXPECT_EQ(Effect(effect)->GetParameterByName(name, &h), 1) << name;
    return h;
  }

  CDirectX* m_d = nullptr;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(EffectPixelsTest, PositionAndColourAreTransformedByTheRowsOfMvp) {
  // Red, green and blue corners; at the centre each weighs a third.
  const std::vector<float> triangle = {-0.5f, -0.5f, 0.5f, 1, 0, 0, 1,  //
                                       0.0f,  0.5f,  0.5f, 0, 1, 0, 1,  //
                                       0.5f,  -0.5f, 0.5f, 0, 0, 1, 1};
  const std::vector<D3D11_INPUT_ELEMENT_DESC> elements = {Element("POSITION", DXGI_FORMAT_R32G32B32_FLOAT, 0),
                                                          Element("COLOR", DXGI_FORMAT_R32G32B32A32_FLOAT, 12)};
  D3DEffect* vs = Effect(kVs3dPC);
  const GKGLEffectHandle mvp = Handle(kVs3dPC, "mvp");
  Matrix4 m = Matrix4::Identity();
  ASSERT_EQ(vs->SetMatrix(&mvp, &m, nullptr, 0), 1);
  Begin();
  Draw(vs, Effect(kPsPC), triangle, 28, 0x42, elements);
  ReadFrame();
  // The centre is at (0, -1/6) in clip space.
  const UINT centreY = m_height * 7 / 12;
  // Clip y of -1/6 lies (1 + 1/6) / 2 = 7/12 of the height from the top. Equal weights give 255 /
  // 3 = 85 a channel; the wider tolerance allows for a pixel centre that isn't exactly the
  // triangle's centre.
  ExpectRgb(m_width / 2, centreY, {85, 85, 85}, 4);
  ExpectRgb(0, 0, {0, 0, 0});
  // The apex at clip y 0.5 is a quarter of the way down, so an eighth is above the triangle.
  ExpectRgb(m_width / 2, m_height / 8, {0, 0, 0});

  // Row 0 of (1, 0, 0, 0.5) moves x by half the clip space: element 3 of
  // the matrix is the first row's last.
  m.m[0][3] = 0.5f;
  ASSERT_EQ(vs->SetMatrix(&mvp, &m, nullptr, 0), 1);
  Begin();
  Draw(vs, Effect(kPsPC), triangle, 28, 0x42, elements);
  ReadFrame();
  // The centre moves from clip x 0 to 0.5, which is three quarters of the width.
  ExpectRgb(m_width * 3 / 4, centreY, {85, 85, 85}, 4);
  // This pixel, at clip x -0.2, was inside the triangle before the move, whose left edge was at
  // -1/3 on this row. It is black now because that edge has moved to 1/6.
  ExpectRgb(m_width * 2 / 5, centreY, {0, 0, 0});
}

TEST_F(EffectPixelsTest, TheScalerPutsAVertexGivenInPixelsOnThatPixel) {
  D3DEffect* vs = Effect(kVs2d);
  const GKGLEffectHandle scaler = Handle(kVs2d, "scaler");
  // Scales a span of width pixels to the 2 units of clip space. The y factor is negative because
  // pixel rows count downwards while clip y points up.
  const float scale[4] = {2.0f / static_cast<float>(m_width), -2.0f / static_cast<float>(m_height), 1, 1};
  ASSERT_EQ(vs->SetFloat4(&scaler, scale, nullptr, 0), 1);
  // The pixels 10-19 across and 30-39 down, in white.
  auto v = [](float x, float y) { return std::vector<float>{x, y, 0, 1, 1, 1, 1, 1, 0, 0}; };
  std::vector<float> quad;
  for (const auto& [x, y] :
       {std::pair{10.f, 30.f}, {20.f, 30.f}, {20.f, 40.f}, {10.f, 30.f}, {20.f, 40.f}, {10.f, 40.f}}) {
    const std::vector<float> one = v(x, y);
    quad.insert(quad.end(), one.begin(), one.end());
  }
  Begin();
  // A vertex is ten floats, 40 bytes: four of position at 0, four of colour at 16 and two of
  // texture coordinate at 32.
  Draw(vs, Effect(kPsPC), quad, 40, 0x1C4,
       {Element("POSITION", DXGI_FORMAT_R32G32B32A32_FLOAT, 0), Element("COLOR", DXGI_FORMAT_R32G32B32A32_FLOAT, 16),
        Element("TEXCOORD", DXGI_FORMAT_R32G32_FLOAT, 32)});
  ReadFrame();
  for (const auto& [x, y] : {std::pair{10u, 30u}, {19u, 30u}, {10u, 39u}, {19u, 39u}, {15u, 35u}})
    ExpectRgb(x, y, {255, 255, 255});
  // One pixel beyond each side: left, above, right, below. The edge at x = 20 covers pixel 19,
  // whose centre is 19.5, but not pixel 20 with its centre at 20.5.
  for (const auto& [x, y] : {std::pair{9u, 30u}, {10u, 29u}, {20u, 35u}, {15u, 40u}}) ExpectRgb(x, y, {0, 0, 0});
}

TEST_F(EffectPixelsTest, TheTexturedPixelShaderMultipliesTheTextureByTheColour) {
  ID3D11Device* device = m_d->Device();
  ID3D11DeviceContext* context = m_d->Context();
  // Red, green / blue, white; rows of blue, green, red, alpha bytes.
  const uint8_t texels[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};
  D3D11_TEXTURE2D_DESC desc{};
  desc.Width = 2;
  desc.Height = 2;
  desc.MipLevels = 1;
  desc.ArraySize = 1;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  desc.SampleDesc = {1, 0};
  desc.Usage = D3D11_USAGE_DEFAULT;
  desc.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  // A row is two texels of four bytes, so the pitch is 8 and the whole image 16 bytes.
  const D3D11_SUBRESOURCE_DATA data{texels, 8, 16};
  ComRef<ID3D11Texture2D> texture;
  ComRef<ID3D11ShaderResourceView> view;
  ASSERT_EQ(device->CreateTexture2D(&desc, &data, texture.Out()), S_OK);
  ASSERT_EQ(device->CreateShaderResourceView(texture.Get(), nullptr, view.Out()), S_OK);
  D3D11_SAMPLER_DESC point{};
  // Point sampling makes each quadrant of the target show one texel unmixed; linear filtering
  // would blend neighbours and upset the exact colours expected below.
  point.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
  point.AddressU = point.AddressV = point.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
  point.MaxAnisotropy = 1;
  point.ComparisonFunc = D3D11_COMPARISON_NEVER;
  point.MaxLOD = 1000.0f;
  ComRef<ID3D11SamplerState> sampler;
  ASSERT_EQ(device->CreateSamplerState(&point, sampler.Out()), S_OK);
  // The handle's index is the texture stage, which is why the view and the sampler go to slot 0.
  EXPECT_EQ(Handle(kPs, "SimpleTexture").index, 0);
  context->PSSetShaderResources(0, 1, view.Address());
  context->PSSetSamplers(0, 1, sampler.Address());

  // The whole target, texture coordinates (0, 0) at the top left.
  std::vector<float> quad;
  const float c[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  for (const auto& [x, y, u, w] : {std::array<float, 4>{-1, 1, 0, 0},
                                   {1, 1, 1, 0},
                                   {1, -1, 1, 1},
                                   std::array<float, 4>{-1, 1, 0, 0},
                                   {1, -1, 1, 1},
                                   {-1, -1, 0, 1}})
    quad.insert(quad.end(), {x, y, 0.5f, c[0], c[1], c[2], c[3], u, w});
  // The vertices are already in clip space, so the identity leaves them where they are.
  const Matrix4 identity = Matrix4::Identity();
  const GKGLEffectHandle mvp = Handle(kVs3dPCT, "mvp");
  ASSERT_EQ(Effect(kVs3dPCT)->SetMatrix(&mvp, &identity, nullptr, 0), 1);
  Begin();
  // The stride of 36 bytes is three floats of position, four of colour and two of texture
  // coordinate.
  Draw(Effect(kVs3dPCT), Effect(kPs), quad, 36, 0x142,
       {Element("POSITION", DXGI_FORMAT_R32G32B32_FLOAT, 0), Element("COLOR", DXGI_FORMAT_R32G32B32A32_FLOAT, 12),
        Element("TEXCOORD", DXGI_FORMAT_R32G32_FLOAT, 28)});
  ReadFrame();
  const UINT left = m_width / 4, right = m_width * 3 / 4, top = m_height / 4, bottom = m_height * 3 / 4;
  // Each result is texel times colour: green 0.5 * 255 = 127.5 gives 128 and blue 0.25 * 255 =
  // 63.75 gives 64. The white texel at the bottom right shows the colour itself.
  ExpectRgb(left, top, {255, 0, 0});
  ExpectRgb(right, top, {0, 128, 0});
  ExpectRgb(left, bottom, {0, 0, 64});
  ExpectRgb(right, bottom, {255, 128, 64});

  // The same quad with the colour of "diffuse" instead of the vertices'.
  const GKGLEffectHandle diffuse = Handle(kVs3dPT, "diffuse");
  const float half[4] = {0.5f, 0.5f, 1.0f, 1.0f};
  // The mvp handle came from the other vertex effect; it serves here because both keep their
  // matrix at offset 0.
  ASSERT_EQ(Effect(kVs3dPT)->SetMatrix(&mvp, &identity, nullptr, 0), 1);
  ASSERT_EQ(Effect(kVs3dPT)->SetFloat4(&diffuse, half, nullptr, 0), 1);
  Begin();
  // The list leaves out the colour at bytes 12 to 27, while the stride stays 36, so the same
  // vertices can be reused. The differing element list goes with a different format value.
  Draw(Effect(kVs3dPT), Effect(kPs), quad, 36, 0x102,
       {Element("POSITION", DXGI_FORMAT_R32G32B32_FLOAT, 0), Element("TEXCOORD", DXGI_FORMAT_R32G32_FLOAT, 28)});
  ReadFrame();
  // The red texel times 0.5 gives 128; the vertices' red of 1.0 would have given 255.
  ExpectRgb(left, top, {128, 0, 0});
  ExpectRgb(right, bottom, {128, 128, 255});
}

}  // namespace
}  // namespace rmtest

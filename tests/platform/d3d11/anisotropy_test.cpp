// Anisotropic sampling: a single-level render target is sampled without
// anisotropy (it is drawn back flat, where anisotropy adds nothing a
// single bilinear probe does not give, at several times the cost on a
// software rasteriser), while images, with or without a mip chain, keep the
// anisotropy their sampler asks, as on a graphics card. On the software
// rasteriser itself every sampler filters flat.
#include <random>
#include <string>

#include "tests/platform/d3d11/drawfixture.h"

namespace {

using d3dtest::D3DDrawTest;
using d3dtest::Ref;
using shaderbundle::Input;

constexpr UINT kSource = 64;  // texels a side

enum class Source { kRenderTarget, kImage, kMipChain };

// Noise of a fixed seed, blue, green, red, alpha; each next level the mean
// of four texels of the one before.
std::vector<std::vector<uint8_t>> NoiseLevels(UINT levels) {
  std::mt19937 random(4141);
  std::vector<std::vector<uint8_t>> out(1, std::vector<uint8_t>(kSource * kSource * 4));
  for (size_t i = 0; i < out[0].size(); ++i) out[0][i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(random() & 0xFF);
  for (UINT level = 1, size = kSource / 2; level < levels; ++level, size /= 2) {
    const std::vector<uint8_t>& above = out.back();
    std::vector<uint8_t> next(size_t{size} * size * 4);
    for (UINT y = 0; y < size; ++y)
      for (UINT x = 0; x < size; ++x)
        for (UINT c = 0; c < 4; ++c) {
          auto at = [&](UINT ax, UINT ay) { return above[(size_t{ay} * size * 2 + ax) * 4 + c]; };
          next[(size_t{y} * size + x) * 4 + c] = static_cast<uint8_t>(
              (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4);
        }
    out.push_back(std::move(next));
  }
  return out;
}

class D3DAnisotropyTest : public D3DDrawTest {
 protected:
  void SetUp() override {
    D3DDrawTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Anisotropy as a graphics card filters, whatever this machine has.
    kd3d11::Config config = kd3d11::GetConfig();
    config.softwareAnisotropy = true;
    kd3d11::SetConfig(config);
    D3D11_SAMPLER_DESC probe{D3D11_FILTER_ANISOTROPIC,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             D3D11_TEXTURE_ADDRESS_WRAP,
                             0,
                             16,
                             D3D11_COMPARISON_NEVER,
                             {1, 1, 1, 1},
                             -D3D11_FLOAT32_MAX,
                             D3D11_FLOAT32_MAX};
    ASSERT_EQ(m_device->CreateSamplerState(&probe, m_anisotropic.Out()), S_OK);
    probe.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    probe.MaxAnisotropy = 1;
    ASSERT_EQ(m_device->CreateSamplerState(&probe, m_linear.Out()), S_OK);
    MakeTarget(kSource, kSource);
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
  }

  // The source texture: every level given, as the plug-in makes its images
  // (a render target's texels arrive as it is created, as a frame drawn into
  // it would leave them).
  Ref<ID3D11ShaderResourceView> MakeSource(Source kind) {
    const UINT levels = kind == Source::kMipChain ? 7 : 1;
    const std::vector<std::vector<uint8_t>> texels = NoiseLevels(levels);
    std::vector<D3D11_SUBRESOURCE_DATA> init;
    for (UINT level = 0; level < levels; ++level) init.push_back({texels[level].data(), (kSource >> level) * 4, 0});
    const UINT bind =
        D3D11_BIND_SHADER_RESOURCE | (kind == Source::kRenderTarget ? static_cast<UINT>(D3D11_BIND_RENDER_TARGET) : 0u);
    m_source =
        Texture2D(kSource, kSource, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, bind, 0, init.data(), levels);
    Ref<ID3D11ShaderResourceView> view;
    EXPECT_EQ(m_device->CreateShaderResourceView(m_source.get(), nullptr, view.Out()), S_OK);
    return view;
  }

  // The whole source drawn into the top left width x height pixels of the
  // target.
  std::vector<uint8_t> Draw(ID3D11ShaderResourceView* view, ID3D11SamplerState* sampler, UINT width, UINT height) {
    const float right = -1 + 2.0f * static_cast<float>(width) / kSource;
    const float bottom = 1 - 2.0f * static_cast<float>(height) / kSource;
    const float strip[] = {-1, 1, 0, 0, right, 1, 1, 0, -1, bottom, 0, 1, right, bottom, 1, 1};
    m_vertices = Buffer(strip, sizeof strip, D3D11_BIND_VERTEX_BUFFER);
    m_context->VSSetShader(m_vs.get(), nullptr, 0);
    m_context->PSSetShader(m_ps.get(), nullptr, 0);
    m_context->IASetInputLayout(m_layout.get());
    ID3D11Buffer* vb[] = {m_vertices.get()};
    const UINT stride = 16, offset = 0;
    m_context->IASetVertexBuffers(0, 1, vb, &stride, &offset);
    m_context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    ID3D11ShaderResourceView* views[] = {view};
    m_context->PSSetShaderResources(0, 1, views);
    ID3D11SamplerState* samplers[] = {sampler};
    m_context->PSSetSamplers(0, 1, samplers);
    Clear(0, 0, 0, 0);
    m_context->DrawInstanced(4, 1, 0, 0);
    return Pixels();
  }

  // Whether the device is Mesa's software rasteriser.
  bool SoftwareRasteriser() {
    Ref<IDXGIAdapter1> adapter;
    DXGI_ADAPTER_DESC1 desc{};
    if (m_factory->EnumAdapters1(0, adapter.Out()) != S_OK || adapter->GetDesc1(&desc) != S_OK) return false;
    std::string name;
    for (const WCHAR c : desc.Description) {
      if (!c) break;
      name.push_back(static_cast<char>(c));
    }
    return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
  }

  Ref<ID3D11SamplerState> m_anisotropic, m_linear;
  Ref<ID3D11Texture2D> m_source;
};

// Squeezed to a sixteenth of its height, the footprint is sixteen times
// longer than wide: there anisotropic filtering reads along its length.
constexpr UINT kSqueezedHeight = kSource / 16;

TEST_F(D3DAnisotropyTest, ImagesKeepTheirAnisotropy) {
  for (const Source kind : {Source::kImage, Source::kMipChain}) {
    SCOPED_TRACE(kind == Source::kImage ? "one level" : "mip chain");
    Ref<ID3D11ShaderResourceView> view = MakeSource(kind);
    const std::vector<uint8_t> anisotropic = Draw(view.get(), m_anisotropic.get(), kSource, kSqueezedHeight);
    const std::vector<uint8_t> linear = Draw(view.get(), m_linear.get(), kSource, kSqueezedHeight);
    ASSERT_EQ(anisotropic.size(), linear.size());
    EXPECT_NE(anisotropic, linear) << "the anisotropic sampler filtered as the linear one";
  }
}

TEST_F(D3DAnisotropyTest, SingleLevelRenderTargetsAreSampledFlat) {
  // Even where anisotropy would tell (drawn squeezed), a render target is
  // read as the linear sampler reads it.
  Ref<ID3D11ShaderResourceView> target = MakeSource(Source::kRenderTarget);
  const std::vector<uint8_t> linear = Draw(target.get(), m_linear.get(), kSource, kSqueezedHeight);
  EXPECT_EQ(Draw(target.get(), m_anisotropic.get(), kSource, kSqueezedHeight), linear);
  // The same sampler object, bound all along, reads an image drawn next
  // anisotropically again: only the texture changed.
  Ref<ID3D11ShaderResourceView> image = MakeSource(Source::kImage);
  const std::vector<uint8_t> anisotropic = Draw(image.get(), m_anisotropic.get(), kSource, kSqueezedHeight);
  EXPECT_NE(anisotropic, Draw(image.get(), m_linear.get(), kSource, kSqueezedHeight));
}

// The software rasteriser's own anisotropic filter takes as many samples as
// the footprint asks, however many the sampler allows: a textured triangle
// seen edge-on kept one draw busy for half a minute. Its anisotropic
// samplers filter as linear ones, images included.
TEST_F(D3DAnisotropyTest, OnTheSoftwareRasteriserSamplersFilterFlat) {
  if (!SoftwareRasteriser()) GTEST_SKIP() << "a graphics card filters anisotropically at a bounded cost";
  kd3d11::ResetConfig();
  D3D11_SAMPLER_DESC desc{};
  m_anisotropic->GetDesc(&desc);
  for (const UINT most : {2u, 16u}) {
    desc.MaxAnisotropy = most;
    Ref<ID3D11SamplerState> anisotropic;
    ASSERT_EQ(m_device->CreateSamplerState(&desc, anisotropic.Out()), S_OK);
    for (const Source kind : {Source::kImage, Source::kMipChain}) {
      SCOPED_TRACE(testing::Message() << (kind == Source::kImage ? "one level" : "mip chain") << ", at most " << most);
      Ref<ID3D11ShaderResourceView> view = MakeSource(kind);
      EXPECT_EQ(Draw(view.get(), anisotropic.get(), kSource, kSqueezedHeight),
                Draw(view.get(), m_linear.get(), kSource, kSqueezedHeight));
    }
  }
}

}  // namespace

// Clears of the back buffer and of other targets, read back through staging
// copies, multisample resolves and the layer's own read-back.
#include <cmath>
#include <cstring>

#include "tests/platform/d3d11/d3dfixture.h"

namespace {

using d3dtest::D3DTest;
using d3dtest::Ref;

// Compares four bytes in memory order: blue, green, red, alpha. The slack of one step covers
// rounding on the way from float to byte: 0.5 * 255 is 127.5, which may be stored as 127 or 128.
void ExpectNear(const uint8_t* bgra, int b, int g, int r, int a) {
  EXPECT_NEAR(bgra[0], b, 1);
  EXPECT_NEAR(bgra[1], g, 1);
  EXPECT_NEAR(bgra[2], r, 1);
  EXPECT_NEAR(bgra[3], a, 1);
}

TEST_F(D3DTest, ClearedBackBufferReadsBackAsBgra) {
  MakeSwapChain(64, 48);
  Ref<ID3D11Texture2D> backBuffer;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid()), S_OK);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(backBuffer.get(), nullptr, rtv.Out()), S_OK);
  ID3D11RenderTargetView* targets[] = {rtv.get()};
  m_context->OMSetRenderTargets(1, targets, nullptr);
  // The clear colour is given red first, while the texels come back blue first: blue 0.75 * 255 =
  // 191.25 is expected as 191 in byte 0, red 0.25 * 255 = 63.75 as 64 in byte 2.
  const FLOAT color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  m_context->ClearRenderTargetView(rtv.get(), color);

  UINT pitch = 0;
  const std::vector<uint8_t> texels = ReadBack(backBuffer.get(), &pitch);
  // Rows without padding (256 bytes each) let the loop below index the texels as one run.
  ASSERT_EQ(pitch, 64u * 4);
  ASSERT_EQ(texels.size(), 64u * 4 * 48);
  // A step of 61 texels is just under the row width of 64, so each of the 48 rows is sampled at
  // least once, and the column shifts from sample to sample (0, 61, 58, ...).
  for (size_t i = 0; i < texels.size(); i += 4 * 61) {
    SCOPED_TRACE(i);
    ExpectNear(&texels[i & ~size_t{3}], 191, 128, 64, 255);
  }

  std::vector<uint8_t> direct;
  UINT w = 0, h = 0;
  // Read before Present, which may leave the contents of the back buffer undefined. Both paths
  // read the same stored texels, so they must agree exactly, with no rounding slack.
  ASSERT_EQ(kd3d11::ReadBackBuffer(m_swapChain.get(), direct, w, h), S_OK);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 48u);
  EXPECT_EQ(direct, texels);
  EXPECT_EQ(m_swapChain->Present(1, 0), S_OK);
  // The count of one also shows that the read-back above does not count as a present.
  EXPECT_EQ(kd3d11::PresentCount(m_swapChain.get()), 1u);
}

TEST_F(D3DTest, MultisampledBackBufferResolvesToTheClearColour) {
  UINT levels = 0;
  // An unsupported sample count is reported as success with zero levels, so the call must succeed
  // even where the test is then skipped.
  ASSERT_EQ(m_device->CheckMultisampleQualityLevels(DXGI_FORMAT_B8G8R8A8_UNORM, 4, &levels), S_OK);
  if (levels == 0) GTEST_SKIP() << "no 4x multisampling";
  MakeSwapChain(32, 32, 4);
  Ref<ID3D11Texture2D> backBuffer;
  ASSERT_EQ(m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, backBuffer.OutVoid()), S_OK);
  D3D11_TEXTURE2D_DESC desc{};
  backBuffer->GetDesc(&desc);
  EXPECT_EQ(desc.SampleDesc.Count, 4u);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(backBuffer.get(), nullptr, rtv.Out()), S_OK);
  D3D11_RENDER_TARGET_VIEW_DESC viewDesc{};
  rtv->GetDesc(&viewDesc);
  // With no view description given, the dimension has to follow from the texture's sample count.
  EXPECT_EQ(viewDesc.ViewDimension, D3D11_RTV_DIMENSION_TEXTURE2DMS);
  const FLOAT color[4] = {1.0f, 0.0f, 0.5f, 0.25f};
  m_context->ClearRenderTargetView(rtv.get(), color);

  // A multisampled texture cannot be mapped or copied to a single-sample one, so it is resolved
  // into this texture first. All samples hold the same colour, so averaging them leaves it
  // unchanged.
  Ref<ID3D11Texture2D> single =
      Texture2D(32, 32, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_SHADER_RESOURCE);
  m_context->ResolveSubresource(single.get(), 0, backBuffer.get(), 0, DXGI_FORMAT_B8G8R8A8_UNORM);
  const std::vector<uint8_t> texels = ReadBack(single.get());
  ASSERT_EQ(texels.size(), 32u * 32 * 4);
  ExpectNear(&texels[0], 128, 0, 255, 64);
  ExpectNear(&texels[texels.size() - 4], 128, 0, 255, 64);

  std::vector<uint8_t> direct;
  UINT w = 0, h = 0;
  // Here the layer's read-back has to resolve the samples itself and match the explicit resolve
  // byte for byte.
  ASSERT_EQ(kd3d11::ReadBackBuffer(m_swapChain.get(), direct, w, h), S_OK);
  EXPECT_EQ(direct, texels);
}

TEST_F(D3DTest, DepthStencilClearReadsBack) {
  Ref<ID3D11Texture2D> depth =
      Texture2D(8, 8, DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL);
  Ref<ID3D11DepthStencilView> dsv;
  ASSERT_EQ(m_device->CreateDepthStencilView(depth.get(), nullptr, dsv.Out()), S_OK);
  m_context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 0.5f, 0x5A);
  std::vector<uint8_t> texels = ReadBack(depth.get());
  ASSERT_EQ(texels.size(), 8u * 8 * 4);
  uint32_t v;
  std::memcpy(&v, texels.data(), 4);
  // Depth in the low 24 bits, stencil in the top byte.
  EXPECT_EQ(v >> 24, 0x5Au);
  // Half of 0xFFFFFF is 8388607.5, so either rounding passes.
  EXPECT_NEAR(static_cast<double>(v & 0xFFFFFF), 0.5 * 0xFFFFFF, 2.0);
  // A stencil-only clear leaves depth alone.
  m_context->ClearDepthStencilView(dsv.get(), D3D11_CLEAR_STENCIL, 1.0f, 0x11);
  texels = ReadBack(depth.get());
  std::memcpy(&v, texels.data(), 4);
  EXPECT_EQ(v >> 24, 0x11u);
  // The stencil-only clear was handed a depth of 1.0; had it been applied, these bits would read
  // 0xFFFFFF.
  EXPECT_NEAR(static_cast<double>(v & 0xFFFFFF), 0.5 * 0xFFFFFF, 2.0);
}

TEST_F(D3DTest, TargetsAreBoundAndClearedState) {
  Ref<ID3D11Texture2D> colour =
      Texture2D(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
  Ref<ID3D11RenderTargetView> rtv;
  ASSERT_EQ(m_device->CreateRenderTargetView(colour.get(), nullptr, rtv.Out()), S_OK);
  ID3D11RenderTargetView* targets[] = {rtv.get()};
  m_context->OMSetRenderTargets(1, targets, nullptr);
  Ref<ID3D11RenderTargetView> bound;
  m_context->OMGetRenderTargets(1, bound.Out(), nullptr);
  EXPECT_EQ(bound.get(), rtv.get());
  m_context->ClearState();
  m_context->OMGetRenderTargets(1, bound.Out(), nullptr);
  EXPECT_FALSE(bound);
  // Red lands in the first byte of an RGBA texture.
  const FLOAT red[4] = {1, 0, 0, 1};
  // The view is no longer bound here: a clear acts on the view it is given, not on the bound
  // targets.
  m_context->ClearRenderTargetView(rtv.get(), red);
  const std::vector<uint8_t> texels = ReadBack(colour.get());
  ASSERT_EQ(texels.size(), 64u);
  EXPECT_EQ(texels[0], 255);
  EXPECT_EQ(texels[1], 0);
  EXPECT_EQ(texels[2], 0);
  EXPECT_EQ(texels[3], 255);
}

}  // namespace

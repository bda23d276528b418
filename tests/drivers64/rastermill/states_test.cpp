// The fixed state objects, the default sampler and the white texture a
// device is given.
#include <cfloat>

#include "tests/drivers64/rastermill/driverfixture.h"

namespace rmtest {
namespace {

using rastermill::CDirectX;

// Reads each state object's description back from the device and compares it with a table whose
// row number is the index callers pass, so reordering either side breaks the match. It ends by
// closing the display, to check that the accessors then give null.
TEST_F(DriverTest, TheFixedStatesAreMadeWithTheDevice) {
  CDirectX* driver = MakeDriverWithMode(0);
  const rastermill::PipelineStates& states = driver->States();

  // Bit 0 of the index picks front-face culling and bit 1 turns the scissor on: index 3 culls
  // front faces with the scissor test.
  const struct {
    D3D11_CULL_MODE cull;
    BOOL scissor;
  } rasterizers[4] = {
      {D3D11_CULL_BACK, FALSE}, {D3D11_CULL_FRONT, FALSE}, {D3D11_CULL_BACK, TRUE}, {D3D11_CULL_FRONT, TRUE}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(states.Rasterizer(i), nullptr);
    D3D11_RASTERIZER_DESC d{};
    states.Rasterizer(i)->GetDesc(&d);
    EXPECT_EQ(d.FillMode, D3D11_FILL_SOLID);
    EXPECT_EQ(d.CullMode, rasterizers[i].cull);
    EXPECT_EQ(d.ScissorEnable, rasterizers[i].scissor);
    // Clockwise triangles therefore count as front faces, which gives the two cull modes above
    // their meaning.
    EXPECT_FALSE(d.FrontCounterClockwise);
    EXPECT_TRUE(d.DepthClipEnable);
    EXPECT_FALSE(d.MultisampleEnable);
    EXPECT_FALSE(d.AntialiasedLineEnable);
  }
  EXPECT_EQ(states.CurrentRasterizer(), states.Rasterizer(0));

  // Bit 0 of the index turns the depth test off and bit 1 masks writes, so index 2 tests against
  // depth but leaves it unchanged. Direct3D also writes no depth while the test is off, so index 1
  // writes none despite its full mask.
  const struct {
    BOOL test;
    D3D11_DEPTH_WRITE_MASK write;
  } depths[4] = {{TRUE, D3D11_DEPTH_WRITE_MASK_ALL},
                 {FALSE, D3D11_DEPTH_WRITE_MASK_ALL},
                 {TRUE, D3D11_DEPTH_WRITE_MASK_ZERO},
                 {FALSE, D3D11_DEPTH_WRITE_MASK_ZERO}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(states.DepthStencil(i), nullptr);
    D3D11_DEPTH_STENCIL_DESC d{};
    states.DepthStencil(i)->GetDesc(&d);
    EXPECT_EQ(d.DepthEnable, depths[i].test);
    EXPECT_EQ(d.DepthWriteMask, depths[i].write);
    EXPECT_EQ(d.DepthFunc, D3D11_COMPARISON_LESS_EQUAL);
    EXPECT_FALSE(d.StencilEnable);
    EXPECT_EQ(d.StencilReadMask, 0xFF);
    EXPECT_EQ(d.StencilWriteMask, 0xFF);
    EXPECT_EQ(d.FrontFace.StencilFunc, D3D11_COMPARISON_ALWAYS);
    EXPECT_EQ(d.BackFace.StencilPassOp, D3D11_STENCIL_OP_KEEP);
  }

  // With source colour 0.5, source alpha 0.5 and 0.4 in the target, the rows give 0.5, 0.25 + 0.4
  // = 0.65, 0.25 + 0.2 = 0.45, 0.5 + 0.2 = 0.7 and 0.5 + 0.4 = 0.9. The fourth suits colours
  // already multiplied by their alpha.
  const struct {
    BOOL on;
    D3D11_BLEND source, destination;
  } blends[5] = {{FALSE, D3D11_BLEND_ONE, D3D11_BLEND_ZERO},
                 {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE},
                 {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA},
                 {TRUE, D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA},
                 {TRUE, D3D11_BLEND_ONE, D3D11_BLEND_ONE}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(states.Blend(i), nullptr);
    D3D11_BLEND_DESC d{};
    states.Blend(i)->GetDesc(&d);
    EXPECT_FALSE(d.AlphaToCoverageEnable);
    EXPECT_FALSE(d.IndependentBlendEnable);
    // With independent blending off, entry 0 governs every bound render target.
    const D3D11_RENDER_TARGET_BLEND_DESC& t = d.RenderTarget[0];
    EXPECT_EQ(t.BlendEnable, blends[i].on);
    EXPECT_EQ(t.SrcBlend, blends[i].source);
    EXPECT_EQ(t.DestBlend, blends[i].destination);
    EXPECT_EQ(t.BlendOp, D3D11_BLEND_OP_ADD);
    // One and zero make the source alpha replace the target's, whichever colour blend is in use.
    EXPECT_EQ(t.SrcBlendAlpha, D3D11_BLEND_ONE);
    EXPECT_EQ(t.DestBlendAlpha, D3D11_BLEND_ZERO);
    EXPECT_EQ(t.BlendOpAlpha, D3D11_BLEND_OP_ADD);
    EXPECT_EQ(t.RenderTargetWriteMask, D3D11_COLOR_WRITE_ENABLE_ALL);
  }

  ASSERT_NE(states.DefaultSampler(), nullptr);
  D3D11_SAMPLER_DESC sampler{};
  states.DefaultSampler()->GetDesc(&sampler);
  EXPECT_EQ(sampler.Filter, D3D11_FILTER_MIN_MAG_MIP_LINEAR);
  EXPECT_EQ(sampler.AddressU, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(sampler.AddressW, D3D11_TEXTURE_ADDRESS_CLAMP);
  EXPECT_EQ(sampler.MaxAnisotropy, 1u);
  EXPECT_EQ(sampler.ComparisonFunc, D3D11_COMPARISON_NEVER);
  EXPECT_EQ(sampler.BorderColor[3], 1.0f);
  EXPECT_EQ(sampler.MinLOD, -FLT_MAX);
  EXPECT_EQ(sampler.MaxLOD, FLT_MAX);

  // The white texture: one white texel.
  ASSERT_NE(driver->WhiteTexture(), nullptr);
  // GetResource adds a reference, so it is released below once the texels are read.
  ID3D11Resource* resource = nullptr;
  driver->WhiteTexture()->GetResource(&resource);
  ASSERT_NE(resource, nullptr);
  std::vector<uint8_t> texels;
  EXPECT_EQ(kd3d11::ReadDecodedTexels(static_cast<ID3D11Texture2D*>(resource), 0, texels), S_OK);
  resource->Release();
  // Comparing the whole vector also checks the size: four bytes are a single texel.
  EXPECT_EQ(texels, (std::vector<uint8_t>{255, 255, 255, 255}));

  driver->CloseDisplay();
  // The states reference is still used here, so the driver object must outlive its closed display.
  EXPECT_EQ(states.Rasterizer(0), nullptr);
  EXPECT_EQ(states.Blend(4), nullptr);
  EXPECT_EQ(states.DefaultSampler(), nullptr);
  EXPECT_EQ(driver->WhiteTexture(), nullptr);
}

TEST_F(DriverTest, ASizeChangeSetsTheViewportAndTheFirstRasterizerState) {
  m_ini.Set("version", 3);
  m_ini.Set("windowmode", 1);
  CDirectX* driver = MakeDriverWithMode(0);
  // Tracing starts after the driver is made and is cleared at once, so the counts cover only the
  // calls OnSize makes.
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  driver->OnSize(0, 1024, 768);
  EXPECT_EQ(kd3d11::TraceCount("RSSetViewports"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("RSSetState"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("OMSetRenderTargets"), 2u);  // unbound, then the new views
}

}  // namespace
}  // namespace rmtest

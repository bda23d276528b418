// Draws through the layer, read back: Direct3D's rows and winding, blending,
// depth, scissor, and the state cache.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/platform/d3d11/drawfixture.h"
#include "tests/support/heapbytes.h"

namespace {

using d3dtest::ColourVertex;
using d3dtest::D3DDrawTest;
using d3dtest::Near;
using d3dtest::Ref;

// Two clockwise triangles (as Direct3D sees the screen) covering the clip
// rectangle [x0, x1] x [y0, y1] at depth z.
std::vector<ColourVertex> Quad(float x0, float y0, float x1, float y1, float z, std::array<uint8_t, 4> c) {
  auto v = [&](float x, float y) { return ColourVertex{x, y, z, c[0], c[1], c[2], c[3]}; };
  return {v(x0, y1), v(x1, y1), v(x0, y0), v(x1, y1), v(x1, y0), v(x0, y0)};
}

Ref<ID3D11RasterizerState> Rasterizer(ID3D11Device* device, D3D11_CULL_MODE cull, BOOL frontCCW, BOOL scissor = FALSE) {
  const D3D11_RASTERIZER_DESC d{D3D11_FILL_SOLID, cull, frontCCW, 0, 0, 0, TRUE, scissor, FALSE, FALSE};
  Ref<ID3D11RasterizerState> state;
  EXPECT_EQ(device->CreateRasterizerState(&d, state.Out()), S_OK);
  return state;
}

TEST_F(D3DDrawTest, ClipCoordinatesLandInDirect3DRows) {
  // The top-left quarter of clip space: +y is up in clip space, row 0 is the
  // top row of the target.
  UseColourPipeline(Quad(-1, 0, 0, 1, 0.5f, {255, 0, 0, 255}));
  Clear(0, 0, 1, 1);
  m_context->DrawInstanced(6, 1, 0, 0);
  const std::vector<uint8_t> px = Pixels();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      const bool inside = x < kSize / 2 && y < kSize / 2;
      ASSERT_TRUE(
          Near(Pixel(px, x, y), inside ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 0, 255, 255}))
          << "at " << x << ", " << y;
    }
}

TEST_F(D3DDrawTest, CullingFollowsDirect3DWinding) {
  const std::vector<ColourVertex> clockwise = Quad(-1, -1, 1, 1, 0.5f, {0, 255, 0, 255});
  std::vector<ColourVertex> counter = clockwise;
  std::swap(counter[1], counter[2]);
  std::swap(counter[4], counter[5]);
  struct Case {
    D3D11_CULL_MODE cull;
    BOOL frontCCW;
    bool drawnClockwise, drawnCounter;
  };
  const Case cases[] = {
      {D3D11_CULL_BACK, FALSE, true, false}, {D3D11_CULL_FRONT, FALSE, false, true},
      {D3D11_CULL_NONE, FALSE, true, true},  {D3D11_CULL_BACK, TRUE, false, true},
      {D3D11_CULL_FRONT, TRUE, true, false},
  };
  for (const Case& c : cases) {
    for (const bool isClockwise : {true, false}) {
      SCOPED_TRACE(testing::Message() << "cull " << c.cull << " frontCCW " << c.frontCCW << " clockwise "
                                      << isClockwise);
      UseColourPipeline(isClockwise ? clockwise : counter);
      Ref<ID3D11RasterizerState> rs = Rasterizer(m_device.get(), c.cull, c.frontCCW);
      m_context->RSSetState(rs.get());
      Clear(0, 0, 0, 1);
      m_context->DrawInstanced(6, 1, 0, 0);
      const bool drawn = isClockwise ? c.drawnClockwise : c.drawnCounter;
      EXPECT_TRUE(
          Near(Pixel(Pixels(), 8, 8), drawn ? std::array<int, 4>{0, 255, 0, 255} : std::array<int, 4>{0, 0, 0, 255}));
    }
  }
  // No state bound: Direct3D's default culls back faces, clockwise is front.
  m_context->RSSetState(nullptr);
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(6, 1, 0, 0);  // the counter-clockwise quad is still bound
  EXPECT_TRUE(Near(Pixel(Pixels(), 8, 8), {0, 0, 0, 255}));
}

struct BlendCase {
  const char* name;
  D3D11_BLEND src, dst;
  D3D11_BLEND_OP op;
  UINT8 writeMask;
  // Expected colour from source s, destination d and blend factor f (0-1).
  float (*rgb)(float s, float sa, float d, float f);
};

TEST_F(D3DDrawTest, BlendStatesGiveTheExpectedPixels) {
  const std::array<uint8_t, 4> src = {200, 100, 50, 64};
  const std::array<float, 4> dst = {100 / 255.0f, 50 / 255.0f, 200 / 255.0f, 128 / 255.0f};
  const float factor = 0.25f;
  const BlendCase cases[] = {
      {"off", D3D11_BLEND_ONE, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 15,
       [](float s, float, float, float) { return s; }},
      {"additive", D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, 15,
       [](float s, float a, float d, float) { return s * a + d; }},
      {"alpha", D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 15,
       [](float s, float a, float d, float) { return s * a + d * (1 - a); }},
      {"premultiplied", D3D11_BLEND_ONE, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 15,
       [](float s, float a, float d, float) { return s + d * (1 - a); }},
      {"one one", D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_ADD, 15,
       [](float s, float, float d, float) { return s + d; }},
      {"multiply", D3D11_BLEND_DEST_COLOR, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, 15,
       [](float s, float, float d, float) { return s * d; }},
      {"reverse subtract", D3D11_BLEND_ONE, D3D11_BLEND_ONE, D3D11_BLEND_OP_REV_SUBTRACT, 15,
       [](float s, float, float d, float) { return d - s; }},
      {"blend factor", D3D11_BLEND_BLEND_FACTOR, D3D11_BLEND_INV_BLEND_FACTOR, D3D11_BLEND_OP_ADD, 15,
       [](float s, float, float d, float f) { return s * f + d * (1 - f); }},
  };
  UseColourPipeline(Quad(-1, -1, 1, 1, 0.5f, src));
  const float sa = src[3] / 255.0f;
  for (const BlendCase& c : cases) {
    SCOPED_TRACE(c.name);
    D3D11_BLEND_DESC d{};
    d.RenderTarget[0] = {c.src != D3D11_BLEND_ONE || c.dst != D3D11_BLEND_ZERO,
                         c.src,
                         c.dst,
                         c.op,
                         D3D11_BLEND_ONE,
                         D3D11_BLEND_ZERO,
                         D3D11_BLEND_OP_ADD,
                         c.writeMask};
    Ref<ID3D11BlendState> bs;
    ASSERT_EQ(m_device->CreateBlendState(&d, bs.Out()), S_OK);
    const FLOAT blendFactor[4] = {factor, factor, factor, factor};
    m_context->OMSetBlendState(bs.get(), blendFactor, 0xffffffff);
    Clear(dst[0], dst[1], dst[2], dst[3]);
    m_context->DrawInstanced(6, 1, 0, 0);
    std::array<int, 4> want{};
    for (int i = 0; i < 3; ++i) {
      const float v = std::clamp(c.rgb(src[i] / 255.0f, sa, dst[i], factor), 0.0f, 1.0f);
      want[i] = static_cast<int>(std::lround(v * 255));
    }
    want[3] = src[3];  // alpha: one, zero
    EXPECT_TRUE(Near(Pixel(Pixels(), 5, 9), want));
  }
  // A write mask keeps the channels it leaves out.
  D3D11_BLEND_DESC masked{};
  masked.RenderTarget[0] = {FALSE,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_BLEND_ONE,
                            D3D11_BLEND_ZERO,
                            D3D11_BLEND_OP_ADD,
                            D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_ALPHA};
  Ref<ID3D11BlendState> bs;
  ASSERT_EQ(m_device->CreateBlendState(&masked, bs.Out()), S_OK);
  m_context->OMSetBlendState(bs.get(), nullptr, 0xffffffff);
  Clear(dst[0], dst[1], dst[2], dst[3]);
  m_context->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Pixel(Pixels(), 0, 0), {200, 50, 200, 64}));
}

TEST_F(D3DDrawTest, DepthLessEqualWithWritesOnAndOff) {
  const std::vector<ColourVertex> red = Quad(-1, -1, 1, 1, 0.5f, {255, 0, 0, 255});
  const std::vector<ColourVertex> green = Quad(-1, -1, 1, 1, 0.7f, {0, 255, 0, 255});
  const std::vector<ColourVertex> blue = Quad(-1, -1, 1, 1, 0.5f, {0, 0, 255, 255});
  std::vector<ColourVertex> all = red;
  all.insert(all.end(), green.begin(), green.end());
  all.insert(all.end(), blue.begin(), blue.end());
  UseColourPipeline(all);
  for (const bool write : {true, false}) {
    SCOPED_TRACE(write ? "writes" : "no writes");
    const D3D11_DEPTH_STENCILOP_DESC keep{D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                          D3D11_COMPARISON_ALWAYS};
    const D3D11_DEPTH_STENCIL_DESC d{TRUE,
                                     write ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO,
                                     D3D11_COMPARISON_LESS_EQUAL,
                                     FALSE,
                                     0xFF,
                                     0xFF,
                                     keep,
                                     keep};
    Ref<ID3D11DepthStencilState> ds;
    ASSERT_EQ(m_device->CreateDepthStencilState(&d, ds.Out()), S_OK);
    m_context->OMSetDepthStencilState(ds.get(), 0);
    Clear(0, 0, 0, 1);
    m_context->DrawInstanced(6, 1, 0, 0);  // red at 0.5
    m_context->DrawInstanced(6, 1, 6, 0);  // green at 0.7: behind red only where red wrote depth
    EXPECT_TRUE(
        Near(Pixel(Pixels(), 3, 3), write ? std::array<int, 4>{255, 0, 0, 255} : std::array<int, 4>{0, 255, 0, 255}));
    if (write) {
      m_context->DrawInstanced(6, 1, 12, 0);  // blue at 0.5 passes where depth equals
      EXPECT_TRUE(Near(Pixel(Pixels(), 3, 3), {0, 0, 255, 255}));
    }
  }
}

TEST_F(D3DDrawTest, ScissorClipsDrawsButNotClears) {
  UseColourPipeline(Quad(-1, -1, 1, 1, 0.5f, {255, 255, 0, 255}));
  Ref<ID3D11RasterizerState> rs = Rasterizer(m_device.get(), D3D11_CULL_BACK, FALSE, TRUE);
  m_context->RSSetState(rs.get());
  const D3D11_RECT rect{4, 2, 12, 6};
  m_context->RSSetScissorRects(1, &rect);
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(6, 1, 0, 0);
  const std::vector<uint8_t> px = Pixels();
  for (UINT y = 0; y < kSize; ++y)
    for (UINT x = 0; x < kSize; ++x) {
      const bool inside = x >= 4 && x < 12 && y >= 2 && y < 6;
      ASSERT_TRUE(
          Near(Pixel(px, x, y), inside ? std::array<int, 4>{255, 255, 0, 255} : std::array<int, 4>{0, 0, 0, 255}))
          << "at " << x << ", " << y;
    }
  // A clear after a scissored draw still covers the whole target, and the
  // next draw, with nothing changed, is clipped again.
  Clear(0, 1, 0, 1);
  EXPECT_TRUE(Near(Pixel(Pixels(), 15, 15), {0, 255, 0, 255}));
  m_context->DrawInstanced(6, 1, 0, 0);
  const std::vector<uint8_t> again = Pixels();
  EXPECT_TRUE(Near(Pixel(again, 15, 15), {0, 255, 0, 255}));
  EXPECT_TRUE(Near(Pixel(again, 5, 3), {255, 255, 0, 255}));
}

TEST_F(D3DDrawTest, ClearsReachOnlyTheirOwnTarget) {
  // Two targets bound: clearing the second leaves the first as drawn, and
  // a target not bound at all is cleared too.
  Ref<ID3D11Texture2D> second =
      Texture2D(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
  Ref<ID3D11Texture2D> loose =
      Texture2D(kSize, kSize, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET);
  Ref<ID3D11RenderTargetView> secondView, looseView;
  ASSERT_EQ(m_device->CreateRenderTargetView(second.get(), nullptr, secondView.Out()), S_OK);
  ASSERT_EQ(m_device->CreateRenderTargetView(loose.get(), nullptr, looseView.Out()), S_OK);
  ID3D11RenderTargetView* targets[] = {m_rtv.get(), secondView.get()};
  m_context->OMSetRenderTargets(2, targets, m_dsv.get());
  UseColourPipeline(Quad(-1, -1, 1, 1, 0.5f, {255, 0, 0, 255}));
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(6, 1, 0, 0);
  const FLOAT green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  m_context->ClearRenderTargetView(secondView.get(), green);
  m_context->ClearRenderTargetView(looseView.get(), blue);
  EXPECT_TRUE(Near(Pixel(Pixels(), 7, 7), {255, 0, 0, 255}));
  const std::vector<uint8_t> secondTexels = ReadBack(second.get());
  ASSERT_GE(secondTexels.size(), 4u);
  EXPECT_EQ(secondTexels[1], 255);
  const std::vector<uint8_t> looseTexels = ReadBack(loose.get());
  ASSERT_GE(looseTexels.size(), 4u);
  EXPECT_EQ(looseTexels[2], 255);
  // The bound depth buffer clears through the same path: a draw at 0.5
  // passes after a clear to 1 and fails after a clear to 0.
  m_context->ClearDepthStencilView(m_dsv.get(), D3D11_CLEAR_DEPTH, 0.0f, 0);
  m_context->ClearRenderTargetView(m_rtv.get(), blue);
  m_context->DrawInstanced(6, 1, 0, 0);
  EXPECT_TRUE(Near(Pixel(Pixels(), 7, 7), {0, 0, 255, 255}));
}

TEST_F(D3DDrawTest, UnchangedStateIsNotIssuedAgain) {
  UseColourPipeline(Quad(-1, -1, 1, 1, 0.5f, {255, 0, 0, 255}));
  Clear(0, 0, 0, 1);
  m_context->DrawInstanced(6, 1, 0, 0);
  auto glCalls = [] {
    std::vector<std::string> calls;
    for (const std::string& e : kd3d11::TraceEntries())
      if (e.rfind("gl", 0) == 0) calls.push_back(e);
    return calls;
  };
  kd3d11::EnableTrace(true);
  kd3d11::ClearTrace();
  m_context->DrawInstanced(6, 1, 0, 0);
  EXPECT_EQ(kd3d11::TraceCount("DrawInstanced"), 1u);
  EXPECT_TRUE(glCalls().empty()) << glCalls().front();

  // A new blend state issues only what differs from the last.
  D3D11_BLEND_DESC d{};
  d.RenderTarget[0] = {TRUE,
                       D3D11_BLEND_SRC_ALPHA,
                       D3D11_BLEND_INV_SRC_ALPHA,
                       D3D11_BLEND_OP_ADD,
                       D3D11_BLEND_ONE,
                       D3D11_BLEND_ZERO,
                       D3D11_BLEND_OP_ADD,
                       D3D11_COLOR_WRITE_ENABLE_ALL};
  Ref<ID3D11BlendState> bs;
  ASSERT_EQ(m_device->CreateBlendState(&d, bs.Out()), S_OK);
  m_context->OMSetBlendState(bs.get(), nullptr, 0xffffffff);
  kd3d11::ClearTrace();
  m_context->DrawInstanced(6, 1, 0, 0);
  // One target is bound: one draw buffer's switch and factors, two calls.
  const std::vector<std::string> expected = {"glEnablei", "glBlendFuncSeparatei"};
  EXPECT_EQ(glCalls(), expected);
  // And back to the default state, the same two.
  m_context->OMSetBlendState(nullptr, nullptr, 0xffffffff);
  kd3d11::ClearTrace();
  m_context->DrawInstanced(6, 1, 0, 0);
  const std::vector<std::string> back = {"glDisablei", "glBlendFuncSeparatei"};
  EXPECT_EQ(glCalls(), back);
  m_context->OMSetBlendState(bs.get(), nullptr, 0xffffffff);
  m_context->DrawInstanced(6, 1, 0, 0);

  // A clear resets the write mask and scissor behind the draw; the next draw
  // sets back only those.
  Clear(0, 0, 0, 1);
  kd3d11::ClearTrace();
  m_context->DrawInstanced(6, 1, 0, 0);
  for (const std::string& call : glCalls())
    EXPECT_TRUE(call == "glDepthMask" || call == "glStencilMask" || call == "glScissorTest" || call == "glColorMaski")
        << call;
}

// Frames presented without a display are handed to the driver like swapped
// ones: their commands do not pile up in it frame after frame (a software
// rasteriser held on to every unflushed frame's draws).
TEST_F(D3DDrawTest, HeadlessPresentsDoNotPileUpFramesInTheDriver) {
  MakeSwapChain(64, 64);
  UseColourPipeline(Quad(-1, -1, 1, 1, 0.5f, {255, 0, 0, 255}));
  auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      Clear(0, 0, 1, 1);
      for (int draw = 0; draw < 50; ++draw) m_context->DrawInstanced(6, 1, 0, 0);
      ASSERT_EQ(m_swapChain->Present(0, 0), S_OK);
    }
  };
  frames(100);
  const size_t before = kestest::HeapBytesInUse();
  frames(1500);
  const size_t after = kestest::HeapBytesInUse();
  // Piled up, these frames hold some 30 MB.
  EXPECT_LT(after, before + (8u << 20)) << "the heap grew from " << before << " to " << after << " bytes";
}

}  // namespace

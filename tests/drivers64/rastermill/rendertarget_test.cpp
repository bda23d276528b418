// Render targets, the frame copy of bit-6 textures after a clear, and frame
// read-back.
#include <vector>

#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/texturefixture.h"

namespace rmtest {
namespace {

using rastermill::TextureRecord;

class RenderTargetTest : public MaterialTest {
 protected:
  GKGLTexture* Make(uint32_t flags, int32_t width = 4, int32_t height = 4) {
    GImage image;
    // Render targets and frame copies are made empty; others need texels.
    const bool empty = flags & 0x42;
    FillImage(image, GIMAGE_8888, 2, width, height,
              empty ? std::vector<uint8_t>{} : std::vector<uint8_t>(static_cast<size_t>(width) * height * 4, 0x80));
    GKGLTexture* t = m_d->CreateTexture(&image, static_cast<int32_t>(flags));
    EXPECT_NE(t, nullptr) << m_log.Text();
    return t;
  }
  void Clear(float r, float g, float b) {
    m_d->SetClearColor(r, g, b, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  // Blue-green-red of a locked frame's pixel.
  static std::vector<int> Bgr(const void* pixels, int32_t pitch, int x, int y) {
    const auto* p = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(y) * pitch + 4 * x;
    return {p[0], p[1], p[2]};
  }
};

TEST_F(RenderTargetTest, ATargetEmptiesTheStagesAndTheBackBufferDoesNot) {
  GKGLTexture* target = Make(0x2, 64, 32);
  GKGLTexture* plain = Make(0);
  // Counted from the first selection on: D24S8 has 8.
  const int32_t backStencil = 8;
  m_d->BindTexture(3, plain);
  ASSERT_NE(m_d->StageView(3), nullptr);
  m_d->SetRenderTarget(target, 0);
  for (int stage = 0; stage < rastermill::CDirectX::kTextureStages; ++stage) EXPECT_EQ(m_d->StageView(stage), nullptr);
  float w = 0, h = 0;
  m_d->GetRenderSize(&w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(m_d->GetStencilBits(), backStencil);  // the same depth format at the target's size

  m_d->BindTexture(3, plain);
  m_d->SetRenderTarget(nullptr, 0);
  EXPECT_NE(m_d->StageView(3), nullptr);
  m_d->GetRenderSize(&w, &h);
  EXPECT_EQ(w, static_cast<float>(m_d->SwapChainDesc().BufferDesc.Width));

  // Bit 12: no depth buffer, so no stencil.
  GKGLTexture* noDepth = Make(0x1002, 16, 16);
  m_d->SetRenderTarget(noDepth, 0);
  EXPECT_EQ(m_d->GetStencilBits(), 0);
  // A handle the driver does not know changes nothing.
  GKGLTexture* stranger = reinterpret_cast<GKGLTexture*>(&w);
  m_d->SetRenderTarget(stranger, 0);
  m_d->GetRenderSize(&w, &h);
  EXPECT_EQ(w, 16);
  m_d->SetRenderTarget(nullptr, 0);
  EXPECT_EQ(m_d->GetStencilBits(), backStencil);
}

TEST_F(RenderTargetTest, LeavingAMultisampledTargetResolvesIt) {
  GKGLTexture* target = Make(0x802, 32, 32);
  ASSERT_NE(m_d->ListedTexture(target)->singleSample.Get(), nullptr);
  m_d->SetRenderTarget(target, 0);
  kd3d11::EnableTrace(true);
  m_d->SetRenderTarget(target, 0);  // the same one again: nothing
  EXPECT_EQ(kd3d11::TraceCount("ResolveSubresource"), 0u);
  m_d->SetRenderTarget(nullptr, 0);
  EXPECT_EQ(kd3d11::TraceCount("ResolveSubresource"), 1u);
  m_d->SetRenderTarget(nullptr, 0);
  EXPECT_EQ(kd3d11::TraceCount("ResolveSubresource"), 1u);
}

TEST_F(RenderTargetTest, AFrameCopyIsTakenOnceAfterEachClear) {
  GKGLTexture* copy = Make(0x40);
  GKGLTexture* plain = Make(0);
  Clear(0, 0, 1);
  kd3d11::EnableTrace(true);
  m_d->BindTexture(0, copy);
  m_d->BindTexture(0, plain);
  m_d->BindTexture(0, copy);
  EXPECT_EQ(kd3d11::TraceCount("CopyResource"), 1u);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 3u);
  m_d->BindTexture(0, copy);
  EXPECT_EQ(kd3d11::TraceCount("PSSetShaderResources"), 3u);
  Clear(0, 0, 1);
  m_d->BindTexture(1, copy);
  EXPECT_EQ(kd3d11::TraceCount("CopyResource"), 2u);

  // With a target of another size current the copy is remade at its size.
  GKGLTexture* target = Make(0x2, 128, 96);
  m_d->SetRenderTarget(target, 0);
  Clear(1, 0, 0);
  m_d->BindTexture(0, copy);
  const TextureRecord* r = m_d->ListedTexture(copy);
  D3D11_TEXTURE2D_DESC desc{};
  static_cast<ID3D11Texture2D*>(r->texture.Get())->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 128u);
  EXPECT_EQ(desc.Height, 96u);
  EXPECT_EQ(m_d->StageView(0), r->view.Get());
  m_d->SetRenderTarget(nullptr, 0);
}

// A screen turned upright: the driver reports its larger side as the width
// (1920 x 1080) while what is drawn on the back buffer, copied from it or
// read back from it goes by the buffer as it stands (1080 x 1920), which the
// driver also tells on asking.
TEST_F(RenderTargetTest, AnUprightBackBufferIsDrawnCopiedAndReadBackAsItStands) {
  DestroyDriver();
  SetOutputModes({{1080, 1920}});
  m_d = MakeDriverWithMode(0);
  ASSERT_NE(m_d->Device(), nullptr);
  EXPECT_EQ(m_d->m_width, 1920);
  EXPECT_EQ(m_d->m_height, 1080);
  float w = 0, h = 0;
  m_d->GetRenderSize(&w, &h);
  EXPECT_EQ(w, 1080);
  EXPECT_EQ(h, 1920);
  int32_t size[2] = {};
  EXPECT_EQ(m_d->DriverCommand(kCommandBackBufferSize, size, nullptr), 1);
  EXPECT_EQ(size[0], 1080);
  EXPECT_EQ(size[1], 1920);
  EXPECT_EQ(m_d->DriverCommand(kCommandBackBufferSize, nullptr, nullptr), 0);

  // A red square placed in pixels low on the buffer shows there.
  Clear(0, 0, 1);
  SuperMaterial red;
  for (float& c : red.diffuse) c = 0;
  red.diffuse[0] = red.diffuse[3] = 1;
  m_d->SetMaterial(&red);
  std::vector<float> positions = {100, 1700, 0, 300, 1700, 0, 100, 1900, 0, 300, 1900, 0};
  std::vector<float> tex(8, 0.0f);
  TestPrimitive square(kPrimTriangleStrip | kPrimScreenSpace, 4);
  square->positions = positions.data();
  square->texcoords = tex.data();
  m_d->DrawPrimitive(square.get(), 1);
  m_d->SetMaterial(nullptr);

  // Read back whole, the reported size the picture's while locked.
  int32_t pitch = 0;
  const void* pixels = m_d->LockFrame(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_GE(pitch, 4 * 1080);
  EXPECT_EQ(m_d->m_width, 1080);
  EXPECT_EQ(m_d->m_height, 1920);
  EXPECT_EQ(Bgr(pixels, pitch, 200, 1800), (std::vector<int>{0, 0, 255}));
  for (const auto& [x, y] : {std::pair{0, 0}, {1079, 0}, {0, 1919}, {1079, 1919}, {200, 1600}})
    EXPECT_EQ(Bgr(pixels, pitch, x, y), (std::vector<int>{255, 0, 0})) << x << "," << y;
  EXPECT_EQ(m_d->UnlockFrame(), 0);
  EXPECT_EQ(m_d->m_width, 1920);
  EXPECT_EQ(m_d->m_height, 1080);

  // A frame copy is made at the buffer's size and taken from it.
  GKGLTexture* copy = Make(0x40);
  const TextureRecord* r = m_d->ListedTexture(copy);
  D3D11_TEXTURE2D_DESC desc{};
  static_cast<ID3D11Texture2D*>(r->texture.Get())->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1080u);
  EXPECT_EQ(desc.Height, 1920u);
  Clear(0, 1, 0);
  kd3d11::EnableTrace(true);
  m_d->BindTexture(0, copy);
  EXPECT_EQ(kd3d11::TraceCount("CopyResource"), 1u);
  EXPECT_EQ(m_d->StageView(0), r->view.Get());
  static_cast<ID3D11Texture2D*>(r->texture.Get())->GetDesc(&desc);
  EXPECT_EQ(desc.Width, 1080u);
  EXPECT_EQ(desc.Height, 1920u);
}

TEST_F(RenderTargetTest, LockFrameReadsTheClearedFrameBack) {
  Clear(1, 0, 0);
  int32_t pitch = 0;
  const void* pixels = m_d->LockFrame(&pitch);
  ASSERT_NE(pixels, nullptr);
  const int w = static_cast<int>(m_d->SwapChainDesc().BufferDesc.Width);
  const int h = static_cast<int>(m_d->SwapChainDesc().BufferDesc.Height);
  EXPECT_GE(pitch, 4 * w);
  for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(Bgr(pixels, pitch, x, y), (std::vector<int>{0, 0, 255})) << x << "," << y;
  EXPECT_EQ(m_d->LockFrame(&pitch), nullptr);  // one lock at a time
  EXPECT_EQ(m_d->UnlockFrame(), 0);

  // A render target: its own size while locked.
  GKGLTexture* target = Make(0x2, 512, 512);
  m_d->SetRenderTarget(target, 0);
  Clear(0, 1, 0);
  pixels = m_d->LockFrame(&pitch);
  ASSERT_NE(pixels, nullptr);
  EXPECT_GE(pitch, 4 * 512);
  EXPECT_EQ(Bgr(pixels, pitch, 511, 511)[1], 255);
  m_d->SetRenderTarget(nullptr, 0);
  float rw = 0, rh = 0;
  m_d->GetRenderSize(&rw, &rh);
  EXPECT_EQ(rw, 512);
  EXPECT_EQ(m_d->UnlockFrame(), 0);
  m_d->GetRenderSize(&rw, &rh);
  EXPECT_EQ(rw, static_cast<float>(w));
  EXPECT_EQ(rh, static_cast<float>(h));
}

}  // namespace
}  // namespace rmtest

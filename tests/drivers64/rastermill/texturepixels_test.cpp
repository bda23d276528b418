// Textures drawn by the built-in material programs through DrawVB: texels
// of an image, of an update, and of a BC1 DDS file, read back from the frame.
#include <array>

#include "gk/bcblock.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/texturefixture.h"

namespace rmtest {
namespace {

struct TexturedVertex {
  float x, y, z;
  float u, v;
};

class TexturePixelsTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    const Matrix4 identity = Matrix4::Identity();
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
    // White diffuse and nothing but the base map: program 21.
    for (float& c : m_material.diffuse) c = 1.0f;
    m_material.textures[kTextureBase] = &m_base;
  }

  // The texture over the whole frame, point-sampled.
  void DrawTexture(GKGLTexture* texture) {
    m_base.handle = texture;
    m_d->SetClearColor(0, 0, 1, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    const TexturedVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    GKGLVB* vb = Buffer(0x102, sizeof quad[0], quad, sizeof quad);
    ASSERT_NE(vb, nullptr);
    TestPrimitive strip(kPrimTriangleStrip, 4);
    m_d->SetMaterial(&m_material);
    m_d->DrawVB(vb, nullptr, strip.get(), 1);
    EXPECT_EQ(m_d->ChosenPixelProgram(), 21);
    m_d->FreeVB(vb);
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  }

  // The frame's blue-green-red at the centre of cell (x, y) of a grid.
  std::array<int, 3> Cell(UINT x, UINT y, UINT across, UINT down) const {
    const UINT px = (2 * x + 1) * m_width / (2 * across);
    const UINT py = (2 * y + 1) * m_height / (2 * down);
    const size_t at = (size_t{py} * m_width + px) * 4;
    return {m_frame[at], m_frame[at + 1], m_frame[at + 2]};
  }

  static constexpr uint32_t kPointFilter = 4u << 26;

  SuperMaterial m_material;
  SuperTexture m_base;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(TexturePixelsTest, ATwoByTwoTextureShowsItsFourTexels) {
  m_d->Settings().mipmapFiltering = 1;
  // Blue, green, red, alpha per texel.
  const std::vector<uint8_t> texels = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 40, 80, 120, 255};
  GImage image;
  FillImage(image, GIMAGE_8888, 2, 2, 2, texels);
  // Dynamic (bit 3): a texture the driver can write again.
  GKGLTexture* t = m_d->CreateTexture(&image, kPointFilter | 0x8);
  ASSERT_NE(t, nullptr) << m_log.Text();
  DrawTexture(t);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x) {
      const uint8_t* want = &texels[(y * 2 + x) * 4];
      const std::array<int, 3> got = Cell(x, y, 2, 2);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << "texel " << x << "," << y << " channel " << c;
    }

  // New texels show in the next frame.
  std::vector<uint8_t> update(16);
  for (size_t i = 0; i < update.size(); ++i) update[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : 10 + 15 * i);
  GImage next;
  FillImage(next, GIMAGE_8888, 2, 2, 2, update);
  ASSERT_EQ(m_d->UpdateTexture(&next, t), 1);
  DrawTexture(t);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 2; ++x) {
      const uint8_t* want = &update[(y * 2 + x) * 4];
      const std::array<int, 3> got = Cell(x, y, 2, 2);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << "updated texel " << x << "," << y;
    }
}

TEST_F(TexturePixelsTest, ABc1FileDrawsAsTheDecoderDecodesIt) {
  m_d->Settings().mipmapFiltering = 1;
  // An 8x8 file of four blocks with different end colours and indices.
  DdsBuilder b;
  b.width = b.height = 8;
  const uint8_t blocks[4][8] = {{0x00, 0xf8, 0x1f, 0x00, 0x1b, 0x6c, 0xb1, 0xe4},
                                {0xe0, 0x07, 0x00, 0xf8, 0xe4, 0xe4, 0x1b, 0x1b},
                                {0x1f, 0x00, 0xe0, 0x07, 0x55, 0xaa, 0xff, 0x00},
                                {0x10, 0x84, 0xff, 0xff, 0x4e, 0x93, 0x39, 0xc6}};
  b.texels.resize(sizeof blocks);
  std::memcpy(b.texels.data(), blocks, sizeof blocks);
  GImage image;
  FillImage(image, GIMAGE_DDS, 0, 8, 8, b.Build());
  GKGLTexture* t = m_d->CreateTexture(&image, kPointFilter);
  ASSERT_NE(t, nullptr) << m_log.Text();
  DrawTexture(t);

  std::vector<uint8_t> decoded(8 * 8 * 4);
  for (int k = 0; k < 4; ++k) DecodeBC1Block(blocks[k], &decoded[((k / 2) * 4 * 8 + (k % 2) * 4) * 4], 8 * 4);
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x) {
      const uint8_t* want = &decoded[(y * 8 + x) * 4];
      const std::array<int, 3> got = Cell(x, y, 8, 8);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 1) << "texel " << x << "," << y << " channel " << c;
    }
}

}  // namespace
}  // namespace rmtest

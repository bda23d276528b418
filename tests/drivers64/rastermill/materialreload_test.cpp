// A texture shared by name through the render supervisor, drawn in a
// material by the graphics plug-in, before and after a device reset that the
// supervisor answers by loading everything again.
#include <array>

#include "gk/gimage.h"
#include "gk/progressticker.h"
#include "gk/supervisor/supervisor.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/support/tempdir.h"

namespace rmtest {
namespace {

struct TexturedVertex {
  float x, y, z;
  float u, v;
};

class SupervisorMaterialPixels : public MaterialTest {
 protected:
  SupervisorMaterialPixels() : m_in(m_dir.path()) {}

  // The material over the whole frame; the frame read back.
  void DrawQuad(SuperMaterial* material) {
    const Matrix4 identity = Matrix4::Identity();
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
    material->LoadTextures();
    m_d->SetClearColor(0, 0, 1, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    const TexturedVertex quad[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
    GKGLVB* vb = Buffer(0x102, sizeof quad[0], quad, sizeof quad);
    ASSERT_NE(vb, nullptr);
    TestPrimitive strip(kPrimTriangleStrip, 4);
    m_d->SetMaterial(material);
    m_d->DrawVB(vb, nullptr, strip.get(), 1);
    m_d->FreeVB(vb);
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, m_width, m_height), S_OK);
  }

  // Blue, green, red at the centre of each quarter of the frame.
  std::vector<std::array<int, 3>> Quarters() const {
    std::vector<std::array<int, 3>> out;
    for (UINT y = 0; y < 2; ++y)
      for (UINT x = 0; x < 2; ++x) {
        const size_t at = (size_t{(2 * y + 1) * m_height / 4} * m_width + (2 * x + 1) * m_width / 4) * 4;
        out.push_back({m_frame[at], m_frame[at + 1], m_frame[at + 2]});
      }
    return out;
  }

  static constexpr int32_t kPointFilter = 4 << 26;

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;
  std::vector<uint8_t> m_frame;
  UINT m_width = 0;
  UINT m_height = 0;
};

TEST_F(SupervisorMaterialPixels, ANamedTextureDrawsItsTexelsBeforeAndAfterADeviceReset) {
  m_d->Settings().mipmapFiltering = 1;
  // Blue, green, red and a fourth byte per texel, as the file holds them.
  const uint8_t texels[16] = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 40, 80, 120, 255};
  ASSERT_EQ(GImage::SavePNG(m_dir.file("checker.png").c_str(), 2, 2, 8, texels, 0), 1);

  Supervisor supervisor(m_dir.file("drivers64"));
  supervisor.SetGraphicsDriver(m_d);
  m_d->SetDeviceResetCallback(&Supervisor::OnDeviceReset, &supervisor);
  SuperMaterial* material = supervisor.GetMaterial("checker");
  for (float& c : material->diffuse) c = 1.0f;
  material->textures[kTextureBase] = supervisor.GetTexture("checker.png", kPointFilter);
  ASSERT_NE(material->textures[kTextureBase], nullptr) << m_log.Text();

  std::vector<std::array<int, 3>> want;
  for (int i = 0; i < 4; ++i) want.push_back({texels[i * 4], texels[i * 4 + 1], texels[i * 4 + 2]});
  DrawQuad(material);
  EXPECT_EQ(m_d->ChosenPixelProgram(), 21);
  EXPECT_EQ(Quarters(), want);

  // The driver makes its device again and tells the supervisor, which loads
  // the texture again at once (no recording proxy here).
  m_d->CloseDisplay();
  ASSERT_EQ(m_d->SetMode(0, "reset"), 1);
  EXPECT_EQ(supervisor.ReloadAllCount(), 1);
  EXPECT_NE(material->textures[kTextureBase]->handle, nullptr);
  EXPECT_EQ(g_current_ticker, nullptr);
  DrawQuad(material);
  EXPECT_EQ(Quarters(), want);

  supervisor.ReleaseMaterial(material);
}

}  // namespace
}  // namespace rmtest

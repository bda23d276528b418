// What the built-in material programs draw through DrawVB: vertex colour and
// specular, lighting, fog, blending, viewport and scissor, read back from
// the frame.
#include <array>

#include "gk/scene/gklight.h"
#include "tests/drivers64/rastermill/materialfixture.h"

namespace rmtest {
namespace {

struct NormalVertex {
  float x, y, z;
  float nx, ny, nz;
};

class MaterialPixelsTest : public MaterialTest {
 protected:
  void SetUp() override {
    MaterialTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    m_width = m_d->SwapChainDesc().BufferDesc.Width;
    m_height = m_d->SwapChainDesc().BufferDesc.Height;
    UseIdentityTransforms();
  }

  // Model, view and projection all identity: positions are clip positions.
  void UseIdentityTransforms() {
    const Matrix4 identity = Matrix4::Identity();
    m_d->SelectMatrixStack(-1);
    m_d->LoadIdentity();
    m_d->SetViewMatrix(&identity);
    m_d->SetProjectionMatrix(&identity);
  }

  void Clear(float r, float g, float b) {
    m_d->SetClearColor(r, g, b, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }

  // A strip over the whole viewport at depth 0.5, in one colour.
  void DrawColourQuad(SuperMaterial* material, std::array<uint8_t, 4> rgba) {
    ColourVertex quad[4] = {{-1, -1, 0.5f, {}}, {-1, 1, 0.5f, {}}, {1, -1, 0.5f, {}}, {1, 1, 0.5f, {}}};
    for (ColourVertex& v : quad) std::copy(rgba.begin(), rgba.end(), v.rgba);
    Draw(material, 0x42, quad, sizeof quad, sizeof quad[0]);
  }

  void Draw(SuperMaterial* material, uint32_t format, const void* vertices, size_t size, size_t stride) {
    GKGLVB* vb = Buffer(format, static_cast<uint32_t>(stride), vertices, size);
    ASSERT_NE(vb, nullptr);
    TestPrimitive strip(kPrimTriangleStrip, static_cast<int32_t>(size / stride));
    m_d->SetMaterial(material);
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawVB(vb, nullptr, strip.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
    m_d->FreeVB(vb);
  }

  void ReadFrame() {
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
    ASSERT_EQ(width, m_width);
    ASSERT_EQ(height, m_height);
  }
  void ExpectRgb(UINT x, UINT y, std::array<int, 3> want) const {
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    const std::array<int, 3> got = {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 2) << "pixel " << x << "," << y << " channel " << c;
  }
  void ExpectEverywhere(std::array<int, 3> want) const {
    for (const auto& [x, y] : {std::pair{m_width / 2, m_height / 2}, {1u, 1u}, {m_width - 2, m_height - 2}})
      ExpectRgb(x, y, want);
  }

  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(MaterialPixelsTest, ProgramZeroAddsTheSpecularColourToTheVertexColour) {
  SuperMaterial m;
  m.specular[0] = 0.25f;
  m.specular[1] = 0.5f;
  m.specular[2] = 0;
  Clear(0, 0, 0);
  DrawColourQuad(&m, {128, 64, 0, 255});
  EXPECT_EQ(m_d->ChosenPixelProgram(), 0);
  EXPECT_EQ(m_d->ChosenVertexSlot(), 1);
  ReadFrame();
  // 128/255 + 0.25 and 64/255 + 0.5.
  ExpectEverywhere({192, 192, 0});
}

TEST_F(MaterialPixelsTest, ALitQuadIsAmbientPlusLightTimesNDotLTimesDiffuse) {
  SuperMaterial m;
  const float diffuse[4] = {0.5f, 1, 1, 1};
  std::copy(std::begin(diffuse), std::end(diffuse), m.diffuse);
  m.specular[0] = m.specular[1] = m.specular[2] = 0;
  GKLight light;
  light.m_pos = {0, 0.8f, -0.6f};
  light.m_lightcolor[0] = 1;
  light.m_lightcolor[1] = 0.5f;
  light.m_lightcolor[2] = 0.25f;
  ASSERT_EQ(m_d->AddLight(&light), 0);
  m_d->SetAmbientColor(0.1f, 0.2f, 0.3f);
  // Facing the viewer: N.L = 0.6.
  const NormalVertex quad[4] = {
      {-1, -1, 0.5f, 0, 0, -1}, {-1, 1, 0.5f, 0, 0, -1}, {1, -1, 0.5f, 0, 0, -1}, {1, 1, 0.5f, 0, 0, -1}};
  Clear(0, 0, 0);
  Draw(&m, 0x12, quad, sizeof quad, sizeof quad[0]);
  EXPECT_EQ(m_d->ChosenVertexSlot(), 4);
  ReadFrame();
  // (0.1 + 0.6) x 0.5, (0.2 + 0.3) x 1, (0.3 + 0.15) x 1.
  ExpectEverywhere({89, 128, 115});

  // Normal and light both go into view space: a view turned 90 degrees about
  // x (undone by the projection, so the quad stays in place) leaves N.L as
  // it was.
  Matrix4 turn{};
  turn.m[0][0] = 1;
  turn.m[1][2] = -1;
  turn.m[2][1] = 1;
  turn.m[3][3] = 1;
  Matrix4 back{};
  back.m[0][0] = 1;
  back.m[1][2] = 1;
  back.m[2][1] = -1;
  back.m[3][3] = 1;
  m_d->SetViewMatrix(&turn);
  m_d->SetProjectionMatrix(&back);
  Clear(0, 0, 0);
  Draw(&m, 0x12, quad, sizeof quad, sizeof quad[0]);
  ReadFrame();
  ExpectEverywhere({89, 128, 115});
  UseIdentityTransforms();

  // Turned away from the light only the ambient part is left.
  light.m_pos = {0, 0, 1};
  Clear(0, 0, 0);
  Draw(&m, 0x12, quad, sizeof quad, sizeof quad[0]);
  ReadFrame();
  ExpectEverywhere({13, 51, 77});
  m_d->RemoveLight(0);
}

TEST_F(MaterialPixelsTest, FogBlendsTowardsTheFogColourByDistance) {
  // The view moves everything 1000 units away and the projection brings it
  // back: mvp stays the identity while the view distance is about 1000.
  Matrix4 view = Matrix4::Identity();
  view.m[2][3] = 1000;
  Matrix4 projection = Matrix4::Identity();
  projection.m[2][3] = -1000;
  m_d->SetViewMatrix(&view);
  m_d->SetProjectionMatrix(&projection);
  const float blue[4] = {0, 0, 1, 1};
  m_d->SetFogColor(blue);
  m_d->SetFogStart(500);
  m_d->SetFogEnd(1500);
  m_d->EnableFog(1);
  SuperMaterial m;
  m.specular[0] = m.specular[1] = m.specular[2] = 0;
  Clear(0, 0, 0);
  DrawColourQuad(&m, {204, 102, 0, 255});
  ReadFrame();
  // f = (1500 - 1000.5) / 1000; F + f (X - F).
  const float f = (1500.0f - 1000.5f) / 1000.0f;
  ExpectRgb(m_width / 2, m_height / 2,
            {static_cast<int>(255 * f * 0.8f + 0.5f), static_cast<int>(255 * f * 0.4f + 0.5f),
             static_cast<int>(255 * (1 - f) + 0.5f)});

  // The additive bit keeps the fog colour out: fog fades to black.
  m.flags = 0x2;
  Clear(0, 0, 0);
  DrawColourQuad(&m, {204, 102, 0, 255});
  ReadFrame();
  ExpectRgb(m_width / 2, m_height / 2,
            {static_cast<int>(255 * f * 0.8f + 0.5f), static_cast<int>(255 * f * 0.4f + 0.5f), 0});
}

TEST_F(MaterialPixelsTest, BlendStatesCombineWithTheClearedColour) {
  const struct {
    uint32_t flags;
    std::array<int, 3> want;
  } cases[] = {
      {0x3, {115, 134, 217}},     // source alpha, one
      {0x21, {90, 83, 140}},      // source alpha, inverse source alpha
      {0x2001, {153, 115, 204}},  // one, inverse source alpha
      {0x401, {179, 166, 255}},   // one, one
      {0x0, {128, 64, 128}},      // no blending
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    SuperMaterial m;
    m.specular[0] = m.specular[1] = m.specular[2] = 0;
    m.flags = c.flags;
    Clear(0.2f, 0.4f, 0.6f);
    DrawColourQuad(&m, {128, 64, 128, 128});
    ReadFrame();
    ExpectRgb(m_width / 2, m_height / 2, c.want);
  }
}

TEST_F(MaterialPixelsTest, TheViewportConfinesAndTheScissorClips) {
  SuperMaterial m;
  m.specular[0] = m.specular[1] = m.specular[2] = 0;
  m_d->SetViewport(0, 0, 0.5f, 1);
  UseIdentityTransforms();
  Clear(0, 0, 0);
  DrawColourQuad(&m, {255, 255, 255, 255});
  ReadFrame();
  ExpectRgb(m_width / 4, m_height / 2, {255, 255, 255});
  ExpectRgb(m_width / 2 - 2, m_height - 2, {255, 255, 255});
  ExpectRgb(m_width / 2 + 2, m_height / 2, {0, 0, 0});
  ExpectRgb(m_width * 3 / 4, 1, {0, 0, 0});

  m_d->SetViewport(0, 0, 1, 1);
  UseIdentityTransforms();
  m_d->SetScissor(0.25f, 0.25f, 0.5f, 0.5f);
  m_d->SetOption(14, 1);
  Clear(0, 0, 0);
  DrawColourQuad(&m, {255, 255, 255, 255});
  ReadFrame();
  ExpectRgb(m_width / 2, m_height / 2, {255, 255, 255});
  ExpectRgb(m_width / 4 + 2, m_height / 4 + 2, {255, 255, 255});
  ExpectRgb(m_width / 4 - 2, m_height / 2, {0, 0, 0});
  ExpectRgb(m_width / 2, m_height * 3 / 4 + 2, {0, 0, 0});
  ExpectRgb(m_width - 2, m_height - 2, {0, 0, 0});
  m_d->SetOption(14, 0);
}

}  // namespace
}  // namespace rmtest

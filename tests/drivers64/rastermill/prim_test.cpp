// Immediate-mode primitives: colour packing, which ring a primitive goes to,
// what draws nothing, screen-space coverage read back from the frame, and
// sprite culling and batching.
#include <array>
#include <cmath>
#include <vector>

#include "drivers64/rastermill/primvertex.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"

namespace rmtest {
namespace {

using rastermill::PackColour;

TEST(PrimColour, KeepsTheLowEightBitsOfTheTruncatedProduct) {
  const struct {
    float in;
    uint32_t byte;
  } cases[] = {{0, 0}, {1, 255}, {0.5f, 127}, {1.5f, 126}, {-0.002f, 0}, {-1, 1}, {NAN, 0}, {1e30f, 0}};
  for (const auto& c : cases) {
    const float rgba[4] = {c.in, 0, 0, 0};
    EXPECT_EQ(PackColour(rgba) & 0xff, c.byte) << c.in;
  }
  const float rgba[4] = {1, 0.5f, 0, 1};
  EXPECT_EQ(PackColour(rgba), 0xff007fffu);
}

class PrimTest : public MaterialTest {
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
    m_material.diffuse[0] = 0;
    m_material.diffuse[1] = 1;
    m_material.diffuse[2] = 0;
    m_material.diffuse[3] = 1;
    m_d->SetMaterial(&m_material);
  }

  void Clear() {
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  }
  void ReadFrame() {
    UINT width = 0, height = 0;
    ASSERT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), m_frame, width, height), S_OK);
  }
  std::array<int, 3> Rgb(UINT x, UINT y) const {
    const size_t at = (static_cast<size_t>(y) * m_width + x) * 4;
    return {m_frame[at + 2], m_frame[at + 1], m_frame[at + 0]};
  }

  SuperMaterial m_material;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(PrimTest, ArrayTypesAndTwoSetStripsDrawNothing) {
  std::vector<float> positions(12, 0.0f);
  for (int32_t type : {int32_t{kPrimTriangleArrays}, int32_t{kPrimSpriteArrays}, kPrimTriangleStrip | kPrimTwoTexCoordSets}) {
    TestPrimitive p(type, 4);
    p->positions = positions.data();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws) << type;
  }
}

TEST_F(PrimTest, IndexedWorldPrimitivesChooseTheirRingByTheirArrays) {
  std::vector<float> positions(9, 0.0f), normals(9, 0.0f), tex(12, 0.0f), colours(12, 1.0f);
  const struct {
    bool normals, tex, colours, twoSets;
    int ring;
    uint32_t stride;
  } cases[] = {{true, true, false, true, 4, 40},
               {true, true, false, false, 3, 32},
               {false, false, true, false, 2, 16},
               {false, true, true, false, 1, 24},
               {false, false, false, true, 5, 32}};
  for (const auto& c : cases) {
    TestPrimitive p(kPrimIndexedTriangleList | (c.twoSets ? kPrimTwoTexCoordSets : 0), 3, {0, 1, 2});
    p->positions = positions.data();
    p->normals = c.normals ? normals.data() : nullptr;
    p->texcoords = c.tex ? tex.data() : nullptr;
    p->colours = c.colours ? colours.data() : nullptr;
    rastermill::DynamicBuffer& ring = m_d->VertexRing(c.ring);
    const uint32_t before = ring.Position();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1) << "ring " << c.ring + 1;
    EXPECT_EQ(ring.Position(), before + 3) << "ring " << c.ring + 1;
    EXPECT_EQ(ring.Stride(), c.stride);
  }
}

// Positions (0, 0), (1, 0), (0, 1), (1, 1) in viewport units cover it.
TEST_F(PrimTest, AScreenStripInViewportUnitsCoversTheViewport) {
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  std::vector<float> tex(8, 0.0f);
  Clear();
  TestPrimitive p(kPrimTriangleStrip | kPrimScreenSpace2, 4);
  p->positions = positions.data();
  p->texcoords = tex.data();
  m_d->DrawPrimitive(p.get(), 1);
  ReadFrame();
  for (const auto& [x, y] : {std::pair{1u, 1u}, {m_width - 2, 1u}, {1u, m_height - 2}, {m_width - 2, m_height - 2},
                             {m_width / 2, m_height / 2}})
    EXPECT_EQ(Rgb(x, y), (std::array<int, 3>{0, 255, 0})) << x << "," << y;

  // In pixels with fractions 1 the same positions cover one pixel.
  Clear();
  TestPrimitive q(kPrimTriangleStrip | kPrimScreenSpace, 4);
  q->positions = positions.data();
  q->texcoords = tex.data();
  m_d->DrawPrimitive(q.get(), 1);
  ReadFrame();
  EXPECT_EQ(Rgb(0, 0), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(Rgb(1, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Rgb(0, 1), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(PrimTest, ScreenSpritesDrawInBatchesOfTheQuadIndexBuffer) {
  constexpr int kSprites = 4000;
  std::vector<float> positions(3 * kSprites, 0.5f);
  TestPrimitive p(kPrimSprites | kPrimScreenSpace2, kSprites);
  p->positions = positions.data();
  p->spriteSize = 0.01f;
  const int32_t draws = m_d->GetDrawCount();
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->GetDrawCount(), draws + (kSprites + 511) / 512);
  EXPECT_EQ(p->count, kSprites);
}

TEST_F(PrimTest, WorldSpritesOffScreenAreNotWritten) {
  std::vector<float> positions = {5, 0, 0.5f, -5, 0, 0.5f, 0, 5, 0.5f, 0, -5, 0.5f};
  TestPrimitive p(kPrimSprites, 4);
  p->positions = positions.data();
  p->spriteSize = 1.0f;
  const int32_t draws = m_d->GetDrawCount();
  const uint32_t vertices = static_cast<uint32_t>(m_d->GetVertexCount());
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->GetDrawCount(), draws);

  // One of them on screen: one quad, drawn with the primitive's size.
  positions[0] = 0;
  Clear();
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
  EXPECT_EQ(static_cast<uint32_t>(m_d->GetVertexCount()), vertices + 6);
  ReadFrame();
  EXPECT_EQ(Rgb(m_width / 2, m_height / 2), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(Rgb(m_width / 2 + m_width / 4 - 2, m_height / 2), (std::array<int, 3>{0, 255, 0}));
  EXPECT_EQ(Rgb(m_width / 2 + m_width / 4 + 2, m_height / 2), (std::array<int, 3>{0, 0, 0}));
}

}  // namespace
}  // namespace rmtest

// Immediate-mode primitives: colour packing, which ring a primitive goes to,
// what draws nothing, screen-space coverage read back from the frame, and
// sprite culling, rotation and batching, surround, and failed ring growth.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "drivers64/rastermill/guardband.h"
#include "drivers64/rastermill/primvertex.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/materialfixture.h"
#include "tests/drivers64/rastermill/texturefixture.h"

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
    Prepare();
  }

  // A new driver on an output of that one size.
  void RemakeDriver(UINT width, UINT height) {
    DestroyDriver();
    SetOutputModes({{width, height}});
    m_d = MakeDriverWithMode(0);
    ASSERT_NE(m_d->Device(), nullptr);
    Prepare();
  }

  // Identity transforms and a green material.
  void Prepare() {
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

  // The positions (x, y, z) of the vertices a ring took from position from
  // on, as the device holds them.
  std::vector<std::array<float, 3>> RingPositions(int ring, uint32_t from) {
    rastermill::DynamicBuffer& r = m_d->VertexRing(ring);
    std::vector<std::array<float, 3>> out;
    if (!r.Buffer() || r.Position() <= from) return out;
    D3D11_BUFFER_DESC desc{};
    r.Buffer()->GetDesc(&desc);
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    ID3D11Buffer* staging = nullptr;
    EXPECT_EQ(m_d->Device()->CreateBuffer(&desc, nullptr, &staging), S_OK);
    if (!staging) return out;
    m_d->Context()->CopyResource(staging, r.Buffer());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    EXPECT_EQ(m_d->Context()->Map(staging, 0, D3D11_MAP_READ, 0, &mapped), S_OK);
    if (mapped.pData) {
      const auto* bytes = static_cast<const uint8_t*>(mapped.pData);
      for (uint32_t i = from; i < r.Position(); ++i) {
        std::array<float, 3> xyz{};
        std::memcpy(xyz.data(), bytes + size_t{i} * r.Stride(), sizeof xyz);
        out.push_back(xyz);
      }
      m_d->Context()->Unmap(staging, 0);
    }
    staging->Release();
    return out;
  }

  SuperMaterial m_material;
  UINT m_width = 0;
  UINT m_height = 0;
  std::vector<uint8_t> m_frame;
};

TEST_F(PrimTest, SpriteArraysTwoSetStripsAndFansAndFansWithoutATriangleDrawNothing) {
  std::vector<float> positions(12, 0.0f);
  const struct {
    int32_t type, count;
  } cases[] = {{kPrimSpriteArrays, 4},
               {kPrimTriangleStrip | kPrimTwoTexCoordSets, 4},
               {kPrimTriangleArrays | kPrimTwoTexCoordSets, 4},
               {kPrimTriangleArrays, 2},
               {kPrimTriangleArrays | kPrimScreenSpace, 2}};
  for (const auto& c : cases) {
    TestPrimitive p(c.type, c.count);
    p->positions = positions.data();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws) << c.type << " of " << c.count;
  }
}

// A fan's triangles all share its first vertex: a centre and the closed rim
// of an octagon, clockwise as the screen shows it (the side drawn), fill the
// octagon, which a strip of the same vertices would not (its triangles join
// rim points to rim points).
TEST_F(PrimTest, AWorldFanFillsThePolygonAroundItsFirstVertex) {
  constexpr int kRim = 8;
  constexpr double kRadius = 0.6, kPi = 3.14159265358979;
  std::vector<float> positions = {0, 0, 0.5f};
  for (int i = 0; i <= kRim; ++i) {
    const double a = -2 * kPi * i / kRim;
    positions.insert(positions.end(), {float(kRadius * std::cos(a)), float(kRadius * std::sin(a)), 0.5f});
  }
  std::vector<float> tex(2 * (kRim + 2), 0.0f);
  Clear();
  TestPrimitive p(kPrimTriangleArrays, kRim + 2);
  p->positions = positions.data();
  p->texcoords = tex.data();
  const int32_t draws = m_d->GetDrawCount();
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
  ReadFrame();

  // The octagon's area in pixels: eight triangles of two radii.
  const double w = m_width / 2.0, h = m_height / 2.0;
  const double area = kRim / 2.0 * kRadius * kRadius * std::sin(2 * kPi / kRim) * w * h;
  int lit = 0;
  for (UINT y = 0; y < m_height; ++y)
    for (UINT x = 0; x < m_width; ++x) lit += Rgb(x, y)[1] == 255;
  // Pixels along the rim may fall either way.
  EXPECT_NEAR(lit, area, 2 * kRim * kRadius * (w + h) * 0.8) << "of " << area;
  // Every triangle shows, none spills past the rim.
  for (int i = 0; i < kRim; ++i) {
    const double a = 2 * kPi * (i + 0.5) / kRim;
    for (const double r : {0.2, 0.5}) {
      const auto x = static_cast<UINT>(w + r * std::cos(a) * w), y = static_cast<UINT>(h - r * std::sin(a) * h);
      EXPECT_EQ(Rgb(x, y), (std::array<int, 3>{0, 255, 0})) << "triangle " << i << " at " << r;
    }
    const auto x = static_cast<UINT>(w + 0.7 * std::cos(a) * w), y = static_cast<UINT>(h - 0.7 * std::sin(a) * h);
    EXPECT_EQ(Rgb(x, y), (std::array<int, 3>{0, 0, 0})) << "past triangle " << i;
  }
}

// In screen space a fan of a rectangle's four corners, in order round it,
// fills it exactly.
TEST_F(PrimTest, AScreenFanOfFourCornersFillsItsRectangle) {
  const float x0 = 100, y0 = 50, x1 = 300, y1 = 170;
  std::vector<float> positions = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
  Clear();
  TestPrimitive p(kPrimTriangleArrays | kPrimScreenSpace, 4);
  p->positions = positions.data();
  const int32_t draws = m_d->GetDrawCount();
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
  ReadFrame();
  int lit = 0, outside = 0;
  for (UINT y = 0; y < m_height; ++y)
    for (UINT x = 0; x < m_width; ++x) {
      const bool green = Rgb(x, y) == std::array<int, 3>{0, 255, 0};
      lit += green;
      outside += green && (x < x0 || x >= x1 || y < y0 || y >= y1);
    }
  EXPECT_EQ(lit, int((x1 - x0) * (y1 - y0)));
  EXPECT_EQ(outside, 0);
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
  for (const auto& [x, y] : {std::pair{1u, 1u},
                             {m_width - 2, 1u},
                             {1u, m_height - 2},
                             {m_width - 2, m_height - 2},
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

// A screen picture whose texture this driver does not have (one it refused
// to make: the host's record holds no texture, or one of no texture here)
// draws nothing at all, rather than the driver's plain white texture; a colour
// fill without a texture (a fade) still draws.
TEST_F(PrimTest, AScreenPictureWithoutAUsableTextureDrawsNothing) {
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  std::vector<float> tex = {0, 0, 1, 0, 0, 1, 1, 1};
  int notATexture = 0;
  struct Case {
    const char* name;
    bool textured;
    GKGLTexture* handle;
    std::array<int, 3> middle;
  };
  const Case cases[] = {
      {"no texture: the colour", false, nullptr, {0, 255, 0}},
      {"a texture record without a driver texture", true, nullptr, {0, 0, 0}},
      {"a driver texture of none of ours", true, reinterpret_cast<GKGLTexture*>(&notATexture), {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SuperTexture texture;
    texture.handle = c.handle;
    m_material.textures[kTextureBase] = c.textured ? &texture : nullptr;
    m_d->SetMaterial(&m_material);
    Clear();
    TestPrimitive p(kPrimTriangleStrip | kPrimScreenSpace2, 4);
    p->positions = positions.data();
    p->texcoords = tex.data();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + (c.textured ? 0 : 1));
    ReadFrame();
    EXPECT_EQ(Rgb(m_width / 2, m_height / 2), c.middle);
    m_material.textures[kTextureBase] = nullptr;
  }
  m_d->SetMaterial(&m_material);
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

// The rotated quad turns about the line of sight: right' = t x a, up' =
// a x right'. A texture red above blue shows which way up the sprite is.
TEST_F(PrimTest, RotatedWorldSpritesTurnAboutTheLineOfSight) {
  // One texel per row, blue, green, red, alpha: red on top, blue below.
  const std::vector<uint8_t> texels = {0, 0, 255, 255, 255, 0, 0, 255};
  GImage image;
  FillImage(image, GIMAGE_8888, 2, 1, 2, texels);
  GKGLTexture* texture = m_d->CreateTexture(&image, 4u << 26);  // point-sampled
  ASSERT_NE(texture, nullptr) << m_log.Text();
  SuperTexture base;
  base.handle = texture;
  SuperMaterial textured;
  for (float& c : textured.diffuse) c = 1.0f;
  textured.textures[kTextureBase] = &base;
  m_d->SetMaterial(&textured);

  const std::array<int, 3> red{255, 0, 0}, blue{0, 0, 255};
  const struct {
    float rotation;
    std::array<int, 3> above, below, left, right;
  } cases[] = {
      {0.0f, red, blue, {}, {}},        {0.001f, red, blue, {}, {}},  // a small turn stays upright
      {-0.001f, red, blue, {}, {}},     {3.14159265f, blue, red, {}, {}},
      {1.57079633f, {}, {}, red, blue},  // a quarter turn about +z: the top goes left
  };
  std::vector<float> centre = {0, 0, 0.5f};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
    float rotation = c.rotation;
    TestPrimitive p(kPrimSprites, 1);
    p->positions = centre.data();
    p->rotations = &rotation;
    p->spriteSize = 1.0f;  // half a unit each way: a quarter of the frame
    Clear();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    ASSERT_EQ(m_d->GetDrawCount(), draws + 1);
    ReadFrame();
    const UINT cx = m_width / 2, cy = m_height / 2, dx = m_width / 8, dy = m_height / 8;
    if (c.above != std::array<int, 3>{}) {
      EXPECT_EQ(Rgb(cx, cy - dy), c.above);
      EXPECT_EQ(Rgb(cx, cy + dy), c.below);
    } else {
      EXPECT_EQ(Rgb(cx - dx, cy), c.left);
      EXPECT_EQ(Rgb(cx + dx, cy), c.right);
    }
  }
  m_d->SetMaterial(&m_material);
  m_d->FreeTexture(texture);
}

// On a surround window screen-space drawing goes to the middle monitor:
// viewport units cover its 1920 columns, pixel coordinates start at its
// left; what is placed beyond it is still drawn.
TEST_F(PrimTest, SurroundSqueezesScreenSpaceIntoTheMiddleThird) {
  RemakeDriver(5760, 1080);
  ASSERT_EQ(m_width, 5760u);
  m_d->Settings().surroundMode = 1;
  std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  std::vector<float> tex(8, 0.0f);
  const std::array<int, 3> green{0, 255, 0}, black{0, 0, 0};

  Clear();
  TestPrimitive p(kPrimTriangleStrip | kPrimScreenSpace2, 4);
  p->positions = positions.data();
  p->texcoords = tex.data();
  m_d->DrawPrimitive(p.get(), 1);
  ReadFrame();
  for (UINT y : {1u, m_height / 2, m_height - 2}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(Rgb(1919, y), black);
    EXPECT_EQ(Rgb(1920, y), green);
    EXPECT_EQ(Rgb(2880, y), green);
    EXPECT_EQ(Rgb(3839, y), green);
    EXPECT_EQ(Rgb(3840, y), black);
  }

  Clear();
  TestPrimitive q(kPrimTriangleStrip | kPrimScreenSpace, 4);
  q->positions = positions.data();
  q->texcoords = tex.data();
  m_d->DrawPrimitive(q.get(), 1);
  ReadFrame();
  EXPECT_EQ(Rgb(1920, 0), green);
  EXPECT_EQ(Rgb(1921, 0), black);
  EXPECT_EQ(Rgb(0, 0), black);

  // What is placed to reach beside the middle monitor is drawn there, not
  // cut at its edges: viewport units from -1 to 2 (as the glow is laid over
  // the frame) and a pixel quad a monitor to the left cover all three.
  const std::vector<float> across = {-1, 0, 0, 2, 0, 0, -1, 1, 0, 2, 1, 0};
  const std::vector<float> whole = {-1920, 0, 0, 3840, 0, 0, -1920, 1080, 0, 3840, 1080, 0};
  for (const auto& [type, corners] : {std::pair{kPrimScreenSpace2, &across}, std::pair{kPrimScreenSpace, &whole}}) {
    SCOPED_TRACE(type);
    Clear();
    TestPrimitive r(kPrimTriangleStrip | type, 4);
    r->positions = const_cast<float*>(corners->data());
    r->texcoords = tex.data();
    m_d->DrawPrimitive(r.get(), 1);
    ReadFrame();
    for (UINT x : {0u, 1919u, 2880u, 3840u, 5759u}) EXPECT_EQ(Rgb(x, m_height / 2), green) << x;
  }

  // The viewport is the whole window again afterwards.
  EXPECT_EQ(m_d->Transform().pixelViewport.Width, 5760.0f);
  EXPECT_EQ(m_d->Transform().pixelViewport.TopLeftX, 0.0f);
}

// A screen primitive reaches the device with every vertex finite and within
// a band around the target as large again on each side: the points, lines
// and triangles with a vertex that is not finite, or an index past the
// vertices, are left out, and those reaching further are cut at the band,
// so that the rest, and what lies in the target of the parts cut, is drawn
// as before. No single primitive gives the device more than it can draw in
// the target's area.
TEST_F(PrimTest, ScreenPrimitivesReachTheDeviceFiniteAndWithinTheBand) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Probe {
    UINT x, y;
    bool lit;
  };
  struct Case {
    const char* name;
    int32_t type;
    std::vector<float> xy;  // pixels, two per vertex
    std::vector<uint16_t> indices;
    float size;  // sprites
    uint32_t refused;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"a strip with a vertex that is not a number",
       kPrimTriangleStrip,
       {100, 50, 300, 50, 100, 170, 300, 170, nan, 0, 500, 400},
       {},
       0,
       2,
       {{150, 60, true}, {290, 160, true}, {450, 300, false}}},
      {"a fan with an infinite rim vertex",
       kPrimTriangleArrays,
       {200, 200, 100, 100, 300, 100, inf, 200, 300, 300, 100, 300, 100, 100},
       {},
       0,
       2,
       {{200, 130, true}, {200, 270, true}, {130, 200, true}, {270, 200, false}}},
      {"indexed triangles, one past the vertices, one with a vertex not a number",
       kPrimIndexedTriangleList,
       {100, 50, 300, 50, 100, 170, 300, 170, nan, nan},
       {0, 1, 2, 2, 1, 3, 0, 1, 9, 2, 3, 4},
       0,
       2,
       {{110, 60, true}, {290, 160, true}, {500, 300, false}}},
      {"a triangle reaching a vertex far off",
       kPrimTriangleStrip,
       {100, 100.25f, 1e30f, 1e30f, 100, 300.25f},
       {},
       0,
       0,
       {{110, 200, true}, {700, 750, true}, {700, 300, false}, {90, 200, false}}},
      {"lines, one to a point far off, one from a point not a number",
       kPrimLineList,
       {50, 600.5f, 1e25f, 600.5f, nan, 10, 20, 20},
       {},
       0,
       1,
       {{500, 600, true}, {1000, 600, true}, {20, 600, false}}},
      {"points, one not a number, one far off",
       kPrimPoints,
       {400.5f, 400.5f, nan, 5, 1e9f, 5},
       {},
       0,
       1,
       {{400, 400, true}, {5, 5, false}}},
      {"sprites, one not a number",
       kPrimSprites,
       {200, 200, nan, 100},
       {},
       40,
       1,
       {{200, 200, true}, {100, 100, false}}},
      {"a sprite far larger than the target",
       kPrimSprites,
       {500, 400},
       {},
       1e12f,
       0,
       {{0, 0, true}, {1023, 767, true}, {512, 384, true}}},
  };
  const rastermill::GuardBand band =
      rastermill::GuardBand::Around(static_cast<float>(m_width), static_cast<float>(m_height));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> positions;
    for (size_t i = 0; i + 1 < c.xy.size(); i += 2) positions.insert(positions.end(), {c.xy[i], c.xy[i + 1], 0});
    std::vector<float> tex(positions.size(), 0.0f);
    const auto count = static_cast<int32_t>(positions.size() / 3);
    TestPrimitive p(c.type | kPrimScreenSpace, count, c.indices);
    p->positions = positions.data();
    if ((c.type & 0xFF) == kPrimSprites)
      p->spriteSize = c.size;
    else
      p->texcoords = tex.data();
    Clear();
    const uint32_t from = m_d->VertexRing(0).Position();
    const uint32_t refused = m_d->RefusedShapes();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->RefusedShapes() - refused, c.refused);
    const std::vector<std::array<float, 3>> sent = RingPositions(0, from);
    EXPECT_FALSE(sent.empty());
    for (const auto& v : sent) {
      // The cut may land a rounding past the band's edge.
      EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1])) << v[0] << "," << v[1];
      EXPECT_TRUE(v[0] >= band.x0 - 1 && v[0] <= band.x1 + 1 && v[1] >= band.y0 - 1 && v[1] <= band.y1 + 1)
          << v[0] << "," << v[1];
    }
    ReadFrame();
    for (const Probe& probe : c.probes)
      EXPECT_EQ(Rgb(probe.x, probe.y) == (std::array<int, 3>{0, 255, 0}), probe.lit) << probe.x << "," << probe.y;
  }
}

// The triangle reaching far off covers in the target what the exact
// triangle covers: the pixels right of x = 100 between the lines y = x +
// 0.25 and y = x + 200.25 (no pixel centre lies on an edge).
TEST_F(PrimTest, ATriangleCutAtTheBandCoversWhatTheWholeOneCovers) {
  std::vector<float> positions = {100, 100.25f, 0, 1e30f, 1e30f, 0, 100, 300.25f, 0};
  std::vector<float> tex(6, 0.0f);
  TestPrimitive p(kPrimTriangleStrip | kPrimScreenSpace, 3);
  p->positions = positions.data();
  p->texcoords = tex.data();
  Clear();
  const uint32_t clipped = m_d->ClippedShapes();
  m_d->DrawPrimitive(p.get(), 1);
  EXPECT_EQ(m_d->ClippedShapes() - clipped, 1u);
  ReadFrame();
  int wrong = 0, covered = 0;
  for (UINT y = 0; y < m_height; ++y)
    for (UINT x = 0; x < m_width; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const bool inside = cx > 100 && cy > cx + 0.25 && cy < cx + 200.25;
      covered += inside;
      wrong += inside != (Rgb(x, y) == std::array<int, 3>{0, 255, 0});
    }
  EXPECT_GT(covered, 100000);
  EXPECT_EQ(wrong, 0);
}

// In the world, a position that is not finite takes out the points, lines
// or triangles it belongs to (an index past the vertices its triangle); the
// rest draws, and nothing that is not a number reaches the device. A sprite
// whose place or size is not finite has no quad.
TEST_F(PrimTest, WorldPartsWithPositionsNotFiniteAreLeftOut) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    int32_t type;
    std::vector<float> xy;  // view units, at depth 0.5
    std::vector<uint16_t> indices;
    int ring;
    uint32_t refused;
    std::vector<std::array<float, 3>> probes;  // x, y in view units, lit
  };
  const Case cases[] = {
      {"a strip with a vertex that is not a number",
       kPrimTriangleStrip,
       {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, nan, 0, 0.9f, 0.9f},
       {},
       1,
       2,
       {{0, 0, 1}, {0.7f, 0.7f, 0}}},
      {"an indexed list with an index past the vertices",
       kPrimIndexedTriangleList,
       {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, -0.5f, inf, 0},
       {0, 1, 2, 2, 1, 3, 0, 1, 7, 2, 3, 4},
       1,
       2,
       {{0, 0, 1}, {0.7f, -0.1f, 0}}},
      {"lines, one with an end that is not a number",
       kPrimLineList,
       {-0.9f, 0, 0.9f, 0, nan, 0.5f, 0, 0.5f},
       {},
       2,
       1,
       {}},
      {"sprites, one not a number", kPrimSprites, {0, 0, nan, nan}, {}, 1, 1, {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> positions;
    for (size_t i = 0; i + 1 < c.xy.size(); i += 2) positions.insert(positions.end(), {c.xy[i], c.xy[i + 1], 0.5f});
    std::vector<float> tex(positions.size(), 0.0f);
    std::vector<float> colours(positions.size() / 3 * 4, 1.0f);
    TestPrimitive p(c.type, static_cast<int32_t>(positions.size() / 3), c.indices);
    p->positions = positions.data();
    if ((c.type & 0xFF) == kPrimSprites) {
      p->spriteSize = 0.5f;
    } else if (c.ring == 2) {
      p->colours = colours.data();
    } else {
      p->texcoords = tex.data();
    }
    Clear();
    const uint32_t from = m_d->VertexRing(c.ring).Position();
    const uint32_t refused = m_d->RefusedShapes();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
    EXPECT_EQ(m_d->RefusedShapes() - refused, c.refused);
    const std::vector<std::array<float, 3>> sent = RingPositions(c.ring, from);
    EXPECT_FALSE(sent.empty());
    for (const auto& v : sent)
      EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2])) << v[0] << "," << v[1];
    ReadFrame();
    for (const auto& probe : c.probes) {
      const auto x = static_cast<UINT>((probe[0] + 1) / 2 * static_cast<float>(m_width));
      const auto y = static_cast<UINT>((1 - probe[1]) / 2 * static_cast<float>(m_height));
      EXPECT_EQ(Rgb(x, y)[1] == 255, probe[2] != 0) << probe[0] << "," << probe[1];
    }
  }
}

// A ring that cannot grow to the primitive's count logs the line of the
// draw that needed it and draws nothing; the next draw that fits grows it
// again. No vertex of these primitives is read: the growth comes first.
TEST_F(PrimTest, AFailedRingGrowthLogsItsLineAndSkipsTheDraw) {
  std::vector<float> three(12, 0.0f);
  const struct {
    int32_t type;
    int32_t count;
    int32_t indexCount;  // beyond the three indices given when not 0
    bool normals;
    int line;
  } cases[] = {
      {kPrimPoints, 100'000'000, 0, false, 211},                                    // past any buffer
      {kPrimIndexedTriangleList | kPrimTwoTexCoordSets, 30'000'000, 0, true, 610},  // 1.2 GB of ring 5
      {kPrimIndexedTriangleList, 3, 600'000'000, false, 595},                       // 1.2 GB of indices
      {kPrimTriangleStrip | kPrimScreenSpace2, 40'000'000, 0, false, 795},
      {kPrimTriangleArrays, 0x10001, 0, false, 540},  // past what 16-bit indices reach
      {kPrimTriangleArrays | kPrimScreenSpace, 0x10001, 0, false, 191},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "line " << c.line);
    TestPrimitive p(c.type, c.count, {0, 1, 2});
    p->positions = three.data();
    p->texcoords = three.data();
    p->normals = c.normals ? three.data() : nullptr;
    if (c.indexCount) p->indexCount = c.indexCount;
    m_log.Clear();
    const int32_t draws = m_d->GetDrawCount();
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws);
    EXPECT_TRUE(m_log.Contains("prim(" + std::to_string(c.line) + ") : 0x80070057\n")) << m_log.Text();

    p->count = 3;
    p->indexCount = p->indices ? 3 : 0;
    m_d->DrawPrimitive(p.get(), 1);
    EXPECT_EQ(m_d->GetDrawCount(), draws + 1);
  }
  EXPECT_EQ(m_d->VertexRing(4).Capacity(), 1024u);
}

}  // namespace
}  // namespace rmtest

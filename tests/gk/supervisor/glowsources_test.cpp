// The glow source pass watched through its proxy: which draws can leave
// light in the glow target, and where it lands; what it cannot judge lights
// the whole target.
#include "gk/supervisor/glowsources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gk/gimage.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/gkgl_proxyobjects.h"
#include "gk/supervisor/glowregions.h"
#include "tests/gk/supervisor/proxyfixture.h"

namespace supervisortest {
namespace {

// Records draws, clears and state changes on a proxy while a watcher marks a GlowRegions, then
// checks whether the regions are empty, whole or lit at chosen texels. The fixture starts from a
// neutral state: identity matrices, full viewport, black ambient, fog off. A table case installs a
// fresh watcher, changes something, draws, and takes the watcher off before the checks. Regions
// gather light until the next Reset, so judging one draw alone needs a Reset first. The cases of a
// table share one proxy, so whatever they change has to be put back at the end of the loop body.
constexpr int kWidth = 128, kHeight = 64;
// Vertex formats: position, normal and texture coordinates (lit); position,
// colour and texture coordinates, or position and texture coordinates
// (unlit); a position already in screen pixels.
constexpr int32_t kLitFormat = 0x112;
constexpr int32_t kColouredFormat = 0x142;
constexpr int32_t kUnlitFormat = 0x102;
constexpr int32_t kScreenFormat = 0x104;

// The part of the view the fixture's geometry covers, with the view and
// projection left at identity: texels 32..48 across, 16..24 down.
constexpr float kBox[2][3] = {{-0.5f, 0.25f, 0.5f}, {-0.25f, 0.5f, 0.5f}};

class GlowSourcesTest : public BoundProxy {
 protected:
  GlowSourcesTest() {
    GImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.format = 4;
    target = proxy.CreateTexture(&image, 0x12);
    proxy.SetRenderTarget(target, 0);
    proxy.SetViewport(0, 0, 1, 1);
    const Matrix4 identity = Matrix4::Identity();
    proxy.SetViewMatrix(&identity);
    proxy.SetProjectionMatrix(&identity);
    proxy.SelectMatrixStack(-1);
    proxy.LoadIdentity();
    proxy.SetAmbientColor(0, 0, 0);
    proxy.EnableFog(0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    // The grey is set while fog stays off, so a case gets coloured fog merely by enabling it.
    proxy.SetFogColor(grey);
    proxy.SetOption(2, 0);
    // With a reach of 0 the boxes are not grown, so a lit texel comes from the box's own tiles and
    // not from a blur margin.
    regions.Reset(kWidth, kHeight, 0);
    // White diffuse makes black the exception: a case that wants a black material has to zero the
    // colour itself.
    for (float& c : material.diffuse) c = 1;
    lit = proxy.CreateVB(4, 32, kLitFormat, 0);
    Fill(lit, 32, kBox);
    program.m_driverEffect = GKGLEffect_Proxy::Create(&proxy, driver.CreatePixelEffect(nullptr, 0));
  }
  ~GlowSourcesTest() override {
    // Program::Release does nothing, so the proxy effect made in the constructor is the fixture's
    // to delete.
    delete static_cast<GKGLEffect_Proxy*>(program.m_driverEffect);
    program.m_driverEffect = nullptr;
    // The watcher is a member of this class and is destroyed before the base class's proxy, which
    // must not be left with a pointer to it.
    proxy.SetRecordWatcher(nullptr);
    proxy.FreeVB(lit);
    proxy.FreeTexture(target);
    ReplayAll(proxy);
  }

  // Fills a buffer's four vertices (of the stride) with the box's corners
  // across, at its depth.
  static void Fill(GKGLVB* vb, int stride, const float (&box)[2][3]) {
    // The position comes first in the vertex and the rest stays zero, vertex colours included. The
    // coloured case still expects light, so that verdict cannot rest on the colours stored in the
    // buffer.
    void* out = nullptr;
    // A fatal assertion only returns from Fill; the calling test carries on with an unfilled
    // buffer.
    ASSERT_EQ(vb->Lock(0, 0, &out, 0), 1);
    std::memset(out, 0, static_cast<size_t>(4 * stride));
    for (int i = 0; i < 4; ++i) {
      // Bit 0 of i picks the side across and bit 1 the side down, which is strip order: for kBox,
      // vertex 1 is (-0.25, 0.25) and vertex 2 is (-0.5, 0.5). The depth is box[0][2] for all
      // four, so box[1][2] is ignored.
      const float p[3] = {box[i & 1][0], box[(i >> 1) & 1][1], box[0][2]};
      std::memcpy(static_cast<uint8_t*>(out) + i * stride, p, sizeof p);
    }
    vb->Unlock();
  }
  // Each call builds a new watcher in place of the last, so nothing an earlier case set, such as a
  // material or a light change, carries over into its verdicts.
  void Watch(bool lightsOff = true) {
    watcher.emplace(regions, lightsOff);
    proxy.SetRecordWatcher(&*watcher);
  }
  void DrawBuffer(GKGLVB* vb) {
    GKPrimitive strip;
    strip.type = kPrimTriangleStrip;
    strip.count = 4;
    proxy.DrawVB(vb, nullptr, &strip, 1);
  }
  // Rectangles are half-open: a box over texels 32..48 holds 32 but not 48. Whole regions answer
  // true for every texel of the target, so a test of place also needs one texel that stays dark.
  bool LitAt(int x, int y) {
    for (const PixelRect& r : regions.Rects())
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
  }

  // A pixel program of the host's.
  struct Program : GKEffect {
    void LookupParameters(GKGL*) override {}
    void Release(GKGL*) override {}
  };

  GKGLTexture* target = nullptr;
  GKGLVB* lit = nullptr;
  Program program;
  GlowRegions regions;
  std::optional<GlowSourceWatcher> watcher;
  SuperMaterial material;
};

// The checks map these to the two flags: kNothing needs Empty(), kEverything needs Whole(), and
// kTheBox needs neither.
enum class Seen { kNothing, kTheBox, kEverything };

TEST_F(GlowSourcesTest, ABufferDrawnWithTheBuiltInProgramsLeavesLightOnlyWhereItsMaterialGivesSome) {
  SuperTexture map;
  // The target's own handle serves for every map, which saves creating and freeing a second
  // texture.
  map.handle = target;
  struct Case {
    const char* name;
    std::function<void(SuperMaterial&)> setUp;
    int32_t format;
    Seen seen;
  } cases[] = {
      {"lit, the lights off, no ambient: a planet's black", nullptr, kLitFormat, Seen::kNothing},
      {"self-lit", [](SuperMaterial& m) { m.selfIllumination = 0.5f; }, kLitFormat, Seen::kTheBox},
      {"fully self-lit", [](SuperMaterial& m) { m.selfIllumination = 1; }, kLitFormat, Seen::kTheBox},
      {"self-lit but black",
       [](SuperMaterial& m) {
         // Self-illumination is kept at the value that lit the box two cases earlier; only the
         // zero diffuse turns the answer to nothing.
         m.selfIllumination = 0.5f;
         m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 0;
       },
       kLitFormat, Seen::kNothing},
      {"the glow ambient of a storm", [this](SuperMaterial&) { proxy.SetAmbientColor(0, 0, 0.2f); }, kLitFormat,
       Seen::kTheBox},
      {"a light added during the pass",
       [this](SuperMaterial&) {
         // Static, so the light is still there after the lambda returns, through the ReplayAll
         // that ends the case.
         static GKLight sun;
         // The light is gone again before the draw, yet the box is expected lit: having changed
         // the lights during the pass is enough to end the assumption that they are off.
         proxy.RemoveLight(proxy.AddLight(&sun));
       },
       kLitFormat, Seen::kTheBox},
      {"an illumination map", [&map](SuperMaterial& m) { m.textures[kTextureIllumination] = &map; }, kLitFormat,
       Seen::kTheBox},
      {"an environment map while they are off", [&map](SuperMaterial& m) { m.textures[kTextureEnvironment] = &map; },
       kLitFormat, Seen::kNothing},
      {"an environment map while they are on",
       [this, &map](SuperMaterial& m) {
         m.textures[kTextureEnvironment] = &map;
         // Option 2 is all that differs from the case before, which has the same map and expects
         // nothing.
         proxy.SetOption(2, 1);
       },
       kLitFormat, Seen::kTheBox},
      {"a base map on black", [&map](SuperMaterial& m) { m.textures[kTextureBase] = &map; }, kLitFormat,
       Seen::kNothing},
      {"unlit: its vertex colours", nullptr, kColouredFormat, Seen::kTheBox},
      {"unlit: its diffuse colour", nullptr, kUnlitFormat, Seen::kTheBox},
      {"unlit and black", [](SuperMaterial& m) { m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 0; }, kUnlitFormat,
       Seen::kNothing},
      {"unlit, black, with a specular colour",
       [](SuperMaterial& m) {
         m.diffuse[0] = m.diffuse[1] = m.diffuse[2] = 0;
         // One non-zero channel is enough to count as light.
         m.specular[1] = 0.5f;
       },
       kUnlitFormat, Seen::kTheBox},
      {"in fog of a colour", [this](SuperMaterial&) { proxy.EnableFog(1); }, kLitFormat, Seen::kTheBox},
      {"additive, in fog of a colour",
       [this](SuperMaterial& m) {
         proxy.EnableFog(1);
         // The same grey fog lights the box in the case before; with these blend flags it is
         // expected to add nothing.
         m.flags = kMaterialBlend | kMaterialAdditiveBlend;
       },
       kLitFormat, Seen::kNothing},
      {"in black fog",
       [this](SuperMaterial&) {
         const float black[4] = {0, 0, 0, 1};
         proxy.SetFogColor(black);
         proxy.EnableFog(1);
       },
       kLitFormat, Seen::kNothing},
      {"a program of the host's, which the material keeps bound",
       [this](SuperMaterial& m) {
         // What a host's program writes cannot be told from the material, so the expected answer
         // is the whole target, not the box.
         m.fragmentProgram = &program;
         proxy.BindPixelEffect(program.m_driverEffect);
       },
       kLitFormat, Seen::kEverything},
      {"not the whole target in view", [this](SuperMaterial&) { proxy.SetViewport(0, 0, 0.5f, 1); }, kLitFormat,
       Seen::kEverything},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    regions.Reset(kWidth, kHeight, 0);
    // A copy, so that what one setUp does to the material does not reach the next case.
    SuperMaterial m = material;
    // The watcher goes on before setUp runs, because some cases depend on its seeing the change
    // itself, as with the light that is added and removed.
    Watch();
    if (c.setUp) c.setUp(m);
    // The shared buffer has the lit format; another format needs a buffer of its own, freed at the
    // end of the case.
    GKGLVB* vb = lit;
    if (c.format != kLitFormat) {
      vb = proxy.CreateVB(4, 40, c.format, 0);
      Fill(vb, 40, kBox);
    }
    proxy.SetMaterial(&m);
    DrawBuffer(vb);
    proxy.SetRecordWatcher(nullptr);
    EXPECT_EQ(regions.Whole(), c.seen == Seen::kEverything);
    EXPECT_EQ(regions.Empty(), c.seen == Seen::kNothing);
    if (c.seen == Seen::kTheBox) {
      // The box covers texels 32..48 by 16..24, so (40, 20) is its centre and (100, 50) lies well
      // clear of it.
      EXPECT_TRUE(LitAt(40, 20));
      EXPECT_FALSE(LitAt(100, 50));
    }
    if (vb != lit) proxy.FreeVB(vb);
    // Back as the fixture left it.
    proxy.BindPixelEffect(nullptr);
    proxy.SetViewport(0, 0, 1, 1);
    const Matrix4 identity = Matrix4::Identity();
    proxy.SetProjectionMatrix(&identity);
    proxy.SetAmbientColor(0, 0, 0);
    proxy.EnableFog(0);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    proxy.SetFogColor(grey);
    proxy.SetOption(2, 0);
    ReplayAll(proxy);
  }
}

TEST_F(GlowSourcesTest, WhatCannotBeFollowedLightsTheWholeTarget) {
  // Fully self-lit, so a draw that could be followed would light its box; where nothing is
  // expected, the geometry must be the reason.
  material.selfIllumination = 1;
  struct Case {
    const char* name;
    std::function<void()> draw;
    Seen seen;
  } cases[] = {
      {"a draw before any material: whatever the stages held", [this] { DrawBuffer(lit); }, Seen::kEverything},
      {"a buffer nothing was written to",
       [this] {
         proxy.SetMaterial(&material);
         // Never locked, so there are no positions from which to work out a box.
         GKGLVB* empty = proxy.CreateVB(4, 32, kLitFormat, 0);
         DrawBuffer(empty);
         proxy.FreeVB(empty);
       },
       Seen::kEverything},
      {"a buffer of screen positions",
       [this] {
         proxy.SetMaterial(&material);
         GKGLVB* screen = proxy.CreateVB(4, 32, kScreenFormat, 0);
         // The same corners as the lit buffer's, which leaves the format as the reason for the
         // different answer.
         Fill(screen, 32, kBox);
         DrawBuffer(screen);
         proxy.FreeVB(screen);
       },
       Seen::kEverything},
      {"2-D geometry",
       [this] {
         proxy.SetMaterial(&material);
         float positions[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
         GKPrimitive quad;
         quad.type = kPrimTriangleStrip | kPrimScreenSpace2;
         quad.count = 4;
         quad.positions = positions;
         proxy.DrawPrimitive(&quad, 1);
         quad.positions = nullptr;
       },
       Seen::kEverything},
      {"a colour clear", [this] { proxy.Clear(kClearColour); }, Seen::kEverything},
      {"a depth and stencil clear", [this] { proxy.Clear(kClearDepth | kClearStencil); }, Seen::kNothing},
      {"another target", [this] { proxy.SetRenderTarget(nullptr, 0); }, Seen::kEverything},
      {"a driver command", [this] { proxy.DriverCommand(12, nullptr, nullptr); }, Seen::kEverything},
      {"a box across the eye's plane",
       [this] {
         proxy.SetMaterial(&material);
         // w = z: the box spans z from -0.5 to 0.5.
         Matrix4 perspective = Matrix4::Identity();
         perspective.m[3][2] = 1;
         perspective.m[3][3] = 0;
         proxy.SetProjectionMatrix(&perspective);
         const float across[2][3] = {{-0.5f, 0.25f, -0.5f}, {-0.25f, 0.5f, 0.5f}};
         GKGLVB* vb = proxy.CreateVB(8, 32, kLitFormat, 0);
         void* out = nullptr;
         ASSERT_EQ(vb->Lock(0, 0, &out, 0), 1);
         for (int i = 0; i < 8; ++i) {
           // Bit 2 of i picks the depth, so vertices 0..3 lie at z = -0.5 and 4..7 at z = 0.5.
           // DrawBuffer asks for four vertices, all behind the eye; expecting the whole target
           // therefore means the box is taken from the entire buffer.
           const float p[3] = {across[i & 1][0], across[(i >> 1) & 1][1], across[(i >> 2) & 1][2]};
           std::memset(static_cast<uint8_t*>(out) + i * 32, 0, 32);
           std::memcpy(static_cast<uint8_t*>(out) + i * 32, p, sizeof p);
         }
         vb->Unlock();
         DrawBuffer(vb);
         proxy.FreeVB(vb);
       },
       Seen::kEverything},
      {"a box wholly behind the eye",
       [this] {
         proxy.SetMaterial(&material);
         Matrix4 perspective = Matrix4::Identity();
         perspective.m[3][2] = 1;
         perspective.m[3][3] = 0;
         proxy.SetProjectionMatrix(&perspective);
         // With w = z all four vertices have w = -2, so no part can reach the view and nothing is
         // lit.
         const float behind[2][3] = {{-0.5f, 0.25f, -2}, {-0.25f, 0.5f, -2}};
         GKGLVB* vb = proxy.CreateVB(4, 32, kLitFormat, 0);
         Fill(vb, 32, behind);
         DrawBuffer(vb);
         proxy.FreeVB(vb);
       },
       Seen::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    regions.Reset(kWidth, kHeight, 0);
    watcher.reset();
    // A new watcher for each case keeps the "before any material" case true wherever it stands in
    // the table.
    Watch();
    c.draw();
    proxy.SetRecordWatcher(nullptr);
    EXPECT_EQ(regions.Whole(), c.seen == Seen::kEverything);
    EXPECT_EQ(regions.Empty(), c.seen == Seen::kNothing);
    // One case switches the target away, and the cases after it need it back.
    proxy.SetRenderTarget(target, 0);
    const Matrix4 identity = Matrix4::Identity();
    proxy.SetProjectionMatrix(&identity);
    ReplayAll(proxy);
  }
}

TEST_F(GlowSourcesTest, SpritesAndImmediateGeometryLightTheirOwnPlaces) {
  Watch();
  proxy.SetMaterial(&material);
  // Two small sprites in opposite corners of the view.
  float positions[6] = {-0.5f, 0.5f, 0, 0.5f, -0.5f, 0};
  float sizes[2] = {0.1f, 0.1f};
  GKPrimitive sprites;
  sprites.type = kPrimSprites;
  sprites.count = 2;
  sprites.positions = positions;
  sprites.sizes = sizes;
  proxy.DrawPrimitive(&sprites, 1);
  // The arrays belong to this function, not to the primitive, so the pointers are cleared once the
  // draw is recorded.
  sprites.positions = nullptr;
  sprites.sizes = nullptr;
  EXPECT_TRUE(LitAt(32, 16));
  EXPECT_TRUE(LitAt(96, 48));
  // The middle and the corner at (32, 48) would both be lit if the two sprites were merged into
  // one box.
  EXPECT_FALSE(LitAt(64, 32));
  EXPECT_FALSE(LitAt(32, 48));
  // A triangle strip of its own colours, even a black material's.
  for (float& c : material.diffuse) c = 0;
  proxy.SetMaterial(&material);
  float strip[12] = {0.25f, 0, 0, 0.5f, 0, 0, 0.25f, 0.25f, 0, 0.5f, 0.25f, 0};
  GKPrimitive quad;
  quad.type = kPrimTriangleStrip;
  quad.count = 4;
  quad.positions = strip;
  proxy.DrawPrimitive(&quad, 1);
  quad.positions = nullptr;
  // The strip spans texels 80..96 by 24..32, so this is its centre. Nothing was reset since the
  // sprites, so the middle must still be dark.
  EXPECT_TRUE(LitAt(88, 28));
  EXPECT_FALSE(LitAt(64, 32));
  EXPECT_FALSE(regions.Whole());
}

TEST_F(GlowSourcesTest, ADrawThatKeepsTheDriversLastChoiceIsJudgedByIt) {
  // After a self-lit draw the built-in programs keep its colours until
  // something unbinds them: a second draw without a new material is lit too,
  // even where it lies alone.
  Watch();
  material.selfIllumination = 1;
  proxy.SetMaterial(&material);
  DrawBuffer(lit);
  // Lands on texels 96..112 by 40..48, away from kBox, so light at (104, 44) can only come from
  // the second draw.
  const float elsewhere[2][3] = {{0.5f, -0.5f, 0.5f}, {0.75f, -0.25f, 0.5f}};
  GKGLVB* other = proxy.CreateVB(4, 32, kLitFormat, 0);
  Fill(other, 32, elsewhere);
  // Changes only the test's own object. Without another SetMaterial, the next draw has to be
  // judged by what the first one left in force.
  material.selfIllumination = 0;
  DrawBuffer(other);
  EXPECT_TRUE(LitAt(104, 44));
  // A new material makes the driver choose again: black.
  proxy.SetMaterial(&material);
  // Light from the earlier draws would otherwise remain and hide that this draw adds none.
  regions.Reset(kWidth, kHeight, 0);
  DrawBuffer(other);
  EXPECT_TRUE(regions.Empty());
  proxy.FreeVB(other);
}

}  // namespace
}  // namespace supervisortest

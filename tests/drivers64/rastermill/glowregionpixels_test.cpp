// Compiled on its own: its helpers share names with other tests of the folder.
// The glow drawn by the plug-in through the main proxy, as a multithreaded
// run draws it: where its source pass was watched, the blur and the
// composite draw only the regions it can have left light in, and the frame
// shown is the very frame that blurring the whole target gives.
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gk/fx/flareobj.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/fxsettings.h"
#include "gk/gimage.h"
#include "gk/scene/gkmesh.h"
#include "gk/supervisor/frametargets.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/glow.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/meshpartdraw.h"
#include "gk/supervisor/shaderregistry.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"
#include "platform/d3d11/testhooks.h"
#include "tests/drivers64/rastermill/squaremesh.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tests/gk/supervisor/idlewatcher.h"

namespace rmtest {
namespace {

// A square of half-size h facing the eye, its buffers made through the
// render core's GKGL; self-lit white when glowing, else a plain grey that
// the glow pass's unlit light leaves black.
GKMesh* SquareMesh(Supervisor& supervisor, float h, bool glowing) {
  SuperMaterial* material = supervisor.GetMaterial(nullptr);
  for (float& c : material->diffuse) c = glowing ? 1.0f : 0.5f;
  material->selfIllumination = glowing ? 1.0f : 0.0f;
  return FacingSquareMesh(h, h * 1.4143f, material);
}

// An opaque object drawing through a function in every pass kind.
class DrawnObject : public GKObject {
 public:
  explicit DrawnObject(std::function<void(GKGL*)> draw) : m_draw(std::move(draw)) {}
  GKObject* Clone() override { return nullptr; }
  void Update(float) override {}
  void Render(GKGL* gl, int pass) override {
    if (pass == 0) m_draw(gl);
  }

 private:
  std::function<void(GKGL*)> m_draw;
};

class RegionalGlowPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    ShipGlowBundle(m_info);
    if (HasFatalFailure()) return;
    MakeSupervisor();
    ASSERT_EQ(ReloadShaders(), 1) << m_log.Text();
    m_supervisor->m_fogVolumesEnabled = 0;
    m_supervisor->CreateProxies();
    // Takes the main proxy's lock; the glow targets are made through it.
    m_supervisor->OnDeviceRecreated();
    m_main = m_supervisor->MainProxy();
    ASSERT_NE(m_main, nullptr);
    ASSERT_TRUE(m_supervisor->GlowResourcesReady()) << m_log.Text();
    m_main->SelectMatrixStack(-1);
    m_main->LoadIdentity();
    m_main->SetNearPlane(m_supervisor->NearDistance());
    m_main->SetFarPlane(m_supervisor->FarDistance());
    // The scene goes into the game's frame target, which is then shown.
    CreateFrameTargets(m_main);
  }
  void TearDown() override {
    if (m_main) SetGlowQuality(2);
    m_flares.clear();
    m_objects.clear();
    for (GKMesh* mesh : m_meshes) {
      mesh->FreeBuffers();
      mesh->Release();
    }
    m_meshes.clear();
    if (m_main) {
      DestroyFrameTargets(m_main);
      m_main->Flush();
      for (int i = 0; i < 4 && m_main->TryReplayCommands(); ++i) {
      }
      m_main->LeaveRecordLock();
    }
    SupervisorPixelTest::TearDown();
    g_fxinfo = nullptr;
  }

  void Post(int list, std::function<void(GKGL*)> draw) {
    m_objects.push_back(std::make_unique<DrawnObject>(std::move(draw)));
    m_objects.back()->Post(list);
  }
  // A square mesh drawn in front of the eye at the place.
  void PostSquare(Float3 at, float h, bool glowing) {
    GKMesh* mesh = SquareMesh(*m_supervisor, h, glowing);
    m_meshes.push_back(mesh);
    Post(0, [mesh, at](GKGL* gl) {
      gl->PushMatrix();
      gl->Translate(&at);
      mesh->Render(gl, 0);
      gl->PopMatrix();
    });
  }
  // A square drawn black by the glow pass, but with a texture it would
  // sample: a 64x64 mip-mapped picture of varied texels, with no alpha
  // channel or with an alpha channel of 255 (the same texels to sample,
  // but an alpha the driver has to read). Blended over what is behind by
  // its diffuse alpha, or opaque; turned to the eye so that its texture
  // is seen at a slant.
  void PostTexturedOccluder(Float3 at, float h, bool withAlpha, bool blended) {
    GImage image;
    image.format = withAlpha ? GIMAGE_8888 : GIMAGE_888;
    image.bitsPerPixel = 32;
    image.shift = 2;
    image.width = image.height = 64;
    image.ptr = std::malloc(64 * 64 * 4);
    auto* texels = static_cast<uint8_t*>(image.ptr);
    for (int i = 0; i < 64 * 64; ++i) {
      const uint8_t texel[4] = {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13 + 5),
                                static_cast<uint8_t>((i / 64) * 4), withAlpha ? uint8_t{255} : uint8_t{0}};
      std::memcpy(texels + 4 * i, texel, 4);
    }
    SuperTexture* texture = m_supervisor->CreateTextureFromImage(&image, 1, nullptr, m_main);
    ASSERT_NE(texture, nullptr);
    SuperMaterial* material = m_supervisor->GetMaterial(nullptr);
    for (float& c : material->diffuse) c = 0.5f;
    material->selfIllumination = 0;
    material->flags = blended ? kMaterialBlend | kMaterialAlphaBlend | kMaterialNoDepthWrite : 0;
    SetMaterialTexture(material, kTextureBase, texture);
    --texture->references;
    GKMesh* mesh = FacingSquareMesh(h, h * 1.4143f, material, 3);
    m_meshes.push_back(mesh);
    Post(0, [mesh, at](GKGL* gl) {
      gl->PushMatrix();
      gl->Translate(&at);
      const Float3 axis{1, 0.3f, 0};
      gl->Rotate(1.1f, &axis);
      mesh->Render(gl, 0);
      gl->PopMatrix();
    });
  }
  // The sample ships' engine glow (sprites on the render core's flare list).
  FlareObj* PostFlare(Float3 at) {
    const float blue[4] = {0.45f, 0.75f, 1, 1};
    m_flares.push_back(std::make_unique<FlareObj>("textures/fx_glow.png", 2.5f, 0.0f, blue, 0.0f, 0.0f, 0.0f, 1.0f,
                                                  1.0f, true, 0, 0.0f, nullptr));
    FlareObj* flare = m_flares.back().get();
    flare->m_pos = at;
    flare->Update(0.1f);
    flare->Post(0);
    return flare;
  }

  // A frame recorded through the main proxy and replayed, as the window
  // shows it: regional glow, or the whole target blurred (the proxy busy
  // with another watcher).
  std::vector<uint8_t> Frame(bool whole) {
    IdleWatcher idle;
    if (whole) m_main->SetRecordWatcher(&idle);
    m_main->SetRenderTarget(nullptr, 0);
    m_main->SetClearColor(0, 0, 0, 1);
    m_main->Clear(kClearColour | kClearDepth);
    BeginOffscreenFrame(m_main);
    m_main->Clear(kClearColour | kClearDepth | kClearStencil);
    m_supervisor->DrawScene(m_main);
    PresentOffscreenFrame(m_main);
    m_main->SetRecordWatcher(nullptr);
    m_main->Flush();
    EXPECT_EQ(m_main->TryReplayCommands(), 1);
    std::vector<uint8_t> frame;
    EXPECT_EQ(kd3d11::ReadBackBuffer(m_d->SwapChain(), frame, m_width, m_height), S_OK);
    return frame;
  }
  // The frame with regional glow against the frame with the whole target
  // blurred: the same bytes. The regions must have been regional.
  void ExpectRegionalAsWhole(const std::vector<uint8_t>& regional, bool regionsWhole, bool regionsEmpty) {
    const std::vector<uint8_t> whole = Frame(true);
    EXPECT_FALSE(regionsWhole) << "the source pass could be watched";
    EXPECT_EQ(regionsEmpty, m_expectNothing);
    ASSERT_EQ(regional.size(), whole.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < whole.size(); ++i)
      if (regional[i] != whole[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at pixel " << first / 4 % m_width << ", " << first / 4 / m_width;
  }
  void CheckFrame() {
    g_fx_settings.rglow = 1;
    const std::vector<uint8_t> regional = Frame(false);
    ASSERT_EQ(g_fx_settings.rglow, 1) << "the glow could be drawn";
    const GlowRegions& regions = m_supervisor->m_glow.regions;
    ExpectRegionalAsWhole(regional, regions.Whole(), regions.Empty());
  }
  // Red + green + blue of every pixel summed.
  static long Light(const std::vector<uint8_t>& frame) {
    long sum = 0;
    for (size_t i = 0; i < frame.size(); i += 4) sum += frame[i] + frame[i + 1] + frame[i + 2];
    return sum;
  }

  FXInfo m_info;
  GKGL_Proxy* m_main = nullptr;
  std::vector<std::unique_ptr<DrawnObject>> m_objects;
  std::vector<std::unique_ptr<FlareObj>> m_flares;
  std::vector<GKMesh*> m_meshes;
  bool m_expectNothing = false;
  UINT m_width = 0, m_height = 0;
};

TEST_F(RegionalGlowPixelsTest, SeparateSourcesAndADarkOccluderGiveTheWholeTargetsFrame) {
  PostFlare({-6, 3, 20});
  PostFlare({7, -2, 25});
  PostSquare({2, 4, 30}, 1.5f, true);
  // A planet-like black body half over a flare: it hides glow behind it.
  PostSquare({-5, 3, 15}, 1.0f, false);
  PostFlare({0, -5, 40});
  // Small hard-edged lights, each a different fraction of a tile from the
  // tiles' edges.
  for (int i = 0; i < 6; ++i)
    PostSquare({-9.0f + 3.3f * static_cast<float>(i), -7.0f + 0.7f * static_cast<float>(i), 25}, 0.3f, true);
  CheckFrame();
  // The glow adds light the plain frame lacks.
  g_fx_settings.rglow = 0;
  const std::vector<uint8_t> plain = Frame(false);
  g_fx_settings.rglow = 1;
  EXPECT_GT(Light(Frame(false)), Light(plain));
}

TEST_F(RegionalGlowPixelsTest, TexturedOccludersGiveTheSameFrameWhetherOrNotTheirTexturesAreRead) {
  // The glow pass draws a textured occluder black: the driver draws it
  // without reading its texture where that cannot change what it writes
  // (no alpha channel), and reads it where it has one. Opaque, an occluder
  // hides the glow behind it; blended at half its diffuse alpha, it dims it.
  const auto frame = [this](bool withAlpha, bool untextured) {
    m_flares.clear();
    m_objects.clear();
    PostFlare({-6, 3, 20});
    PostSquare({1, 1, 30}, 2.0f, true);
    PostFlare({6, -2, 25});
    PostTexturedOccluder({-5, 3, 15}, 1.5f, withAlpha, false);
    PostTexturedOccluder({1.5f, 1, 18}, 1.5f, withAlpha, true);
    PostTexturedOccluder({5, -2, 14}, 1.2f, withAlpha, true);
    m_d->SetUntexturedBlackDraws(untextured);
    const std::vector<uint8_t> shown = Frame(false);
    m_d->SetUntexturedBlackDraws(true);
    return shown;
  };
  const auto expectSame = [this](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    ASSERT_EQ(a.size(), b.size());
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i] && differ++ == 0) first = i;
    EXPECT_EQ(differ, 0u) << "first at pixel " << first / 4 % m_width << ", " << first / 4 / m_width;
  };
  g_fx_settings.rglow = 1;
  const std::vector<uint8_t> read = frame(false, false);
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> unread = frame(false, true);
  {
    SCOPED_TRACE("the texture without alpha read and not");
    expectSame(read, unread);
  }
  {
    SCOPED_TRACE("the same texels with an alpha channel of 255, always read");
    expectSame(frame(true, true), unread);
  }
  // The occluders take glow away: the glow adds less light with them.
  g_fx_settings.rglow = 0;
  const long occludedGlow = Light(unread) - Light(Frame(false));
  m_objects.clear();
  m_flares.clear();
  PostFlare({-6, 3, 20});
  PostSquare({1, 1, 30}, 2.0f, true);
  PostFlare({6, -2, 25});
  const long plain = Light(Frame(false));
  g_fx_settings.rglow = 1;
  EXPECT_LT(occludedGlow, Light(Frame(false)) - plain);
}

TEST_F(RegionalGlowPixelsTest, ASourceOverTheTargetsEdgeGivesTheWholeTargetsFrame) {
  // Corners and edges of the view at 20: x / z up to tan 30 / 0.5625.
  PostFlare({-20.5f, 11.4f, 20});
  PostFlare({20.3f, -11.6f, 20});
  PostSquare({20.5f, 0, 20}, 2, true);
  CheckFrame();
}

TEST_F(RegionalGlowPixelsTest, AMovingSourceLeavesNothingOfWhereItWas) {
  // A small hard-edged light jumps a little further each frame (a unit is
  // some eighteen texels of the glow target here), so that where it was
  // lies once just outside the regions of where it is: regional after
  // regional, and regional after a whole blur that filled both targets.
  Float3 at{-12, 2, 25};
  GKMesh* mesh = SquareMesh(*m_supervisor, 0.3f, true);
  m_meshes.push_back(mesh);
  Post(0, [mesh, &at](GKGL* gl) {
    gl->PushMatrix();
    gl->Translate(&at);
    mesh->Render(gl, 0);
    gl->PopMatrix();
  });
  g_fx_settings.rglow = 1;
  Frame(false);
  for (int jump = 0; jump < 8; ++jump) {
    SCOPED_TRACE(jump);
    at.x += 1.0f + 0.15f * static_cast<float>(jump);
    at.y -= 0.1f;
    CheckFrame();
    if (HasFailure()) break;
  }
}

TEST_F(RegionalGlowPixelsTest, AtTheLowQualityTheRegionsGiveTheWholeTargetsFrame) {
  // The smaller target and its four shorter steps have a reach of their own.
  SetGlowQuality(0);
  ASSERT_TRUE(m_supervisor->GlowResourcesReady()) << m_log.Text();
  ASSERT_EQ(m_supervisor->m_glow.size[1], 256);
  PostFlare({-6, 3, 20});
  PostSquare({2, 4, 30}, 1.5f, true);
  PostSquare({-5, 3, 15}, 1.0f, false);
  Float3 at{-9, -6, 25};
  GKMesh* mesh = SquareMesh(*m_supervisor, 0.3f, true);
  m_meshes.push_back(mesh);
  Post(0, [mesh, &at](GKGL* gl) {
    gl->PushMatrix();
    gl->Translate(&at);
    mesh->Render(gl, 0);
    gl->PopMatrix();
  });
  for (int jump = 0; jump < 3; ++jump) {
    SCOPED_TRACE(jump);
    CheckFrame();
    if (HasFailure()) break;
    at.x += 1.7f + 0.3f * static_cast<float>(jump);
  }
}

TEST_F(RegionalGlowPixelsTest, NothingGlowingBlursNothingAndGivesTheWholeTargetsFrame) {
  PostSquare({0, 0, 20}, 4, false);
  // A whole blur first fills both targets with the picture of a flare.
  FlareObj* flare = PostFlare({0, 0, 10});
  g_fx_settings.rglow = 1;
  Frame(true);
  ASSERT_EQ(m_flares.back().get(), flare);
  m_flares.pop_back();
  m_expectNothing = true;
  CheckFrame();
}

}  // namespace
}  // namespace rmtest

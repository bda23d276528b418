// A nine-slice image on the plug-in: a 48 x 48 skin (a 16-pixel red border
// with green corners around a blue centre) stretched to 200 x 100, with its
// parent cutting it off at x 100. Corners and borders keep their 16 pixels,
// the centre stretches, and nothing is drawn past the cut.
#include <algorithm>
#include <array>
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gksegmentedicon.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"

namespace rmtest {
namespace {

class NineSlicePixelsTest : public SupervisorPixelTest {
 protected:
  static constexpr const char* kSkin = "skin48.png";

  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    // Linear filtering, as a device without anisotropic filtering draws.
    m_d->Settings().textureFiltering = 1;
    MakeSupervisor();
    const std::string png = fontmaker::EncodePngRgba(48, 48, SkinPixels());
    VfsAddMemoryFile(kSkin, png.data(), png.size());
  }
  void TearDown() override {
    VfsRemoveFile(kSkin);
    SupervisorPixelTest::TearDown();
  }

  // 16-pixel thirds: green corners, red edges, a blue centre, all opaque.
  static std::vector<uint8_t> SkinPixels() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        const bool edgeX = x < 16 || x >= 32, edgeY = y < 16 || y >= 32;
        const std::array<uint8_t, 4> c = edgeX && edgeY   ? std::array<uint8_t, 4>{0, 255, 0, 255}
                                         : edgeX || edgeY ? std::array<uint8_t, 4>{255, 0, 0, 255}
                                                          : std::array<uint8_t, 4>{0, 0, 255, 255};
        rgba.insert(rgba.end(), c.begin(), c.end());
      }
    }
    return rgba;
  }
};

TEST_F(NineSlicePixelsTest, BordersKeepTheirSizeAndTheParentCutsTheImage) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  parent.SetSize(100, 1080);
  GKSegmentedIcon skin(kSkin, nullptr, &parent);
  ASSERT_NE(skin.Texture(), nullptr);
  const float thirds[4] = {1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3};
  std::copy(thirds, thirds + 4, skin.slices);
  const float scale = 48;
  skin.SetProperty(WNDPROP_SLICEWIDTH, &scale);
  skin.SetProperty(WNDPROP_SLICEHEIGHT, &scale);
  skin.SetPosition(0, 0);
  skin.SetSize(200, 100);

  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0.25f, 0.25f, 0.25f, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  skin.Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const auto at = [&](int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return std::array<int, 3>{p[2], p[1], p[0]};  // the frame is B, G, R, A
  };
  const struct {
    int x, y;
    std::array<int, 3> rgb;
  } cases[] = {
      {8, 8, {0, 255, 0}},       // a corner
      {60, 8, {255, 0, 0}},      // the top edge, wider than in the skin
      {8, 50, {255, 0, 0}},      // the left edge, taller than in the skin
      {60, 50, {0, 0, 255}},     // the centre
      {60, 92, {255, 0, 0}},     // the bottom edge
      {150, 50, {64, 64, 64}},   // past the parent's edge: the clear colour
      {99, 50, {0, 0, 255}},     // the last column inside is still the centre
  };
  for (const auto& c : cases) {
    const std::array<int, 3> got = at(c.x, c.y);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<size_t>(i)], c.rgb[static_cast<size_t>(i)], 3) << c.x << "," << c.y;
  }
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest

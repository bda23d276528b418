// Text on the plug-in: "HI" in the tests' 6 x 8 bitmap font at height 16
// (the record that draws the bitmap at twice its size) read back from a
// 1920 x 1080 frame, each bitmap pixel a 2 x 2 block of white.
#include <algorithm>
#include <array>
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkedit.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace rmtest {
namespace {

class TextPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
    // Linear filtering, as a device without anisotropic filtering draws:
    // the software rasteriser's anisotropic taps blur even a 1:1 copy.
    m_d->Settings().textureFiltering = 1;
    MakeSupervisor();
    const fontmaker::FontFiles files = fontmaker::TestFontFiles();
    ASSERT_FALSE(files.description.empty());
    m_names.push_back(fontmaker::DescriptionName("default"));
    VfsAddMemoryFile(m_names.back().c_str(), files.description.data(), files.description.size());
    for (size_t i = 0; i < files.pages.size(); ++i) {
      m_names.push_back(fontmaker::PageName("default", i));
      VfsAddMemoryFile(m_names.back().c_str(), files.pages[i].data(), files.pages[i].size());
    }
    FreeFontCache();
  }
  void TearDown() override {
    m_text.reset();
    FreeFontCache();
    for (const std::string& name : m_names) VfsRemoveFile(name.c_str());
    SupervisorPixelTest::TearDown();
  }

  // The brightest channel of a pixel.
  static int Level(const uint8_t* pixels, int32_t pitch, int x, int y) {
    const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
    return std::max({p[0], p[1], p[2]});
  }

  std::unique_ptr<CTextDraw> m_text;
  std::vector<std::string> m_names;
};

TEST_F(TextPixelsTest, HIAtHeight16IsTheBitmapInTwoByTwoBlocks) {
  constexpr int kX = 100, kY = 200;
  m_text = std::make_unique<CTextDraw>("HI", static_cast<float>(kX), static_cast<float>(kY), 0, 16.0f);
  ASSERT_STREQ(GetDefaultFont()->Name(), "default");
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  m_text->Draw(m_d);

  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  int lit = 0;
  for (int letter = 0; letter < 2; ++letter) {
    const int code = letter == 0 ? 'H' : 'I';
    for (int row = 0; row < fontmaker::kTestGlyphRows; ++row) {
      for (int column = 0; column < fontmaker::kTestGlyphColumns; ++column) {
        const int want = fontmaker::TestGlyphPixel(code, column, row) ? 255 : 0;
        lit += want != 0;
        for (int dy = 0; dy < 2; ++dy) {
          for (int dx = 0; dx < 2; ++dx) {
            const int x = kX + 12 * letter + 2 * column + dx, y = kY + 2 * row + dy;
            EXPECT_NEAR(Level(pixels, pitch, x, y), want, 2) << char(code) << " " << column << "," << row;
          }
        }
      }
    }
  }
  EXPECT_GT(lit, 20);
  // Nothing around the text.
  for (const auto& [x, y] : {std::pair{kX - 1, kY}, {kX + 24, kY + 4}, {kX, kY + 16}, {kX + 5, kY - 1}})
    EXPECT_EQ(Level(pixels, pitch, x, y), 0) << x << "," << y;
  m_d->UnlockFrame();
}

// A multi-line edit of six lines of red H in a box three lines high: its
// lines show before it is scrolled and after a wheel notch moves the text
// window above the box, and nothing of them shows outside the box.
TEST_F(TextPixelsTest, AScrolledMultilineEditShowsTheLinesInItsBox) {
  constexpr int kX = 400, kY = 300, kW = 200, kH = 50;
  GKEdit edit(nullptr, nullptr);
  edit.SetPosition(kX, kY);
  edit.SetSize(kW, kH);
  edit.SetMultiline(false);
  const float red[4] = {1, 0, 0, 1};
  edit.SetTextColor(red);
  edit.SetText("H\nH\nH\nH\nH\nH");
  edit.SetFocus();
  edit.HandleKey(KEY_HOME, 1, 0);
  const auto redPixels = [&](int top, int bottom) {
    int32_t pitch = 0;
    const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
    int count = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = kX; x < kX + kW; ++x) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4 * static_cast<size_t>(x);
        count += p[2] > 150 && p[1] < 60 && p[0] < 60;
      }
    m_d->UnlockFrame();
    return count;
  };
  for (int notches = 0; notches < 2; ++notches) {
    if (notches) edit.HandleMouseButton(MOUSE_WHEELDOWN | MOUSE_PRESSED, kX + 50, kY + 20, 0);
    m_d->SetRenderTarget(nullptr, 0);
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    edit.Draw(m_d);
    // Each H lights 24 pixels of the 6 x 8 bitmap, doubled: about 96 each.
    EXPECT_GT(redPixels(kY, kY + kH), 150) << notches << " notches";
    EXPECT_EQ(redPixels(kY - 40, kY) + redPixels(kY + kH, kY + kH + 40), 0) << notches << " notches";
  }
  EXPECT_GT(edit.ScrollPosition(), 0);
  if (FocusTarget == &edit) FocusTarget = nullptr;
}

}  // namespace
}  // namespace rmtest

// A focused text list of 20 rows in a 100-high box on the plug-in: the
// selected row shows the selection colour, a line down (command 132) moves
// it up by the font size, and nothing of the rows shows outside the box.
#include <algorithm>
#include <memory>

#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gktextlistbox.h"
#include "tests/drivers64/rastermill/supervisorfixture.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace rmtest {
namespace {

class TextListPixelsTest : public SupervisorPixelTest {
 protected:
  void SetUp() override {
    if (!StartDriverOnFullHD()) return;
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
    if (FocusTarget == m_list.get()) FocusTarget = nullptr;
    m_list.reset();
    FreeFontCache();
    for (const std::string& name : m_names) VfsRemoveFile(name.c_str());
    SupervisorPixelTest::TearDown();
  }

  void DrawList() {
    m_d->SetRenderTarget(nullptr, 0);
    m_d->SetClearColor(0, 0, 0, 1);
    ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
    m_list->Draw(m_d);
  }

  std::unique_ptr<GKTextListbox> m_list;
  std::vector<std::string> m_names;
};

TEST_F(TextListPixelsTest, TheSelectedRowShowsItsColourAndScrollsInsideTheBox) {
  constexpr int kX = 200, kY = 200, kW = 300, kH = 100;
  m_list = std::make_unique<GKTextListbox>(0, nullptr, nullptr);
  m_list->SetPosition(kX, kY);
  m_list->SetSize(kW, kH);
  for (int i = 0; i < 20; ++i) m_list->AddItem(i == 2 ? "x" : "row");
  m_list->Select(2);
  m_list->SetFocus();
  const int wantR = static_cast<int>(m_list->selectionColor[0] * 255 + 0.5f);
  const int wantG = static_cast<int>(m_list->selectionColor[1] * 255 + 0.5f);
  const int wantB = static_cast<int>(m_list->selectionColor[2] * 255 + 0.5f);
  const auto selected = [&](const FramePixel& p) {
    return std::abs(p.r - wantR) <= 3 && std::abs(p.g - wantG) <= 3 && std::abs(p.b - wantB) <= 3;
  };
  // Row 2 starts below the border (1), the spacing (5) and two rows of 21.
  const int top = kY + 1 + 5 + 2 * 21, probeX = kX + 150;
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) m_list->HandleCommand(0, WNDCMD_LINEDOWN, nullptr);
    DrawList();
    const int rowTop = top - 16 * pass;
    int32_t pitch = 0;
    const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(selected(FramePixelAt(pixels, pitch, probeX, rowTop + 1))) << pass;
    EXPECT_TRUE(selected(FramePixelAt(pixels, pitch, probeX, rowTop + 14))) << pass;
    EXPECT_FALSE(selected(FramePixelAt(pixels, pitch, probeX, rowTop + 18))) << pass;  // the spacing below
    EXPECT_FALSE(selected(FramePixelAt(pixels, pitch, probeX, rowTop - 3))) << pass;
    // Nothing outside the box (the later rows run far below it).
    for (const auto& [x, y] : {std::pair{kX - 1, kY + 50}, {kX + kW, kY + 50}, {kX + 50, kY - 1}, {kX + 50, kY + kH},
                              {kX + 50, kY + kH + 40}, {kX + 150, kY + kH + 200}}) {
      const FramePixel p = FramePixelAt(pixels, pitch, x, y);
      EXPECT_EQ(p.r + p.g + p.b, 0) << x << "," << y << " pass " << pass;
    }
    m_d->UnlockFrame();
  }
}

// A one-column list whose rows fit its box: no horizontal bar is drawn
// (its skin missing, a bar shows as a white slab; a text list keeps its
// vertical one along the right), and the last row shows whole, its
// selection down to its foot, out to the vertical bar.
TEST_F(TextListPixelsTest, RowsThatFitShowWholeWithNoHorizontalBar) {
  // Three rows of 21 below the border (1) and the spacing (5).
  constexpr int kX = 200, kY = 200, kW = 300, kH = 1 + 5 + 3 * 21 + 1;
  m_list = std::make_unique<GKTextListbox>(0, nullptr, nullptr);
  m_list->SetPosition(kX, kY);
  m_list->SetSize(kW, kH);
  for (int i = 0; i < 3; ++i) m_list->AddItem("row");
  m_list->Select(2);
  m_list->SetFocus();
  DrawList();
  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const int wantR = static_cast<int>(m_list->selectionColor[0] * 255 + 0.5f);
  const int wantG = static_cast<int>(m_list->selectionColor[1] * 255 + 0.5f);
  const int wantB = static_cast<int>(m_list->selectionColor[2] * 255 + 0.5f);
  const auto selected = [&](int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return std::abs(p.r - wantR) <= 3 && std::abs(p.g - wantG) <= 3 && std::abs(p.b - wantB) <= 3;
  };
  const auto white = [&](int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  const int lastTop = kY + 1 + 5 + 2 * 21;
  for (const int x : {kX + 150, kX + kW - 20}) {
    EXPECT_TRUE(selected(x, lastTop + 1)) << x;
    EXPECT_TRUE(selected(x, lastTop + 14)) << x;
    // Where a horizontal bar would lie.
    EXPECT_FALSE(white(x, kY + kH - 6)) << x;
  }
  EXPECT_TRUE(white(kX + kW - 6, kY + kH / 2)) << "the vertical bar";
  m_d->UnlockFrame();
}

// Column titles given to a list box already laid out: the header buttons
// (white slabs where their skin picture is missing) show at once in the
// band above the rows, each over its column and the spacing before its
// cells, two columns of 100 thus 210 wide from the border in.
TEST_F(TextListPixelsTest, ColumnTitlesGivenAfterLayoutShowTheirHeadersOverTheColumns) {
  constexpr int kX = 200, kY = 200, kW = 300, kH = 200;
  GKListBox list(nullptr, nullptr);
  list.SetPosition(kX, kY);
  list.SetSize(kW, kH);
  list.SetFontSize(16);
  list.SetColumnWidth(0, 100);
  list.InsertColumn(-1, 100);
  list.SetColumnTitle(0, "one");
  list.SetColumnTitle(1, "two");
  m_d->SetRenderTarget(nullptr, 0);
  m_d->SetClearColor(0, 0, 0, 1);
  ASSERT_EQ(m_d->Clear(kClearColour | kClearDepth), 1);
  list.Draw(m_d);
  int32_t pitch = 0;
  const auto* pixels = static_cast<const uint8_t*>(m_d->LockFrame(&pitch));
  ASSERT_NE(pixels, nullptr);
  const auto white = [&](int x, int y) {
    const FramePixel p = FramePixelAt(pixels, pitch, x, y);
    return p.r > 200 && p.g > 200 && p.b > 200;
  };
  const int band = kY + 1 + 7;  // the header band: 14 high inside the border
  for (const int x : {kX + 2, kX + 100, kX + 150, kX + 209}) EXPECT_TRUE(white(x, band)) << x;
  EXPECT_TRUE(white(kX + 100, kY + 1));
  EXPECT_TRUE(white(kX + 100, kY + 14));
  EXPECT_FALSE(white(kX + 213, band)) << "past the two columns";
  EXPECT_FALSE(white(kX + 100, kY + 16)) << "the rows' area";
  m_d->UnlockFrame();
}

}  // namespace
}  // namespace rmtest

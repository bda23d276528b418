// 2-D lines and tab controls: where a line runs after its parent cuts it,
// pixel centres, the textured strip and its crawling texture; tabs in a row
// and in a column, the current tab, clicks, styles, colours and removal.
#include <cmath>

#include "gk/widgets/gk2dline.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gktabcontrol.h"
#include "tests/gk/widgets/drawspy.h"
#include "tests/gk/widgets/fonttestsupport.h"

namespace widgettest {
namespace {

class LineTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    Place(parent, 0, 0, 100, 100);
  }
  // The two ends a plain line draws, as x0, y0, x1, y1.
  static std::vector<float> Ends(const GK2DLine& line) {
    const float* p = line.Primitive().positions;
    return {p[0], p[1], p[3], p[4]};
  }
  GKWnd parent{nullptr, nullptr, WNDKIND_WINDOW, 0};
};

TEST_F(LineTest, APlainLineRunsByItsSignedSizeCutToItsParent) {
  struct Case {
    const char* what;
    float x, y, w, h;
    bool hidden;
    std::vector<float> ends;
  } cases[] = {
      {"leftwards", 50, 50, -10, 0, false, {50.5f, 50.5f, 40.5f, 50.5f}},
      {"pixel centres", 10.2f, 20.7f, 20.7f, 0, false, {10.5f, 20.5f, 30.5f, 20.5f}},
      {"crossing the right edge", 50, 20, 100, 0, false, {50.5f, 20.5f, 99.5f, 20.5f}},
      {"crossing the top edge", 30, -50, 0, 100, false, {30.5f, 0.5f, 30.5f, 50.5f}},
      {"diagonal out at the bottom", 0, 50, 50, 100, false, {0.5f, 50.5f, 24.5f, 99.5f}},
      {"both ends left", -30, 10, 20, 5, true, {}},
      {"both ends below", 10, 120, 30, 40, true, {}},
      {"no length", 40, 40, 0, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GK2DLine line(false, nullptr, &parent);
    line.SetPosition(c.x, c.y);
    line.SetSize(c.w, c.h);
    EXPECT_EQ(line.Hidden(), c.hidden);
    if (!c.hidden) {
      EXPECT_EQ(Ends(line), c.ends);
    }
  }
  // A parent with nothing visible hides every line.
  GKWnd closed(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(closed, 0, 0, 0, 0);
  GK2DLine line(false, nullptr, &closed);
  line.SetSize(10, 0);
  EXPECT_TRUE(line.Hidden());
}

TEST_F(LineTest, AHiddenLineDrawsNothingAndNoLineIsHit) {
  DrawSpy spy;
  std::vector<int32_t> types;
  spy.onDraw = [&](const GKPrimitive* p) { types.push_back(p->type); };
  GK2DLine line(false, nullptr, &parent);
  line.SetPosition(10, 10);
  line.SetSize(50, 0);
  line.Draw(&spy);
  EXPECT_EQ(types, std::vector<int32_t>{16387});
  EXPECT_FALSE(line.HitTest(20, 10));
  line.SetPosition(-100, 10);
  line.Draw(&spy);
  EXPECT_EQ(types.size(), 1u);
}

TEST_F(LineTest, ATexturedLineIsAStripAcrossItsDirectionWithACrawlingTexture) {
  GK2DLine line(true, nullptr, &parent);
  line.halfWidth = 2;
  line.textureRepeat = 0.5f;  // v from 5 at the start to 0 at the end
  line.SetPosition(-20, 10);
  line.SetSize(80, 0);  // cut at x 0: a quarter of the way
  ASSERT_FALSE(line.Hidden());
  const GKPrimitive& p = line.Primitive();
  EXPECT_EQ(p.type, 16389);
  EXPECT_EQ(p.count, 4);
  // Across a line running right: each end's pair lies 2 below and above.
  const std::vector<float> positions(p.positions, p.positions + 12);
  EXPECT_EQ(positions, (std::vector<float>{0, 12, 0, 0, 8, 0, 60, 12, 0, 60, 8, 0}));
  EXPECT_FLOAT_EQ(p.texcoords[1], 3.75f);
  EXPECT_FLOAT_EQ(p.texcoords[5], 0.0f);
  // Without a texture the line is not updated; a texture name puts it on
  // the update list even when the file is missing, null takes it off.
  EXPECT_EQ(line.m_enableupdates, 0);
  line.SetTexture("images/none.png");
  EXPECT_EQ(line.m_enableupdates, 1);
  line.textureScroll = 0.98f;
  line.Update(0.05f);
  EXPECT_NEAR(line.textureScroll, 0.03f, 1e-6);
  EXPECT_NEAR(p.texcoords[1], 3.78f, 1e-5);
  EXPECT_NEAR(p.texcoords[7], 0.03f, 1e-6);
  line.SetTexture(nullptr);
  EXPECT_EQ(line.m_enableupdates, 0);
  // A plain line takes no texture.
  GK2DLine plain(false, nullptr, &parent);
  plain.SetTexture("images/none.png");
  EXPECT_EQ(plain.m_enableupdates, 0);
}

class TabTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    tabs.owner = &owner;
    tabs.SetFontSize(16);  // the test font's 16-high record: 12 per character
    Place(tabs, 100, 50, 400, 30);
  }
  // The width a caption of n characters gives its tab, from the font's
  // advance at that height.
  static float TabWidth(size_t n) { return 12.0f * static_cast<float>(n) + 20; }
  std::vector<int32_t> States() {
    std::vector<int32_t> s;
    for (int32_t i = 0; i < tabs.TabCount(); ++i) s.push_back(tabs.Tab(i)->GetState());
    return s;
  }

  RecordingTarget owner{"owner", nullptr};
  GKTabControl tabs;
};

TEST_F(TabTest, TabsInARowAreAsWideAsTheirCaptionsAndTheFillerTakesTheRest) {
  EXPECT_EQ(tabs.kind, WNDKIND_TABCONTROL);
  EXPECT_EQ(tabs.AddTab("One"), 0);
  EXPECT_EQ(tabs.AddTab("Second"), 1);
  EXPECT_EQ(tabs.AddTab("3"), 2);
  EXPECT_EQ(States(), (std::vector<int32_t>{1, 0, 0}));
  const float widths[3] = {TabWidth(3), TabWidth(6), TabWidth(1)};
  float left = 100;
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    GKButton* tab = tabs.Tab(i);
    EXPECT_EQ(tab->x, left);
    EXPECT_EQ(tab->y, 50.0f);
    EXPECT_EQ(tab->width, widths[i]);
    EXPECT_EQ(tab->height, 30.0f);
    EXPECT_EQ(tab->Frame().style, 0);  // row: the images as they are
    left += widths[i];
  }
  EXPECT_EQ(tabs.Filler()->x, left);
  EXPECT_EQ(tabs.Filler()->width, 500 - left);
  EXPECT_EQ(tabs.Filler()->height, 30.0f);
  // Applying the size lays the same out again.
  tabs.SetSize(400, 30);
  EXPECT_EQ(tabs.Tab(2)->x, 100 + widths[0] + widths[1]);
  EXPECT_EQ(tabs.Filler()->width, 500 - left);
}

TEST_F(TabTest, TabsInAColumnAreAsWideAsTheWidestAndTurnTheirImages) {
  tabs.orientation = 2;
  tabs.SetSize(200, 300);
  tabs.AddTab("ab");
  tabs.AddTab("abcdef");
  EXPECT_EQ(tabs.Tab(0)->Frame().style, 4);
  tabs.SetSize(200, 300);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tabs.Tab(i)->x, 100.0f);
    EXPECT_EQ(tabs.Tab(i)->y, 50.0f + 32 * static_cast<float>(i));
    EXPECT_EQ(tabs.Tab(i)->width, TabWidth(6));
    EXPECT_EQ(tabs.Tab(i)->height, 32.0f);
  }
  EXPECT_EQ(tabs.Filler()->y, 114.0f);
  EXPECT_EQ(tabs.Filler()->width, TabWidth(6));
  EXPECT_EQ(tabs.Filler()->height, 300.0f - 64);
  // The style property restyles each tab for the side: the bottom side
  // turns the images half way, the right side a quarter back.
  struct Case {
    int32_t orientation, frameStyle;
  } cases[] = {{1, 0}, {2, 4}, {3, 3}, {4, 2}};
  for (const Case& c : cases) {
    tabs.orientation = c.orientation;
    const int32_t style = 0;
    tabs.SetProperty(WNDPROP_STYLE, &style);
    EXPECT_EQ(tabs.Tab(1)->Frame().style, c.frameStyle) << c.orientation;
  }
  int32_t blend = 33;
  tabs.SetProperty(WNDPROP_BLENDMODE, &blend);
  int32_t got = 0;
  EXPECT_EQ(tabs.GetProperty(WNDPROP_BLENDMODE, &got), WNDPROPTYPE_INT);
  EXPECT_EQ(got, 33);
  EXPECT_EQ(tabs.Tab(0)->Frame().material.flags & 0xFF, 33u | GKIcon::kMaterialFlags2D);
}

TEST_F(TabTest, ClickingATabMakesItCurrentAndTellsTheOwner) {
  for (const char* t : {"a", "b", "c", "d"}) tabs.AddTab(t);
  GKButton* third = tabs.Tab(2);
  const float px = third->x + 5, py = third->y + 5;
  EXPECT_EQ(tabs.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, px, py, 0), 1);
  EXPECT_EQ(tabs.HandleMouseButton(MOUSE_LEFT, px, py, 0), 1);
  ASSERT_FALSE(owner.commands.empty());
  EXPECT_EQ(owner.commands.back().code, WNDCMD_TABSELECT);
  EXPECT_EQ(owner.commands.back().data.words[0], 2);
  EXPECT_EQ(tabs.currentTab, 2);
  EXPECT_EQ(States(), (std::vector<int32_t>{0, 0, 1, 0}));
  // Not over a tab, or not the left button: not taken.
  EXPECT_EQ(tabs.HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 450, 55, 0), 0);
  EXPECT_EQ(tabs.HandleMouseButton(MOUSE_RIGHT | MOUSE_PRESSED, px, py, 0), 0);
}

TEST_F(TabTest, SelectionColoursAndRemovalKeepToTheTabsThatExist) {
  for (const char* t : {"a", "bb", "ccc"}) tabs.AddTab(t);
  tabs.SelectTab(1);
  EXPECT_EQ(States(), (std::vector<int32_t>{0, 1, 0}));
  for (int32_t outside : {-1, 3, 50}) {
    tabs.SelectTab(outside);
    EXPECT_EQ(States(), (std::vector<int32_t>{0, 1, 0})) << outside;
    EXPECT_EQ(tabs.currentTab, 1);
  }
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
  tabs.SetTabColor(-1, red);
  tabs.SetTabColor(2, blue);
  tabs.SetTabColor(3, blue);  // past the last: nothing
  EXPECT_EQ(tabs.Tab(0)->normalCaptionColor[0], 1.0f);
  EXPECT_EQ(tabs.Tab(1)->highlightCaptionColor[0], 1.0f);
  EXPECT_EQ(tabs.Tab(2)->normalCaptionColor[2], 1.0f);
  EXPECT_EQ(tabs.Tab(2)->highlightCaptionColor[0], 0.0f);
  // Removing the middle tab by its id closes the row up.
  const int32_t id = 1;
  tabs.SetProperty(WNDPROP_REMOVEITEM, &id);
  ASSERT_EQ(tabs.TabCount(), 2);
  EXPECT_EQ(tabs.Tab(1)->x, 100 + TabWidth(1));
  // An unknown id changes nothing; -1, the filler's id, keeps the filler.
  for (int32_t unknown : {9, -1}) tabs.SetProperty(WNDPROP_REMOVEITEM, &unknown);
  EXPECT_EQ(tabs.TabCount(), 2);
  ASSERT_NE(tabs.Filler(), nullptr);
  EXPECT_EQ(tabs.Filler()->parent, &tabs);
  const char* title = "new";
  tabs.SetProperty(WNDPROP_ADDITEM, &title);
  EXPECT_EQ(tabs.TabCount(), 3);
}

}  // namespace
}  // namespace widgettest

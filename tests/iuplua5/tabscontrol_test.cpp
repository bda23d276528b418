// The "tabs" control: page names, switching pages by VALUE and by clicks,
// sides and the strip's thickness, tab colours, and the attributes given
// before the strip exists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gk/widgets/gkbutton.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/koshow.h"
#include "iuplua5/gkiuptabs.h"
#include "tests/iuplua5/controlfixture.h"

namespace {

using controltest::g_seen;

// The record belongs to the element from its creation, but its widget comes with the mapping.
// Strip goes through that widget, so a test may call it only after MapInDialog; attributes set
// earlier are checked on the record.
class TabsControl : public controltest::ControlTest {
 protected:
  // A null title leaves TABTITLE unset, which makes a page without a tab.
  static Ihandle* Page(const char* title) {
    Ihandle* page = IupLabel(title);
    if (title) IupStoreAttribute(page, "TABTITLE", title);
    return page;
  }
  static TabsData* Record(Ihandle* tabs) { return koControlRecordOf<TabsData>(tabs); }
  static GKTabControl& Strip(Ihandle* tabs) { return Record(tabs)->widget->Strip(); }
};

// The generated names end in a number that runs on across controls: if a gets N, b gets N + 1,
// since the named page uses none up, and c in the second control gets N + 2. Only differences are
// compared, because earlier controls may have advanced the number already.
TEST_F(TabsControl, UnnamedPagesGetConsecutiveNamesAndNamedOnesKeepTheirs) {
  Ihandle* named = Page("n");
  IupSetHandle("mine", named);
  Ihandle* a = Page("a");
  Ihandle* b = Page("b");
  Ihandle* tabs = IupCreate("tabs", a, named, b, nullptr);
  ASSERT_NE(tabs, nullptr);
  EXPECT_STREQ(IupGetName(named), "mine");
  const std::string prefix = "##$$@TABSNAME";
  const std::string na = IupGetName(a), nb = IupGetName(b);
  // rfind with position 0 tests for the prefix at the start of the name. It is an ASSERT because
  // the number is read from just behind the prefix.
  ASSERT_EQ(na.rfind(prefix, 0), 0u);
  ASSERT_EQ(nb.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::atoi(nb.c_str() + prefix.size()), std::atoi(na.c_str() + prefix.size()) + 1);
  Ihandle* c = Page("c");
  Ihandle* more = IupCreate("tabs", c, nullptr);
  EXPECT_EQ(std::atoi(IupGetName(c) + prefix.size()), std::atoi(nb.c_str() + prefix.size()) + 1);
  EXPECT_EQ(Record(tabs)->tabCount, 3);
  EXPECT_EQ(Record(tabs)->Pages(), (std::vector<Ihandle*>{a, named, b}));
  IupDestroy(tabs);
  IupDestroy(more);
}

TEST_F(TabsControl, AChildThatHasAParentIsNotAPage) {
  Ihandle* owned = Page("o");
  Ihandle* box = IupVbox(owned, nullptr);
  Ihandle* free = Page("f");
  Ihandle* tabs = IupCreate("tabs", owned, free, nullptr);
  // The label already in the box is passed over, so one page remains and the box keeps its child.
  // That is why the box is destroyed separately below.
  EXPECT_EQ(Record(tabs)->tabCount, 1);
  EXPECT_EQ(Record(tabs)->Pages(), (std::vector<Ihandle*>{free}));
  EXPECT_EQ(owned->parent, box);
  IupDestroy(tabs);
  IupDestroy(box);
}

TEST_F(TabsControl, ValueShowsAPageQuietlyAndAClickReportsTheChange) {
  Ihandle* p[3] = {Page("one"), Page("two"), Page("three")};
  Ihandle* tabs = IupCreate("tabs", p[0], p[1], p[2], nullptr);
  IupSetAttribute(tabs, "TABCHANGE_CB", "seen");
  // Pages show only in a shown dialog.
  IupShow(MapInDialog(tabs));
  ASSERT_EQ(Strip(tabs).TabCount(), 3);
  EXPECT_TRUE(p[0]->native->IsShown());
  EXPECT_FALSE(p[1]->native->IsShown());
  // VALUE takes the handle name of a page, not its title or index; unnamed pages have one because
  // the control names them.
  IupStoreAttribute(tabs, "VALUE", IupGetName(p[1]));
  EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), IupGetName(p[1]));
  EXPECT_TRUE(p[1]->native->IsShown());
  EXPECT_FALSE(p[0]->native->IsShown());
  EXPECT_EQ(Strip(tabs).currentTab, 1);
  // A change by VALUE does not call TABCHANGE_CB; only the click below does, and it reports the
  // new page before the old one.
  EXPECT_TRUE(g_seen.empty());
  // A click on the third tab.
  Strip(tabs).Tab(2)->SendToOwner(WNDCMD_CLICK);
  EXPECT_EQ(g_seen, (std::vector<std::string>{"cb " + std::string(IupGetName(p[2])) + " " + IupGetName(p[1])}));
  EXPECT_TRUE(p[2]->native->IsShown());
  EXPECT_EQ(Record(tabs)->current, 2);
  // Elements that are not pages change nothing.
  Ihandle* stranger = IupLabel("s");
  // Two ways of not being a page: a named element outside the control, and a name that no element
  // has. Both leave the third page current.
  IupSetHandle("stranger", stranger);
  IupSetAttribute(tabs, "VALUE", "stranger");
  IupSetAttribute(tabs, "VALUE", "nobody");
  EXPECT_EQ(Record(tabs)->current, 2);
  EXPECT_STREQ(IupGetAttribute(tabs, "VALUE"), IupGetName(p[2]));
  // The label was never put in a dialog, so the test has to destroy it itself.
  IupDestroy(stranger);
}

TEST_F(TabsControl, TabTypesAreExactWords) {
  struct Case {
    const char* value;
    int side;
  };
  const Case cases[] = {{"TOP", 1}, {"LEFT", 2}, {"BOTTOM", 3}, {"RIGHT", 4}, {"left", 1}, {"", 1}};
  Ihandle* tabs = IupCreate("tabs", Page("a"), nullptr);
  MapInDialog(tabs);
  for (const Case& c : cases) {
    // Each case starts from RIGHT, side 4. Without it a value that falls back to the top, such as
    // "left" or the empty text, could not be told from one that was ignored.
    IupSetAttribute(tabs, "TABTYPE", "RIGHT");
    IupSetAttribute(tabs, "TABTYPE", c.value);
    // The side is kept in three places, the record, the widget and the strip, and they have to
    // agree after every change.
    EXPECT_EQ(Record(tabs)->side, c.side) << c.value;
    EXPECT_EQ(Record(tabs)->widget->side, c.side) << c.value;
    EXPECT_EQ(Strip(tabs).orientation, c.side) << c.value;
  }
  IupSetAttribute(tabs, "TABTYPE", nullptr);
  EXPECT_EQ(Record(tabs)->side, 1);
}

// The thickness is the widest tab but at least 32: widths 40, 70 and 55 give 70, while 10, 31 and
// 20 give 32.
TEST_F(TabsControl, ASideStripIsAsThickAsItsWidestTab) {
  // On the left the page sits right of the strip; on the right the strip
  // lies along the right edge and the page at the left.
  struct Case {
    const char* side;
    std::vector<float> widths;
    int thickness;
  };
  const Case cases[] = {
      {"LEFT", {40, 70, 55}, 70},
      {"LEFT", {10, 31, 20}, 32},
      {"RIGHT", {40, 70, 55}, 70},
      {"RIGHT", {10, 31, 20}, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.side << ", thickness " << c.thickness);
    const bool left = std::string(c.side) == "LEFT";
    Ihandle* tabs = IupCreate("tabs", Page("a"), Page("b"), Page("c"), nullptr);
    IupSetAttribute(tabs, "TABTYPE", c.side);
    Ihandle* dialog = MapInDialog(tabs);
    // The tabs exist only after the mapping, so their widths are set here, and the refresh then
    // computes the layout again from them.
    for (int i = 0; i < 3; ++i) Strip(tabs).Tab(i)->width = c.widths[static_cast<size_t>(i)];
    IupRefresh(dialog);
    TabsData* r = Record(tabs);
    EXPECT_EQ(r->thickness, c.thickness);
    // The page starts after a margin of 2, and on the left after the strip as well: with a
    // thickness of 70 at 72, on the right at 2.
    EXPECT_EQ(r->pageX, left ? c.thickness + 2 : 2);
    EXPECT_EQ(r->pageY, 2);
    EXPECT_EQ(tabs->naturalw, r->Zbox()->naturalw + c.thickness + 4);
    // The extra 4 is the margin of 2 on both sides of the page.
    GKiupTabs* widget = Record(tabs)->widget;
    EXPECT_EQ(widget->Strip().width, static_cast<float>(c.thickness));
    EXPECT_EQ(widget->Strip().x, left ? widget->x : widget->x + widget->width - static_cast<float>(c.thickness));
    IupDestroy(dialog);
  }
  // Along the top the strip is 32 high whatever the tabs.
  Ihandle* tabs = IupCreate("tabs", Page("a"), nullptr);
  MapInDialog(tabs);
  EXPECT_EQ(Record(tabs)->thickness, 32);
  EXPECT_EQ(tabs->naturalh, Record(tabs)->Zbox()->naturalh + 32 + 4);
  // The strip's 32 and the margin of 2.
  EXPECT_EQ(Record(tabs)->pageY, 34);
}

TEST_F(TabsControl, APageWithoutTitleHasNoTabButIsAPage) {
  Ihandle* untitled = Page(nullptr);
  Ihandle* tabs = IupCreate("tabs", Page("a"), untitled, Page("c"), nullptr);
  IupShow(MapInDialog(tabs));
  // Tabs and pages count differently here: the page c is tab 1 but page 2, so an index into one
  // must not be used for the other.
  EXPECT_EQ(Strip(tabs).TabCount(), 2);
  EXPECT_EQ(Record(tabs)->Pages().size(), 3u);
  // With no tab to click, the page is still reached through VALUE.
  IupStoreAttribute(tabs, "VALUE", IupGetName(untitled));
  EXPECT_TRUE(untitled->native->IsShown());
}

TEST_F(TabsControl, ForegroundColourRecoloursEveryTab) {
  Ihandle* tabs = IupCreate("tabs", Page("a"), Page("b"), nullptr);
  MapInDialog(tabs);
  IupSetAttribute(tabs, "FGCOLOR", "255 0 0");
  float red[4];
  // The expected colour goes through the toolkit's own parser, so the test does not depend on how
  // text is turned into floats.
  koParseColor(red, "255 0 0");
  for (int i = 0; i < 2; ++i) {
    GKButton* tab = Strip(tabs).Tab(i);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(tab->normalCaptionColor[k], red[k]) << i;
      EXPECT_FLOAT_EQ(tab->highlightCaptionColor[k], red[k]) << i;
    }
  }
}

TEST_F(TabsControl, ValueAndColourBeforeMappingApplyAtTheMapping) {
  Ihandle* p[2] = {Page("a"), Page("b")};
  Ihandle* tabs = IupCreate("tabs", p[0], p[1], nullptr);
  // None of these attributes has a strip to act on yet. VALUE and FGCOLOR must be kept until the
  // mapping, and REPAINT must do no harm with nothing to draw.
  IupStoreAttribute(tabs, "VALUE", IupGetName(p[1]));
  IupSetAttribute(tabs, "FGCOLOR", "0 0 255");
  IupSetAttribute(tabs, "REPAINT", "YES");
  MapInDialog(tabs);
  EXPECT_TRUE(p[1]->native->IsShown());
  EXPECT_FALSE(p[0]->native->IsShown());
  EXPECT_EQ(Strip(tabs).currentTab, 1);
  float blue[4];
  koParseColor(blue, "0 0 255");
  // Index 2 is the blue part and index 0 the red.
  EXPECT_FLOAT_EQ(Strip(tabs).Tab(0)->normalCaptionColor[2], blue[2]);
  EXPECT_FLOAT_EQ(Strip(tabs).Tab(0)->normalCaptionColor[0], 0.0f);
}

TEST_F(TabsControl, ActionBecomesTheRepaintNameAndAlignmentGoesToThePages) {
  Ihandle* tabs = IupCreate("tabs", Page("a"), nullptr);
  IupStoreAttribute(tabs, "ACTION", "mine");
  // Read straight from the element's table to see what is really stored: the caller's name mine
  // has been replaced by the control's own repaint callback.
  EXPECT_STREQ(static_cast<char*>(iupTableGet(tabs->env, "ACTION")), "iuptabs_repaint_cb");
  IupStoreAttribute(tabs, "ALIGNMENT", "SE");
  IupStoreAttribute(tabs, "ALIGNMENT", "NW");
  // The alignment is handed on to the inner Zbox that holds the pages, and the later value
  // replaces the earlier one.
  EXPECT_STREQ(IupGetAttribute(Record(tabs)->Zbox(), "ALIGNMENT"), "NW");
  IupDestroy(tabs);
}

TEST_F(TabsControl, StripFollowsItsSide) {
  Ihandle* tabs = IupCreate("tabs", Page("a"), nullptr);
  IupSetAttribute(tabs, "TABTYPE", "BOTTOM");
  MapInDialog(tabs);
  GKiupTabs* w = Record(tabs)->widget;
  EXPECT_EQ(w->x, tabs->native->x);
  EXPECT_EQ(w->width, static_cast<float>(tabs->currentw));
  // A strip at the bottom keeps its height of 32 and ends at the widget's lower edge, so its top
  // is y + height - 32.
  EXPECT_EQ(Strip(tabs).y, w->y + w->height - 32);
  EXPECT_EQ(Strip(tabs).height, 32.0f);
  // The page sits above the strip, inside a 2-pixel margin.
  Ihandle* page = Record(tabs)->Pages()[0];
  EXPECT_EQ(page->native->x, tabs->native->x + 2);
  EXPECT_EQ(page->native->y, tabs->native->y + 2);
}

}  // namespace

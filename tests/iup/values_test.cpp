// Values with their radio exclusivity and zbox slides, visibility of
// widgets and subtrees, activity, and the rows of lists set by number.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gktextlistbox.h"
#include "iup/elementref.h"
#include "iup/gkmenu.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koprops.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

// Sets attributes on mapped elements and checks two places: the widget behind an element's native
// pointer, and the element's own table, where the engine keeps state such as KO_LISTSEL and
// DRV_ZBOX_OLDVALUE. A tree must be mapped or shown before native is read, which MapInDialog,
// MapLists, IupMap and IupShow do; the menu test instead looks at the widget that koCreateMenu
// returns. State, Own and Selection turn a widget or a table entry into a plain value to compare.
// The slide tests also read s_animations and move it on with koTickAnimations.
class Values : public EngineTest {
 protected:
  // Maps the lists side by side in a dialog and hands out their widgets.
  template <typename First, typename Second>
  static std::pair<First*, Second*> MapLists(Ihandle* first, Ihandle* second) {
    IupMap(IupDialog(IupVbox(first, second, nullptr)));
    // The cast gives null when the list was mapped to another widget class, so callers assert both
    // pointers before using them.
    return {dynamic_cast<First*>(first->native), dynamic_cast<Second*>(second->native)};
  }
};

int32_t State(Ihandle* toggle) {
  // Starts as neither off (0) nor on (1), so a GetProperty that writes nothing cannot pass for a
  // state.
  int32_t state = -1;
  toggle->native->GetProperty(WNDPROP_STATE, &state);
  return state;
}

// Reads the element's table directly, so the test sees what was really stored and not what
// IupGetAttribute would find or work out. Null means there is no such entry.
const char* Own(Ihandle* e, const char* name) { return static_cast<const char*>(iupTableGet(e->env, name)); }

// Writes one mark per row in the form that a multiple list takes as VALUE: with only the first and
// third of four rows selected the result is "+-+-".
std::string Selection(GKTextListbox* list) {
  std::string marks;
  for (int32_t row = 0; row < list->ItemCount(); ++row)
    marks += (list->ItemAt(row).state & GKTextListbox::kSelected) ? '+' : '-';
  return marks;
}

TEST_F(Values, RadioTogglesAreExclusive) {
  Ihandle* a = IupToggle("a", nullptr);
  Ihandle* b = IupToggle("b", nullptr);
  // The name is needed further down, where the radio's own VALUE picks a toggle by name.
  IupSetHandle("toggle-b", b);
  Ihandle* radio = IupCreate("radio", IupVbox(a, b, nullptr), nullptr);
  MapInDialog(radio);
  IupSetAttribute(a, "VALUE", "ON");
  EXPECT_EQ(State(a), 1);
  IupSetAttribute(b, "VALUE", "on");
  EXPECT_EQ(State(b), 1);
  EXPECT_EQ(State(a), 0);
  // Switching b on has to turn off the stored value of a as well as its widget, or the two would
  // disagree.
  EXPECT_STREQ(Own(a, "VALUE"), "OFF");
  // The radio remembers its current toggle as an element reference, which finds nothing once that
  // toggle is destroyed.
  EXPECT_EQ(koGetElementRef(radio, "WIN_LASTTOGGLE"), b);
  // Again: nothing changes.
  IupSetAttribute(b, "VALUE", "ON");
  EXPECT_EQ(State(b), 1);
  EXPECT_EQ(State(a), 0);

  // Turns a on first, so that the next line really has to move the mark; with b still on, the
  // checks would pass without it.
  IupSetAttribute(a, "VALUE", "ON");
  IupSetAttribute(radio, "VALUE", "toggle-b");
  EXPECT_EQ(State(b), 1);
  EXPECT_EQ(State(a), 0);
  // A name of no toggle below the radio changes nothing.
  IupSetHandle("stranger", IupLabel("x"));
  IupSetAttribute(radio, "VALUE", "stranger");
  EXPECT_EQ(State(b), 1);
}

TEST_F(Values, MultipleListSelectionAndItsMarks) {
  Ihandle* list = IupList(nullptr);
  IupSetAttributes(list, "1=a,2=b,3=c,4=d,MULTIPLE=YES");
  MapInDialog(list);
  auto* rows = dynamic_cast<GKTextListbox*>(list->native);
  ASSERT_NE(rows, nullptr);
  // Three marks for four rows: the row without a mark counts as unselected, and the text is stored
  // filled up to the row count, "+-+-".
  IupSetAttribute(list, "VALUE", "+-+");
  EXPECT_EQ(Selection(rows), "+-+-");
  EXPECT_STREQ(Own(list, "KO_LISTSEL"), "+-+-");
  EXPECT_STREQ(IupGetAttribute(list, "VALUE"), "+-+-");
}

TEST_F(Values, SlidingZboxMovesTheOldLayerOutAndTheNewOneIn) {
  Ihandle* first = IupLabel("1");
  Ihandle* second = IupLabel("2");
  Ihandle* third = IupLabel("3");
  IupSetHandle("z1", first);
  IupSetHandle("z2", second);
  IupSetHandle("z3", third);
  for (Ihandle* layer : {first, second, third}) IupSetAttribute(layer, "EXPAND", "YES");
  Ihandle* zbox = IupZbox(first, second, third, nullptr);
  IupSetAttribute(zbox, "SLIDE", "YES");
  // Below a label and in a dialog away from the corner, so that the zbox's
  // layout position and its widgets' screen position differ.
  Ihandle* dialog = IupDialog(IupVbox(IupLabel("above"), IupHbox(IupLabel("left"), zbox, nullptr), nullptr));
  IupSetAttribute(dialog, "TITLE", "t");
  IupShowXY(dialog, 120, 90);
  // The layers fill the zbox: the first one's widget stands where it is.
  const float x = first->native->x, y = first->native->y, w = first->native->width;
  ASSERT_GT(w, 0.0f);
  ASSERT_NE(x, static_cast<float>(zbox->x));
  ASSERT_NE(y, static_cast<float>(zbox->y));
  IupSetAttribute(zbox, "VALUE", "z3");
  ASSERT_EQ(s_animations->count(first), 1u);
  ASSERT_EQ(s_animations->count(third), 1u);
  EXPECT_EQ(s_animations->count(dialog), 0u);
  // These refer to entries inside the map, so they are compared before any tick or further switch
  // can change the entries.
  const KoAnimation& out = s_animations->at(first);
  const KoAnimation& in = s_animations->at(third);
  // The speed is the share of the way covered in a second: 1000 / 500 ms = 2.
  EXPECT_FLOAT_EQ(out.speed, 2.0f);  // 500 ms
  EXPECT_FLOAT_EQ(in.speed, 2.0f);
  // Row 0 is the start and row 1 the target, each as x, y, width, height. Only x changes, by one
  // layer width to the left: with x = 100 and w = 80 the old layer goes from 100 to 20 while the
  // new one goes from 180 to 100.
  const float outExpected[2][4] = {{x, y, w, first->native->height}, {x - w, y, w, first->native->height}};
  const float inExpected[2][4] = {{x + w, y, w, first->native->height}, {x, y, w, first->native->height}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(out.start[i], outExpected[0][i]) << i;
    EXPECT_FLOAT_EQ(out.target[i], outExpected[1][i]) << i;
    EXPECT_FLOAT_EQ(in.start[i], inExpected[0][i]) << i;
    EXPECT_FLOAT_EQ(in.target[i], inExpected[1][i]) << i;
  }
  EXPECT_TRUE(third->native->IsShown());
  // The new value is recorded when the slide starts, before any tick has run.
  EXPECT_STREQ(Own(zbox, "DRV_ZBOX_OLDVALUE"), "z3");
  // The first tick stands at the start, the next one at the end.
  koTickAnimations(1);
  koTickAnimations(1);
  EXPECT_FLOAT_EQ(third->native->x, x);
  EXPECT_FLOAT_EQ(first->native->x, x - w);

  // Back to the first: the slide goes the other way.
  IupSetAttribute(zbox, "VALUE", "z1");
  // From the third layer to the first the signs turn round: the old layer leaves to the right and
  // the new one enters from the left.
  EXPECT_FLOAT_EQ(s_animations->at(third).target[0], x + w);
  EXPECT_FLOAT_EQ(s_animations->at(first).start[0], x - w);
  // No layer of this zbox: refused.
  IupSetHandle("elsewhere", IupLabel("e"));
  // The name does belong to an element, but that element is no child of the zbox, so the recorded
  // value stays at "z1".
  IupSetAttribute(zbox, "VALUE", "elsewhere");
  EXPECT_STREQ(Own(zbox, "DRV_ZBOX_OLDVALUE"), "z1");
}

TEST_F(Values, SlidingZboxLeavesTheWindowOfABoxLayerInPlace) {
  Ihandle* inner = IupLabel("inner");
  // A box has no widget of its own and borrows the dialog's window as its native. Sliding such a
  // layer like a label would therefore move the whole dialog.
  Ihandle* boxLayer = IupVbox(inner, nullptr);
  Ihandle* label = IupLabel("label");
  IupSetHandle("boxlayer", boxLayer);
  IupSetHandle("labellayer", label);
  Ihandle* zbox = IupZbox(boxLayer, label, nullptr);
  IupSetAttribute(zbox, "SLIDE", "YES");
  Ihandle* dialog = IupDialog(IupVbox(zbox, nullptr));
  IupShowXY(dialog, 50, 40);
  GKWnd* window = dialog->native;
  // Copied now, to be compared after a tick has had its chance to move the window.
  const float before[2] = {window->x, window->y};
  ASSERT_TRUE(inner->native->IsShown());
  IupSetAttribute(zbox, "VALUE", "labellayer");
  // Neither the box layer nor the dialog may get an animation; the label has its own widget and
  // still slides.
  EXPECT_EQ(s_animations->count(boxLayer), 0u);
  EXPECT_EQ(s_animations->count(dialog), 0u);
  EXPECT_EQ(s_animations->count(label), 1u);
  // With no slide for the box, the widgets inside it are hidden directly and at once.
  EXPECT_FALSE(inner->native->IsShown());
  EXPECT_TRUE(label->native->IsShown());
  koTickAnimations(1);
  EXPECT_FLOAT_EQ(window->x, before[0]);
  EXPECT_FLOAT_EQ(window->y, before[1]);
  // Back: the box layer is shown in place, the label slides out.
  IupSetAttribute(zbox, "VALUE", "boxlayer");
  EXPECT_TRUE(inner->native->IsShown());
  EXPECT_EQ(s_animations->count(label), 1u);
  EXPECT_EQ(s_animations->count(boxLayer), 0u);
}

TEST_F(Values, PlainZboxHidesTheOldLayerAndShowsTheNew) {
  Ihandle* a = IupLabel("a");
  Ihandle* b = IupLabel("b");
  IupSetHandle("la", a);
  IupSetHandle("lb", b);
  Ihandle* zbox = IupZbox(a, b, nullptr);
  IupShow(MapInDialog(zbox));
  // Before any VALUE is set, the first layer is the one on show.
  ASSERT_TRUE(a->native->IsShown());
  ASSERT_FALSE(b->native->IsShown());
  IupSetAttribute(zbox, "VALUE", "lb");
  EXPECT_FALSE(a->native->IsShown());
  EXPECT_TRUE(b->native->IsShown());
  // Without SLIDE the switch is a plain hide and show, with nothing left to tick.
  EXPECT_TRUE(s_animations->empty());
}

TEST_F(Values, ListRowsByNumber) {
  Ihandle* texts = IupList(nullptr);
  IupSetAttributes(texts, "1=a,2=b,3=c,4=d,5=e,VALUE=4");
  Ihandle* drop = IupList(nullptr);
  IupSetAttributes(drop, "1=a,2=b,DROPDOWN=YES");
  const auto [list, combo] = MapLists<GKTextListbox, GKCombo>(texts, drop);
  ASSERT_TRUE(list && combo);
  // Attribute numbers count from 1 and widget rows from 0, so "4" is ItemAt(3).
  IupSetAttribute(texts, "4", "D");
  EXPECT_STREQ(list->ItemAt(3).label->Text()->text.c_str(), "D");
  // Puts a known selection in place, so that the removal below has an entry to clear.
  IupStoreAttribute(texts, "KO_LISTSEL", "4");
  // Null removes the numbered row and the rows after it: taking out "3" of five leaves two. The
  // selected row 4 is then gone, so KO_LISTSEL goes too.
  IupSetAttribute(texts, "3", nullptr);
  EXPECT_EQ(list->ItemCount(), 2);
  EXPECT_EQ(Own(texts, "KO_LISTSEL"), nullptr);
  // Setting a row past the end fills the gap: with two rows left, rows 3 and 4 become " " and row
  // 5 gets the text.
  IupSetAttribute(texts, "5", "five");
  EXPECT_EQ(list->ItemCount(), 5);
  EXPECT_STREQ(list->ItemAt(2).label->Text()->text.c_str(), " ");
  EXPECT_STREQ(list->ItemAt(4).label->Text()->text.c_str(), "five");

  IupSetAttribute(drop, "4", "four");
  EXPECT_EQ(combo->items, (std::vector<std::string>{"a", "b", " ", "four"}));
  // The drop-down follows the same rule: removing from "2" on leaves only "a".
  IupSetAttribute(drop, "2", nullptr);
  EXPECT_EQ(combo->items, (std::vector<std::string>{"a"}));
}

TEST_F(Values, ListRowsByNumberKeepTheSelectionMarks) {
  Ihandle* multiple = IupList(nullptr);
  IupSetAttributes(multiple, "1=a,2=b,3=c,MULTIPLE=YES");
  Ihandle* empty = IupList(nullptr);
  IupSetAttribute(empty, "DROPDOWN", "YES");
  const auto [rows, combo] = MapLists<GKTextListbox, GKCombo>(multiple, empty);
  ASSERT_TRUE(rows && combo);
  IupSetAttribute(multiple, "VALUE", "+-+");
  IupSetAttribute(multiple, "5", "e");
  // Rows 4 and 5 are new and come in unselected, so "+-+" grows by two marks to "+-+--".
  EXPECT_STREQ(Own(multiple, "KO_LISTSEL"), "+-+--");
  EXPECT_EQ(rows->ItemCount(), 5);
  // The marks are cut together with the rows: one row left, one mark left.
  IupSetAttribute(multiple, "2", nullptr);
  EXPECT_STREQ(Own(multiple, "KO_LISTSEL"), "+");
  EXPECT_EQ(rows->ItemCount(), 1);

  // A drop-down that gets its first item makes it current.
  IupSetAttribute(empty, "1", "first");
  // The widget counts its items from 0 and KO_LISTSEL from 1, so the same item is 0 here and "1"
  // there.
  EXPECT_EQ(combo->current, 0);
  EXPECT_STREQ(Own(empty, "KO_LISTSEL"), "1");
}

// A number past the rows a list holds is refused whole (filling the rows up
// to ten million would never end); a number past the integer range stops at
// its end instead of wrapping round to a small row. The last row allowed
// fills in.
TEST_F(Values, ListRowsByNumberStopAtTheRowLimit) {
  Ihandle* texts = IupList(nullptr);
  IupSetAttributes(texts, "1=a,2=b");
  Ihandle* drop = IupList(nullptr);
  IupSetAttributes(drop, "1=x,DROPDOWN=YES");
  const auto [list, combo] = MapLists<GKTextListbox, GKCombo>(texts, drop);
  ASSERT_TRUE(list && combo);
  // 65536 is one past the limit and 2147483647 is the largest 32-bit integer. 4294967297 is 2^32 +
  // 1, which cut to 32 bits would be row 1 and overwrite "a" or "x"; the checks on the first rows
  // would show that.
  for (const char* far : {"65536", "10000000", "2147483647", "99999999999", "4294967297", "6553565535"}) {
    SCOPED_TRACE(far);
    IupSetAttribute(texts, far, "far");
    IupSetAttribute(drop, far, "far");
    ASSERT_EQ(list->ItemCount(), 2);
    EXPECT_STREQ(list->ItemAt(0).label->Text()->text.c_str(), "a");
    EXPECT_EQ(combo->items, (std::vector<std::string>{"x"}));
  }
  // The last row allowed: rows 1 and 2 keep their text, rows 3 to 65534 are filled with " ", and
  // the text lands at index 65534.
  IupSetAttribute(texts, "65535", "last");
  ASSERT_EQ(list->ItemCount(), 65535);
  EXPECT_STREQ(list->ItemAt(1).label->Text()->text.c_str(), "b");
  EXPECT_STREQ(list->ItemAt(2).label->Text()->text.c_str(), " ");
  EXPECT_STREQ(list->ItemAt(65534).label->Text()->text.c_str(), "last");
  IupSetAttribute(drop, "65535", "last");
  ASSERT_EQ(combo->ItemCount(), 65535);
  // Index 65533 is row 65534, the last of the filled ones.
  EXPECT_EQ(combo->items[65533], " ");
  EXPECT_EQ(combo->items[65534], "last");
  // Removing from row 3 on leaves two rows again.
  IupSetAttribute(texts, "3", nullptr);
  EXPECT_EQ(list->ItemCount(), 2);
}

TEST_F(Values, HidingABoxHidesItsWidgetsAndShowingKeepsOwnNo) {
  Ihandle* shown = IupLabel("shown");
  Ihandle* hidden = IupLabel("hidden");
  IupSetAttribute(hidden, "VISIBLE", "NO");
  Ihandle* inner = IupLabel("inner");
  Ihandle* box = IupVbox(shown, hidden, IupHbox(inner, nullptr), nullptr);
  Ihandle* dialog = IupDialog(box);
  IupShow(dialog);
  ASSERT_TRUE(shown->native->IsShown());
  ASSERT_FALSE(hidden->native->IsShown());
  // Hiding has to reach through the nested hbox to inner, not only the direct children of the box.
  IupSetAttribute(box, "VISIBLE", "NO");
  EXPECT_FALSE(shown->native->IsShown());
  EXPECT_FALSE(inner->native->IsShown());
  IupSetAttribute(box, "VISIBLE", "YES");
  EXPECT_TRUE(shown->native->IsShown());
  EXPECT_TRUE(inner->native->IsShown());
  // Its own VISIBLE is NO, and showing the box does not override that.
  EXPECT_FALSE(hidden->native->IsShown());
}

TEST_F(Values, VisibleWithoutValueFollowsTheAncestors) {
  Ihandle* free = IupLabel("free");
  Ihandle* under = IupLabel("under");
  Ihandle* off = IupVbox(under, nullptr);
  Ihandle* dialog = IupDialog(IupVbox(free, off, nullptr));
  IupShow(dialog);
  // Hides the widget behind the engine's back, with no VISIBLE stored, so only the null set on the
  // next line can bring it back.
  free->native->Show(false);
  IupSetAttribute(free, "VISIBLE", nullptr);
  EXPECT_TRUE(free->native->IsShown());
  // Writes the value into the table without applying it, so under is still untouched. Its own null
  // set then has to look at the parent to find the NO.
  iupTableSet(off->env, "VISIBLE", const_cast<char*>("NO"), IUP_STORE_POINTER);
  IupSetAttribute(under, "VISIBLE", nullptr);
  EXPECT_FALSE(under->native->IsShown());
  // A text that is no boolean counts as YES.
  IupSetAttribute(free, "VISIBLE", "maybe");
  EXPECT_TRUE(free->native->IsShown());
}

TEST_F(Values, AHiddenListGetsItsSelectionBack) {
  Ihandle* list = IupList(nullptr);
  IupSetAttributes(list, "1=a,2=b,3=c");
  IupShow(MapInDialog(list));
  auto* rows = dynamic_cast<GKTextListbox*>(list->native);
  ASSERT_NE(rows, nullptr);
  // Widget rows count from 0, so this selects "b".
  rows->Select(1);
  IupSetAttribute(list, "VISIBLE", "NO");
  EXPECT_FALSE(rows->IsShown());
  // Clears the selection while the list is hidden, so the 1 expected at the end can only come from
  // what was kept outside the widget.
  rows->Select(-1);
  IupSetAttribute(list, "VISIBLE", "YES");
  EXPECT_TRUE(rows->IsShown());
  EXPECT_EQ(rows->GetSelected(), 1);
}

TEST_F(Values, ActiveDisablesWidgetsAndEverythingBelowARadioOrBox) {
  Ihandle* button = IupButton("b", nullptr);
  Ihandle* a = IupToggle("a", nullptr);
  Ihandle* b = IupToggle("b", nullptr);
  Ihandle* radio = IupCreate("radio", IupVbox(a, b, nullptr), nullptr);
  Ihandle* text = IupText(nullptr);
  Ihandle* list = IupList(nullptr);
  Ihandle* box = IupHbox(text, IupVbox(list, nullptr), nullptr);
  Ihandle* dialog = IupDialog(IupVbox(button, radio, box, nullptr));
  IupShow(dialog);
  IupSetAttribute(button, "ACTIVE", "NO");
  EXPECT_FALSE(button->native->IsEnabled());
  // A text that is no boolean counts as YES here too.
  IupSetAttribute(button, "ACTIVE", "whatever");
  EXPECT_TRUE(button->native->IsEnabled());
  struct Case {
    Ihandle* parent;
    std::vector<Ihandle*> below;
  };
  // The toggles, and the list in the second case, sit below an inner vbox, so the change has to go
  // down past the direct children.
  const Case cases[] = {{radio, {a, b}}, {box, {text, list}}};
  for (const Case& c : cases) {
    IupSetAttribute(c.parent, "ACTIVE", "NO");
    for (Ihandle* e : c.below) EXPECT_FALSE(e->native->IsEnabled()) << IupGetType(e);
    // The boxes borrow the dialog's window: it stays enabled.
    EXPECT_TRUE(dialog->native->IsEnabled());
    // The button is outside both subtrees and must keep its state.
    EXPECT_TRUE(button->native->IsEnabled());
    IupSetAttribute(c.parent, "ACTIVE", "YES");
    for (Ihandle* e : c.below) EXPECT_TRUE(e->native->IsEnabled()) << IupGetType(e);
  }
}

TEST_F(Values, MenuRowsTakeCheckMarksAndActivity) {
  Ihandle* item = IupItem("item", nullptr);
  Ihandle* sub = IupSubmenu("sub", IupMenu(IupItem("inner", nullptr), nullptr));
  Ihandle* menu = IupMenu(item, sub, nullptr);
  auto* widget = koCreateMenu(menu);
  ASSERT_NE(widget, nullptr);
  // Finds the row by its element and not by position. It is called afresh for each check, so no
  // reference to a row is held across a change of attribute.
  const auto row = [&](const Ihandle* e) -> const GKMenu::Row& {
    for (const GKMenu::Row& r : widget->Rows())
      if (r.element.Is(e)) return r;
    ADD_FAILURE() << "no row";
    return widget->Rows().front();
  };
  IupSetAttribute(item, "VALUE", "ON");
  EXPECT_EQ(row(item).checked, 1);
  IupSetAttribute(item, "VALUE", "on");  // only "ON" as it stands checks
  EXPECT_EQ(row(item).checked, 0);
  // Activity works alike for a plain item and for a submenu, whose row stands in the same parent
  // menu.
  for (Ihandle* e : {item, sub}) {
    IupSetAttribute(e, "ACTIVE", "NO");
    EXPECT_FALSE(row(e).label->IsEnabled()) << IupGetType(e);
    IupSetAttribute(e, "ACTIVE", "YES");
    EXPECT_TRUE(row(e).label->IsEnabled()) << IupGetType(e);
  }
  IupDestroy(menu);
}

TEST_F(Values, RepopulatingAControlListRefillsItsRowsOnce) {
  Ihandle* list = IupList(nullptr);
  // A list whose children are elements is mapped to a GKListBox, with one row per child, and not
  // to the text list used in the tests above.
  IupAppend(list, IupDialog(IupLabel("one")));
  IupAppend(list, IupDialog(IupLabel("two")));
  Ihandle* dialog = IupDialog(IupVbox(list, nullptr));
  IupShow(dialog);
  auto* box = dynamic_cast<GKListBox*>(list->native);
  ASSERT_NE(box, nullptr);
  IupSetAttribute(list, "REPOPULATELIST", "YES");
  EXPECT_EQ(box->RowCount(), 2);
  // A second refill replaces the rows; if it appended them there would be four.
  IupSetAttribute(list, "REPOPULATELIST", "YES");
  EXPECT_EQ(box->RowCount(), 2);
  // The rows show child elements, so a text for a numbered row changes nothing here.
  IupSetAttribute(list, "1", "anything");
  EXPECT_EQ(box->RowCount(), 2);
  // Null still removes from the numbered row on, and from row 1 that empties the list.
  IupSetAttribute(list, "1", nullptr);
  EXPECT_EQ(box->RowCount(), 0);
}

}  // namespace

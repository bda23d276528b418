// Mapping elements onto engine widgets: placement inside a decorated
// dialog, remapping, zbox and radio rules, FONT, the ACTION guard and the
// destruction of a dialog's menu.
#include <gtest/gtest.h>

#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gklabel.h"
#include "iup/giupdialog.h"
#include "iup/gkmenu.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;

class Mapping : public EngineTest {};

int32_t Style(GKWnd* w) {
  // Stays -1 when the widget does not answer the property.
  int32_t style = -1;
  w->GetProperty(WNDPROP_STYLE, &style);
  return style;
}

TEST_F(Mapping, ChildSitsBelowBorderTitleAndMenuAndLaterChildrenMapOnRefresh) {
  Ihandle* menu = IupMenu(IupItem("File", nullptr), nullptr);
  IupSetHandle("mainmenu", menu);
  Ihandle* button = IupButton("ok", nullptr);
  Ihandle* box = IupVbox(button, nullptr);
  IupSetAttribute(box, "MARGIN", "10x10");
  Ihandle* dialog = IupDialog(box);
  IupSetAttribute(dialog, "TITLE", "Main");
  IupSetAttribute(dialog, "MENU", "mainmenu");
  ASSERT_EQ(IupMap(dialog), 0);
  auto* window = dynamic_cast<GiupDialog*>(dialog->native);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(button->native, nullptr);
  // The layout's own coordinates leave out the decoration, so the margin alone gives 10. Within
  // the window the widget sits at 10 + 4 across and 10 + 4 + 16 + 20 = 50 down.
  EXPECT_EQ(button->x, 10);
  EXPECT_EQ(button->native->x - window->x, 14.0f);  // border 4
  EXPECT_EQ(button->native->y - window->y, 50.0f);  // + title 16 + menu 20
  EXPECT_EQ(koFindElement(koWidgetKey(button->native)), button);

  GKWnd* first = button->native;
  // A second map keeps the window and the button's widget instead of making them anew.
  IupMap(dialog);
  EXPECT_EQ(dialog->native, window);
  EXPECT_EQ(button->native, first);

  Ihandle* late = IupLabel("late");
  IupAppend(box, late);
  EXPECT_EQ(late->native, nullptr);
  // Appending makes no widget on its own; the refresh maps the new child under the dialog's
  // window.
  IupRefresh(dialog);
  ASSERT_NE(late->native, nullptr);
  EXPECT_EQ(late->native->parent, window);

  // The menu is tied to the dialog only by the name in MENU, yet it goes with the dialog, and its
  // name is released too.
  IupDestroy(dialog);
  EXPECT_FALSE(koIsLiveHandle(menu));
  EXPECT_EQ(IupGetHandle("mainmenu"), nullptr);
}

TEST_F(Mapping, ZboxMapsEveryChildAndShowsTheActiveOne) {
  for (const bool all : {false, true}) {
    Ihandle* a = IupLabel("a");
    Ihandle* b = IupLabel("b");
    // Naming the first child keeps this test away from the report checked for an unnamed one
    // further down.
    IupSetHandle("first", a);
    Ihandle* zbox = IupZbox(a, b, nullptr);
    if (all) IupSetAttribute(zbox, "ALL", "YES");
    Ihandle* dialog = IupDialog(zbox);
    IupMap(dialog);
    ASSERT_NE(a->native, nullptr);
    ASSERT_NE(b->native, nullptr);
    EXPECT_TRUE(a->native->IsShown());
    EXPECT_EQ(b->native->IsShown(), all);
    IupDestroy(dialog);
  }
}

TEST_F(Mapping, ToggleInARadioIsARadioButtonAndARemappedRadioStaysOne) {
  Ihandle* inRadio = IupToggle("r", nullptr);
  Ihandle* radio = IupCreate("radio", inRadio, nullptr);
  Ihandle* alone = IupToggle("t", nullptr);
  Ihandle* dialog = IupDialog(IupVbox(radio, alone, nullptr));
  IupMap(dialog);
  EXPECT_EQ(Style(inRadio->native), 512);
  EXPECT_EQ(Style(alone->native), 256);

  // Detached and mapped into another dialog: the style is applied again.
  IupDetach(radio);
  // Detaching clears the radio's native, and mapping it under a second dialog has to give the
  // toggle its radio style again: 512 is the style under a radio, 256 that of a lone toggle.
  EXPECT_EQ(radio->native, nullptr);
  Ihandle* other = IupDialog(radio);
  IupMap(other);
  ASSERT_NE(inRadio->native, nullptr);
  EXPECT_EQ(Style(inRadio->native), 512);
}

TEST_F(Mapping, FontSizeIsRelativeWhenSignedAndNamesTheFont) {
  InstallTestFont("Sans");
  Ihandle* relative = IupLabel("a");
  IupSetAttribute(relative, "FONT", "+2:Sans");
  Ihandle* absolute = IupLabel("b");
  IupSetAttribute(absolute, "FONT", "20");
  Ihandle* dialog = IupDialog(IupVbox(relative, absolute, nullptr));
  IupMap(dialog);
  auto* a = dynamic_cast<GKLabel*>(relative->native);
  auto* b = dynamic_cast<GKLabel*>(absolute->native);
  ASSERT_TRUE(a && b);
  // The sign makes the size relative: +2 gives 18, from a base of 16. The unsigned 20 is taken as
  // it is, and with no font named after a colon the default font is used.
  EXPECT_EQ(a->fontHeight, 18.0f);
  EXPECT_EQ(a->Text()->Font(), GetFont("Sans"));
  EXPECT_EQ(b->fontHeight, 20.0f);
  EXPECT_EQ(b->Text()->Font(), GetDefaultFont());
}

TEST_F(Mapping, LockedActionOfAMappedButtonIsRefusedOnlyOnceSet) {
  Ihandle* locked = IupButton("a", "first");
  IupSetAttribute(locked, "ACTIONLOCKED", "YES");
  Ihandle* open = IupButton("b", nullptr);
  IupSetAttribute(open, "ACTIONLOCKED", "YES");
  Ihandle* dialog = IupDialog(IupVbox(locked, open, nullptr));
  IupMap(dialog);
  // This button had an action before it was mapped, so the lock holds. The other one had none: its
  // first action is accepted, and after that the lock cannot be taken off.
  IupSetAttribute(locked, "ACTION", "second");
  EXPECT_STREQ(IupGetAttribute(locked, "ACTION"), "first");
  IupSetAttribute(open, "ACTION", "second");
  EXPECT_STREQ(IupGetAttribute(open, "ACTION"), "second");
  IupSetAttribute(open, "ACTIONLOCKED", "NO");
  EXPECT_STREQ(IupGetAttribute(open, "ACTIONLOCKED"), "YES");
}

TEST_F(Mapping, BoxOutsideADialogIsRefusedAfterTheReport) {
  Ihandle* label = IupLabel("x");
  Ihandle* box = IupHbox(label, nullptr);
  IupMap(box);
  EXPECT_EQ(box->native, nullptr);
  EXPECT_EQ(label->native, nullptr);
  // The report does not end the run: the call returns with neither element mapped. Only the first
  // report is checked.
  ASSERT_FALSE(asserts.empty());
  EXPECT_EQ(asserts[0], "ko:hwnd");
}

TEST_F(Mapping, UnnamedZboxWithoutValueTakesItsFirstChild) {
  Ihandle* a = IupLabel("a");
  Ihandle* b = IupLabel("b");
  Ihandle* dialog = IupDialog(IupZbox(a, b, nullptr));
  IupMap(dialog);
  ASSERT_TRUE(a->native && b->native);
  EXPECT_TRUE(a->native->IsShown());
  EXPECT_FALSE(b->native->IsShown());
  // Exactly one report, and the mapping still goes through with the first child shown.
  EXPECT_EQ(asserts, (std::vector<std::string>{"ko:value != NULL"}));
}

}  // namespace

namespace {

// What a script run from inside a dialog's mapping (a callback, a message
// box's nested loop) maps takes its window from its own dialog: a radio in
// a free menu gets none, a button appended to a shown dialog goes under that
// dialog's window, and neither keeps the window of the dialog whose mapping
// was under way, which goes before them.
TEST_F(Mapping, WhatIsMappedInsideAnotherDialogsMappingTakesItsOwnDialogsWindow) {
  Ihandle* other = IupDialog(IupVbox(IupLabel("other"), nullptr));
  ASSERT_EQ(IupMap(other), 0);
  Ihandle* own = IupDialog(IupVbox(IupLabel("own"), nullptr));
  ASSERT_EQ(IupMap(own), 0);
  Ihandle* radio = IupCreate("radio", IupVbox(IupToggle("a", nullptr), nullptr), nullptr);
  Ihandle* menu = IupMenu(IupItem("File", nullptr), nullptr);
  ASSERT_NE(IupAppend(menu, radio), nullptr);
  Ihandle* late = IupButton("late", nullptr);
  ASSERT_NE(IupAppend(own->firstchild, late), nullptr);
  GKWnd* otherWindow = other->native;
  {
    // Stands in for a mapping under way in the other dialog. The context is global, so it is saved
    // here and put back before the elements are destroyed.
    const KoMappingContext saved = g_koMapping;
    g_koMapping = {other, otherWindow};
    IupMap(radio);
    IupMap(late);
    // The mapping under way goes on under its own window.
    EXPECT_EQ(g_koMapping.dialog, other);
    EXPECT_EQ(g_koMapping.parentWindow, otherWindow);
    g_koMapping = saved;
  }
  EXPECT_NE(radio->native, otherWindow);
  ASSERT_NE(late->native, nullptr);
  EXPECT_EQ(late->native->parent, own->native);
  // The other dialog goes first: a radio that had taken its window would now be left holding a
  // destroyed one.
  IupDestroy(other);
  EXPECT_EQ(radio->native, nullptr);
  IupDestroy(own);
  IupDestroy(menu);
}

}  // namespace

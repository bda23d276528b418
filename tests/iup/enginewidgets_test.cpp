// The creators' settings, the canvas's parts, lines and scroll commands, the
// menu widget's layouts and choices, and the dialog window's style,
// dragging, 3-D placement and hide hook.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gk/runcontrol.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/kovirtualscreen.h"
#include "iup/giupdialog.h"
#include "iup/gkcanvas.h"
#include "iup/gkiupbutton.h"
#include "iup/gkmenu.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/koshow.h"
#include "tests/iup/enginefixture.h"

namespace {

using enginetest::EngineTest;
using enginetest::g_calls;

class Creators : public EngineTest {
};

TEST_F(Creators, ButtonInsetHotkeyAndLabelWrap) {
  Ihandle* six = IupButton("a", nullptr);
  // BORDER=6 gives an inset of 3 pixels, while the button without BORDER gets 2.
  IupSetAttribute(six, "BORDER", "6");
  IupSetAttribute(six, "HOTKEY", "120");
  Ihandle* plain = IupButton("b", nullptr);
  Ihandle* wraps = IupLabel("w");
  Ihandle* straight = IupLabel("s");
  IupSetAttribute(straight, "WORDWRAP", "NO");
  Ihandle* dialog = IupDialog(IupVbox(six, plain, wraps, straight, nullptr));
  IupMap(dialog);
  EXPECT_EQ(dynamic_cast<GKiupButton*>(six->native)->frameInset, 3.0f);
  EXPECT_EQ(dynamic_cast<GKiupButton*>(plain->native)->frameInset, 2.0f);
  auto* window = dynamic_cast<GDialog*>(dialog->native);
  // The count is asserted first because the next line dereferences the result of find. The key is
  // registered in the window's table and also kept in the button itself.
  ASSERT_EQ(window->hotkeys.count(120), 1u);
  EXPECT_EQ(window->hotkeys.find(120)->second, six->native);
  EXPECT_EQ(six->native->hotkey, 120);
  // Labels wrap words unless WORDWRAP=NO says otherwise.
  EXPECT_TRUE(dynamic_cast<GKLabel*>(wraps->native)->Text()->textFlags & CTextDraw::kWordWrap);
  EXPECT_FALSE(dynamic_cast<GKLabel*>(straight->native)->Text()->textFlags & CTextDraw::kWordWrap);
}

TEST_F(Creators, LabelsOfOneImageElementShareOneTexture) {
  // Six bytes for a picture of 3 by 2 pixels. The DEPTH set below must not make the reader expect
  // more.
  const unsigned char pixels[6] = {0, 1, 2, 3, 4, 5};
  Ihandle* image = IupImage(3, 2, pixels);
  IupSetAttribute(image, "DEPTH", "4");  // still one byte per pixel
  IupSetHandle("picture", image);
  Ihandle* a = IupLabel(nullptr);
  IupSetAttribute(a, "IMAGE", "picture");
  Ihandle* b = IupLabel(nullptr);
  IupSetAttribute(b, "IMAGE", "picture");
  // Counted before mapping, since mapping creates the texture. The count then rises by 1 for the
  // two labels, not by 2.
  const size_t before = supervisor->UnnamedTextureCount();
  Ihandle* dialog = IupDialog(IupVbox(a, b, nullptr));
  IupMap(dialog);
  auto* ia = dynamic_cast<GKIcon*>(a->native);
  auto* ib = dynamic_cast<GKIcon*>(b->native);
  // The texture must be checked for null here, or the comparison below would also hold for two
  // labels that have none.
  ASSERT_TRUE(ia && ib && ia->Texture());
  EXPECT_EQ(ia->Texture(), ib->Texture());
  EXPECT_EQ(supervisor->UnnamedTextureCount(), before + 1);
  EXPECT_EQ(ia->Texture()->width, 3);
  EXPECT_EQ(ia->Texture()->height, 2);
  // The image's own reference goes with it, the labels' with them.
  IupDestroy(image);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), before + 1);
  IupDestroy(dialog);
  EXPECT_EQ(supervisor->UnnamedTextureCount(), before);
}

TEST_F(Creators, ListFormsTakeTheirValues) {
  Ihandle* plain = IupList(nullptr);
  // VALUE has one mark per row in a multiple list, so "+-+" selects the first and third rows.
  IupSetAttributes(plain, "1=a,2=b,3=c,MULTIPLE=YES,VALUE=+-+");
  Ihandle* drop = IupList(nullptr);
  // VALUE counts from 1 and the combo from 0, so 3 becomes current 2. VISIBLE_ITEMS=0 gives the
  // combo 30 rows.
  IupSetAttributes(drop, "1=a,2=b,3=c,4=d,DROPDOWN=YES,VISIBLE_ITEMS=0,VALUE=3");
  Ihandle* dialog = IupDialog(IupVbox(plain, drop, nullptr));
  IupMap(dialog);
  auto* list = dynamic_cast<GKTextListbox*>(plain->native);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->ItemCount(), 3);
  EXPECT_TRUE(list->ItemAt(0).state & GKTextListbox::kSelected);
  EXPECT_FALSE(list->ItemAt(1).state & GKTextListbox::kSelected);
  EXPECT_TRUE(list->ItemAt(2).state & GKTextListbox::kSelected);
  auto* combo = dynamic_cast<GKCombo*>(drop->native);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->maxRows, 30);
  EXPECT_EQ(combo->ItemCount(), 4);
  EXPECT_EQ(combo->current, 2);
}

TEST_F(Creators, ControlListRowsAndFrameInsetsComeFromTheirWidgets) {
  Ihandle* a = IupLabel("first");
  Ihandle* b = IupButton("second", nullptr);
  Ihandle* list = IupList(nullptr);
  // The appended elements become the rows of the list box in the order they were added, one
  // element to a row.
  IupAppend(list, a);
  IupAppend(list, b);
  IupSetAttribute(a, "EXPAND", "YES");
  IupSetAttribute(b, "EXPAND", "YES");
  IupSetAttribute(list, "RASTERSIZE", "300x200");
  Ihandle* inner = IupLabel("inside");
  Ihandle* frame = IupCreate("frame", nullptr);
  IupAppend(frame, inner);
  IupSetAttribute(frame, "VALUE", "6");  // look 3: 18 pixels on every side
  Ihandle* dialog = IupDialog(IupVbox(list, frame, nullptr));
  IupMap(dialog);
  auto* box = dynamic_cast<GKListBox*>(list->native);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->RowCount(), 2);
  EXPECT_EQ(box->Cell(0, 0), a->native);
  EXPECT_EQ(box->Cell(1, 0), b->native);
  // The rows are as wide as the viewport when the box has one, otherwise as wide as the box. Both
  // children have EXPAND=YES and fill that width.
  const float rowWidth = box->Viewport() ? box->Viewport()->width : box->width;
  EXPECT_EQ(a->currentw, static_cast<int>(rowWidth));
  EXPECT_EQ(b->currentw, static_cast<int>(rowWidth));
  int insets[4] = {0, 0, 0, 0};
  koGetFrameInsets(frame, insets);
  EXPECT_EQ(insets[0], 18);
  EXPECT_EQ(insets[1], 18);
  // The child's position must agree with the insets: it starts 18 pixels right of and below the
  // frame's corner.
  EXPECT_EQ(inner->x - frame->x, 18);
  EXPECT_EQ(inner->y - frame->y, 18);
  // A child destroyed on its own leaves its row.
  IupDestroy(a);
  // The rows close up, so the button moves from row 1 to row 0.
  EXPECT_EQ(box->RowCount(), 1);
  EXPECT_EQ(box->Cell(0, 0), b->native);
}

class Canvas : public EngineTest {};

TEST_F(Canvas, ScrollbarChoiceAndBarsInsideTheBorder) {
  Ihandle* horizontal = IupCanvas(nullptr);
  // HORIZONTAL gives the canvas a horizontal bar alone, even though YMAX sets a vertical range.
  IupSetAttributes(horizontal, "SCROLLBAR=HORIZONTAL,YMAX=50,RASTERSIZE=100x60");
  Ihandle* both = IupCanvas(nullptr);
  IupSetAttributes(both, "SCROLLBAR=YES,RASTERSIZE=100x60,SCROLLBARSIZE=10");
  Ihandle* dialog = IupDialog(IupVbox(horizontal, both, nullptr));
  IupMap(dialog);
  auto* h = dynamic_cast<GKCanvas*>(horizontal->native);
  auto* c = dynamic_cast<GKCanvas*>(both->native);
  ASSERT_TRUE(h && c);
  EXPECT_NE(h->HBar(), nullptr);
  EXPECT_EQ(h->VBar(), nullptr);
  ASSERT_TRUE(c->HBar() && c->VBar() && c->BorderLine(0));
  // The bars lie inside a border of one pixel. In a box of 100 by 60 with bars of size 10, the
  // horizontal bar starts at 1, 49 and is 100 - 2 = 98 wide. The vertical one starts at 89 and is
  // 60 - 2 = 58 high. Neither is shortened for the other.
  EXPECT_EQ(c->HBar()->x, c->x + 1);
  EXPECT_EQ(c->HBar()->y, c->y + 60 - 10 - 1);
  EXPECT_EQ(c->HBar()->width, 98.0f);
  EXPECT_EQ(c->VBar()->x, c->x + 100 - 10 - 1);
  EXPECT_EQ(c->VBar()->height, 58.0f);
}

TEST_F(Canvas, LineTextDrawsLengthenedSegmentsAndBreaksAtSemicolon) {
  GKCanvas canvas(0, nullptr);
  // The line points are relative to the canvas, so the position set here shows in the results:
  // point 10,10 lands at 110,210.
  canvas.SetPosition(100, 200);
  // Reads as line width 3, then the points 10,10, 20,10 and 20,20, then a break and the lone point
  // 30,30. The three points give two segments. The semicolon keeps 20,20 from being joined to
  // 30,30, and a lone point draws nothing.
  canvas.SetLines("w3-10,10-20,10-20,20;30,30");
  ASSERT_EQ(canvas.Lines().size(), 2u);
  const GK2DLine& first = *canvas.Lines()[0];
  EXPECT_EQ(first.x, 110.0f);
  EXPECT_EQ(first.y, 210.0f);
  // The segment from 10 to 20 is 10 long and is lengthened by the line width: 10 + 3 = 13. The
  // second segment grows the same way in height, and its half width is 3 / 2 = 1.5.
  EXPECT_FLOAT_EQ(first.width, 13.0f);
  EXPECT_FLOAT_EQ(first.height, 0.0f);
  const GK2DLine& second = *canvas.Lines()[1];
  EXPECT_EQ(second.x, 120.0f);
  EXPECT_FLOAT_EQ(second.width, 0.0f);
  EXPECT_FLOAT_EQ(second.height, 13.0f);
  EXPECT_EQ(second.halfWidth, 1.5f);
  // A null text clears the lines already there.
  canvas.SetLines(nullptr);
  EXPECT_TRUE(canvas.Lines().empty());
}

TEST_F(Canvas, PageCommandMovesTheBarAndReportsTheOperation) {
  Ihandle* e = IupCanvas(nullptr);
  // DY and DX are the page steps. One page up takes the vertical bar from 50 to 40 and the
  // horizontal bar from 50 to 30.
  IupSetAttributes(e, "SCROLLBAR=YES,YMAX=100,DY=10,POSY=50,XMAX=100,DX=20,POSX=50,SCROLL_CB=record");
  Ihandle* dialog = IupDialog(e);
  IupMap(dialog);
  auto* c = dynamic_cast<GKCanvas*>(e->native);
  ASSERT_TRUE(c && c->VBar() && c->HBar());
  // The command names a bar by its id, and that decides which axis moves.
  c->HandleCommand(c->VBar()->id, WNDCMD_PAGEUP, nullptr);
  EXPECT_EQ(c->VBar()->position, 40.0f);
  c->HandleCommand(c->HBar()->id, WNDCMD_PAGEUP, nullptr);
  EXPECT_EQ(c->HBar()->position, 30.0f);
  // The callback gets the operation, then the horizontal and vertical positions. The second call
  // still carries the 40 left by the first, so both positions are passed whichever bar moved.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"cb 3 50 40", "cb 6 30 40"}));
}

class Menus : public EngineTest {
 protected:
  // A menu of an item and a submenu of one item, its widget shown with the
  // submenu opened by a press on its row. The place pressed.
  struct OpenSubmenu {
    // Members are initialised in the order they are declared, and later ones use earlier ones: the
    // submenu takes inner, the popup takes sub and the widget is made from the popup. Keep this
    // order.
    Ihandle* inner = IupMenu(IupItem("deep", nullptr), nullptr);
    Ihandle* sub = IupSubmenu("more", inner);
    Ihandle* popup = IupMenu(IupItem("one", nullptr), sub, nullptr);
    GKMenu* menu = koCreateMenu(popup);
    float px = 0, py = 0;
  };
  // Shows the menu and presses two pixels inside the last row's label. The point is kept because
  // the row may be gone when ClickAgain needs it, so Open has to run before ClickAgain.
  static void Open(OpenSubmenu& m) {
    m.menu->Show(true);
    const GKLabel* row = m.menu->Rows().back().label.get();
    m.px = row->x + 2;
    m.py = row->y + 2;
    m.menu->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, m.px, m.py, 0);
  }
  // The pointer over the row again, pressed and released there: a row that
  // lost its submenu opens nothing and reads nothing gone.
  static void ClickAgain(const OpenSubmenu& m) {
    m.menu->HandleMouseMove(m.px, m.py, 0);
    m.menu->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, m.px, m.py, 0);
    m.menu->HandleMouseButton(MOUSE_LEFT, m.px, m.py, 0);
  }
};

namespace actionorder {
std::vector<std::string> g_seen;
// Must be set before the menu item is chosen, since Action reads it without a check.
GKMenu* g_menu = nullptr;
// Records whether the menu was still shown when the action ran, which is how the test can tell the
// order of closing and calling.
int Action(Ihandle*, std::span<const Ivalue>) {
  g_seen.push_back(g_menu->IsShown() ? "action while open" : "action after close");
  return IUP_DEFAULT;
}
}  // namespace actionorder

TEST_F(Menus, SeparatorShowsOnlyInAPopupAndABarWraps) {
  Ihandle* popup = IupMenu(IupItem("one", nullptr), IupCreate("separator", nullptr), nullptr);
  GKMenu* vertical = koCreateMenu(popup);
  ASSERT_EQ(vertical->Rows().size(), 2u);
  // In a popup the separator is an ordinary row with a dashed text, disabled so that it can't be
  // chosen.
  EXPECT_EQ(vertical->Rows().back().label->Text()->text, "------");
  EXPECT_FALSE(vertical->Rows().back().label->IsEnabled());

  Ihandle* bar = IupMenu(IupItem("alpha", nullptr), IupCreate("separator", nullptr), IupItem("beta", nullptr),
                         nullptr);
  GKMenu* menu = koCreateMenu(bar);
  // Turning a filled menu into a bar doesn't remove the separator row it already has. Filling a
  // menu that is a bar from the start, further down, leaves the separator out.
  menu->SetHorizontal(1);
  EXPECT_EQ(menu->Rows().size(), 3u);  // added vertically, before the bar
  menu->SetSize(1000, 20);
  EXPECT_EQ(menu->height, 20.0f);
  menu->SetSize(80, 20);  // "alpha" is 60 + 15 wide: "beta" goes below
  // Two lines of 20 pixels. The 80 pixels of width hold "alpha" with its 75 but not "beta" beside
  // it.
  EXPECT_EQ(menu->height, 40.0f);
  Ihandle* barOnly = IupMenu(IupItem("x", nullptr), IupCreate("separator", nullptr), nullptr);
  // Built by hand rather than with koCreateMenu, so that the widget is horizontal before it gets
  // its rows. It has to be the element's native widget before koFillMenu is called with the
  // element.
  GKMenu* fresh = new GKMenu();
  barOnly->native = fresh;
  fresh->SetHorizontal(1);
  koFillMenu(barOnly);
  EXPECT_EQ(fresh->Rows().size(), 1u);
}

TEST_F(Menus, PopupStaysOnScreenAndClosesBeforeTheAction) {
  IupSetFunction("menuaction", actionorder::Action);
  Ihandle* item = IupItem("choose", "menuaction");
  Ihandle* popup = IupMenu(item, nullptr);
  GKMenu* menu = koCreateMenu(popup);
  actionorder::g_menu = menu;
  const float w = menu->width;
  // Five pixels from the right edge the menu would run off the screen, so it is moved left until
  // its right side meets the edge.
  menu->SetPosition(static_cast<float>(koGetVirtualScreenWidth()) - 5, 100);
  EXPECT_EQ(menu->x, koGetVirtualScreenWidth() - w);
  menu->Show(true);
  const GKLabel* label = menu->Rows().front().label.get();
  const float px = label->x + 2, py = label->y + 2;
  menu->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, px, py, 0);
  // The whole click must call the action once, with the menu already closed.
  menu->HandleMouseButton(MOUSE_LEFT, px, py, 0);
  EXPECT_EQ(actionorder::g_seen, (std::vector<std::string>{"action after close"}));
}

TEST_F(Menus, AnUnmappedSubmenuLeavesItsRow) {
  OpenSubmenu m;
  GKMenu* menu = m.menu;
  ASSERT_NE(menu->Rows().back().submenu, nullptr);
  Open(m);
  ASSERT_NE(menu->OpenSubmenu(), nullptr);
  // Detaching unmaps the submenu while it is open, so the menu has to forget the open widget as
  // well as the row.
  IupDetach(m.sub);
  EXPECT_EQ(menu->OpenSubmenu(), nullptr);
  // The row went with the submenu: the one left is the item's.
  ASSERT_EQ(menu->Rows().size(), 1u);
  // The row left belongs to the popup's first child, the plain item "one".
  EXPECT_EQ(menu->Rows().back().element.Get(), m.popup->firstchild);
  EXPECT_EQ(menu->Rows().back().submenu, nullptr);
  ClickAgain(m);
  // The detached submenu is no longer in the popup's tree, so it has to be destroyed on its own.
  IupDestroy(m.sub);
}

// A submenu's widget given another owner (iup.SetOwner writes it): when its
// element is unmapped the widget goes and tells only that owner, yet the
// menu above neither shows nor opens it afterwards, and goes without
// reading it.
TEST_F(Menus, ASubmenuWidgetGivenAnotherOwnerLeavesItsRowWhenItGoes) {
  OpenSubmenu m;
  GKMenu* menu = m.menu;
  Ihandle* other = IupMenu(IupItem("other", nullptr), nullptr);
  GKMenu* otherMenu = koCreateMenu(other);
  // The row and the submenu element refer to the same widget, which is why changing the owner
  // through the element below affects the row's submenu.
  ASSERT_EQ(menu->Rows().back().submenu.get(), m.sub->native);
  m.sub->native->owner = otherMenu;
  ASSERT_EQ(m.sub->native->owner.get(), otherMenu);
  Open(m);
  ASSERT_NE(menu->OpenSubmenu(), nullptr);
  // The inner menu's widget goes first, as a holder's unmapping takes its
  // tree children first.
  koDropMenuWidget(m.inner);
  // The row's reference reads as null once the widget is gone, although the widget's owner was a
  // different menu.
  EXPECT_EQ(menu->Rows().back().submenu.get(), nullptr);
  EXPECT_EQ(menu->OpenSubmenu(), nullptr);
  ClickAgain(m);
  IupDestroy(m.popup);
  IupDestroy(other);
}

class DialogWindow : public EngineTest {};

TEST_F(DialogWindow, StyleFromTheAttributes) {
  // The attributes of a dialog with the window style, title and number of icons they must give.
  struct Case {
    const char* attributes;
    uint32_t style;
    bool title;
    int icons;
  };
  const Case cases[] = {
      {"MENUBOX=NO,BORDER=NO,RESIZE=NO", KODLG_PLAIN, false, 1},
      {"MENUBOX=NO,RESIZE=NO", KODLG_PLAIN | KODLG_BORDER, false, 5},
      {"TITLE=t,RESIZE=NO", KODLG_CAPTION | KODLG_MENUBOX, true, 6},
      {"TITLE=t,FULLSCREEN=YES", KODLG_PLAIN, false, 1},
      {"TITLE=t,FULLSCREEN=yes,RESIZE=NO", KODLG_CAPTION | KODLG_MENUBOX, true, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Ihandle* dialog = IupDialog(nullptr);
    IupSetAttributes(dialog, c.attributes);
    IupMap(dialog);
    // The style is fixed by mapping, so the dialog needn't be shown. FULLSCREEN=YES gives a plain
    // window even with a title, while the lower-case "yes" has no effect: that case gets the same
    // style as a titled dialog without FULLSCREEN.
    auto* window = dynamic_cast<GiupDialog*>(dialog->native);
    ASSERT_NE(window, nullptr);
    // The shown and disabled bits are state, not style, so they are masked out before comparing.
    EXPECT_EQ(window->flags & ~uint32_t{WNDFLAG_SHOWN | WNDFLAG_DISABLED}, c.style);
    EXPECT_EQ(window->Title() != nullptr, c.title);
    EXPECT_EQ(window->IconCount(), c.icons);
    IupDestroy(dialog);
  }
}

TEST_F(DialogWindow, TopLeftDragBelowTheMinimumKeepsTheBottomRightCorner) {
  Ihandle* dialog = IupDialog(IupVbox(nullptr));
  IupSetAttributes(dialog, "TITLE=t,RASTERSIZE=200x100,SIZE=QUARTERxQUARTER");
  IupMap(dialog);
  auto* window = dynamic_cast<GiupDialog*>(dialog->native);
  window->SetPosition(100, 100);
  // Noted after the window is placed, because the drag must leave this corner where it is.
  const float right = window->x + window->width, bottom = window->y + window->height;
  window->Show(true);
  // The top strip's left end: a corner drag.
  window->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, 101, 101, 0);
  // The pointer goes 500 pixels right, well past the right edge of a window about 200 wide, so the
  // width has to stop at its minimum.
  window->HandleMouseMove(101 + 500, 101 + 20, 0);
  // The minimum of 40 applies to the width inside the borders, not to the outer width.
  EXPECT_EQ(window->width - 2 * window->BorderThickness(), 40.0f);
  // When the minimum stops the width, the left edge must stop too. If it followed the pointer, the
  // window would be pushed to the right.
  EXPECT_EQ(window->x + window->width, right);
  EXPECT_EQ(window->y + window->height, bottom);
  // The drag writes the new size back as RASTERSIZE, with the inner width of 40 and not the outer
  // one.
  const std::string expected = "40x" + std::to_string(static_cast<int>(window->height - 8 - 16));
  EXPECT_STREQ(IupGetAttribute(dialog, "RASTERSIZE"), expected.c_str());
  // SIZE is removed from the element's own table, so RASTERSIZE is left as the dialog's size.
  EXPECT_EQ(iupTableGet(dialog->env, "SIZE"), nullptr);
  window->HandleMouseButton(MOUSE_LEFT, 101, 101, 0);
  // The release must end the capture that the drag held.
  EXPECT_EQ(CaptureTarget, nullptr);
}

TEST_F(DialogWindow, ScaleNegatesYAndARayHitsTheCentre) {
  Ihandle* dialog = IupDialog(nullptr);
  IupSetAttributes(dialog, "3DMODE=2,3DSCALE=\"1 2\",3DPOSITION=\"0 0 10\",RASTERSIZE=100x50");
  IupMap(dialog);
  auto* window = dynamic_cast<GiupDialog*>(dialog->native);
  EXPECT_EQ(window->scale3D.x, 1.0f);
  // The second number of 3DSCALE is stored negated, 2 as -2, and the third, which is not given,
  // becomes 0.
  EXPECT_EQ(window->scale3D.y, -2.0f);
  EXPECT_EQ(window->scale3D.z, 0.0f);
  // The window faces the viewer: a ray from the origin toward its position.
  float block[9] = {0, 0, 1, 0, 0, 0, 0, 0, 0};
  // The base turn makes the window's normal the third row negated.
  Matrix3 r;
  QuatToMatrix3(r, window->orientation3D);
  const Float3 toward{-r.m[2][0], -r.m[2][1], -r.m[2][2]};
  // Ten units out along that direction, so a ray from the origin meets the window at its centre.
  window->position3D = toward * 10.0f;
  // The block carries the direction with its sign turned: the window lies along toward and the
  // first three numbers are -toward. The next three stay 0 for the origin.
  block[0] = -toward.x;
  block[1] = -toward.y;
  block[2] = -toward.z;
  ASSERT_EQ(window->GetProperty(WNDPROP_RAYHIT, block), WNDPROPTYPE_BLOCK);
  // The hit is written back into elements 6 and 7 in the window's own pixels, measured from a
  // corner: the centre is half the width and half the height.
  EXPECT_NEAR(block[6], window->width / 2, 1e-3);
  EXPECT_NEAR(block[7], window->height / 2, 1e-3);
}

namespace hideorder {
Ihandle* g_dialog = nullptr;
const LoopLeave* g_leave = nullptr;
// Stays -1 if the callback doesn't run. Otherwise it is 1 when leaving the loop was already
// requested, and 0 when it was not.
int g_leaveAtCallback = -1;
int Hide(Ihandle*, std::span<const Ivalue>) {
  g_leaveAtCallback = g_leave && g_leave->requested ? 1 : 0;
  return IUP_DEFAULT;
}
// The popup's loop: its one turn hides the dialog.
void HideInTheLoop(const LoopLeave* leave) {
  // The pointer is published just for the time of the hiding, which is when HIDE_CB reads it, and
  // is cleared before the loop returns.
  g_leave = leave;
  if (auto* window = dynamic_cast<GiupDialog*>(g_dialog->native)) window->Deactivate();
  g_leave = nullptr;
}
}  // namespace hideorder

TEST_F(DialogWindow, HidingAPopupsDialogSetsItsLeaveRequestBeforeHideCb) {
  IupSetFunction("hidden", hideorder::Hide);
  Ihandle* dialog = IupDialog(nullptr);
  IupSetAttribute(dialog, "HIDE_CB", "hidden");
  hideorder::g_dialog = dialog;
  // The former loop is kept and put back after the popup, so that other tests don't run with this
  // one.
  const KoPopupLoop before = koSetPopupLoop(hideorder::HideInTheLoop);
  EXPECT_EQ(koPopup(dialog, 0, 0), 0);
  koSetPopupLoop(before);
  // A 1 shows both that HIDE_CB ran and that the request came before it.
  EXPECT_EQ(hideorder::g_leaveAtCallback, 1);
}

}  // namespace

// Elements that other elements hold, in the program's own script state with
// the sample tree's toolkit scripts, each case with frames drawn between its
// steps: a control list's row that goes (destroyed, by a reset, or by a
// script run while the frame draws) leaves the list; a dialog's MENU takes
// only a free menu and destroys only the menu it showed; a tabs, a split box
// and a dialog whose parts are destroyed, detached or moved still map and
// show; an element remapped as another kind of widget keeps one widget, a
// menu too, also as a row of another menu, and a menu's row goes with its
// item, and a row opening a menu's widget lets go of it as the menu leaves;
// a dialog's MENU is never a menu the dialog is inside, and a dialog
// that its bar's menu holds goes whole with it; an attribute
// list stops where a setter's callback destroyed its element, and an edit
// outlives the callback its scrolling raises; a window
// whose parent dialog or owner goes sends to nothing, and one inside its
// parent dialog has one window; an absolute-position
// box places children whose CX and CY lie at the ends of the integer range;
// an image shown by name keeps its own bytes; a matrix cell takes only an
// element of its own.
//
// Most of these faults read freed memory: under the sanitizers the run stops
// at the first read. Each case also checks what the script sees afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "client/base/luaevents.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gklistbox.h"
#include "iup/gkmenu.h"
#include "iup/iup.h"
#include "iup/giupdialog.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iuplua5/gkiupmatrix.h"
#include "iuplua5/iuplua.h"
#include "tests/client/elementscripttest.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"

namespace {

class ElementOwnership : public clienttest::ElementScriptTest {
 protected:
  // The lines logged so far that name a dialog's MENU, one text each
  // ended by a new line; the logged lines are dropped.
  std::string TakeMenuLines() {
    const std::string all =
        Get("(function() local t = {} for _, l in ipairs(lines) do if l:find('MENU', 1, true) then "
            "t[#t + 1] = l end end lines = {} return table.concat(t) end)()");
    return all;
  }
  // The rows of the list element's widget; -1 without one.
  int32_t Rows(const std::string& list) {
    Ihandle* e = Element(list);
    auto* box = e ? dynamic_cast<GKListBox*>(e->native) : nullptr;
    return box ? box->RowCount() : -1;
  }
};

// The ways an element goes in these cases: a script's destroy, a reset of
// the toolkit, and a script that a toolkit callback runs while the frame is
// drawn (the ACTION of a canvas, the painter, raised as the canvas draws;
// the dialog goes on drawing what follows it).
struct Way {
  const char* what;
  const char* run;  // destroys the elements listed in the global table gone
};
constexpr Way kWays[] = {
    {"iup.Destroy", "for _, e in ipairs(gone) do iup.Destroy(e.handle) end"},
    {"ResetIup", "ResetIup()"},
    {"a callback while the frame draws",
     "onDraw = function() onDraw = nil for _, e in ipairs(gone) do if iup.IsValid(e.handle) then "
     "iup.Destroy(e.handle) end end end"},
};

TEST_F(ElementOwnership, ARowThatGoesLeavesItsControlList) {
  const struct {
    const char* kind;
    const char* make;  // makes row
  } kinds[] = {
      {"matrix", "row = iup.matrix{numcol = '2', numlin = '2'}"},
      {"progress bar", "row = iup.progressbar{}"},
      {"radar", "row = iup.radar{}"},
      {"joystick calibrator", "row = iup.joystick{}"},
      {"model view", "row = iup.modelview{}"},
      {"tree", "row = iup.tree{}"},
      {"tabs", "row = iup.tabs{iup.button{title = 'page'}}"},
      {"navigation map", "row = iup.navmap{}"},
      {"split box", "row = iup.sbox{iup.label{title = 'split'}}"},
      {"button", "row = iup.button{title = 'b'}"},
      {"text", "row = iup.text{value = 't'}"},
      {"canvas", "row = iup.canvas{}"},
      {"dialog", "row = iup.dialog{iup.label{title = 'a dialog row'}}"},
  };
  for (const auto& kind : kinds)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(kind.kind) + " as a row, gone by " + way.what);
      ASSERT_EQ(Run(kind.make), "");
      ASSERT_EQ(Run("list = iup.list{control = 'YES', rastersize = '300x200'} "
                    "assert(iup.Append(list.handle, row.handle)) "
                    "painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{iup.vbox{painter, list}; title = 'rows', rastersize = '400x300'} "
                    "iup.ShowXY(host.handle, 100, 100) gone = {row}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Rows("list.handle"), 1);
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(row.handle)"), "false");
      if (Get("iup.IsValid(list.handle)") == "true") {
        EXPECT_EQ(Rows("list.handle"), 0);
      }
      // The list's own teardown reads its rows once more.
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end row, list, host, painter = nil"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// A game control keeps its widget when it leaves its list: moved into
// another list, it is a row of that list only, and its destruction later
// leaves no list holding it.
TEST_F(ElementOwnership, ARowIsInOneListAtATime) {
  ASSERT_EQ(Run("first = iup.list{control = 'YES', rastersize = '200x200'} "
                "second = iup.list{control = 'YES', rastersize = '200x200'} "
                "row = iup.matrix{numcol = '2', numlin = '2'} iup.Append(first.handle, row.handle) "
                "host = iup.dialog{iup.hbox{first, second}; rastersize = '500x300'} iup.ShowXY(host.handle, 50, 50)"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  ASSERT_EQ(Rows("first.handle"), 1);
  ASSERT_EQ(Run("iup.Detach(row.handle) iup.Append(second.handle, row.handle) second.repopulatelist = 'YES'"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Rows("first.handle"), 0);
  EXPECT_EQ(Rows("second.handle"), 1);
  ASSERT_EQ(Run("iup.Destroy(row.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Rows("first.handle"), 0);
  EXPECT_EQ(Rows("second.handle"), 0);
  ASSERT_EQ(Run("iup.Destroy(host.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
}

// The MENU of a dialog: an element that is no menu, or a menu that has a
// holder already, is refused with one line and the dialog shows no bar; the
// dialog destroys the menu it showed, also when its name was moved, and a
// menu destroyed first leaves the dialog's window.
TEST_F(ElementOwnership, ADialogsMenuIsAFreeMenuThatOnlyItHolds) {
  const struct {
    const char* what;
    const char* setup;   // makes d (MENU names the element named "m") and others; d is then shown
    const char* after;   // runs once d is shown
    const char* line;    // a part of the one line logged, "" for none
    bool bar;            // d's window shows a menu bar
    const char* lives;   // an expression true when what must outlive d does
  } cases[] = {
      {"a tabs page", "page = iup.button{title = 'page'} tabs = iup.tabs{page, iup.label{title = 'second'}} "
                      "iup.SetHandle('m', page.handle) other = iup.dialog{tabs}",
       "", "names a button, not a menu", false, "iup.IsValid(page.handle) and iup.IsValid(tabs.handle)"},
      {"a box's child", "inner = iup.label{title = 'inner'} box = iup.vbox{inner} iup.SetHandle('m', inner.handle) "
                        "other = iup.dialog{box}",
       "", "names a label, not a menu", false, "iup.IsValid(inner.handle)"},
      {"another dialog's menu",
       "menu = iup.menu{iup.item{title = 'one'}} iup.SetHandle('m', menu.handle) "
       "other = iup.dialog{iup.label{title = 'first'}; menu = 'm'} iup.ShowXY(other.handle, 300, 300)",
       "", "names a menu in use elsewhere", false, "iup.IsValid(menu.handle)"},
      {"a free menu, destroyed before its dialog", "menu = iup.menu{iup.item{title = 'one'}} iup.SetHandle('m', menu.handle)",
       "iup.Destroy(menu.handle)", "", false, "not iup.IsValid(menu.handle)"},
      {"a free menu whose name moves to a button after mapping",
       "menu = iup.menu{iup.item{title = 'one'}} iup.SetHandle('m', menu.handle) moved = iup.button{title = 'moved'}",
       "iup.SetHandle('m', moved.handle)", "", true, "iup.IsValid(moved.handle)"},
      {"a free menu whose name moves to another menu after mapping",
       "menu = iup.menu{iup.item{title = 'one'}} iup.SetHandle('m', menu.handle) "
       "moved = iup.menu{iup.item{title = 'two'}}",
       "iup.SetHandle('m', moved.handle)", "", true, "iup.IsValid(moved.handle)"},
  };
  for (const auto& c : cases)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.what) + ", the dialog gone by " + way.what);
      ASSERT_EQ(Run("menu, moved, other = nil"), "");
      ASSERT_EQ(Run(c.setup), "");
      ASSERT_EQ(Run("painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "d = iup.dialog{iup.vbox{painter, iup.label{title = 'the dialog'}}; menu = 'm'} "
                    "iup.ShowXY(d.handle, 100, 100) gone = {d}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      const std::string logged = TakeMenuLines();
      if (*c.line) {
        EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
      } else {
        EXPECT_EQ(logged, "");
      }
      ASSERT_EQ(Run(c.after), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      auto* window = dynamic_cast<GiupDialog*>(Element("d.handle")->native);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->Menu() != nullptr, c.bar);
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(d.handle)"), "false");
      if (std::string(way.what) != "ResetIup") {
        EXPECT_EQ(Get(c.lives), "true");
        // What outlived the dialog is whole: shown in a dialog of its own.
        ASSERT_EQ(Run("if other and iup.IsValid(other.handle) then iup.ShowXY(other.handle, 200, 200) end"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
      }
      ASSERT_EQ(Run("if other and iup.IsValid(other.handle) then iup.Destroy(other.handle) end "
                    "if moved and iup.IsValid(moved.handle) then iup.Destroy(moved.handle) end "
                    "if menu and iup.IsValid(menu.handle) then iup.Destroy(menu.handle) end"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// A free menu that holds the dialog (directly, or further down) named as
// that dialog's MENU: the dialog would hold its own holder, a loop in the
// tree that every walk up would follow for ever. It is refused with one
// line; the dialog shows without a bar, and all goes three ways.
TEST_F(ElementOwnership, ADialogsMenuIsNotAMenuItIsInside) {
  const char* const makes[] = {
      "d = iup.dialog{iup.label{title = 'inside'}; menu = 'm'} m = iup.menu{d}",
      "d = iup.dialog{iup.label{title = 'deeper'}; menu = 'm'} "
      "m = iup.menu{iup.submenu{iup.menu{iup.dialog{iup.vbox{d}}}; title = 's'}}",
  };
  for (const char* make : makes)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(make) + ", gone by " + way.what);
      ASSERT_EQ(Run(make), "");
      ASSERT_EQ(Run("iup.SetHandle('m', m.handle) "
                    "painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{painter} iup.ShowXY(host.handle, 100, 100) "
                    "iup.ShowXY(d.handle, 200, 200) gone = {m}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      const std::string logged = TakeMenuLines();
      EXPECT_NE(logged.find("names a menu the dialog is inside"), std::string::npos) << logged;
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
      auto* window = dynamic_cast<GiupDialog*>(Element("d.handle")->native);
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(window->Menu(), nullptr);
      EXPECT_EQ(Get("iup.GetParent(m.handle)"), "nil");
      ASSERT_EQ(Run("iup.Refresh(d.handle) iup.Hide(d.handle) iup.Show(d.handle)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(d.handle)"), "false");
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// A menu that holds a dialog of its own, mapped before (directly, or inside
// a menu row), shown as another dialog's MENU: the bar goes with that
// dialog's window, and the dialog in the menu goes whole with the menu, its
// window too, leaving no widget that names a freed element.
TEST_F(ElementOwnership, ADialogInsideAMenuBarGoesWholeWithIt) {
  const char* const menus[] = {
      "m = iup.menu{inner, iup.separator{}, iup.submenu{iup.menu{iup.item{title = 'i'}}; title = 's'}}",
      "m = iup.menu{iup.menu{inner}, iup.item{title = 'i'}}",
  };
  for (const char* menu : menus)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(menu) + ", gone by " + way.what);
      ASSERT_EQ(Run("inner = iup.dialog{iup.label{title = 'in a menu'}} iup.Map(inner.handle)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(std::string(menu) + " iup.SetHandle('m', m.handle) "
                    "painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "d = iup.dialog{painter; menu = 'm'} iup.ShowXY(d.handle, 100, 100) gone = {d}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(d.handle)"), "false");
      EXPECT_EQ(Get("iup.IsValid(inner.handle)"), "false");
      for (const auto& [widget, element] : *s_wndlookup)
        EXPECT_TRUE(koIsLiveHandle(element)) << "a widget names a freed element";
      ASSERT_EQ(Run("ResetIup()"), "");
    }
}

// A menu that its dialog's window shows goes with that dialog, and with no
// other: destroyed while the dialog lives, the bar leaves the window.
TEST_F(ElementOwnership, AMenuDestroyedFirstLeavesItsDialogsWindow) {
  ASSERT_EQ(Run("menu = iup.menu{iup.item{title = 'one'}, iup.submenu{iup.menu{iup.item{title = 'two'}}; title = 's'}} "
                "iup.SetHandle('bar', menu.handle) d = iup.dialog{iup.label{title = 'x'}; menu = 'bar'} "
                "iup.ShowXY(d.handle, 10, 10)"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  auto* window = dynamic_cast<GiupDialog*>(Element("d.handle")->native);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->Menu(), nullptr);
  EXPECT_GT(window->MenuHeight(), 0);
  ASSERT_EQ(Run("iup.Destroy(menu.handle)"), "");
  EXPECT_EQ(window->Menu(), nullptr);
  EXPECT_EQ(window->MenuHeight(), 0);
  ASSERT_NO_FATAL_FAILURE(Frame());
  // A menu of the same name made afresh is not the dialog's.
  ASSERT_EQ(Run("again = iup.menu{iup.item{title = 'three'}} iup.SetHandle('bar', again.handle) "
                "iup.Destroy(d.handle)"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Get("iup.IsValid(again.handle)"), "true");
  ASSERT_EQ(Run("iup.Destroy(again.handle)"), "");
}

// The parts of a tabs, a split box and a dialog, destroyed, detached or
// moved into another element, the whole then mapped, shown and drawn.
TEST_F(ElementOwnership, ControlsWhosePartsWentStillMapAndShow) {
  const struct {
    const char* what;
    const char* make;  // makes c, and part: an element c holds
  } parts[] = {
      {"a tabs' first page", "c = iup.tabs{iup.button{title = 'one'}, iup.label{title = 'two'}} "
                             "part = iup.GetNextChild(iup.GetNextChild(c.handle))"},
      {"a tabs' last page", "c = iup.tabs{iup.button{title = 'one'}, iup.label{title = 'two'}} "
                            "part = iup.GetBrother(iup.GetNextChild(iup.GetNextChild(c.handle)))"},
      {"a tabs' zbox", "c = iup.tabs{iup.button{title = 'one'}, iup.label{title = 'two'}} "
                       "part = iup.GetNextChild(c.handle)"},
      {"a split box's zbox", "c = iup.sbox{iup.button{title = 'inside'}} part = iup.GetNextChild(c.handle)"},
      {"a split box's bar", "c = iup.sbox{iup.button{title = 'inside'}} "
                            "part = iup.GetBrother(iup.GetNextChild(c.handle))"},
      {"a split box's child", "c = iup.sbox{iup.button{title = 'inside'}} "
                              "part = iup.GetNextChild(iup.GetNextChild(c.handle))"},
      {"a dialog's box", "c = iup.dialog{iup.vbox{iup.button{title = 'in the dialog'}}} "
                         "part = iup.GetNextChild(c.handle)"},
      {"a dialog inside a dialog", "c = iup.dialog{iup.vbox{iup.label{title = 'outer'}, "
                                   "iup.dialog{iup.button{title = 'inner'}}}} "
                                   "part = iup.GetBrother(iup.GetNextChild(iup.GetNextChild(c.handle)))"},
      {"a dialog row of a control list", "c = iup.dialog{iup.list{control = 'YES', rastersize = '200x100', "
                                         "iup.dialog{iup.button{title = 'row'}}}} "
                                         "part = iup.GetNextChild(iup.GetNextChild(c.handle))"},
  };
  const struct {
    const char* what;
    const char* run;
  } fates[] = {
      {"destroyed", "iup.Destroy(part)"},
      {"detached", "iup.Detach(part)"},
      {"moved into another dialog", "iup.Detach(part) elsewhere = iup.dialog{iup.vbox{}} "
                                    "iup.Append(iup.GetNextChild(elsewhere.handle), part) "
                                    "iup.ShowXY(elsewhere.handle, 600, 100)"},
  };
  for (const auto& p : parts)
    for (const auto& f : fates)
      for (const bool mappedBefore : {false, true}) {
        SCOPED_TRACE(std::string(p.what) + " " + f.what + (mappedBefore ? " after mapping" : " before mapping"));
        ASSERT_EQ(Run("elsewhere = nil " + std::string(p.make)), "");
        ASSERT_EQ(Run("host = iup.GetType(c.handle) == 'dialog' and c or iup.dialog{iup.vbox{c}; rastersize = '400x300'}"),
                  "");
        if (mappedBefore) {
          ASSERT_EQ(Run("iup.ShowXY(host.handle, 100, 100)"), "");
          ASSERT_NO_FATAL_FAILURE(Frame());
        }
        ASSERT_EQ(Run(f.run), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_EQ(Run("iup.Map(c.handle) iup.ShowXY(host.handle, 100, 100) iup.Refresh(host.handle) "
                      "iup.Show(host.handle)"),
                  "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        // The tabs' page switch and the split box's size read the parts.
        ASSERT_EQ(Run("c.value = 'nothing' c.rastersize = '300x200' iup.Refresh(host.handle)"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        EXPECT_EQ(Get("iup.IsValid(c.handle)"), "true");
        ASSERT_EQ(Run("iup.Destroy(host.handle) if elsewhere then iup.Destroy(elsewhere.handle) end "
                      "if iup.IsValid(part) then iup.Destroy(part) end"),
                  "");
        ASSERT_NO_FATAL_FAILURE(Frame());
      }
}

// An element mapped on its own and then again inside a dialog, as another
// kind of widget (a list that became a control list, a label given an
// image), has one widget: the old one goes, and once the element is
// destroyed no widget is left that names it.
TEST_F(ElementOwnership, AnElementRemappedAsAnotherKindKeepsOneWidget) {
  const struct {
    const char* what;
    const char* make;    // makes e, mapped on its own
    const char* change;  // makes it another kind
  } cases[] = {
      {"a list given a row", "e = iup.list{['1'] = 'one'}", "iup.Append(e.handle, iup.dialog{iup.label{title = 'r'}}.handle)"},
      {"a label given an image", "e = iup.label{title = 'words'}",
       "e.image = iup.image{{1, 2}, {2, 1}; colors = {'255 0 0', '0 255 0'}}.handle"},
  };
  auto named = [](const Ihandle* e) {
    int n = 0;
    for (const auto& entry : *s_wndlookup) n += entry.second == e ? 1 : 0;
    return n;
  };
  auto dead = []() {
    int n = 0;
    for (const auto& entry : *s_wndlookup) n += koIsLiveHandle(entry.second) ? 0 : 1;
    return n;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(std::string(c.make) + " iup.Map(e.handle)"), "");
    ASSERT_EQ(Run(c.change), "");
    ASSERT_EQ(Run("d = iup.dialog{iup.vbox{e}} iup.ShowXY(d.handle, 100, 100)"), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    Ihandle* e = Element("e.handle");
    ASSERT_TRUE(e && e->native);
    EXPECT_EQ(named(e), 1);
    EXPECT_EQ(koFindElement(koWidgetKey(e->native)), e);
    ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(dead(), 0);
  }
}

// Children of an absolute-position box, given when it is made and appended
// later, with CX and CY at the ends of the integer range: each is placed at
// its CX and CY (the later ones from the box's own position), held to the
// integer range, and sized and drawn without overflow.
TEST_F(ElementOwnership, AnAbsolutePositionBoxChildAtTheIntegerEnds) {
  const int64_t ends[] = {INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
  auto held = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  for (const int64_t cx : ends)
    for (const int64_t cy : ends) {
      SCOPED_TRACE(testing::Message() << "CX " << cx << " CY " << cy);
      const std::string at = "CX = '" + std::to_string(cx) + "', CY = '" + std::to_string(cy) + "'";
      ASSERT_EQ(Run("given = iup.button{title = 'given', " + at + "} cb = iup.cbox{given} "
                    "later = iup.button{title = 'later', " + at + "} iup.Append(cb.handle, later.handle) "
                    "d = iup.dialog{iup.vbox{iup.label{title = 'above'}, cb}} iup.ShowXY(d.handle, 100, 100) "
                    "iup.Refresh(d.handle)"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      const Ihandle* box = Element("cb.handle");
      const Ihandle* given = Element("given.handle");
      const Ihandle* later = Element("later.handle");
      ASSERT_TRUE(box && given && later);
      EXPECT_EQ(given->x, held(cx));
      EXPECT_EQ(given->y, held(cy));
      EXPECT_EQ(later->x, held(box->x + cx));
      EXPECT_EQ(later->y, held(box->y + cy));
      ASSERT_EQ(Run("cb.rastersize = '2147483647x2147483647' iup.Refresh(d.handle) cb.refresh = 'YES'"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
    }
}

// Row and line numbers a script gives lists and matrices at the ends of the
// integer range: a list's VALUE when it is made and shown, and a matrix's
// deleted lines, shown cell and read cell, each named by the lowest integer,
// change nothing and overflow nothing.
TEST_F(ElementOwnership, RowNumbersAtTheIntegerEnds) {
  const struct {
    const char* what;
    const char* run;
  } cases[] = {
      {"a text list made with VALUE", "e = iup.list{['1'] = 'a', ['2'] = 'b', value = '-2147483648'}"},
      {"a drop-down made with VALUE", "e = iup.list{['1'] = 'a', dropdown = 'YES', value = '-2147483648'}"},
      {"a shown text list given VALUE", "e = iup.list{['1'] = 'a'} after = function() e.value = '-2147483648' end"},
      {"a shown drop-down given VALUE",
       "e = iup.list{['1'] = 'a', dropdown = 'YES'} after = function() e.value = '-2147483648' end"},
      {"a matrix's DELLIN", "e = iup.matrix{numcol = '2', numlin = '3'} "
                            "after = function() e.dellin = '-2147483648' e.dellin = '-2147483648-2' end"},
      {"a matrix's SHOW", "e = iup.matrix{numcol = '2', numlin = '3'} after = function() e.show = '-2147483648:1' end"},
      {"a matrix's cell read", "e = iup.matrix{numcol = '2', numlin = '3'} "
                               "after = function() got = iup.GetAttribute(e.handle, '-2147483648:1') end"},
      {"a matrix's visible counts", "e = iup.matrix{numcol = '2', numlin = '3', numcol_visible = '2147483647'} "
                                    "e.numlin_visible = '2147483647'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run(std::string("after, got = nil ") + c.run), "");
    ASSERT_EQ(Run("d = iup.dialog{iup.vbox{e}} iup.ShowXY(d.handle, 100, 100) if after then after() end "
                  "iup.Refresh(d.handle)"),
              "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(Get("got"), "nil");
    ASSERT_EQ(Run("iup.Hide(d.handle) iup.Show(d.handle)"), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
  }
}

// A tree shows what was appended to it when it is shown: a dialog there,
// whose SHOW_CB destroys the tree, leaves the tree's own setter nothing to
// go on with; likewise a selection callback that destroys it.
TEST_F(ElementOwnership, ATreeDestroyedByWhatItsSetterRaises) {
  const struct {
    const char* what;
    const char* make;  // makes t (in d) and what destroys it
    const char* set;
  } cases[] = {
      {"VISIBLE showing a dialog appended to it",
       "inner = iup.dialog{iup.label{title = 'inside'}; show_cb = function() iup.Destroy(t.handle) end} "
       "iup.Append(t.handle, inner.handle)",
       "t.visible = 'NO' t.visible = 'YES'"},
      {"VALUE raising SELECTION_CB", "t.selection_cb = function() iup.Destroy(t.handle) end",
       "t.value = '0'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run("t = iup.tree{} d = iup.dialog{iup.vbox{t}} iup.ShowXY(d.handle, 100, 100) t.addbranch0 = 'b'"), "");
    ASSERT_EQ(Run(c.make), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(Run(c.set), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
    ASSERT_NO_FATAL_FAILURE(Frame());
  }
}

// Menus as rows of menus: a menu row opens the widget of its first child, a
// menu that owns it; a first child that is no menu gives the row nothing to
// open (one line) and gets no menu widget of its own; a menu that had a
// widget of its own before it became a row loses it. The whole goes three
// ways, with frames drawn between, and nothing is freed twice.
TEST_F(ElementOwnership, AMenuInAMenuHasOneWidgetAndGoesOnce) {
  const struct {
    const char* what;
    const char* make;  // makes outer, the menu shown, and what it holds
    const char* line;  // a part of the one line logged, "" for none
  } cases[] = {
      {"a menu holding a menu", "outer = iup.menu{iup.menu{iup.menu{iup.item{title = 'deep'}}; title = 'row'}}", ""},
      {"a menu holding a menu holding a tree", "outer = iup.menu{iup.menu{iup.tree{}; title = 'row'}}",
       "of type \"tree\", not a menu"},
      {"a submenu holding a label", "outer = iup.menu{iup.submenu{iup.label{title = 'no menu'}; title = 's'}}",
       "of type \"label\", not a menu"},
      {"a menu shown on its own, then a row",
       "row = iup.menu{iup.item{title = 'own'}, iup.submenu{iup.menu{iup.item{title = 'inner'}}; title = 's'}} "
       "iup.Show(row.handle) outer = iup.menu{row}",
       "of type \"item\", not a menu"},
      {"a menu holding a menu that was shown on its own",
       "inner = iup.menu{iup.item{title = 'inner'}} iup.Show(inner.handle) "
       "outer = iup.menu{iup.menu{inner; title = 'row'}}",
       ""},
  };
  for (const auto& c : cases)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.what) + ", gone by " + way.what);
      ASSERT_EQ(Run("row, inner, outer = nil lines = {}"), "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_EQ(Run("painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{painter} iup.ShowXY(host.handle, 100, 100) "
                    "iup.ShowXY(outer.handle, 10, 10) gone = {outer}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      const std::string logged =
          Get("(function() local t = {} for _, l in ipairs(lines) do if l:find('in a menu opens', 1, true) then "
              "t[#t + 1] = l end end return table.concat(t) end)()");
      if (*c.line) {
        EXPECT_NE(logged.find(c.line), std::string::npos) << logged;
        EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
      } else {
        EXPECT_EQ(logged, "");
      }
      // Nothing but a menu has a menu widget.
      for (const auto& entry : *s_livehandles)
        if (entry->native && dynamic_cast<GKMenu*>(entry->native)) {
          EXPECT_TRUE(std::string(IupGetType(entry)) == "menu" || std::string(IupGetType(entry)) == "submenu" ||
                      std::string(IupGetType(entry)) == "item")
              << IupGetType(entry);
        }
      ASSERT_EQ(Run("iup.Popup(outer.handle, 10, 10)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(outer.handle)"), "false");
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// Tells whether the one window it watches has gone.
struct Deaths : CmdDestroyListener {
  void OnTargetDestroyed(CmdTarget*) override { ++count; }
  int count = 0;
};

// A menu mapped on its own and then again inside a dialog (as the dialog's
// child, or inside a dialog that another dialog holds): it keeps one widget,
// the first either kept or gone; once destroyed, none is left.
TEST_F(ElementOwnership, AMenuMappedTwiceKeepsOneWidget) {
  const struct {
    const char* what;
    const char* make;  // makes m, and top, the dialog shown afterwards
  } cases[] = {
      {"a dialog's child", "m = iup.menu{iup.item{title = 'x'}} top = iup.dialog{m}"},
      {"inside a dialog in a dialog", "m = iup.menu{iup.item{title = 'x'}} top = iup.dialog{iup.dialog{m}}"},
      {"a dialog's child, popped up first", "m = iup.menu{iup.item{title = 'x'}} top = iup.dialog{m} popped = true"},
  };
  for (const auto& c : cases)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.what) + ", gone by " + way.what);
      ASSERT_EQ(Run("popped = nil"), "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_EQ(Run("if popped then iup.Popup(m.handle, 10, 10) else iup.Show(m.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      Ihandle* m = Element("m.handle");
      ASSERT_TRUE(m && m->native);
      GKWnd* first = m->native;
      Deaths deaths;
      first->destroyListener = &deaths;
      ASSERT_EQ(Run("painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{painter} iup.ShowXY(host.handle, 100, 100) "
                    "iup.ShowXY(top.handle, 200, 200) gone = {top}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_TRUE(m->native);
      EXPECT_TRUE(m->native == first || deaths.count == 1);
      if (deaths.count == 0) first->destroyListener = nullptr;
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(m.handle)"), "false");
      EXPECT_EQ(deaths.count, 1);
      if (deaths.count == 0) first->destroyListener = nullptr;
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// The rows of a popup menu name their items: an item or submenu that goes
// (or moves into another menu) takes its row with it, so a click on the
// menu afterwards chooses only what is still there, and runs no action of
// an element that is gone.
TEST_F(ElementOwnership, AMenuRowGoesWithItsElement) {
  const struct {
    const char* what;
    const char* make;  // makes goes, an element of m, the popup menu
  } cases[] = {
      {"an item", "goes = iup.item{title = 'goes', action = function() chosen = chosen .. 'goes ' end} "
                  "m = iup.menu{goes, keep}"},
      {"a submenu", "goes = iup.submenu{iup.menu{iup.item{title = 'deep'}}; title = 'sub'} m = iup.menu{goes, keep}"},
      {"a separator", "goes = iup.separator{} m = iup.menu{keep, goes}"},
  };
  const struct {
    const char* what;
    const char* run;  // takes goes out of m
  } fates[] = {
      {"destroyed", kWays[0].run},
      {"by a reset", kWays[1].run},
      {"destroyed by a callback while the frame draws", kWays[2].run},
      {"moved into another menu",
       "iup.Detach(goes.handle) other = iup.menu{} iup.Append(other.handle, goes.handle) iup.Popup(other.handle, 300, 300)"},
  };
  for (const auto& c : cases)
    for (const auto& f : fates) {
      SCOPED_TRACE(std::string(c.what) + " " + f.what);
      ASSERT_EQ(Run("other = nil chosen = '' "
                    "keep = iup.item{title = 'keep', action = function() chosen = chosen .. 'keep ' end}"),
                "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_EQ(Run("painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{painter} iup.ShowXY(host.handle, 100, 100) "
                    "iup.Popup(m.handle, 10, 10) gone = {goes}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(f.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NO_FATAL_FAILURE(Frame());
      if (Get("iup.IsValid(m.handle)") == "true") {
        auto* menu = dynamic_cast<GKMenu*>(Element("m.handle")->native);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->Rows().size(), 1u);
        // A click on every place a row was: only keep is chosen.
        for (int row = 0; row < 2; ++row) {
          ASSERT_EQ(Run("iup.Popup(m.handle, 10, 10)"), "");
          const float px = menu->x + 20, py = menu->y + (menu->lineHeight + 4) * (static_cast<float>(row) + 0.5f);
          menu->HandleMouseButton(MOUSE_LEFT | MOUSE_PRESSED, px, py, 0);
          menu->HandleMouseButton(MOUSE_LEFT, px, py, 0);
          ASSERT_NO_FATAL_FAILURE(Frame());
        }
        EXPECT_EQ(Get("chosen"), "keep ");
      }
      ASSERT_EQ(Run("for _, e in ipairs({m, other, goes, keep, host}) do "
                    "if e and iup.IsValid(e.handle) then iup.Destroy(e.handle) end end"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// A list of attributes whose setter runs a callback that destroys the
// element (itself, its dialog, or the whole toolkit by a reset): the pairs
// after it are not applied to the freed element.
TEST_F(ElementOwnership, AnAttributeListEndsWithItsElement) {
  const struct {
    const char* what;
    const char* make;  // makes e, whose callback calls goes(); host shows it
    const char* list;
  } cases[] = {
      {"a dialog shown by VISIBLE, its GETFOCUS_CB",
       "e = iup.dialog{iup.button{title = 'b'}; getfocus_cb = function() goes() end} host = e",
       "VISIBLE=YES,TITLE=after,RASTERSIZE=50x50,VISIBLE=NO,VISIBLE=YES"},
      {"a tree whose VALUE raises SELECTION_CB",
       "e = iup.tree{selection_cb = function() goes() end} host = iup.dialog{iup.vbox{e}} "
       "iup.ShowXY(host.handle, 100, 100) e.addbranch0 = 'b'",
       "VALUE=0,RASTERSIZE=50x50,VALUE=1,VALUE=0"},
  };
  const struct {
    const char* what;
    const char* run;  // what goes() does, once
  } ways[] = {
      {"destroys the element", "iup.Destroy(e.handle)"},
      {"destroys its dialog", "iup.Destroy(iup.GetDialog(e.handle))"},
      {"resets the toolkit", "ResetIup()"},
  };
  for (const auto& c : cases)
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(c.what) + ", the callback " + way.what);
      ASSERT_EQ(Run(std::string("function goes() goes = function() end ") + way.run + " end"), "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(std::string("iup.SetAttributes(e.handle, '") + c.list + "')"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(e.handle)"), "false");
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// A window that sends to another window that is not its parent (a dialog
// to its PARENTDIALOG, a widget to the owner a script gave it) is left
// sending to nothing once that one goes: shown, focused and drawn again
// afterwards, it reads no freed window.
TEST_F(ElementOwnership, AWindowOutlivesTheOneItSendsTo) {
  const struct {
    const char* what;
    const char* make;   // makes a (gone) and b (lives on), with b shown
    const char* again;  // runs once a is gone
  } cases[] = {
      {"a dialog whose parent dialog goes",
       "a = iup.dialog{iup.label{title = 'a'}} iup.SetHandle('pa', a.handle) "
       "b = iup.dialog{iup.button{title = 'b'}; parentdialog = 'pa'} iup.ShowXY(b.handle, 300, 300)",
       "iup.Hide(b.handle) iup.Show(b.handle) iup.ShowXY(b.handle, 320, 320)"},
      {"a dialog whose parent dialog, shown, goes",
       "a = iup.dialog{iup.label{title = 'a'}} iup.SetHandle('pa', a.handle) iup.ShowXY(a.handle, 10, 10) "
       "b = iup.dialog{iup.text{value = 'b'}; parentdialog = 'pa'} iup.ShowXY(b.handle, 300, 300)",
       "iup.SetFocus(iup.GetNextChild(b.handle)) iup.Show(b.handle)"},
      {"a button whose owner, another dialog, goes",
       "a = iup.dialog{iup.label{title = 'a'}} iup.ShowXY(a.handle, 10, 10) button = iup.button{title = 'b'} "
       "b = iup.dialog{iup.vbox{button}} iup.ShowXY(b.handle, 300, 300) iup.SetOwner(button.handle, a.handle)",
       "iup.SetFocus(button.handle) iup.NextField(button.handle) iup.SetFocus(button.handle)"},
  };
  for (const auto& c : cases)
    for (const Way& way : kWays) {
      SCOPED_TRACE(std::string(c.what) + ", gone by " + way.what);
      ASSERT_EQ(Run("a, b, button = nil"), "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_EQ(Run("painter = iup.canvas{rastersize = '20x20', action = function() if onDraw then onDraw() end end} "
                    "host = iup.dialog{painter} iup.ShowXY(host.handle, 100, 100) gone = {a}"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(way.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(a.handle)"), "false");
      if (Get("iup.IsValid(b.handle)") == "true") {
        ASSERT_EQ(Run(c.again), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_EQ(Run("iup.Destroy(b.handle)"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
      }
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// An edit the toolkit scrolls as it maps, sizes or sets it (a multiline
// taking a longer text, growing its text, shrunk by a refresh) whose
// CARET_CB, if raised then, destroys the edit (itself, its dialog, or all by
// a reset): the toolkit goes on with nothing freed, and the edit is whole
// or gone for the script.
TEST_F(ElementOwnership, AnEditScrolledByTheToolkitOutlivesItsCaretCallback) {
  const struct {
    const char* what;
    const char* run;
  } changes[] = {
      {"shown", "iup.ShowXY(host.handle, 100, 100)"},
      {"VALUE", "iup.SetAttribute(e.handle, 'VALUE', 'a\\nb\\nc\\nd\\ne\\nf')"},
      {"APPEND", "iup.SetAttribute(e.handle, 'APPEND', 'a\\nb\\nc\\nd\\ne\\nf')"},
      {"RASTERSIZE and a refresh", "iup.SetAttribute(e.handle, 'RASTERSIZE', '100x20') iup.Refresh(host.handle)"},
  };
  const struct {
    const char* what;
    const char* run;  // what goes() does, once
  } ways[] = {
      {"destroys the edit", "iup.Destroy(e.handle)"},
      {"destroys its dialog", "iup.Destroy(host.handle)"},
      {"resets the toolkit", "ResetIup()"},
  };
  for (const auto& change : changes)
    for (const auto& way : ways) {
      SCOPED_TRACE(std::string(change.what) + ", the callback " + way.what);
      ASSERT_EQ(Run(std::string("armed = false function goes() if armed then armed = false ") + way.run +
                    " end end "
                    "e = iup.multiline{caret_cb = function() goes() end, rastersize = '100x40'} "
                    "host = iup.dialog{iup.vbox{e}}"),
                "");
      if (std::string(change.what) != "shown") {
        ASSERT_EQ(Run("iup.ShowXY(host.handle, 100, 100)"), "");
      }
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(std::string("armed = true ") + change.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      if (Get("iup.IsValid(e.handle)") == "true") {
        ASSERT_EQ(Run("iup.SetAttribute(e.handle, 'VALUE', 'again') iup.Refresh(host.handle)"), "");
        EXPECT_EQ(Get("iup.GetAttribute(e.handle, 'VALUE')"), "again");
      }
      ASSERT_EQ(Run("if iup.IsValid(host.handle) then iup.Destroy(host.handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
    }
}

// Menus inside menus, shown: a menu or submenu row opens its first child
// menu's widget. That menu detached, destroyed or moved into another menu
// takes its widget along, and the row names it no more: shown, drawn, reset.
TEST_F(ElementOwnership, AMenuRowLetsGoOfTheWidgetOfAMenuThatLeavesIt) {
  const struct {
    const char* what;
    const char* run;  // with m2 the menu whose row is m3
  } leaves[] = {
      {"detached", "iup.Detach(m2.handle)"},
      {"destroyed", "iup.Destroy(m2.handle)"},
      {"moved into another menu", "iup.Append(iup.menu{}.handle, m2.handle)"},
  };
  const char* const rows[] = {"m3 = iup.menu{m2}", "m3 = iup.submenu{m2; title = 's'}"};
  for (const char* row : rows)
    for (const auto& leave : leaves) {
      SCOPED_TRACE(std::string(row) + ", m2 " + leave.what);
      ASSERT_EQ(Run(std::string("m1 = iup.menu{iup.item{title = 'i'}} m2 = iup.menu{m1} ") + row +
                    " m4 = iup.menu{m3} iup.ShowXY(m4.handle, 5, 1)"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(leave.run), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("iup.Hide(m4.handle) iup.ShowXY(m4.handle, 5, 1)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("ResetIup()"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      for (const auto& [widget, element] : *s_wndlookup)
        EXPECT_TRUE(koIsLiveHandle(element)) << "a widget names a freed element";
    }
}

// A dialog whose PARENTDIALOG is a dialog holding it, mapped or shown
// first: mapping the parent maps it on the way, and it keeps that one
// window, which goes with it, whichever way it goes.
TEST_F(ElementOwnership, ADialogInsideItsParentDialogHasOneWindow) {
  const char* const makes[] = {
      "inner = iup.dialog{iup.label{title = 'in'}} outer = iup.dialog{inner} "
      "iup.SetHandle('p', outer.handle) inner.parentdialog = 'p' iup.Map(inner.handle)",
      "inner = iup.dialog{iup.label{title = 'in'}} outer = iup.dialog{iup.vbox{inner}} "
      "iup.SetHandle('p', outer.handle) inner.parentdialog = 'p' iup.ShowXY(inner.handle, 10, 10)",
  };
  const char* const ways[] = {"iup.Destroy(inner.handle) iup.Destroy(outer.handle)", "iup.Destroy(outer.handle)",
                              "ResetIup()"};
  for (const char* make : makes)
    for (const char* way : ways) {
      SCOPED_TRACE(std::string(make) + "; " + way);
      ASSERT_EQ(Run(make), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(way), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      for (const auto& [widget, element] : *s_wndlookup)
        EXPECT_TRUE(koIsLiveHandle(element)) << "a widget names a freed element";
      ASSERT_EQ(Run("ResetIup()"), "");
    }
}

// An image element shown by its handle name, by one label, by two, by a
// label and a button naming it in every image slot: the element keeps its
// own pixel bytes and frees them once, whichever goes first (the image, the
// dialog showing it, everything by a reset, or the whole program), with
// frames drawn between. The renderer here records on the game thread and
// plays back later, as the program's run does.
TEST_F(ElementOwnership, AnImageShownByNameKeepsItsOwnBytes) {
  const struct {
    const char* what;
    const char* shows;  // the elements in d's box naming the image 'img'
    bool covered;       // the image's bytes cover its WIDTH and HEIGHT
  } showers[] = {
      {"one label", "iup.label{image = 'img'}", true},
      {"two labels", "iup.label{image = 'img'}, iup.label{image = 'img', filter = 'POINT'}", true},
      {"a label and a button",
       "iup.label{image = 'img'}, iup.button{image = 'img', impress = 'img', iminactive = 'img'}", true},
      // A size the bytes do not cover shows nothing, and reads nothing past
      // them.
      {"a label, the image's WIDTH grown first",
       "iup.label{image = (function() img.width = '400' return 'img' end)()}", false},
  };
  const struct {
    const char* what;
    const char* first;  // null: the program ends
    const char* then;
  } ends[] = {
      {"the image destroyed, then the dialog", "iup.Destroy(img.handle)", "iup.Destroy(d.handle)"},
      {"the dialog destroyed, then the image", "iup.Destroy(d.handle)", "iup.Destroy(img.handle)"},
      {"a reset", "ResetIup()", ""},
      {"the program's end", nullptr, ""},
  };
  // A frame recorded through the main proxy, then played back on this
  // thread as the first thread of a run would.
  GKGL_Proxy* proxy = nullptr;
  const auto frame = [&] {
    Frame();
    proxy->TryReplayCommands();
  };
  for (const auto& shower : showers)
    for (const auto& end : ends) {
      SCOPED_TRACE(std::string(shower.what) + ", " + end.what);
      g_supervisor->CreateProxies();
      proxy = g_supervisor->MainProxy();
      ASSERT_NE(proxy, nullptr);
      proxy->EnterRecordLock();
      ASSERT_EQ(Run("img = iup.image{{1, 2, 1, 2}, {2, 1, 2, 1}, {1, 1, 2, 2}; colors = {'255 0 0', '0 0 255'}} "
                    "iup.SetHandle('img', img.handle)"),
                "");
      ASSERT_EQ(Run(std::string("d = iup.dialog{iup.vbox{") + shower.shows +
                    "}; title = 'image'} iup.ShowXY(d.handle, 10, 10)"),
                "");
      ASSERT_NO_FATAL_FAILURE(frame());
      ASSERT_NO_FATAL_FAILURE(frame());
      EXPECT_EQ(Get("(function() for _, l in ipairs(lines) do if l:find('holds only', 1, true) then return l end "
                    "end return '' end)()"),
                shower.covered ? "" : "iup: an image of 400x3 pixels holds only 12: it shows nothing\n");
      if (end.first) {
        ASSERT_EQ(Run(end.first), "");
        ASSERT_NO_FATAL_FAILURE(frame());
        ASSERT_NO_FATAL_FAILURE(frame());
        ASSERT_EQ(Run(end.then), "");
        ASSERT_NO_FATAL_FAILURE(frame());
        EXPECT_EQ(Get("iup.IsValid(img.handle)"), "false");
        EXPECT_EQ(Get("iup.IsValid(d.handle)"), "false");
      }
      // The state goes as the program's end takes it down (with the image
      // still there in the last case); a new one serves the next case.
      proxy->Flush();
      proxy->TryReplayCommands();
      proxy->LeaveRecordLock();
      m_state.reset();
      m_state = std::make_unique<clienttest::ProgramScriptState>();
      ASSERT_EQ(Run("lines = {} function GameLog(text) lines[#lines + 1] = text end"), "");
    }
}

// A matrix cell naming an element ("(iupluaauto N)") takes it only as the
// matrix's own: a free element becomes the matrix's child and its widget
// the cell, while one held elsewhere (a button of another dialog, a cell of
// another matrix, a dialog, the matrix's own dialog, a box holding the
// matrix) is refused with one line and stays where it is. Two matrices name
// it; then the matrices' dialogs and the element go in every order (or all
// by a reset), with frames drawn between, and the element keeps its place
// as long as its holder lives.
TEST_F(ElementOwnership, AMatrixCellTakesOnlyAnElementOfItsOwn) {
  const struct {
    const char* what;
    const char* make;     // makes x, named '(iupluaauto 1)', and its holder xhome
    const char* home;     // x's parent after the cells named it; "" none
    int refused;          // lines logged for the cells refused
  } cases[] = {
      {"a button of another dialog", "x = iup.button{title = 'x'} xhome = iup.vbox{x} host = iup.dialog{xhome}",
       "xhome", 2},
      {"a free button, then a cell of the other matrix", "x = iup.button{title = 'x'}", "m1", 1},
      {"another dialog", "x = iup.dialog{iup.button{title = 'in x'}} host = x", "", 2},
      {"the first matrix's own dialog", "x = d1", "", 2},
      {"a box holding the first matrix", "x = box1 xhome = d1", "xhome", 2},
      {"the first matrix itself", "x = m1 xhome = box1", "xhome", 2},
  };
  const char* const orders[][3] = {
      {"d1", "d2", "x"}, {"d1", "x", "d2"}, {"d2", "d1", "x"}, {"d2", "x", "d1"}, {"x", "d1", "d2"}, {"x", "d2", "d1"},
  };
  for (const auto& c : cases)
    for (size_t order = 0; order <= std::size(orders); ++order) {
      const bool reset = order == std::size(orders);
      SCOPED_TRACE(std::string(c.what) + ", gone " +
                   (reset ? std::string("by a reset")
                          : std::string(orders[order][0]) + " " + orders[order][1] + " " + orders[order][2]));
      ASSERT_EQ(Run("x, xhome, host, lines = nil, nil, nil, {} "
                    "m1 = iup.matrix{numcol = '2', numlin = '2'} m2 = iup.matrix{numcol = '2', numlin = '2'} "
                    "box1 = iup.vbox{m1} d1 = iup.dialog{box1; rastersize = '300x200'} "
                    "d2 = iup.dialog{iup.vbox{m2}; rastersize = '300x200'}"),
                "");
      ASSERT_EQ(Run(c.make), "");
      ASSERT_EQ(Run("if host and host ~= d1 then iup.ShowXY(host.handle, 10, 10) end "
                    "iup.ShowXY(d1.handle, 300, 10) iup.ShowXY(d2.handle, 700, 10)"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("lines = {} iup.SetHandle('(iupluaauto 1)', x.handle) "
                    "iup.SetAttribute(m1.handle, '1:1', '(iupluaauto 1)') "
                    "iup.SetAttribute(m2.handle, '1:1', '(iupluaauto 1)')"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("(function() local n = 0 for _, l in ipairs(lines) do if l:find('matrix cell', 1, true) then "
                    "n = n + 1 end end return n end)()"),
                std::to_string(c.refused));
      Ihandle* x = Element("x.handle");
      ASSERT_NE(x, nullptr);
      Ihandle* const home = *c.home ? Element(std::string(c.home) + ".handle") : nullptr;
      EXPECT_EQ(x->parent, home);
      // A refused cell stays empty; only the first matrix may hold x.
      const auto cell = [&](const char* matrix) -> const GKWnd* {
        const auto* data = koControlRecordOf<MatrixData>(Element(std::string(matrix) + ".handle"));
        return data ? data->widget->List().Cell(0, 1) : reinterpret_cast<const GKWnd*>(-1);
      };
      EXPECT_EQ(cell("m1"), std::string(c.home) == "m1" ? x->native : nullptr);
      EXPECT_EQ(cell("m2"), nullptr);
      const auto step = [&](const std::string& chunk) {
        ASSERT_EQ(Run(chunk), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        // x lives where it was for as long as its holder lives.
        if (home && Get("iup.IsValid(x.handle) and iup.IsValid(" + std::string(c.home) + ".handle)") == "true") {
          EXPECT_EQ(Element("x.handle")->parent, home) << "after " << chunk;
        }
        ASSERT_EQ(Run("if iup.IsValid(d1.handle) then iup.Refresh(d1.handle) end "
                      "if iup.IsValid(d2.handle) then iup.Refresh(d2.handle) end "
                      "if host and iup.IsValid(host.handle) then iup.Refresh(host.handle) end"),
                  "");
        ASSERT_NO_FATAL_FAILURE(Frame());
      };
      if (reset) {
        ASSERT_NO_FATAL_FAILURE(step("ResetIup()"));
      } else {
        for (const char* gone : orders[order])
          ASSERT_NO_FATAL_FAILURE(step(std::string("if iup.IsValid(") + gone + ".handle) then iup.Destroy(" + gone +
                                       ".handle) end"));
        ASSERT_NO_FATAL_FAILURE(step("if host and iup.IsValid(host.handle) then iup.Destroy(host.handle) end"));
      }
      for (const auto& [widget, element] : *s_wndlookup)
        EXPECT_TRUE(koIsLiveHandle(element)) << "a widget names a freed element";
    }
}

}  // namespace

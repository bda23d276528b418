// Compiled on its own: counted into the batches, it would move two of the
// folder's tests whose helpers share a name into one batch.
// Elements that name other elements they do not own, in the program's own
// script state with the sample tree's toolkit scripts, frames drawn between
// the steps: a widget's owners and a dialog's parent dialogs that would go
// round in a loop are refused with one logged line and everything shows,
// scrolls, hides and goes as before; a radio's last toggle or a dialog's
// last focused element that went is never taken for an element made later
// at its address, nor is a script's handle of it; a split box whose bar
// alone goes in the middle of a drag lets the next bar be dragged.
//
// Without the refusals the first scroll or showing recurses until the
// stack ends; without the references the new element is switched off or
// focused in the old one's place.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client/base/luaevents.h"
#include "gk/runcontrol.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gkwnd.h"
#include "iup/iup.h"
#include "iuplua5/iuplua.h"
#include "tests/client/elementscripttest.h"
#include "tests/gk/widgets/softwarecursor.h"
#include "tests/support/buildpaths.h"
#include "tests/support/tempdir.h"

namespace {

class ElementReferences : public clienttest::ElementScriptTest {
 protected:
  // The widget the element of the expression sends its commands to; null
  // when it has no widget or no owner.
  CmdTarget* OwnerOf(const std::string& expression) {
    Ihandle* e = Element(expression);
    return e && e->native ? e->native->owner.get() : nullptr;
  }
  GKWnd* WidgetOf(const std::string& expression) {
    Ihandle* e = Element(expression);
    return e ? e->native : nullptr;
  }
  // How many lines logged so far hold the text; the logged lines are
  // dropped.
  int TakeLines(const std::string& text) {
    const std::string count = Get("(function() local n = 0 for _, l in ipairs(lines) do if l:find('" + text +
                                  "', 1, true) then n = n + 1 end end lines = {} return n end)()");
    return std::stoi(count);
  }
};

// The chains of owners: each pair (element, owner) is given in turn, and
// the last one closes the loop.
struct OwnerLoop {
  const char* what;
  std::vector<std::pair<const char*, const char*>> owners;
};

// Multilines scroll as their text grows and tell their owner, which in a
// loop told them back: owners that would close a loop are refused (one
// logged line each), the ones before stand, and the multilines scroll,
// hide, show and go.
TEST_F(ElementReferences, AnOwnerThatLeadsBackToTheElementIsRefused) {
  const OwnerLoop loops[] = {
      {"the element itself", {{"a", "a"}}},
      {"two that own each other", {{"a", "b"}, {"b", "a"}}},
      {"three in a ring", {{"a", "b"}, {"b", "c"}, {"c", "a"}}},
  };
  const char* const ends[] = {"iup.Destroy(d.handle)", "iup.Destroy(a.handle) iup.Destroy(d.handle)", "ResetIup()"};
  for (const OwnerLoop& loop : loops)
    for (const char* end : ends) {
      SCOPED_TRACE(std::string(loop.what) + ", then " + end);
      ASSERT_EQ(Run("a = iup.multiline{value = 'one', rastersize = '120x40'} "
                    "b = iup.multiline{value = 'two', rastersize = '120x40'} "
                    "c = iup.multiline{value = 'three', rastersize = '120x40'} "
                    "d = iup.dialog{iup.vbox{a, b, c}; rastersize = '200x300'} iup.ShowXY(d.handle, 50, 50)"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      TakeLines("");
      for (size_t i = 0; i < loop.owners.size(); ++i) {
        const auto& [element, owner] = loop.owners[i];
        CmdTarget* before = OwnerOf(std::string(element) + ".handle");
        ASSERT_EQ(Run(std::string("iup.SetOwner(") + element + ".handle, " + owner + ".handle)"), "");
        // Logged lines reach the script as the frame runs it.
        ASSERT_NO_FATAL_FAILURE(Frame());
        const bool closes = i + 1 == loop.owners.size();
        EXPECT_EQ(TakeLines("owner"), closes ? 1 : 0) << element << " owned by " << owner;
        EXPECT_EQ(OwnerOf(std::string(element) + ".handle"),
                  closes ? before : static_cast<CmdTarget*>(WidgetOf(std::string(owner) + ".handle")));
      }
      // Scrolled: each takes more lines than it shows.
      for (const char* m : {"a", "b", "c"})
        ASSERT_EQ(Run(std::string(m) + ".value = 'l1\\nl2\\nl3\\nl4\\nl5\\nl6\\nl7\\nl8'"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("a.value"), "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8");
      ASSERT_EQ(Run("iup.Hide(d.handle)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("iup.Show(d.handle) a.append = 'l9' c.value = 'l1\\nl2\\nl3\\nl4\\nl5\\nl6'"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(end), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(d.handle) or iup.IsValid(a.handle)"), "false");
    }
}

// Dialogs whose PARENTDIALOG names form a loop: the dialog being shown maps
// without an owner (one logged line for each dialog of the loop that
// maps); a chain without a loop still maps the parents first and owns the
// windows as before. Then they hide, show again and go.
TEST_F(ElementReferences, AParentDialogChainThatLeadsBackMapsWithoutAnOwner) {
  const struct {
    const char* what;
    int count;   // dialogs d1..dn, d_i's parent is d_(i+1)
    bool loops;  // and d_n's is d1
  } chains[] = {
      {"a dialog its own parent", 1, true},
      {"two naming each other", 2, true},
      {"three in a ring", 3, true},
      {"three in a line", 3, false},
  };
  const char* const ends[] = {"for i = 1, #ds do iup.Destroy(ds[i].handle) end",
                              "for i = #ds, 1, -1 do iup.Destroy(ds[i].handle) end", "ResetIup()"};
  for (const auto& chain : chains)
    for (const char* end : ends) {
      SCOPED_TRACE(std::string(chain.what) + ", then " + end);
      const std::string n = std::to_string(chain.count);
      ASSERT_EQ(Run("ds = {} for i = 1, " + n +
                    " do ds[i] = iup.dialog{iup.vbox{iup.label{title = 'd' .. i}}; title = 'd' .. i} "
                    "iup.SetHandle('pd' .. i, ds[i].handle) end "
                    "for i = 1, " +
                    n + " - 1 do ds[i].parentdialog = 'pd' .. (i + 1) end " +
                    (chain.loops ? "ds[" + n + "].parentdialog = 'pd1'" : "")),
                "");
      TakeLines("");
      ASSERT_EQ(Run("iup.ShowXY(ds[1].handle, 20, 20)"), "");
      // Logged lines reach the script as the frame runs it.
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(TakeLines("PARENTDIALOG"), chain.loops ? 1 : 0);
      if (chain.loops) {
        EXPECT_EQ(OwnerOf("ds[1].handle"), nullptr);
      } else {
        for (int i = 1; i < chain.count; ++i)
          EXPECT_EQ(OwnerOf("ds[" + std::to_string(i) + "].handle"),
                    static_cast<CmdTarget*>(WidgetOf("ds[" + std::to_string(i + 1) + "].handle")))
              << "d" << i;
      }
      // The rest of the loop maps as each is shown, each without an owner.
      for (int i = 2; i <= chain.count; ++i) {
        const std::string d = "ds[" + std::to_string(i) + "].handle";
        ASSERT_EQ(Run("iup.ShowXY(" + d + ", 40, 40)"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        if (chain.loops) {
          EXPECT_EQ(TakeLines("PARENTDIALOG"), 1) << d;
          EXPECT_EQ(OwnerOf(d), nullptr) << d;
        }
      }
      ASSERT_EQ(Run("for i = 1, #ds do iup.Hide(ds[i].handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run("for i = #ds, 1, -1 do iup.Show(ds[i].handle) end"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(end), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(ds[1].handle)"), "false");
      EXPECT_EQ(TakeLines("PARENTDIALOG"), 0);
    }
}

#if defined(__SANITIZE_ADDRESS__)
#define KES_TEST_QUARANTINE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KES_TEST_QUARANTINE 1
#endif
#endif

// Under AddressSanitizer a freed block waits in a quarantine before the
// allocator hands it out again: blocks freed after it push it through.
void LetFreedBlocksBeReused() {
#if defined(KES_TEST_QUARANTINE)
  for (int i = 0; i < 320; ++i) {
    auto block = std::make_unique<char[]>(size_t{1} << 20);
    block[0] = 1;
  }
#endif
}

// Makes elements until one sits at the address (at most a bound, each
// kept in made; the last made is the one) and gives the script its handle
// as the global name. Straight from the toolkit: a script's own
// allocations could take the freed block first.
template <typename Make>
bool MakeAt(lua_State* L, const Ihandle* address, Make make, const char* name, std::vector<Ihandle*>* made) {
  LetFreedBlocksBeReused();
  constexpr size_t kBound = 5000;
  while (made->size() < kBound) {
    made->push_back(make());
    if (made->back() == address) break;
  }
  if (made->back() != address) {
    ADD_FAILURE() << "no element was made at the freed one's address in " << kBound;
    return false;
  }
  iupluaPushIhandle(L, made->back());
  lua_setglobal(L, name);
  return true;
}

// A radio keeps the toggle it last switched on. That toggle destroyed, a
// new toggle made at its address (the allocator reuses it; made until one
// is, each kept, and straight from the toolkit: a script's own allocations
// could take the freed block first) and switched on by the script in
// another radio: switching the first radio's other toggle leaves the new
// one on, and the script's handle of the old toggle is no handle of the new.
TEST_F(ElementReferences, AnElementMadeAtAFreedOnesAddressIsNotTakenForIt) {
  ASSERT_EQ(Run("t1 = iup.toggle{title = 't1'} t2 = iup.toggle{title = 't2'} r1 = iup.radio{iup.vbox{t1, t2}} "
                "u = iup.toggle{title = 'u'} box2 = iup.vbox{u} r2 = iup.radio{box2} "
                "d = iup.dialog{iup.vbox{r1, r2}} iup.ShowXY(d.handle, 30, 30) "
                "t1.value = 'ON' u.value = 'ON' old = t1"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  const Ihandle* address = Element("t1.handle");
  ASSERT_NE(address, nullptr);
  ASSERT_EQ(Run("iup.Destroy(t1.handle) t1 = nil"), "");
  std::vector<Ihandle*> made;
  const auto toggle = [] { return IupToggle(nullptr, nullptr); };
  ASSERT_TRUE(MakeAt(L(), address, toggle, "n", &made));
  EXPECT_EQ(Get("iup.IsValid(old.handle)"), "false");
  EXPECT_EQ(Get("iup.iupluaCompareIhandle(old.handle, n)"), "false");
  ASSERT_EQ(Run("iup.Append(box2.handle, n) iup.Refresh(d.handle) iup.SetHandle('the_new', n) "
                "iup.SetAttribute(n, 'VALUE', 'ON')"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Get("r2.value"), "the_new");
  ASSERT_EQ(Run("t2.value = 'ON'"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Get("iup.GetAttribute(n, 'VALUE')"), "ON");
  EXPECT_EQ(Get("r2.value"), "the_new");
  EXPECT_EQ(Get("t2.value"), "ON");
  // The last one made went into the dialog, and goes with it.
  made.pop_back();
  for (Ihandle* e : made) IupDestroy(e);
  ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
}

// A dialog keeps the element last focused in it, and gives it the focus
// again as its window takes the focus. That element destroyed and a new
// one made at its address in the same dialog: the dialog taking the focus
// again does not give it to the new one.
TEST_F(ElementReferences, ADialogsLastFocusThatWentIsNotANewElementAtItsAddress) {
  ASSERT_EQ(Run("x = iup.text{value = 'x'} y = iup.button{title = 'y'} box = iup.vbox{x, y} d = iup.dialog{box} "
                "o = iup.text{value = 'o'} other = iup.dialog{o} "
                "iup.ShowXY(d.handle, 30, 30) iup.ShowXY(other.handle, 300, 30) iup.SetFocus(x.handle)"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  // The dialog gives the focus back to x while it lives.
  ASSERT_EQ(Run("iup.SetFocus(o.handle)"), "");
  GKWnd* window = WidgetOf("d.handle");
  ASSERT_NE(window, nullptr);
  window->SetFocus();
  EXPECT_EQ(FocusTarget, WidgetOf("x.handle"));
  const Ihandle* address = Element("x.handle");
  ASSERT_EQ(Run("iup.Destroy(x.handle) x = nil iup.SetFocus(o.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  std::vector<Ihandle*> made;
  const auto text = [] { return IupText(nullptr); };
  ASSERT_TRUE(MakeAt(L(), address, text, "n", &made));
  ASSERT_EQ(Run("iup.Append(box.handle, n) iup.Refresh(d.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  GKWnd* fresh = made.back()->native;
  ASSERT_NE(fresh, nullptr);
  window->SetFocus();
  EXPECT_NE(FocusTarget, fresh);
  ASSERT_NO_FATAL_FAILURE(Frame());
  made.pop_back();
  for (Ihandle* e : made) IupDestroy(e);
  ASSERT_EQ(Run("iup.Destroy(d.handle) iup.Destroy(other.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
}

// What the bar's canvas raises as it is pressed, released or moved over.
int CallBar(const char* function, Ihandle* bar, std::initializer_list<Ivalue> args) {
  Icallback cb = IupGetFunction(function);
  return cb ? cb(bar, std::span<const Ivalue>(args.begin(), args.size())) : -100;
}

// A split box's bar pressed, then destroyed alone (its box lives on): the
// drag ends with it, and the bar of another split box drags at once.
TEST_F(ElementReferences, ASplitBoxBarDestroyedMidDragEndsTheDrag) {
  widgettest::SoftwareCursor cursor(500, 300);
  ASSERT_EQ(Run("s1 = iup.sbox{iup.canvas{rastersize = '100x40', expand = 'NO'}} "
                "s2 = iup.sbox{iup.canvas{rastersize = '100x40', expand = 'NO'}} "
                "d = iup.dialog{iup.vbox{s1, s2}} iup.ShowXY(d.handle, 10, 10) "
                "bar1 = iup.GetNextChild(s1.handle, iup.GetNextChild(s1.handle, nil)) "
                "bar2 = iup.GetNextChild(s2.handle, iup.GetNextChild(s2.handle, nil))"),
            "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  Ihandle* bar1 = Element("bar1");
  Ihandle* bar2 = Element("bar2");
  ASSERT_NE(bar1, nullptr);
  ASSERT_NE(bar2, nullptr);
  const int before = Element("s2.handle")->currentw;
  ASSERT_EQ(CallBar("iupsbox_button_cb", bar1, {Ivalue::Int(1), Ivalue::Int(1)}), IUP_DEFAULT);
  ASSERT_EQ(Run("iup.Destroy(bar1) iup.Refresh(d.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
  ASSERT_EQ(CallBar("iupsbox_button_cb", bar2, {Ivalue::Int(1), Ivalue::Int(1)}), IUP_DEFAULT);
  cursor.MoveTo(525, 300);
  ASSERT_EQ(CallBar("iupsbox_motion_cb", bar2, {}), IUP_DEFAULT);
  ASSERT_EQ(CallBar("iupsbox_button_cb", bar2, {Ivalue::Int(1), Ivalue::Int(0)}), IUP_DEFAULT);
  ASSERT_NO_FATAL_FAILURE(Frame());
  EXPECT_EQ(Element("s2.handle")->currentw, before + 25);
  ASSERT_EQ(Run("iup.Destroy(d.handle)"), "");
  ASSERT_NO_FATAL_FAILURE(Frame());
}

// A menu held by another element (in a vbox), with a submenu; both it and
// another menu popped up so that their widgets exist. The submenu's widget
// is given another owner (iup.SetOwner: a menu, a label, an item of the
// other menu), then the vbox is destroyed or the toolkit reset: the
// submenu's widget goes before the menu's widget that shows it in a row,
// and tells only its new owner. The menu's widget goes without reading it,
// and what lives on shows and goes as before.
TEST_F(ElementReferences, ASubmenuGivenAnotherOwnerGoesBeforeTheMenuThatShowsIt) {
  for (const char* owner : {"other.handle", "label.handle", "oitem.handle"})
    for (const bool reset : {false, true}) {
      SCOPED_TRACE(std::string(owner) + (reset ? ", ResetIup" : ", the holder destroyed"));
      ASSERT_EQ(Run("holder = iup.vbox{} "
                    "sub = iup.submenu{iup.menu{iup.item{title = 'in'}}; title = 'sub'} "
                    "m = iup.menu{iup.item{title = 'it'}, sub} "
                    "oitem = iup.item{title = 'o'} other = iup.menu{oitem} "
                    "label = iup.label{title = 'l'} d = iup.dialog{iup.vbox{label}} iup.ShowXY(d.handle, 10, 10) "
                    "assert(iup.Append(holder.handle, m.handle)) "
                    "iup.Popup(m.handle, 100, 100) iup.Popup(other.handle, 300, 100)"),
                "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_NE(WidgetOf("sub.handle"), nullptr);
      ASSERT_EQ(Run(std::string("iup.SetOwner(sub.handle, ") + owner + ")"), "");
      EXPECT_EQ(OwnerOf("sub.handle"), WidgetOf(owner));
      ASSERT_NO_FATAL_FAILURE(Frame());
      ASSERT_EQ(Run(reset ? "ResetIup()" : "iup.Destroy(holder.handle)"), "");
      ASSERT_NO_FATAL_FAILURE(Frame());
      EXPECT_EQ(Get("iup.IsValid(m.handle) or iup.IsValid(sub.handle)"), "false");
      EXPECT_EQ(Get("iup.IsValid(other.handle) and iup.IsValid(label.handle)"), reset ? "false" : "true");
      if (!reset) {
        ASSERT_EQ(Run("iup.Popup(other.handle, 300, 100)"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_EQ(Run("iup.Destroy(other.handle) iup.Destroy(d.handle)"), "");
        ASSERT_NO_FATAL_FAILURE(Frame());
      }
    }
}

}  // namespace

// Elements and their tree: appending, traversal, detaching, the order of a
// destruction, the dialog list and its cursor, finding an element's dialog,
// and the names that go with an element.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <string>
#include <vector>

#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "tests/iup/iupfixture.h"

namespace {

using iuptest::FakeWidget;
using Strings = std::vector<std::string>;

class Tree : public iuptest::IupTest {
 protected:
  Ihandle* Make(Ihandle* e, const char* label) { return native.Label(e, label); }

  // The children in order.
  static std::vector<Ihandle*> Children(Ihandle* parent) {
    std::vector<Ihandle*> children;
    for (Ihandle* c = IupGetNextChild(parent, nullptr); c; c = IupGetNextChild(parent, c)) children.push_back(c);
    return children;
  }
};

TEST_F(Tree, AppendLinksInOrderAndRefusesAChildWithAParentOrALoop) {
  Ihandle* box = IupVbox(nullptr);
  Ihandle* other = IupHbox(nullptr);
  Ihandle* a = IupLabel("a");
  Ihandle* b = IupLabel("b");
  EXPECT_EQ(IupAppend(box, a), box);
  EXPECT_EQ(IupAppend(box, b), box);
  EXPECT_EQ(Children(box), (std::vector<Ihandle*>{a, b}));
  EXPECT_EQ(iupGetLastChild(box), b);
  EXPECT_EQ(IupGetParent(a), box);

  // A parented child: null, both trees unchanged.
  EXPECT_EQ(IupAppend(other, a), nullptr);
  EXPECT_EQ(Children(box), (std::vector<Ihandle*>{a, b}));
  EXPECT_EQ(Children(other), std::vector<Ihandle*>{});
  EXPECT_EQ(IupGetParent(a), box);

  // A box appended into its own subtree would close a loop.
  Ihandle* inner = IupHbox(nullptr);
  ASSERT_EQ(IupAppend(box, inner), box);
  EXPECT_EQ(IupAppend(inner, box), nullptr);
  EXPECT_EQ(IupAppend(box, box), nullptr);
  EXPECT_EQ(IupGetParent(box), nullptr);

  EXPECT_EQ(IupAppend(nullptr, other), nullptr);
  EXPECT_EQ(IupAppend(box, nullptr), nullptr);
  EXPECT_EQ(IupGetNextChild(nullptr, nullptr), nullptr);
  EXPECT_EQ(checks.Take(), Strings{});

  // Stepping from a child of another parent breaks the traversal check.
  EXPECT_EQ(IupGetNextChild(other, a), b);
  EXPECT_EQ(checks.Take(), Strings{"itraverse: parent == IupGetParent(next)"});
  IupDestroy(other);
}

TEST_F(Tree, DetachUnlinksAndUnmapsAndTellsAMappedDialogAboutAButton) {
  Ihandle* ok = Make(IupButton("Ok", nullptr), "ok");
  Ihandle* label = Make(IupLabel("x"), "label");
  Ihandle* box = Make(IupVbox(label, ok, nullptr), "box");
  Ihandle* dialog = Make(IupDialog(box), "dialog");

  // Not mapped: no dialog widget to ask about hotkeys.
  IupDetach(ok);
  EXPECT_EQ(native.Take(), Strings{"unmap ok"});
  EXPECT_EQ(IupGetParent(ok), nullptr);
  EXPECT_EQ(Children(box), std::vector<Ihandle*>{label});

  ASSERT_EQ(IupAppend(box, ok), box);
  dialog->native = FakeWidget(1);
  IupDetach(ok);
  IupDetach(label);
  EXPECT_EQ(native.Take(), (Strings{"hotkeys dialog ok", "unmap ok", "unmap label"}));
  EXPECT_EQ(Children(box), std::vector<Ihandle*>{});
  IupDetach(ok);
  IupDetach(nullptr);
  EXPECT_EQ(native.Take(), Strings{});
  dialog->native = nullptr;
}

TEST_F(Tree, DestroyReleasesTheLuaObjectCallsTheClassThenTheChildrenThenTheWidget) {
  lua_State* L = luaL_newstate();
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", reinterpret_cast<const char*>(L));
  lua_pushstring(L, "dialog object");
  const int reference = luaL_ref(L, LUA_REGISTRYINDEX);

  Iclass* control = iupCpiCreateNewClass("recorded", nullptr);
  static iuptest::RecordingNative* recorder;
  recorder = &native;
  iupCpiSetClassMethod(control, "DESTROY",
                       IclassElementFn{[](Ihandle* e) { recorder->calls.push_back("DESTROY " + recorder->L(e)); }});
  Ihandle* custom = Make(IupCreatev("recorded", nullptr), "custom");
  ASSERT_NE(custom, nullptr);
  custom->native = FakeWidget(2);
  Ihandle* label = Make(IupLabel("x"), "label");
  label->native = FakeWidget(3);
  Ihandle* box = Make(IupVbox(custom, label, nullptr), "box");
  Ihandle* dialog = Make(IupDialog(box), "dialog");
  dialog->native = FakeWidget(1);
  IupSetHandle("main", dialog);
  IupSetHandle("caption", label);
  IupSetfAttribute(dialog, "iuplua_object_table", "%d", reference + 1);
  native.Take();

  IupDestroy(dialog);
  EXPECT_EQ(native.Take(), (Strings{"lua dialog", "unmap box", "lua box", "unmap custom", "lua custom",
                                    "DESTROY custom", "widget custom live unnamed unlisted", "unmap label", "lua label",
                                    "widget label live named unlisted", "widget dialog live named listed"}));
  EXPECT_EQ(iupDlgListCount(), 0);
  EXPECT_EQ(IupGetHandle("main"), nullptr);
  EXPECT_EQ(IupGetHandle("caption"), nullptr);
  EXPECT_TRUE(s_livehandles->empty());
  // The reference was given back: the registry hands it out again.
  lua_pushstring(L, "next object");
  EXPECT_EQ(luaL_ref(L, LUA_REGISTRYINDEX), reference);
  IupSetGlobal("_IUP_LUA_DEFAULT_STATE", nullptr);
  lua_close(L);
}

TEST_F(Tree, DestroyingADialogWithAnUnmappedButtonCompletes) {
  Ihandle* dialog = IupDialog(IupButton("Ok", "ok_cb"));
  IupDestroy(dialog);
  EXPECT_EQ(native.Take(), (Strings{"lua ?", "unmap ?", "lua ?"}));
  EXPECT_TRUE(s_livehandles->empty());
  IupDestroy(nullptr);
}

// Destroyed while widget or element code runs, an element is out of its
// tree, its names and the live table at once, and what still holds it finds
// an element with no attributes, class or links; its memory lasts until
// the outermost frame ends.
TEST_F(Tree, AnElementDestroyedInsideAFrameIsOutOfSightAtOnceAndFreedWhenTheFrameEnds) {
  Ihandle* button = IupButton("Ok", "ok_cb");
  Ihandle* box = IupVbox(button, nullptr);
  IupSetHandle("the_button", button);
  {
    const WindowDispatchScope frame;
    IupDestroy(button);
    EXPECT_FALSE(koIsLiveHandle(button));
    EXPECT_EQ(box->firstchild, nullptr);
    EXPECT_EQ(IupGetHandle("the_button"), nullptr);
    EXPECT_EQ(button->parent, nullptr);
    EXPECT_EQ(button->brother, nullptr);
    EXPECT_EQ(button->iclass, nullptr);
    EXPECT_EQ(IupGetAttribute(button, "ACTION"), nullptr);
    EXPECT_EQ(PendingWindowDisposals(), 1u);
  }
  EXPECT_EQ(PendingWindowDisposals(), 0u);
  IupDestroy(box);
  EXPECT_TRUE(s_livehandles->empty());
}

TEST_F(Tree, TheDialogListIteratesNewestFirstAndSurvivesRemovingTheCursorNode) {
  Ihandle* d1 = IupDialog(nullptr);
  Ihandle* d2 = IupDialog(nullptr);
  Ihandle* d3 = IupDialog(nullptr);
  EXPECT_EQ(iupDlgListFirst(), d3);
  // The cursor is on d2's node now.
  IupDestroy(d2);
  EXPECT_EQ(iupDlgListNext(), d1);
  EXPECT_EQ(iupDlgListNext(), nullptr);
  EXPECT_EQ(iupDlgListNext(), nullptr);
  iupDlgListRemove(d1);
  iupDlgListRemove(d1);  // no longer listed: ignored
  EXPECT_EQ(iupDlgListFirst(), d3);
  EXPECT_EQ(iupDlgListNext(), nullptr);
  IupDestroy(d1);
}

TEST_F(Tree, GetDialogWalksUpOrFindsTheDialogWhoseMenuNamesTheRoot) {
  Ihandle* item = IupItem("Quit", nullptr);
  Ihandle* sub = IupItem("Sub", nullptr);
  Ihandle* menu = IupMenu(item, IupSubmenu("More", IupMenu(sub, nullptr)), nullptr);
  Ihandle* text = IupText(nullptr);
  Ihandle* dialog = IupDialog(IupVbox(text, nullptr));
  IupDialog(nullptr);  // a second dialog, without menu

  EXPECT_EQ(IupGetDialog(text), dialog);
  EXPECT_EQ(IupGetDialog(dialog), dialog);
  // A menu no dialog names.
  EXPECT_EQ(IupGetDialog(item), nullptr);
  IupSetHandle("mainmenu", menu);
  EXPECT_EQ(IupGetDialog(item), nullptr);
  IupSetAttribute(dialog, "MENU", "mainmenu");
  EXPECT_EQ(IupGetDialog(item), dialog);
  EXPECT_EQ(IupGetDialog(sub), dialog);
  EXPECT_EQ(IupGetDialog(menu), dialog);
  // A root that is not a menu has no dialog.
  EXPECT_EQ(IupGetDialog(IupVbox(nullptr)), nullptr);
  EXPECT_EQ(IupGetDialog(nullptr), nullptr);

  // The search leaves the caller's walk over the list alone.
  EXPECT_NE(iupDlgListFirst(), nullptr);
  IupGetDialog(item);
  EXPECT_EQ(iupDlgListNext(), dialog);
}

TEST_F(Tree, TypesAndTheRadioOfAToggle) {
  Ihandle* toggle = IupToggle("on", nullptr);
  Ihandle* radio = IupCreatev("radio", std::vector<Ihandle*>{IupVbox(toggle, nullptr), nullptr}.data());
  EXPECT_STREQ(IupGetType(toggle), "toggle");
  EXPECT_EQ(IupGetType(toggle), TOGGLE_);
  EXPECT_EQ(iupGetRadio(toggle), radio);
  EXPECT_EQ(iupGetRadio(IupToggle("alone", nullptr)), nullptr);
  EXPECT_EQ(checks.Take(), Strings{});

  EXPECT_EQ(iupGetRadio(IupLabel("not a toggle")), nullptr);
  EXPECT_EQ(IupGetType(nullptr), nullptr);
  EXPECT_EQ(checks.Take(), (Strings{"icreate: IupGetType(n) == TOGGLE_", "iup: n"}));
}

TEST_F(Tree, NamesBindBothWaysAndDestructionRemovesOnlyNamesOfTheElement) {
  Ihandle* e1 = IupLabel("one");
  Ihandle* e2 = IupLabel("two");
  EXPECT_EQ(IupSetHandle("name", e1), nullptr);
  EXPECT_EQ(IupGetHandle("name"), e1);
  EXPECT_STREQ(IupGetName(e1), "name");
  // Rebound to e2: destroying e1 leaves the name with e2.
  EXPECT_EQ(IupSetHandle("name", e2), e1);
  IupDestroy(e1);
  EXPECT_EQ(IupGetHandle("name"), e2);
  EXPECT_STREQ(IupGetName(e2), "name");

  // Two names for one element: both go with it.
  IupSetHandle("other", e2);
  EXPECT_STREQ(IupGetName(e2), "other");
  IupDestroy(e2);
  EXPECT_EQ(IupGetHandle("name"), nullptr);
  EXPECT_EQ(IupGetHandle("other"), nullptr);

  // Unbinding removes both entries.
  Ihandle* e3 = IupLabel("three");
  IupSetHandle("three", e3);
  EXPECT_EQ(IupSetHandle("three", nullptr), e3);
  EXPECT_EQ(IupGetHandle("three"), nullptr);
  EXPECT_EQ(IupGetName(e3), nullptr);
  EXPECT_EQ(IupSetHandle("three", nullptr), nullptr);
  EXPECT_EQ(IupSetHandle(nullptr, e3), nullptr);
  // The element's own name handed back as the text to bind.
  IupSetHandle("again", e3);
  IupSetHandle(IupGetName(e3), e3);
  EXPECT_STREQ(IupGetName(e3), "again");
  IupSetHandle(IupGetName(e3), nullptr);
  EXPECT_EQ(IupGetHandle("again"), nullptr);
}

TEST_F(Tree, TheLiveHandleMapHoldsEveryElementThatExists) {
  Ihandle* e = iupCreateElement();
  EXPECT_EQ(e->type, UNKNOWN_);
  EXPECT_EQ(e->number, -1);
  EXPECT_NE(e->env, nullptr);
  EXPECT_TRUE(koIsLiveHandle(e));
  (*s_wndlookup)[FakeWidget(9)] = e;
  EXPECT_EQ(koFindElement(FakeWidget(9)), e);
  EXPECT_EQ(koFindElement(FakeWidget(8)), nullptr);
  s_wndlookup->clear();
  IupDestroy(e);
  EXPECT_FALSE(koIsLiveHandle(e));
  EXPECT_EQ(koForgetHandle(e), 0u);
}

// A reference, held in code or kept in another element's attributes, finds
// its element while it lives and nothing once it went, whatever is made
// afterwards (at its address or elsewhere).
TEST_F(Tree, AReferenceFindsItsElementUntilItGoesAndNeverAnother) {
  Ihandle* holder = IupVbox(nullptr);
  Ihandle* a = IupLabel("a");
  const ElementRef ref(a);
  koSetElementRef(holder, "KEPT", a);
  EXPECT_EQ(ref.Get(), a);
  EXPECT_TRUE(ref.Is(a));
  EXPECT_EQ(koGetElementRef(holder, "KEPT"), a);
  IupDestroy(a);
  for (int i = 0; i < 64; ++i) {
    Ihandle* b = IupLabel("b");
    EXPECT_EQ(ref.Get(), nullptr);
    EXPECT_FALSE(ref.Is(b));
    EXPECT_EQ(koGetElementRef(holder, "KEPT"), nullptr);
    EXPECT_EQ(ElementRef(b).Get(), b);
    IupDestroy(b);
  }
  // Nothing, or a kept text that is no reference, names no element.
  EXPECT_EQ(ElementRef(nullptr).Get(), nullptr);
  Ihandle* c = IupLabel("c");
  for (const char* text : {"", "x", "12x", "-1", "99999999999999999999999"}) {
    iupTableSet(holder->env, "KEPT", const_cast<char*>(text), IUP_STORE_STRING);
    EXPECT_EQ(koGetElementRef(holder, "KEPT"), nullptr) << text;
  }
  koSetElementRef(holder, "KEPT", c);
  EXPECT_EQ(koGetElementRef(holder, "KEPT"), c);
  koSetElementRef(holder, "KEPT", nullptr);
  EXPECT_EQ(iupTableGet(holder->env, "KEPT"), nullptr);
  IupDestroy(c);
  IupDestroy(holder);
}

}  // namespace

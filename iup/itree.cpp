// Elements and their tree: creation, linking, traversal, detaching and the
// destruction of a subtree.
#include "iup/itree.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "gk/gamelog.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/icheck.h"
#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/inames.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocreators.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konative.h"
#include "iup/kowalk.h"

namespace {

// The element and its ancestors.
int LevelsAbove(const Ihandle* e) {
  int levels = 0;
  for (const Ihandle* n = e; n; n = n->parent) ++levels;
  return levels;
}

// The levels from the element down to its deepest descendant (1 without
// children), counted on a stack of its own rather than by recursion, since
// the tree may be the very one that is too deep; no further than one past
// the limit.
int LevelsBelow(const Ihandle* root, int limit) {
  std::vector<const Ihandle*> path{root};
  int deepest = 1;
  const Ihandle* next = root->firstchild;
  while (!path.empty()) {
    if (next && static_cast<int>(path.size()) <= limit) {
      path.push_back(next);
      deepest = std::max(deepest, static_cast<int>(path.size()));
      next = next->firstchild;
      continue;
    }
    next = path.back()->brother;
    path.pop_back();
    if (path.empty()) break;
  }
  return deepest;
}

}  // namespace

bool iupIsSelfOrAncestor(const Ihandle* ancestor, const Ihandle* element) {
  for (const Ihandle* n = element; n; n = n->parent)
    if (n == ancestor) return true;
  return false;
}

Ihandle* iupCreateElement() {
  auto* e = new Ihandle{};
  e->number = -1;
  e->type = UNKNOWN_;
  e->env = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  e->born = WindowDisposalGeneration();
  koRegisterHandle(e);
  return e;
}

// A child that is the parent or one of its ancestors would close a loop in
// the tree (and make its destruction and layout endless): refused like a
// child that has a parent.
Ihandle* IupAppend(Ihandle* parent, Ihandle* child) {
  if (!parent || !child || child->parent) return nullptr;
  if (iupIsSelfOrAncestor(child, parent)) return nullptr;
  if (LevelsAbove(parent) + LevelsBelow(child, kIupMaxNesting) > kIupMaxNesting) {
    LogPrintf(g_game_log, "iup: a %s is not appended: elements nest at most %d levels deep\n",
              child->type ? child->type : "element", kIupMaxNesting);
    return nullptr;
  }
  if (Ihandle* last = iupGetLastChild(parent))
    last->brother = child;
  else
    parent->firstchild = child;
  child->parent = parent;
  child->brother = nullptr;
  return parent;
}

Ihandle* iupGetLastChild(Ihandle* element) {
  if (!element || !element->firstchild) return nullptr;
  Ihandle* child = element->firstchild;
  while (child->brother) child = child->brother;
  return child;
}

Ihandle* IupGetNextChild(Ihandle* parent, Ihandle* next) {
  if (!next) return parent ? parent->firstchild : nullptr;
  IUP_CHECK("itraverse", parent == IupGetParent(next));
  return next->brother;
}

Ihandle* IupGetParent(Ihandle* element) { return element ? element->parent : nullptr; }

const char* IupGetType(Ihandle* n) {
  if (!IUP_CHECK("iup", n)) return nullptr;
  if (n->iclass) return n->iclass->name;
  return n->type;
}

// The walk over the dialog list leaves the list's cursor alone, so a caller
// iterating the list may ask for dialogs meanwhile.
Ihandle* IupGetDialog(Ihandle* element) {
  if (!element) return nullptr;
  Ihandle* root = element;
  for (;;) {
    if (root->type == DIALOG_) return root;
    if (!root->parent) break;
    root = root->parent;
  }
  if (root->type != MENU_) return nullptr;
  for (const IdlgNode* node = iupDlgListHead(); node; node = node->next) {
    const char* menu = IupGetAttribute(node->dialog, "MENU");
    if (menu && koNamedElement("MENU", menu) == root) return node->dialog;
  }
  return nullptr;
}

Ihandle* iupGetRadio(Ihandle* n) {
  if (!n) return nullptr;
  IUP_CHECK("icreate", IupGetType(n) == TOGGLE_);
  for (; n; n = n->parent)
    if (n->type == RADIO_) return n;
  return nullptr;
}

namespace {

// The destructions and detaches under way: the outermost one's end tells
// the native layer that the tree is whole again.
struct UnmapDepth {
  UnmapDepth() { ++Count(); }
  ~UnmapDepth() {
    if (--Count() == 0) koUnmapDone();
  }
  UnmapDepth(const UnmapDepth&) = delete;
  UnmapDepth& operator=(const UnmapDepth&) = delete;
  static int& Count() {
    static int count = 0;
    return count;
  }
};

}  // namespace

void IupDetach(Ihandle* element) {
  if (!element || !element->parent) return;
  const KoWalk walk;
  const UnmapDepth depth;
  Ihandle* parent = element->parent;
  Ihandle* before = nullptr;
  Ihandle* child = parent->firstchild;
  while (child && child != element) {
    before = child;
    child = child->brother;
  }
  if (!child) return;
  if (element->type == BUTTON_) {
    Ihandle* dialog = IupGetDialog(element);
    if (dialog && dialog->type == DIALOG_ && dialog->native) koRemoveHotkeysOf(dialog, element);
  }
  // A menu's rows name their items, and a menu or submenu row the widget of
  // its first child: what leaves is not chosen or opened later.
  if ((parent->type == MENU_ || parent->type == SUBMENU_) && parent->native) koLeaveMenu(parent, element);
  if (before)
    before->brother = element->brother;
  else
    parent->firstchild = element->brother;
  element->brother = nullptr;
  element->parent = nullptr;
  koUnmapChildren(element);
}

// Who holds an element, and what goes when it goes. Every reference one
// element keeps to another is one of two kinds:
// - Ownership: the tree (parent, first child, brother). An element is
//   destroyed with its owner or by a destroy of itself, never by another
//   holder. A structural call that would give it a second holder is refused
//   with a logged line (an append of a child that has a parent, a dialog's
//   MENU naming anything but a free menu, a matrix cell naming an element
//   that is not free or the matrix's own) or moves it whole (a widget put
//   into a list box's rows leaves any rows it was in). A dialog's menu is
//   held by the dialog it was mapped for, which destroys that one menu.
//   An element has one widget: one made at a remapping replaces the old. A
//   menu widget belongs to the menu it was made for; its items, the dialog
//   window showing it as a bar and the menu row opening it only name it.
// - A reference the referred element's destruction clears, in this path:
//   its names and its entry in the live table (below), its widget's lookup
//   entry and animation, its row in its menu's widget (the detach), and
//   every element and dialog window naming a menu widget that goes (the
//   native unmapping), a list box's row holding its
//   widget (the widget's own teardown, GKListBox::LeaveRows), and any
//   window sending to its widget as owner (a dialog whose PARENTDIALOG it
//   was, a widget a script gave it as owner: the target's own teardown).
// An element that refers to another it does not own does it in one of two
// ways, and never by a kept address: by a name looked up at each use
// (DEFAULTENTER, DEFAULTESC, STARTFOCUS, the VALUE of a zbox, tabs or radio,
// an image by name), or by an ElementRef (iup/elementref.h), the element's
// serial number resolved through the live table, which answers null from
// the element's destruction on and never names an element made later at
// the same address: a dialog's menu, its last focused element, a radio's
// last toggle, a split box's bar and its drag, a menu row's element and the
// item a menu command names (by its serial), a script's handle, and every
// step that holds an element across a call that may run a script (a
// callback, a mapping, a message box's nested loop) and looks at it again
// afterwards. A widget refers to a widget it does not own the same way, by
// a reference the other's destruction clears (CmdTargetRef): its owner, a
// menu row's submenu, a dialog window's menu bar; none of them is ever
// read from a kept address, whoever a script makes the owner. Every chain
// of references that is followed refuses a loop with one logged line: a
// widget's owners (CmdOwnerRef) and a dialog's PARENTDIALOG mapping
// (koCreateDialog), as the tree refuses one in IupAppend.
// Lists of pages, parts, rows and native windows are read from the live
// tree (a tabs' pages are its zbox's children, a split box's zbox and bar
// its own children) or cleared here, never copies taken when they were made.
// The toolkit's own walks over a tree (mapping, laying out, the native
// setters that show, hide, set values, activity, fonts and list rows, and
// this destruction and the detach) run no script in their middle: a
// callback raised while one is under way, a dialog's MAP_CB among them, is
// held and runs when the outermost walk has ended, on its element and its
// callback looked up again then (iup/kowalk.h); a script woken in the
// middle could destroy or map again what is half gone or half made. A walk
// still calls out to the toolkit's own code (a control class's methods, the
// widgets, a mapping that replaces a widget): it holds each child it goes
// on to by an ElementRef and stops at a parent or child that went or moved
// (koEachChild), and a mapping puts its saved context back only while the
// saved dialog and the widget it had stand (KoMappingScope).
// A walk is also a frame of element code: an element or widget destroyed
// while any such frame is open (a walk, a dispatch, a script's call into
// the toolkit, an animation step) is out of sight at once and freed when
// the outermost frame ends (gk/widgets/windowdisposal.h), so a caller that
// goes on after a call out never meets freed memory.
//
// The destroy hook runs before the children go, the widget after them.
void IupDestroy(Ihandle* element) {
  if (!element) return;
  const KoWalk walk;
  const UnmapDepth depth;
  if (element->type == DIALOG_ && element->native) koDialogGoing(element);
  IupDetach(element);
  iupCpiDestroy(element);
  // Each child unlinks itself first.
  while (element->firstchild) IupDestroy(element->firstchild);
  if (element->native) koDestroyNative(element);
  if (element->type == DIALOG_) iupDlgListRemove(element);
  if (element->type == IMAGE_) {
    // An image never has a widget of its own: its texture goes with it
    // (the labels showing it hold their own references).
    koReleaseImageTexture(element);
    std::free(element->data);
    element->data = nullptr;
    element->datasize = 0;
  }
  iupNamesForget(element);
  koForgetHandle(element);
  // Out of sight now: code that held it across a call out finds it with no
  // attributes, class, children or tree, and its memory waits for the end
  // of the outermost frame of widget or element code that may hold it
  // (windowdisposal.h).
  iupTableDestroy(element->env);
  element->env = iupTableCreate(IUPTABLE_STRINGINDEXED, 1);
  element->iclass = nullptr;
  DisposeLater(
      element,
      [](void* object) {
        auto* e = static_cast<Ihandle*>(object);
        iupTableDestroy(e->env);
        delete e;
      },
      element->born);
}

// Each round destroys the roots it found; a destruction may take other
// elements with it (children, named parts), so each root is checked again.
void iupDestroyRootElements() {
  // A round that destroys nothing ends the walk rather than spinning.
  size_t before = 0;
  while (s_livehandles && !s_livehandles->empty() && s_livehandles->size() != before) {
    before = s_livehandles->size();
    std::vector<ElementRef> roots;
    for (Ihandle* e : *s_livehandles)
      if (!e->parent) roots.emplace_back(e);
    if (roots.empty()) return;
    for (const ElementRef& root : roots)
      if (Ihandle* e = root.Get(); e && !e->parent) IupDestroy(e);
  }
}

// The control class "tree": the node attribute language on the engine's
// tree widget, its mapping, layout and destruction, and the C interface for
// per-node attributes and user pointers.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "gk/colorconv.h"
#include "iup/elementref.h"
#include "iup/iattrib.h"
#include "iup/icpi.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/koattributes.h"
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/konativefont.h"
#include "iuplua5/gkiuptree.h"
#include "iuplua5/iupcontrols.h"

namespace kotree {

// SetAttr hands this name to koControlKeepRecordName before anything else, so a caller's write to
// it ends there and does not reach the branches that change the tree.
constexpr char kRecordName[] = "TREE_DATA";
// Map sets this on the widget when a BEGINDRAG_CB is found; the other flags are left as they were.
constexpr uint32_t kLongPressFlag = 0x20000000;

// Null means that the element carries no tree record. The class methods and the C functions below
// test for it before they touch the widget.
ControlLink* Link(Ihandle* e) { return koControlRecordOf<ControlLink>(e); }

// The rest of the name after the prefix, or null when it does not start so.
const char* After(const char* name, const char* prefix) {
  // After("NAME3", "NAME") gives "3", while After("NAME", "NAME") gives an empty string, which is
  // still a match. Callers must therefore test the pointer and not the length. The comparison is
  // anchored at the start, so FGCOLOR does not match COLOR.
  const size_t n = std::strlen(prefix);
  return std::strncmp(name, prefix, n) == 0 ? name + n : nullptr;
}

// The node an index names (negative: the current one), -1 for none.
int32_t NodeOf(GKTree& tree, int32_t index) {
  // The range check comes after the replacement, so an empty tree or one without a current node
  // also ends at -1. With 5 nodes, index 4 stays 4 and index 5 becomes -1.
  if (index < 0) index = tree.Current();
  return index >= 0 && index < tree.NodeCount() ? index : -1;
}

// The widget is made here and not in Map, so nodes can be added and read through attributes before
// the element has a native canvas. The link owns nothing by itself: Destroy has to dispose of the
// widget and then delete the link.
Ihandle* Create(Iclass*, Ihandle**) {
  Ihandle* e = IupCanvas("");
  auto* link = new ControlLink;
  link->kind = ControlLink::kKind;
  link->element = e;
  link->widget = new GKiupTree(link);
  koControlAttach(e, kRecordName, link);
  return e;
}

// Undoes Create and, if it ran, Map. The lookup entry goes first because its key is computed from
// the tree, which must still exist then; the widget is detached before it is disposed of, and the
// link is deleted after its last use.
void Destroy(Ihandle* e) {
  ControlLink* link = Link(e);
  if (!link) return;
  GKTree& tree = link->widget->Tree();
  // A tree that was never mapped has no entry from Map, and the lookup table itself may be absent,
  // so both are tested.
  if (s_wndlookup && s_wndlookup->count(koWidgetKey(&tree))) koUnregisterWindow(&tree);
  link->widget->Detach();
  koControlDisposeWidget(link->widget);
  delete link;
  koControlDetach(e, kRecordName);
}

// Carries the attributes gathered before mapping over to the widget, then makes the canvas and
// hangs the widget in it. The settings above the canvas are applied even if no canvas can be made;
// the font size, the parent link and the lookup entry need one. The answer is 0 in each case.
int Map(Ihandle* e, Ihandle*) {
  ControlLink* link = Link(e);
  if (!link) return 0;
  GKiupTree* widget = link->widget;
  GKTree& tree = widget->Tree();
  float colour[4];
  const char* border = iupGetInheritedAttribute(e, "BORDERCOLOR");
  tree.SetBorderColor(koParseColor(colour, border ? border : kKoDefaultBorderColor));
  // Only an explicit reading of 0 clears the flag; otherwise the widget keeps the border state it
  // already had.
  if (iupGetBoolean(e, "BORDER") == 0) widget->SetFlags(widget->flags & ~WNDFLAG_BORDER);
  if (const char* image = IupGetAttribute(e, "IMAGE")) widget->SetProperty(WNDPROP_IMAGE, &image);
  const char* marginX = IupGetAttribute(e, "MARGINX");
  const char* marginY = IupGetAttribute(e, "MARGINY");
  // One margin is enough to write both fields. The layout is then run again with the tree's
  // present rectangle, so that the rows take up the new margins.
  if (marginX || marginY) {
    tree.marginX = static_cast<float>(koControlNumber(marginX));
    tree.marginY = static_cast<float>(koControlNumber(marginY));
    tree.Layout(tree.x, tree.y, tree.width, tree.height);
  }
  if (koGetBooleanAttribute(e, "ACTIVE") == 0) widget->Disable(true);
  koSetForegroundColor(widget, iupGetInheritedAttribute(e, "FGCOLOR"));
  koSetBackgroundColor(widget, iupGetInheritedAttribute(e, "BGCOLOR"));
  // The callback is looked for through inheritance, so one set on a parent of the tree counts as
  // well.
  if (iupGetInheritedAttribute(e, "BEGINDRAG_CB")) widget->SetFlags(widget->flags | kLongPressFlag);
  GKWnd* canvas = koControlMakeCanvas(e, true);
  if (!canvas) return 0;
  int charWidth = 0, charHeight = 0;
  koGetCharSize(e, &charWidth, &charHeight);
  tree.SetFontSize(static_cast<float>(charHeight));
  canvas->AddChild(widget);
  widget->owner = canvas;
  // The key is that of the inner tree, not of the GKiupTree around it, and Destroy uses the same
  // one. On a second mapping emplace leaves the existing entry alone, which still holds since
  // widget and element are the same.
  if (s_wndlookup) s_wndlookup->emplace(koWidgetKey(&tree), e);
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 200, 100);
  return 0;
}

// Just records the size. The widget takes its own size from the native canvas in SetPosition, so a
// new size shows after the next positioning.
int SetCurrentSize(Ihandle* e, int w, int h) {
  e->currentw = w;
  e->currenth = h;
  return 0;
}

// The canvas is placed first because the widget copies its rectangle from it. Before mapping there
// is no canvas, and just the coordinates are kept.
void SetPosition(Ihandle* e, int x, int y) {
  e->x = x;
  e->y = y;
  ControlLink* link = Link(e);
  if (!link || !e->native) return;
  koControlPlace(e, e->native, x, y);
  link->widget->SetPosition(e->native->x, e->native->y);
  link->widget->SetSize(e->native->width, e->native->height);
}

void SetDefaultImage(GKTree& tree, GKTree::DefaultImage which, const char* value) {
  tree.SetDefaultImage(which, value);
}

// Names that end in a node index, tested in this order after VISIBLE and
// ACTIVE; the first that matches takes the attribute.
bool SetNodeAttribute(Ihandle* e, GKTree& tree, const char* name, const char* value) {
  // A true result means that the name is used up, even if the index or value led to no change, so
  // SetAttr does not go on to store it. The last argument of InsertNode tells a leaf from a
  // branch.
  if (const char* rest = After(name, "ADDLEAF")) {
    tree.InsertNode(koControlIndexSuffix(rest), value, true);
    return true;
  }
  if (const char* rest = After(name, "ADDBRANCH")) {
    tree.InsertNode(koControlIndexSuffix(rest), value, false);
    return true;
  }
  // The depth is written straight into the node, so the rows must be marked as out of date by
  // hand. They are not rebuilt here; SETTOP, for one, calls EnsureRows before it reads a row.
  if (const char* rest = After(name, "DEPTH")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    if (node >= 0 && value) {
      tree.Node(node).depth = koControlNumber(value);
      tree.Node(node).depthChanged = 1;
      tree.MarkRowsDirty();
    }
    return true;
  }
  if (const char* rest = After(name, "NAME")) {
    tree.SetNodeTitle(koControlIndexSuffix(rest), value);
    return true;
  }
  // SELECTION_CB is raised twice: with the old node and 0, then with the new one and 1. Moving
  // from node 2 to node 5 gives (2, 0) and (5, 1). The second call asks the tree for its current
  // node again, so it reports what SelectNode really chose.
  if (std::strcmp(name, "VALUE") == 0) {
    if (!value) return true;
    const ElementRef self(e);
    koControlRaiseFound(e, "SELECTION_CB", {Ivalue::Int(tree.Current()), Ivalue::Int(0)});
    // The callback may have destroyed the tree (and another made since).
    ControlLink* now = self ? Link(e) : nullptr;
    if (!now || &now->widget->Tree() != &tree) return true;
    tree.SelectNode(koControlNumber(value), false);
    koControlRaiseFound(e, "SELECTION_CB", {Ivalue::Int(tree.Current()), Ivalue::Int(1)});
    return true;
  }
  // The word must match exactly. An unknown one deletes nothing but still counts as handled.
  if (const char* rest = After(name, "DELNODE")) {
    if (!value) return true;
    static constexpr std::pair<const char*, int32_t> kModes[] = {
        {"SELECTED", 1}, {"CHILDREN", 0}, {"MARKED", 2}, {"ALL", 3}};
    for (const auto& [word, mode] : kModes)
      if (std::strcmp(value, word) == 0) tree.DeleteNodes(koControlIndexSuffix(rest), mode);
    return true;
  }
  // Values other than the two words leave the node as it is, and the name is still used up.
  if (const char* rest = After(name, "STATE")) {
    if (value && std::strcmp(value, "EXPANDED") == 0) tree.SetNodeExpanded(koControlIndexSuffix(rest), 1);
    if (value && std::strcmp(value, "COLLAPSED") == 0) tree.SetNodeExpanded(koControlIndexSuffix(rest), 0);
    return true;
  }
  // The colour is kept in the node and also pushed to the label's text if there is one. SetColor
  // is skipped when the text already has that colour.
  if (const char* rest = After(name, "COLOR")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    if (node < 0) return true;
    GKTreeNode& n = tree.Node(node);
    koParseColor(n.colour, value);
    CTextDraw* text = n.label ? n.label->Text() : nullptr;
    if (text && !std::equal(n.colour, n.colour + 4, text->color))
      text->SetColor(n.colour[0], n.colour[1], n.colour[2], n.colour[3]);
    return true;
  }
  return false;
}

// The order of the tests matters: VISIBLE and ACTIVE, then the names with a node index, then the
// settings of the whole tree, and last koSetAttribute for whatever is left, such as FGCOLOR.
void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, kRecordName, name)) return;
  ControlLink* link = Link(e);
  if (!link) return;
  GKiupTree* widget = link->widget;
  GKTree& tree = widget->Tree();
  // Showing the tree shows what was appended to it, a dialog among them,
  // whose callbacks may destroy the tree.
  const ElementRef self(e);
  // Must be asked after each call that can run callbacks and before the widget is used again. It
  // fails if the element is gone or if it now carries another link.
  auto same = [&] { return self && Link(e) == link; };
  if (After(name, "VISIBLE")) {
    koSetAttribute(e, name, value);
    if (same()) widget->Show(koParseBoolean(value) != 0);
    return;
  }
  if (After(name, "ACTIVE")) {
    koSetAttribute(e, name, value);
    // Disable takes the opposite of the attribute: a value parsed as 0 disables the widget.
    if (same()) widget->Disable(koParseBoolean(value) == 0);
    return;
  }
  if (SetNodeAttribute(e, tree, name, value)) return;
  // A parse result other than 0 or 1 leaves the present setting in place.
  if (std::strcmp(name, "ADDEXPANDED") == 0) {
    const int on = koParseBoolean(value);
    if (on == 0 || on == 1) tree.newBranchesExpanded = static_cast<uint8_t>(on);
    return;
  }
  // The whole names starting with IMAGE have to be compared before the prefix test further down,
  // which would otherwise take IMAGELEAF for the image of a node with the suffix "LEAF".
  if (std::strcmp(name, "IMAGELEAF") == 0) return SetDefaultImage(tree, GKTree::kLeafImage, value);
  // Rows may be out of date after a change such as DEPTH, so they are brought up to date before
  // the node's row is read. A node with a negative row is not scrolled to.
  if (std::strcmp(name, "SETTOP") == 0) {
    const int32_t node = value ? koControlNumber(value) : -1;
    if (node < 0 || node >= tree.NodeCount()) return;
    tree.EnsureRows();
    if (tree.Node(node).row >= 0) tree.ScrollToCell(tree.Node(node).row, 0);
    return;
  }
  if (std::strcmp(name, "IMAGEBRANCHCOLLAPSED") == 0) return SetDefaultImage(tree, GKTree::kCollapsedImage, value);
  if (std::strcmp(name, "IMAGEBRANCHEXPANDED") == 0) return SetDefaultImage(tree, GKTree::kExpandedImage, value);
  // Without an index no node is meant. The test stands before the prefix test because After would
  // accept the bare name with an empty rest.
  if (std::strcmp(name, "IMAGEEXPANDED") == 0) return;
  // The node images are not kept as attributes: the value may be the
  // table's own copy, so it is used before the name goes.
  if (const char* rest = After(name, "IMAGEEXPANDED")) {
    tree.SetNodeExpandedImage(koControlIndexSuffix(rest), value);
    iupTableRemove(e->env, name);
    return;
  }
  // The bare name addresses no node; Map reads IMAGE for the widget as a whole. IMAGEEXPANDED with
  // an index was taken above, so it cannot arrive here as a node image.
  if (std::strcmp(name, "IMAGE") == 0) return;
  if (const char* rest = After(name, "IMAGE")) {
    tree.SetNodeImage(koControlIndexSuffix(rest), value);
    iupTableRemove(e->env, name);
    return;
  }
  koSetAttribute(e, name, value);
}

// Returns the caller's buffer so that GetAttr can format and return in one expression. The buffers
// are fields of the link and outlive the call.
char* Format(char* buffer, size_t size, int32_t n) {
  std::snprintf(buffer, size, "%d", n);
  return buffer;
}

// A colour channel as 0..255, truncated; the small bias keeps a channel set
// from an integer from reading back one lower after the float round trip.
int Channel(float c) { return static_cast<int>(c * 255.0f + 1e-3f); }

// Numbers and colours are written to a buffer of the link, one per kind, so the next read of the
// same kind overwrites the last: DEPTH1 must be copied before DEPTH2 is read. NAME points into the
// node's own title and holds until that title changes or the node goes.
char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  ControlLink* link = Link(e);
  if (!link) return koGetAttribute(e, name);
  GKTree& tree = link->widget->Tree();
  if (std::strcmp(name, "VALUE") == 0) return Format(link->value, sizeof link->value, tree.Current());
  if (const char* rest = After(name, "NAME")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    return node < 0 ? nullptr : const_cast<char*>(tree.Node(node).title.c_str());
  }
  if (const char* rest = After(name, "KIND")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    if (node < 0) return nullptr;
    return const_cast<char*>(tree.Node(node).IsLeaf() ? "LEAF" : "BRANCH");
  }
  // A missing node reads as the text "-1" here, while NAME, KIND and STATE answer null.
  if (const char* rest = After(name, "DEPTH")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    return Format(link->depth, sizeof link->depth, node < 0 ? -1 : tree.Node(node).depth);
  }
  if (const char* rest = After(name, "STATE")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    // Leaves have no state, so they answer null just as a missing node does.
    if (node < 0 || tree.Node(node).IsLeaf()) return nullptr;
    return const_cast<char*>(tree.Node(node).IsExpanded() ? "EXPANDED" : "COLLAPSED");
  }
  if (const char* rest = After(name, "PARENT"))
    return Format(link->parent, sizeof link->parent, tree.GetParentNode(koControlIndexSuffix(rest)));
  if (const char* rest = After(name, "COLOR")) {
    const int32_t node = NodeOf(tree, koControlIndexSuffix(rest));
    // A negative first channel marks a node without a colour of its own, which reads like a
    // missing node.
    if (node < 0 || tree.Node(node).colour[0] < 0) {
      std::snprintf(link->color, sizeof link->color, "0 0 0 0");
      return link->color;
    }
    float c[4];
    // Node colours are held in linear form and converted back for the caller. An sRGB channel of
    // 0.5 becomes 127.5 and reads as 127.
    CopyColorToSRGB(tree.Node(node).colour, c);
    std::snprintf(link->color, sizeof link->color, "%d %d %d %d", Channel(c[0]), Channel(c[1]), Channel(c[2]),
                  Channel(c[3]));
    return link->color;
  }
  if (std::strcmp(name, "ADDEXPANDED") == 0) return const_cast<char*>(tree.newBranchesExpanded ? "YES" : "NO");
  return koGetAttribute(e, name);
}

// Builds the names that After and koControlIndexSuffix take apart again: "NAME" and 3 give
// "NAME3", and -1 gives "NAME-1".
std::string Numbered(const char* name, int id) { return std::string(name) + std::to_string(id); }

}  // namespace kotree

// Ties the functions above to the class name "tree". It has to run before the first tree is
// created; if the class cannot be made, nothing is registered.
void IupTreeOpen() {
  Iclass* iclass = iupCpiCreateNewClass("tree", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &kotree::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &kotree::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &kotree::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &kotree::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &kotree::SetCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &kotree::SetPosition);
  iupCpiSetClassMethod(iclass, "SETATTR", &kotree::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &kotree::GetAttr);
}

void IupTreeSetAttribute(Ihandle* e, const char* name, int id, const char* value) {
  if (e && name) IupSetAttribute(e, kotree::Numbered(name, id).c_str(), value);
}

// The Store form makes IUP keep its own copy of the value, so a short-lived buffer may be passed;
// the Set form keeps the pointer.
void IupTreeStoreAttribute(Ihandle* e, const char* name, int id, const char* value) {
  if (e && name) IupStoreAttribute(e, kotree::Numbered(name, id).c_str(), value);
}

// The pointer may lead into a buffer shared by all nodes, so copy the text before asking for the
// same attribute of another node.
char* IupTreeGetAttribute(Ihandle* e, const char* name, int id) {
  return e && name ? IupGetAttribute(e, kotree::Numbered(name, id).c_str()) : nullptr;
}

// The answer says whether the element has a tree record, not whether the id named a node: an index
// out of range changes nothing and still gives 1. The pointer is stored as it is and stays the
// caller's to free.
int IupTreeSetUserId(Ihandle* e, int id, void* userid) {
  ControlLink* link = kotree::Link(e);
  if (!link) return 0;
  GKTree& tree = link->widget->Tree();
  const int32_t node = kotree::NodeOf(tree, id);
  if (node >= 0) tree.Node(node).userData = userid;
  return 1;
}

// Null can mean no tree, no such node or a node whose pointer is null. A negative id reads the
// current node.
void* IupTreeGetUserId(Ihandle* e, int id) {
  ControlLink* link = kotree::Link(e);
  if (!link) return nullptr;
  GKTree& tree = link->widget->Tree();
  const int32_t node = kotree::NodeOf(tree, id);
  return node < 0 ? nullptr : tree.Node(node).userData;
}

// Searches from node 0 upwards, so the lowest index wins when nodes share a pointer. A null userid
// finds the first node whose pointer is null.
int IupTreeGetId(Ihandle* e, void* userid) {
  ControlLink* link = kotree::Link(e);
  if (!link) return -1;
  GKTree& tree = link->widget->Tree();
  for (int32_t i = 0; i < tree.NodeCount(); ++i)
    if (tree.Node(i).userData == userid) return i;
  return -1;
}

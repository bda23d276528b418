// The creators of the built-in element types and creation by type name.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "iup/icheck.h"
#include "iup/icpi.h"
#include "iup/idlglist.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kowalk.h"
#include "platform/cnames.h"

namespace {

// The largest image a script may ask for, one byte per pixel: anything past
// it is refused with a logged reason instead of exhausting the heap.
constexpr uint64_t kMaxImagePixels = 4096u * 4096u;

// The type is kept and compared as a pointer, so pass one of the shared constants from
// iup/itypes.h; an equal string at another address would match no branch of the layout.
Ihandle* Element(const char* type) {
  Ihandle* e = iupCreateElement();
  e->type = type;
  return e;
}

// In IUP a stored attribute is a copy, so the caller's title and action need not outlive the
// element; IupSetAttribute keeps the pointer and is used here for literals.
Ihandle* Titled(const char* type, const char* title, const char* action) {
  Ihandle* e = Element(type);
  IupStoreAttribute(e, "TITLE", title);
  IupStoreAttribute(e, "ACTION", action);
  return e;
}

Ihandle* WithAction(const char* type, const char* action) {
  Ihandle* e = Element(type);
  IupStoreAttribute(e, "ACTION", action);
  return e;
}

// A child that already has a parent (or one nested too deep, which the
// append reports) cannot join the new element: the children appended so
// far are let go again (they stay the caller's) and the new element is
// destroyed.
bool Adopt(Ihandle* e, Ihandle* child) {
  if (IupAppend(e, child)) return true;
  if (child->parent) LogPrintf(g_game_log, "iup: a %s cannot take a child that already has a parent\n", e->type);
  // One walk for the whole undoing: what a detach raises runs once the new
  // element is gone, so no script meets it half taken apart.
  const KoWalk walk;
  while (Ihandle* appended = e->firstchild) IupDetach(appended);
  // The children must be off by now, since destroying an element takes its subtree with it.
  IupDestroy(e);
  return false;
}

Ihandle* WithChildren(const char* type, Ihandle** children) {
  Ihandle* e = Element(type);
  // A null array means no children; otherwise the first null ends it. Once Adopt fails, e is
  // already destroyed and must not be touched. With A, B, C and B already owned, A goes in and
  // comes out again and C is never looked at.
  for (Ihandle** c = children; c && *c; ++c)
    if (!Adopt(e, *c)) return nullptr;
  return e;
}

Ihandle* Box(const char* type, Ihandle** children, const char* alignment) {
  Ihandle* e = WithChildren(type, children);
  if (e && alignment) IupSetAttribute(e, "ALIGNMENT", alignment);
  return e;
}

// A single-child container made without a child has none.
Ihandle* WithChild(const char* type, Ihandle* child) {
  Ihandle* e = Element(type);
  if (child && !Adopt(e, child)) return nullptr;
  return e;
}

// Reads up to a null Ihandle*, which the caller must pass as a pointer; when first is null, args
// is not read. The null added at the end is where WithChildren stops.
std::vector<Ihandle*> Collect(Ihandle* first, va_list args) {
  std::vector<Ihandle*> children;
  for (Ihandle* c = first; c; c = va_arg(args, Ihandle*)) children.push_back(c);
  children.push_back(nullptr);
  return children;
}

Ihandle* FirstChild(Ihandle** children) { return children ? children[0] : nullptr; }

}  // namespace

Ihandle* IupDialog(Ihandle* child) {
  Ihandle* e = WithChild(DIALOG_, child);
  // Listed only once the child is in, so a refused child leaves no destroyed dialog in the list.
  if (e) iupDlgListAdd(e);
  return e;
}

Ihandle* IupButton(const char* title, const char* action) { return Titled(BUTTON_, title, action); }
Ihandle* IupToggle(const char* title, const char* action) { return Titled(TOGGLE_, title, action); }
Ihandle* IupItem(const char* title, const char* action) { return Titled(ITEM_, title, action); }
Ihandle* IupCanvas(const char* action) { return WithAction(CANVAS_, action); }
Ihandle* IupList(const char* action) { return WithAction(LIST_, action); }

Ihandle* IupText(const char* action) {
  Ihandle* e = WithAction(TEXT_, action);
  IupSetAttribute(e, "ALIGNMENT", "ALEFT");
  return e;
}

Ihandle* IupMultiLine(const char* action) {
  Ihandle* e = WithAction(MULTILINE_, action);
  IupSetAttribute(e, "ALIGNMENT", "ALEFT");
  return e;
}

Ihandle* IupLabel(const char* title) {
  Ihandle* e = Element(LABEL_);
  IupStoreAttribute(e, "TITLE", title);
  IupSetAttribute(e, "ALIGNMENT", "ALEFT");
  return e;
}

Ihandle* IupImage(uint32_t width, uint32_t height, const unsigned char* pixels) {
  Ihandle* e = Element(IMAGE_);
  IupSetfAttribute(e, "WIDTH", "%u", width);
  IupSetfAttribute(e, "HEIGHT", "%u", height);
  // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit.
  const uint64_t count = static_cast<uint64_t>(width) * height;
  // 4096x4096 is just allowed, 4097x4096 is not. WIDTH and HEIGHT are set by then, so a refused
  // image has dimensions but no pixel copy.
  if (count > kMaxImagePixels) {
    LogPrintf(g_game_log, "iup: an image of %ux%u pixels is too large; it keeps no pixels\n", width, height);
  } else if (pixels && count) {
    e->data = gkmalloc(count);
    e->datasize = count;
    std::memcpy(e->data, pixels, count);
  }
  return e;
}

// Each component is stored as decimal text under a key spelled as a colour triple: red 128 is
// "128" under "255 0 0".
Ihandle* IupColor(uint32_t red, uint32_t green, uint32_t blue) {
  Ihandle* e = Element(COLOR_);
  IupSetfAttribute(e, "255 0 0", "%u", red);
  IupSetfAttribute(e, "0 255 0", "%u", green);
  IupSetfAttribute(e, "0 0 255", "%u", blue);
  return e;
}

Ihandle* IupSubmenu(const char* title, Ihandle* child) {
  Ihandle* e = WithChild(SUBMENU_, child);
  if (e) IupStoreAttribute(e, "TITLE", title);
  return e;
}

// ATOP and ALEFT are not among the words iupSetPosition tests for these boxes, so they mean offset
// 0, the top or left edge; NE puts a zbox's children at its top right.
Ihandle* IupHboxv(Ihandle** children) { return Box(HBOX_, children, "ATOP"); }
Ihandle* IupVboxv(Ihandle** children) { return Box(VBOX_, children, "ALEFT"); }
Ihandle* IupZboxv(Ihandle** children) { return Box(ZBOX_, children, "NE"); }
Ihandle* IupMenuv(Ihandle** children) { return Box(MENU_, children, nullptr); }

#define IUP_LIST_CREATOR(name, vname)                      \
  Ihandle* name(Ihandle* child, ...) {                     \
    va_list args;                                          \
    va_start(args, child);                                 \
    std::vector<Ihandle*> children = Collect(child, args); \
    va_end(args);                                          \
    return vname(children.data());                         \
  }
IUP_LIST_CREATOR(IupHbox, IupHboxv)
IUP_LIST_CREATOR(IupVbox, IupVboxv)
IUP_LIST_CREATOR(IupZbox, IupZboxv)
IUP_LIST_CREATOR(IupMenu, IupMenuv)
#undef IUP_LIST_CREATOR

Ihandle* IupCreate(const char* name, Ihandle* child, ...) {
  va_list args;
  va_start(args, child);
  std::vector<Ihandle*> children = Collect(child, args);
  va_end(args);
  // Without a first child the array is passed as null, so a class's create method gets null rather
  // than an array holding only the end mark.
  return IupCreatev(name, child ? children.data() : nullptr);
}

// Built-in names are tried first, so a class registered under one of them is not reached from
// here. Dialog, radio and submenu take just the first child, the boxes and the menu take the whole
// list.
Ihandle* IupCreatev(const char* name, Ihandle** children) {
  if (!IUP_CHECK("icreate", name)) return nullptr;
  const size_t size = std::strlen(name) + 1;
  IUP_CHECK("icreate", size < 30 && size > 0);
  if (size > 30) return nullptr;
  char lowered[30];
  // size counts the terminator, so the loop copies it too and the comparisons see an ended string.
  for (size_t i = 0; i < size; ++i) lowered[i] = plat::CLower(name[i]);
  const auto is = [&](const char* type) { return std::strcmp(lowered, type) == 0; };

  if (is(DIALOG_)) return IupDialog(FirstChild(children));
  if (is(CANVAS_)) return IupCanvas(nullptr);
  if (is(BUTTON_)) return IupButton(nullptr, nullptr);
  if (is(TOGGLE_)) return IupToggle(nullptr, nullptr);
  if (is(LABEL_)) return IupLabel(nullptr);
  if (is(LIST_)) return IupList(nullptr);
  if (is(MULTILINE_)) return IupMultiLine(nullptr);
  if (is(TEXT_)) return IupText(nullptr);
  if (is(ITEM_)) return IupItem(nullptr, nullptr);
  if (is(FRAME_)) return WithChild(FRAME_, nullptr);
  if (is(RADIO_)) return WithChild(RADIO_, FirstChild(children));
  if (is(SUBMENU_)) return IupSubmenu(nullptr, FirstChild(children));
  if (is(HBOX_)) return IupHboxv(children);
  if (is(VBOX_)) return IupVboxv(children);
  if (is(ZBOX_)) return IupZboxv(children);
  if (is(MENU_)) return IupMenuv(children);
  if (is(USER_)) return Element(USER_);
  if (is(FILL_)) return Element(FILL_);
  if (is(SEPARATOR_)) return Element(SEPARATOR_);

  Iclass* iclass = iupCpiGetClass(lowered);
  if (!iclass || !iclass->create) return nullptr;
  Ihandle* e = iclass->create(iclass, children);
  // From here on the layout passes call the class's methods for this element instead of the
  // built-in branches.
  if (e) e->iclass = iclass;
  return e;
}

// The control class "cbox": children placed at their own "CX" and "CY"
// instead of being laid out. The children given at creation live in an
// inner hbox inside the box's own widget; children appended later are the
// box's own and are placed from the box's position.
#include <cstdint>
#include <string_view>

#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/ilayout.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/konative.h"
#include "iup/kowalk.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/kocontrol.h"

namespace kocbox {

constexpr char kBoxName[] = "__cbox_box";

// The inner hbox: the child the attribute names, null when it names none.
Ihandle* InnerBox(Ihandle* e) {
  const void* named = iupTableGet(e->env, kBoxName);
  for (Ihandle* c = e->firstchild; c; c = c->brother)
    if (c == named) return c;
  return nullptr;
}

Ihandle* Create(Iclass*, Ihandle** children) {
  Ihandle* e = IupCanvas("");
  Ihandle* hbox = IupHbox(nullptr);
  for (Ihandle** child = children; hbox && child && *child; ++child)
    if (!(*child)->parent) IupAppend(hbox, *child);
  if (hbox && IupAppend(e, hbox))
    iupTableSet(e->env, kBoxName, hbox, IUP_STORE_POINTER);
  else
    iupTableRemove(e->env, kBoxName);
  return e;
}

int Map(Ihandle* e, Ihandle*) {
  koControlMakeCanvas(e, false);
  if (Ihandle* hbox = InnerBox(e)) iupCpiMap(hbox, e);
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 32, 32);
  if (Ihandle* hbox = InnerBox(e)) iupSetNaturalSize(hbox);
  return 0;
}

// A child's size is the box's less the child's position, and a child's
// position is the box's plus its CX and CY: any of them may lie at an end of
// the integer range, so both are taken in 64 bits and clamped as the other
// sizes are.
int Remaining(int size, int at) { return iupClampSize(int64_t{size} - at); }
int Offset(int from, int by) { return iupClampSize(int64_t{from} + by); }

int SetCurrentSize(Ihandle* e, int w, int h) {
  e->currentw = w;
  e->currenth = h;
  Ihandle* hbox = InnerBox(e);
  if (hbox)
    for (Ihandle* c = hbox->firstchild; c; c = c->brother) iupSetCurrentSize(c, Remaining(w, c->x), Remaining(h, c->y));
  for (Ihandle* c = e->firstchild; c; c = c->brother)
    if (c != hbox) iupSetCurrentSize(c, Remaining(w, c->x), Remaining(h, c->y));
  return 0;
}

// The inner box's children from the box's own widget; the later ones from
// the box's position in the window they share with it. One walk: a child
// it moves may have been hovered, and what the hover's end raises runs once
// every child is placed. The placing calls out to the widgets and the
// control classes, so each child is held by reference.
void Reposition(Ihandle* e) {
  const KoWalk walk;
  Ihandle* hbox = InnerBox(e);
  const ElementRef inner(hbox);
  if (hbox) {
    koEachChild(hbox, [](Ihandle* c) {
      iupSetPosition(c, IupGetInt(c, "CX"), IupGetInt(c, "CY"));
      koResizeObjects(c);
    });
  }
  const ElementRef box(e);
  koEachChild(e, [&](Ihandle* c) {
    if (inner.Is(c) || !box) return;
    iupSetPosition(c, Offset(e->x, IupGetInt(c, "CX")), Offset(e->y, IupGetInt(c, "CY")));
    koResizeObjects(c);
  });
}

void SetPosition(Ihandle* e, int x, int y) {
  e->x = x;
  e->y = y;
  // The box's own widget holds the inner box's children.
  if (e->native) koControlPlace(e, e->native, x, y);
  Reposition(e);
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (std::string_view(name) == "REFRESH") {
    Reposition(e);
    return;
  }
  koSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  if (std::string_view(name) == "EXPAND" || std::string_view(name) == "SCROLLBAR") return const_cast<char*>("NO");
  return koGetAttribute(e, name);
}

}  // namespace kocbox

void IupCboxOpen() {
  Iclass* iclass = iupCpiCreateNewClass("cbox", "C");
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &kocbox::Create);
  iupCpiSetClassMethod(iclass, "MAP", &kocbox::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &kocbox::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &kocbox::SetCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &kocbox::SetPosition);
  iupCpiSetClassMethod(iclass, "SETATTR", &kocbox::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &kocbox::GetAttr);
}

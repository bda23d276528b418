// Focus, capture and scrolling an element into view.
#include "iup/kofocus.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/iattrib.h"
#include "iup/istr.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/koevents.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/kotypes.h"

namespace {
namespace focus {

bool IsMatrix(Ihandle* e) { return e->iclass && std::strcmp(IupGetType(e), "matrix") == 0; }

bool IsFocusableBuiltIn(const Ihandle* e) {
  return !e->iclass && koIsOneOf(e, {BUTTON_, CANVAS_, LIST_, TEXT_, MULTILINE_, TOGGLE_});
}

bool NotOff(Ihandle* e) { return iupGetBoolean(e, "ACTIVE") != 0 && iupGetBoolean(e, "VISIBLE") != 0; }

struct SavedScroll {
  bool saved = false;
  float x = 0, y = 0;
};

SavedScroll& Saved() {
  static SavedScroll saved;
  return saved;
}

}  // namespace focus
}  // namespace

bool koCanFocus(Ihandle* e) {
  return e && (focus::IsFocusableBuiltIn(e) || focus::IsMatrix(e)) && e->native && focus::NotOff(e);
}

Ihandle* koFirstFocusable(Ihandle* e) {
  if (!e) return nullptr;
  if (!e->iclass) {
    if (koIsOneOf(e, {DIALOG_, FRAME_, RADIO_})) return koFirstFocusable(e->firstchild);
    if (koIsOneOf(e, {HBOX_, VBOX_, ZBOX_})) {
      for (Ihandle* c = e->firstchild; c; c = c->brother)
        if (Ihandle* found = koFirstFocusable(c)) return found;
      return nullptr;
    }
    if (focus::IsFocusableBuiltIn(e)) {
      if (!e->native || !focus::NotOff(e)) return nullptr;
      if (e->type == TOGGLE_ && iupGetRadio(e)) {
        const char* value = IupGetAttribute(e, "VALUE");
        const bool on = value && (iupStrEqualNoCase(value, "YES") == 0 || iupStrEqualNoCase(value, "ON") == 0);
        return on ? e : nullptr;
      }
      return e;
    }
    if (koIsOneOf(e, {FILL_, LABEL_, UNKNOWN_, ITEM_, SEPARATOR_, SUBMENU_, KEYACTION_, MENU_, USER_})) return nullptr;
  }
  if (e->native) return e;
  for (Ihandle* c = e->firstchild; c; c = c->brother)
    if (Ihandle* found = koFirstFocusable(c)) return found;
  return nullptr;
}

Ihandle* koNextFocusable(Ihandle* e) {
  if (!e) return nullptr;
  Ihandle* first = koFirstFocusable(e);
  if (first && first != e) return first;
  for (Ihandle* node = e; node->parent; node = node->parent)
    for (Ihandle* sibling = node->brother; sibling; sibling = sibling->brother)
      if (Ihandle* found = koFirstFocusable(sibling)) return found;
  return koFirstFocusable(IupGetDialog(e));
}

// The hand-on follows the next focusable elements until one takes the
// focus; an element met twice (the search found only elements that cannot
// take it) ends it.
Ihandle* koSetFocus(Ihandle* e) {
  // Focus callbacks may destroy the former holder: it stays allocated until
  // its element has been looked up.
  const WindowDispatchScope scope;
  std::set<Ihandle*> visited;
  bool handedOn = false;
  while (e && e->native && visited.insert(e).second) {
    if (koCanFocus(e)) {
      Ihandle* former = koElementOfTarget(e->native->SetFocus());
      return handedOn ? nullptr : former;
    }
    handedOn = true;
    e = koNextFocusable(e);
  }
  return nullptr;
}

Ihandle* koSetCapture(Ihandle* e) {
  Ihandle* former = koElementOfTarget(CaptureTarget);
  if (e && e->native)
    e->native->SetCapture();
  else if (CaptureTarget)
    CaptureTarget->ReleaseCapture();
  return former;
}

int koScrollIntoView(Ihandle* e, int top, int bottom) {
  if (!e || !e->native) return 1;
  // A widget moved from under the pointer ends its hover, whose handlers may
  // end the element or its dialog.
  const WindowDispatchScope frame;
  GKWnd* w = e->native;
  float x = 0, fy = 0, width = 0, fh = 0;
  w->GetPosition(&x, &fy);
  w->GetSize(&width, &fh);
  // A widget may lie or reach anywhere in the float range: the place is
  // worked out in 64 bits.
  const int64_t y = koTruncateCoordinate(fy), h = koTruncateCoordinate(fh);
  int64_t offset = 0;
  if (h > int64_t{bottom} - top)
    offset = top - y;
  else if (y > top && y + h < bottom)
    offset = 0;
  else
    offset = (int64_t{bottom} - top) / 2 - (h / 2 + y);
  GKWnd* root = w;
  while (root->parent) root = root->parent;
  float rx = 0, ry = 0;
  root->GetPosition(&rx, &ry);
  focus::Saved() = {true, rx, ry};
  offset = std::min<int64_t>(offset, top);
  root->SetPosition(rx, ry + static_cast<float>(offset));
  return 0;
}

bool koSavedScrollPosition(float* x, float* y) {
  if (!focus::Saved().saved) return false;
  *x = focus::Saved().x;
  *y = focus::Saved().y;
  return true;
}

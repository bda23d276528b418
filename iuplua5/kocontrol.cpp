/*
 * Shared steps behind the toolkit's control classes, most of them called from class methods. A
 * control's record is reached through the element's data, its widget through native, and the
 * layout results sit in the element's current size and position. Mapping sets native, layout then
 * stores the size and after it the position, and placing reads all of these. Events go the other
 * way, from widget to owner or to a named callback.
 */
#include "iuplua5/kocontrol.h"

#include <cstring>

#include "gk/widgets/gkwnd.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"

void koControlAttach(Ihandle* e, const char* name, KoControlRecord* record) {
  e->data = record;
  iupTableSet(e->env, name, record, IUP_STORE_POINTER);
}

// Doesn't read the record, so a caller may already have deleted it, as koLinkedDestroy does.
void koControlDetach(Ihandle* e, const char* name) {
  e->data = nullptr;
  iupTableRemove(e->env, name);
}

bool koControlKeepRecordName(Ihandle* e, const char* attribute, const char* name) {
  if (std::strcmp(attribute, name) != 0) return false;
  if (e->data) iupTableSet(e->env, name, e->data, IUP_STORE_POINTER);
  return true;
}

void koControlNaturalSize(Ihandle* e, int defaultWidth, int defaultHeight) {
  int w = 0, h = 0;
  iupGetRasterSize(e, &w, &h);
  // Width and height fall back separately: 200 by 0 with defaults of 32 becomes 200 by 32. The
  // matrix passes 0 as default and fills in a remaining 0 from its columns and rows.
  e->naturalw = w == 0 ? defaultWidth : w;
  e->naturalh = h == 0 ? defaultHeight : h;
}

GKWnd* koControlMakeCanvas(Ihandle* e, bool keepBorder) {
  // Must be set before koCreateNative, which makes the widget.
  iupTableSet(e->env, "BORDER", const_cast<char*>("NO"), IUP_STORE_POINTER);
  koCreateNative(e);
  if (!keepBorder) iupTableRemove(e->env, "BORDER");
  return e->native;
}

void koControlAttachWidget(Ihandle* e, Ihandle* parent, GKWnd* widget) {
  if (GKWnd* parentWidget = parent ? parent->native : nullptr) {
    parentWidget->AddChild(widget);
    widget->owner = parentWidget;
  }
  e->native = widget;
}

void koControlPlace(Ihandle* e, GKWnd* widget, int x, int y) {
  // Takes the size from the element, so the current size has to be stored before the position is
  // set.
  koPlaceWidget(widget, static_cast<float>(x), static_cast<float>(y), static_cast<float>(e->currentw),
                static_cast<float>(e->currenth));
}

int koControlStoreCurrentSize(Ihandle* e, int w, int h) {
  e->currentw = w;
  e->currenth = h;
  return 0;
}

void koControlPlaceNative(Ihandle* e, int x, int y) {
  e->x = x;
  e->y = y;
  if (e->native) koControlPlace(e, e->native, x, y);
}

bool koControlPassOn(GKWnd* widget, int32_t code, const CmdData* data) {
  const bool passed = (code >= WNDCMD_DRAGSCROLLBEGIN && code <= WNDCMD_PANEND) || code == WNDCMD_PASSUP;
  // Without an owner the notice is dropped, yet still reported as passed.
  if (passed && widget->owner) widget->owner->HandleCommand(widget->id, code, data);
  return passed;
}

namespace {

// The element comes from a link or record that its destruction clears, read
// as the event arrives; one freed by an earlier callback of the same event
// is never called with (the live table knows every element while the
// toolkit runs).
bool Gone(const Ihandle* e) { return !e || (s_livehandles && !ElementRef(e)); }

int CallControlCallback(Ihandle* e, const char* function, std::initializer_list<Ivalue> args) {
  Icallback cb = function ? IupGetFunction(function) : nullptr;
  if (!cb) return IUP_DEFAULT;
  return cb(e, std::span<const Ivalue>(args.begin(), args.size()));
}

}  // namespace

void koControlDisposeWidget(GKWnd* widget) { DisposeWindow(widget); }

int koControlRaise(Ihandle* e, const char* name, std::initializer_list<Ivalue> args) {
  // Comes first because the lookup below reads the element's env.
  if (Gone(e)) return IUP_DEFAULT;
  return CallControlCallback(e, static_cast<const char*>(iupTableGet(e->env, name)), args);
}

int koControlRaiseFound(Ihandle* e, const char* name, std::initializer_list<Ivalue> args) {
  if (Gone(e)) return IUP_DEFAULT;
  return CallControlCallback(e, IupGetAttribute(e, name), args);
}

int32_t koControlNumber(const char* text) {
  int n = 0;
  iupStrLeadingInt(text, &n, nullptr);
  return n;
}

int32_t koControlIndexSuffix(const char* rest) {
  if (!rest || !*rest) return -1;
  // "3" gives 3 and "x" gives 0; a written "-1" is indistinguishable from no suffix.
  return koControlNumber(rest);
}

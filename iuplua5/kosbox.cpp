// The control class "sbox": one child in an inner zbox beside a 5-pixel bar
// on one side; dragging the bar resizes the box along that axis, never below
// the child's natural size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/iup.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/kowalk.h"
#include "iuplua5/iupcontrols.h"
#include "iuplua5/kocontrol.h"

namespace kosbox {

constexpr char kRecordName[] = "sbox_internal_data";
constexpr int kBar = 5;
constexpr int kNorth = 1, kSouth = 2, kWest = 4, kEast = 8;

// The box's parts are its own children, which a script can reach and detach
// or destroy: the record names the bar only to know it again, and both parts
// are looked up in the live tree (Zbox, Bar).
struct SboxData : KoControlRecord {
  static constexpr char kKind[] = "sbox";
  ElementRef bar;
  Ihandle* box = nullptr;
  int width = -1, height = -1;
  int contentWidth = 0, contentHeight = 0;
  int contentX = 0, contentY = 0;
  int minWidth = 0, minHeight = 0;
  int direction = kEast;

  bool Across() const { return direction == kWest || direction == kEast; }
};

// The one drag of the program: the bar being dragged, where the cursor and
// the box's size were when it started. The bar may be destroyed alone in
// the middle of a drag (its box lives on): the drag then ends with it.
struct SboxDrag {
  ElementRef bar;
  int startX = 0, startY = 0;
  int startWidth = 0, startHeight = 0;
};
SboxDrag s_drag;

SboxData* Record(Ihandle* e) { return koControlRecordOf<SboxData>(e); }

// The inner zbox: the box's first child when that is a zbox, else null.
Ihandle* Zbox(const SboxData* r) {
  Ihandle* first = r->box->firstchild;
  return first && first->type == ZBOX_ ? first : nullptr;
}

// The bar: the box's child that carries the record, null when it has left.
Ihandle* Bar(const SboxData* r) {
  for (Ihandle* c = r->box->firstchild; c; c = c->brother)
    if (c->data == r) return c;
  return nullptr;
}

// The record of the bar element, null for any other element.
SboxData* BarRecord(Ihandle* e) {
  SboxData* record = Record(e);
  return record && record->bar.Is(e) ? record : nullptr;
}

void SetSize(SboxData* r, int w, int h) {
  r->width = w;
  r->height = h;
  // Sizes reach the ends of the integer range: the bar is taken off in 64 bits.
  r->contentWidth = r->Across() ? iupClampSize(int64_t{w} - kBar) : w;
  r->contentHeight = r->Across() ? h : iupClampSize(int64_t{h} - kBar);
  r->contentX = r->direction == kWest ? kBar : 0;
  r->contentY = r->direction == kNorth ? kBar : 0;
}

// "%dx%d", each number clamped to the largest size the box takes; a missing
// one is 0.
void ReadPair(const char* text, int* x, int* y) {
  constexpr int kLargest = 1 << 20;
  *x = *y = 0;
  const char* end = nullptr;
  if (!text || !iupStrLeadingInt(text, x, &end)) return;
  if (*end == 'x') iupStrLeadingInt(end + 1, y, nullptr);
  *x = std::clamp(*x, -kLargest, kLargest);
  *y = std::clamp(*y, -kLargest, kLargest);
}

void CursorPosition(int* x, int* y) { ReadPair(IupGetGlobal("CURSORPOS"), x, y); }

Ihandle* Create(Iclass*, Ihandle** children) {
  // Names handed to the boxes' children, counted over the whole program.
  static int s_nameCounter = 0;
  Ihandle* child = children ? children[0] : nullptr;
  Ihandle* zbox = IupZbox(child, nullptr);
  if (!zbox) {
    LogPrintf(g_game_log, "sbox: the child already has a parent; no box is made\n");
    return nullptr;
  }
  auto* record = new SboxData;
  record->kind = SboxData::kKind;
  Ihandle* box = IupCanvas("");
  Ihandle* bar = IupCanvas("");
  record->box = box;
  record->bar = ElementRef(bar);
  if (child) {
    const std::string name = "__sbox__" + std::to_string(s_nameCounter);
    IupSetHandle(name.c_str(), child);
    IupStoreAttribute(zbox, "VALUE", name.c_str());
  }
  ++s_nameCounter;
  IupAppend(box, zbox);
  IupAppend(box, bar);
  IupSetAttribute(bar, "BORDER", "YES");
  IupSetAttribute(bar, "EXPAND", "NO");
  IupSetAttribute(bar, "BGCOLOR", "200 200 200");
  koControlAttach(box, kRecordName, record);
  koControlAttach(bar, kRecordName, record);
  IupSetAttribute(bar, "BUTTON_CB", "iupsbox_button_cb");
  IupSetAttribute(bar, "KILLFOCUS_CB", "iupsbox_killfocus_cb");
  IupSetAttribute(bar, "MOTION_CB", "iupsbox_motion_cb");
  return box;
}

// The drag of a bar that goes would keep a freed record.
void Destroy(Ihandle* e) {
  SboxData* record = Record(e);
  if (!record) return;
  if (s_drag.bar == record->bar) s_drag.bar = ElementRef();
  if (Ihandle* bar = record->bar.Get(); bar && bar->data == record) koControlDetach(bar, kRecordName);
  delete record;
  koControlDetach(e, kRecordName);
}

int Map(Ihandle* e, Ihandle*) {
  SboxData* record = Record(e);
  if (!record) return 0;
  koControlMakeCanvas(e, false);
  if (Ihandle* zbox = Zbox(record)) iupCpiMap(zbox, e);
  if (Ihandle* bar = Bar(record)) iupCpiMap(bar, e);
  return 0;
}

int SetNaturalSize(Ihandle* e) {
  SboxData* r = Record(e);
  if (!r) return 0;
  Ihandle* zbox = Zbox(r);
  if (zbox) iupSetNaturalSize(zbox);
  const bool across = r->Across();
  const int64_t contentW = zbox ? zbox->naturalw : 0, contentH = zbox ? zbox->naturalh : 0;
  r->minWidth = iupClampSize(contentW + (across ? kBar : 0));
  r->minHeight = iupClampSize(contentH + (across ? 0 : kBar));
  r->width = across ? std::max(r->width, r->minWidth) : r->minWidth;
  r->height = across ? r->minHeight : std::max(r->height, r->minHeight);
  if (Ihandle* bar = Bar(r)) {
    bar->naturalw = across ? kBar : r->width;
    bar->naturalh = across ? r->height : kBar;
  }
  if (zbox) {
    zbox->naturalw = across ? iupClampSize(int64_t{r->width} - kBar) : r->width;
    zbox->naturalh = across ? r->height : iupClampSize(int64_t{r->height} - kBar);
  }
  e->naturalw = r->width;
  e->naturalh = r->height;
  return 0;
}

int SetCurrentSize(Ihandle* e, int w, int h) {
  SboxData* r = Record(e);
  if (!r) return 0;
  if (r->Across())
    w = r->width;
  else
    h = r->height;
  SetSize(r, w, h);
  e->currentw = w;
  e->currenth = h;
  if (Ihandle* zbox = Zbox(r)) iupSetCurrentSize(zbox, r->contentWidth, r->contentHeight);
  if (Ihandle* bar = Bar(r)) {
    bar->currentw = r->Across() ? kBar : w;
    bar->currenth = r->Across() ? h : kBar;
  }
  return 0;
}

// One walk, whoever places the box: the record is read after the bar is
// placed, and nothing a placing raises runs before the box is whole.
void SetPosition(Ihandle* e, int x, int y) {
  const KoWalk walk;
  e->x = x;
  e->y = y;
  SboxData* r = Record(e);
  if (!r) return;
  // The box's own widget holds the bar's and the child's.
  if (e->native) koControlPlace(e, e->native, x, y);
  if (Ihandle* bar = Bar(r)) {
    iupSetPosition(bar, r->direction == kEast ? iupClampSize(int64_t{r->width} - kBar) : 0,
                   r->direction == kSouth ? iupClampSize(int64_t{r->height} - kBar) : 0);
    koResizeObjects(bar);
  }
  if (Ihandle* zbox = Zbox(r)) {
    iupSetPosition(zbox, r->contentX, r->contentY);
    koResizeObjects(zbox);
  }
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, kRecordName, name)) return;
  SboxData* r = Record(e);
  if (!r) return;
  if (std::strcmp(name, "COLOR") == 0) {
    if (Ihandle* bar = Bar(r)) IupStoreAttribute(bar, "BGCOLOR", value);
    return;
  }
  if (std::strcmp(name, "RASTERSIZE") == 0) {
    if (value && e->native) {
      int w = 0, h = 0;
      ReadPair(value, &w, &h);
      SetSize(r, w, h);
      IupRefresh(e);
    } else {
      r->width = r->height = -1;
    }
    return;
  }
  if (std::strcmp(name, "SIZE") == 0) {
    if (!e->native) return;
    int w = 0, h = 0;
    iupGetRasterSize(e, &w, &h);
    SetSize(r, w, h);
    IupRefresh(e);
    return;
  }
  if (std::strcmp(name, "DIRECTION") == 0) {
    if (!value) return;
    static constexpr std::pair<const char*, int> kDirections[] = {
        {"NORTH", kNorth}, {"SOUTH", kSouth}, {"WEST", kWest}, {"EAST", kEast}};
    for (const auto& [word, direction] : kDirections) {
      if (std::strcmp(value, word) == 0) {
        r->direction = direction;
        return;
      }
    }
    GKAssertReport("ko_sbox", __LINE__, "0");
    return;
  }
  koSetAttribute(e, name, value);
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  SboxData* r = Record(e);
  if (r && std::strcmp(name, "EXPAND") == 0) return const_cast<char*>(r->Across() ? "VERTICAL" : "HORIZONTAL");
  if (std::strcmp(name, "SCROLLBAR") == 0) return const_cast<char*>("NO");
  if (std::strcmp(name, "GAP") == 0) return const_cast<char*>("0");
  if (std::strcmp(name, "MARGIN") == 0) return const_cast<char*>("0x0");
  return koGetAttribute(e, name);
}

// ---- The bar's callbacks.

void DragStep(SboxData* r) {
  int cx = 0, cy = 0;
  CursorPosition(&cx, &cy);
  int dx = cx - s_drag.startX, dy = cy - s_drag.startY;
  if (r->direction == kWest) dx = -dx;
  if (r->direction == kNorth) dy = -dy;
  if (r->Across()) {
    const int w = iupClampSize(int64_t{s_drag.startWidth} + dx);
    if (w == r->width) return;
    SetSize(r, std::max(w, r->minWidth), r->height);
    IupRefresh(r->box);
  } else {
    const int h = iupClampSize(int64_t{s_drag.startHeight} + dy);
    if (h == r->height) return;
    SetSize(r, r->width, std::max(h, r->minHeight));
    IupRefresh(r->box);
  }
}

int ButtonCb(Ihandle* e, std::span<const Ivalue> args) {
  SboxData* r = BarRecord(e);
  if (!r) return IUP_IGNORE;
  const bool pressed = args.size() > 1 && args[1].kind == Ivalue::Kind::kInt && args[1].i != 0;
  if (!s_drag.bar) {
    if (!pressed) return IUP_DEFAULT;
    s_drag.bar = ElementRef(e);
    CursorPosition(&s_drag.startX, &s_drag.startY);
    s_drag.startWidth = r->width;
    s_drag.startHeight = r->height;
  } else if (!pressed) {
    s_drag.bar = ElementRef();
  }
  return IUP_DEFAULT;
}

int MotionCb(Ihandle* e, std::span<const Ivalue>) {
  SboxData* r = BarRecord(e);
  if (!r) return IUP_IGNORE;
  if (!s_drag.bar)
    IupSetAttribute(e, "CURSOR", r->Across() ? "RESIZE_W" : "RESIZE_N");
  else if (s_drag.bar.Is(e))
    DragStep(r);
  return IUP_DEFAULT;
}

int KillFocusCb(Ihandle* e, std::span<const Ivalue>) {
  if (!e) return IUP_DEFAULT;
  if (!BarRecord(e)) return IUP_IGNORE;
  s_drag.bar = ElementRef();
  return IUP_DEFAULT;
}

}  // namespace kosbox

void IupSboxOpen() {
  Iclass* iclass = iupCpiCreateNewClass("sbox", "C");
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &kosbox::Create);
  iupCpiSetClassMethod(iclass, "DESTROY", &kosbox::Destroy);
  iupCpiSetClassMethod(iclass, "MAP", &kosbox::Map);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &kosbox::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &kosbox::SetCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &kosbox::SetPosition);
  iupCpiSetClassMethod(iclass, "SETATTR", &kosbox::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &kosbox::GetAttr);
  IupSetFunction("iupsbox_killfocus_cb", &kosbox::KillFocusCb);
  IupSetFunction("iupsbox_button_cb", &kosbox::ButtonCb);
  IupSetFunction("iupsbox_motion_cb", &kosbox::MotionCb);
}

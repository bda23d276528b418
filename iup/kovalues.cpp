// Values, visibility, activity and list rows of the built-in elements.
#include "iup/kovalues.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/gkwnd.h"
#include "iup/elementref.h"
#include "iup/gkiuplist.h"
#include "iup/gkmenu.h"
#include "iup/iattrib.h"
#include "iup/icheck.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itree.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koanimate.h"
#include "iup/koattributes.h"
#include "iup/koevents.h"
#include "iup/kofocus.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/konaming.h"
#include "iup/konative.h"
#include "iup/koprops.h"
#include "iup/koshow.h"
#include "iup/kotypes.h"

namespace {
namespace values {

constexpr uint32_t kSlideMs = 500;

bool IsControlList(Ihandle* e) { return e->firstchild || iupGetBoolean(e, "CONTROL") == 1; }
bool IsDropDown(Ihandle* e) { return iupGetBoolean(e, "DROPDOWN") == 1 || iupGetBoolean(e, "EDITBOX") == 1; }
bool IsMultiple(Ihandle* e) { return iupGetBoolean(e, "MULTIPLE") == 1; }

int ReadNumber(const char* text) {
  int n = 0;
  if (text) iupStrLeadingInt(text, &n, nullptr);
  return n;
}

// The row or item a 1-based number names, counted from 0: the number less
// one, which the lowest integer a script may give does not overflow.
int ReadRow(const char* text) { return iupClampSize(int64_t{ReadNumber(text)} - 1); }

// A value the setters keep in the element's table without forwarding it.
void Keep(Ihandle* e, const char* name, const char* value) {
  if (value)
    iupTableSet(e->env, name, const_cast<char*>(value), IUP_STORE_STRING);
  else
    iupTableRemove(e->env, name);
}

const char* OwnValue(Ihandle* e, const char* name) { return static_cast<const char*>(iupTableGet(e->env, name)); }

// The element named by the text below the root, through frames and boxes.
Ihandle* FindNamedBelow(Ihandle* root, Ihandle* wanted) {
  for (Ihandle* c = root->firstchild; c; c = c->brother) {
    if (c == wanted) return c;
    if (koIsOneOf(c, {FRAME_, VBOX_, HBOX_, ZBOX_}))
      if (Ihandle* found = FindNamedBelow(c, wanted)) return found;
  }
  return nullptr;
}

void SetToggle(Ihandle* e, const char* v) {
  const bool on = v && iupStrEqualNoCase(v, "ON") == 0;
  GKWnd* w = e->native;
  if (w) {
    int32_t state = 0;
    if (w->GetProperty(WNDPROP_STATE, &state) == WNDPROPTYPE_INT && (state != 0) == on) return;
  }
  if (on) {
    if (Ihandle* radio = iupGetRadio(e)) {
      // The toggle last switched on may have been destroyed since: then the
      // reference answers nothing, even if a new toggle took its address.
      Ihandle* last = koGetElementRef(radio, "WIN_LASTTOGGLE");
      if (last && last != e) {
        iupTableSet(last->env, "VALUE", const_cast<char*>("OFF"), IUP_STORE_POINTER);
        if (last->native) koSetPropInt(last->native, WNDPROP_STATE, 0);
      }
      koSetElementRef(radio, "WIN_LASTTOGGLE", e);
    }
  }
  if (w) koSetPropInt(w, WNDPROP_STATE, on ? 1 : 0);
}

void SetRadio(Ihandle* e, const char* v) {
  Ihandle* named = koNamedElement("VALUE", v);
  Ihandle* toggle = named ? FindNamedBelow(e, named) : nullptr;
  if (!toggle) return;
  // A name of something else than a toggle is refused after the report.
  if (!IUP_CHECK("ko_set", koIsType(toggle, TOGGLE_))) return;
  IupSetAttribute(toggle, "VALUE", "ON");
}

void SetItem(Ihandle* e, const char* v) {
  auto* menu = dynamic_cast<GKMenu*>(e->native);
  if (!menu || !IUP_CHECK("ko_set", e->number > 0)) return;
  menu->SetRowChecked(e->number, v && std::strcmp(v, "ON") == 0 ? 1 : 0);
}

void SelectMarks(GKTextListbox* list, const char* marks) {
  const size_t length = marks ? std::strlen(marks) : 0;
  for (int32_t row = 0; row < list->ItemCount(); ++row)
    list->SetItemSelected(row, static_cast<size_t>(row) < length && marks[row] == '+');
}

void SetList(Ihandle* e, const char* v) {
  GKWnd* w = e->native;
  if (IsControlList(e)) {
    const int n = ReadNumber(v);
    auto* box = dynamic_cast<GKListBox*>(w);
    if (n >= 1) {
      IupStoreAttribute(e, "KO_LISTSEL", v);
      if (box) box->ScrollToCell(n - 1, 0);
    } else {
      IupSetAttribute(e, "KO_LISTSEL", nullptr);
    }
    return;
  }
  auto* texts = dynamic_cast<GKTextListbox*>(w);
  if (IsMultiple(e) && texts) {
    SelectMarks(texts, v);
    std::string marks(static_cast<size_t>(texts->ItemCount()), '-');
    for (int32_t row = 0; row < texts->ItemCount(); ++row)
      if (texts->ItemAt(row).state & GKTextListbox::kSelected) marks[static_cast<size_t>(row)] = '+';
    IupStoreAttribute(e, "KO_LISTSEL", marks.c_str());
    return;
  }
  if (auto* combo = dynamic_cast<GKChoice*>(w)) {
    combo->current = ReadRow(v);
    combo->ShowCurrent();
  } else if (texts) {
    texts->Select(ReadRow(v));
  }
  IupStoreAttribute(e, "KO_LISTSEL", v);
}

// The zbox's rectangle where its layers' widgets stand: widgets are placed
// in virtual-screen coordinates, from the client area of the window the zbox
// borrows, while the layout's x and y count from that client area.
void ZboxScreenRect(Ihandle* e, float rect[4]) {
  float ox = 0, oy = 0;
  if (GKWnd* window = e->native) {
    koGetDecorationOffset(window, &ox, &oy);
    ox += window->x;
    oy += window->y;
  }
  rect[0] = ox + static_cast<float>(e->x);
  rect[1] = oy + static_cast<float>(e->y);
  rect[2] = static_cast<float>(e->currentw);
  rect[3] = static_cast<float>(e->currenth);
}

bool IsChildOf(Ihandle* parent, const Ihandle* wanted) {
  for (Ihandle* c = parent->firstchild; c; c = c->brother)
    if (c == wanted) return true;
  return false;
}

// A layer with a widget of its own slides; a box layer borrows the window
// its zbox lies in, which must not move: it is only shown or hidden.
void Slide(Ihandle* layer, const float from[4], const float to[4]) {
  if (koHasNativeWidget(layer)) koStartAnimation(layer, from, to, kSlideMs, KOEASE_LINEAR);
}

void SetZbox(Ihandle* e, const char* v) {
  Ihandle* newLayer = koNamedElement("VALUE", v);
  // A name of no layer of this zbox is refused after the report.
  if (v && !IUP_CHECK("ko_set", IsChildOf(e, newLayer))) return;
  const char* oldName = OwnValue(e, "DRV_ZBOX_OLDVALUE");
  Ihandle* oldLayer = koNamedElement("VALUE", oldName);
  // The old layer may be gone, or its name taken by another element since.
  if (!IUP_CHECK("ko_set", oldLayer != nullptr && IsChildOf(e, oldLayer))) oldLayer = nullptr;
  // The value may be the stored name itself (read back through VALUE).
  const std::string copy = v ? v : "";
  Keep(e, "DRV_ZBOX_OLDVALUE", v ? copy.c_str() : nullptr);
  if (iupGetBoolean(e, "SLIDE") == 1 && oldLayer && newLayer && oldLayer != newLayer) {
    bool oldFirst = false;
    for (Ihandle* c = e->firstchild; c && c != newLayer; c = c->brother) oldFirst = oldFirst || c == oldLayer;
    float r[4];
    ZboxScreenRect(e, r);
    const float shift = oldFirst ? -r[2] : r[2];
    const float outTo[4] = {r[0] + shift, r[1], r[2], r[3]};
    const float inFrom[4] = {r[0] - shift, r[1], r[2], r[3]};
    const ElementRef incoming(newLayer);
    if (koHasNativeWidget(oldLayer))
      Slide(oldLayer, r, outTo);
    else
      IupSetAttribute(oldLayer, "VISIBLE", "NO");
    // Hiding the old layer may run callbacks that destroy the new one.
    if (!incoming) return;
    IupSetAttribute(newLayer, "VISIBLE", "YES");
    if (incoming) Slide(newLayer, inFrom, r);
    return;
  }
  const ElementRef incoming(newLayer);
  if (oldLayer) IupSetAttribute(oldLayer, "VISIBLE", "NO");
  if (incoming) IupSetAttribute(newLayer, "VISIBLE", "YES");
}

// ---- Visibility.

int BooleanOr(const char* v, int fallback) {
  const int b = koParseBoolean(v);
  return b == -1 ? fallback : b;
}

void Apply(Ihandle* e, const char* w);

// The children are held as a walk holds what it walks (iup/kowalk.h):
// showing a child maps it, which calls out to control classes.
void ShowChildren(Ihandle* e) {
  IUP_CHECK("ko_set", BooleanOr(OwnValue(e, "VISIBLE"), 1) != 0);
  koEachChild(e, [](Ihandle* c) {
    const char* own = OwnValue(c, "VISIBLE");
    Apply(c, own ? own : "YES");
  });
}

void HideChildren(Ihandle* e) {
  koEachChild(e, [](Ihandle* c) { Apply(c, "NO"); });
}

void ShowList(Ihandle* e) {
  const char* value = OwnValue(e, "VALUE");
  if (value && !IsControlList(e)) {
    if (auto* combo = dynamic_cast<GKChoice*>(e->native)) {
      combo->current = ReadRow(value);
      combo->ShowCurrent();
    } else if (auto* texts = dynamic_cast<GKTextListbox*>(e->native)) {
      if (IsMultiple(e))
        SelectMarks(texts, value);
      else
        texts->Select(ReadRow(value));
    }
  }
  e->native->Show(true);
}

void HideList(Ihandle* e) {
  if (const char* value = IupGetAttribute(e, "VALUE")) {
    const std::string copy(value);
    Keep(e, "VALUE", copy.c_str());
  }
  e->native->Show(false);
}

void ShowDialog(Ihandle* e) {
  const char* start = IupGetAttribute(e, "STARTFOCUS");
  Ihandle* focus = koNamedElement("STARTFOCUS", start);
  if (!focus) focus = koNextFocusable(e);
  if (focus) {
    // The focus callbacks may destroy the dialog: its destruction wins.
    GKWnd* window = e->native;
    const ElementRef dialog(e);
    koSetFocus(focus);
    if (!dialog || e->native != window) return;
  }
  const char* showing = OwnValue(e, "IUPWIN_SHOWING");
  if (!(showing && std::strcmp(showing, "YES") == 0)) IupShow(e);
}

// Applies a visibility to the element and its subtree.
void Apply(Ihandle* e, const char* w) {
  if (!w) w = "YES";
  const ElementRef self(e);
  if (!koIsType(e, DIALOG_)) {
    Ihandle* dialog = IupGetDialog(e);
    if (!dialog || !dialog->native) return;
  }
  if (!e->native) {
    if (std::strcmp(w, "YES") != 0 && std::strcmp(w, "ON") != 0) return;
    if (!(koIsType(e, RADIO_) && e->firstchild && e->firstchild->native)) IupMap(e);
    // A dialog's MAP_CB may have destroyed it.
    if (!self || !e->native) return;
  }
  // A visibility that is no boolean counts as YES after the report.
  int b = koParseBoolean(w);
  if (b == -1) {
    IUP_CHECK("ko_set", 0);
    b = 1;
  }
  if (!koIsType(e, LIST_)) {
    if (b == 0)
      HideChildren(e);
    else
      ShowChildren(e);
  }
  if (!self || !e->native) return;
  if (koIsType(e, DIALOG_)) {
    if (b == 0)
      koHide(e);
    else
      ShowDialog(e);
  } else if (koIsOneOf(e, {HBOX_, VBOX_, ZBOX_})) {
    Keep(e, "DRV_VISIBLE", w);
  } else if (koIsOneOf(e, {TOGGLE_, BUTTON_, LABEL_, MULTILINE_, TEXT_, ITEM_, SUBMENU_, CANVAS_, MENU_, FRAME_,
                           USER_})) {
    e->native->Show(b == 1);
  } else if (koIsType(e, LIST_)) {
    if (b == 1)
      ShowList(e);
    else
      HideList(e);
  } else if (koIsType(e, RADIO_) && e->firstchild) {
    Apply(e->firstchild, w);
  }
}

bool AncestorsShown(Ihandle* e) {
  for (Ihandle* a = e->parent; a; a = a->parent) {
    if (koParseBoolean(IupGetAttribute(a, "VISIBLE")) == 0) return false;
    if (koParseBoolean(OwnValue(a, "DRV_VISIBLE")) == 0) return false;
  }
  return true;
}

// ---- Control lists.

void Refill(Ihandle* e) {
  auto* box = dynamic_cast<GKListBox*>(e->native);
  if (!box) return;
  const GKWnd* area = box->Viewport() ? box->Viewport() : box;
  const int width = std::max(0, koTruncateCoordinate(area->width));
  int widest = 0;
  const ElementRef self(e);
  for (const ElementRef& row : koChildRefs(e)) {
    Ihandle* p = koStillChild(self, row);
    if (!p) continue;
    // A dialog row's MAP_CB may destroy the row, the list or its widget.
    IupMap(p);
    if (!self || e->native != box) return;
    p = koStillChild(self, row);
    if (!p) continue;
    int w = width;
    if (koIsType(p, DIALOG_) && p->currentw > width && iupGetBoolean(p, "SHRINK") != 1) {
      w = p->currentw;
      widest = std::max(widest, w);
    }
    char size[32];
    std::snprintf(size, sizeof size, "%ix%i", w, p->naturalh);
    iupTableSet(p->env, "RASTERSIZE", size, IUP_STORE_STRING);
    iupTableRemove(p->env, "SIZE");
    iupComputeLayout(p);
    koResizeObjects(p);
    if (p->native) box->InsertRow(p->native, box->RowCount());
  }
  if (widest > 0) box->SetColumnWidth(0, static_cast<float>(widest));
}

void ClearList(GKListBox* box) {
  for (int32_t row = box->RowCount() - 1; row >= 0; --row) box->DeleteRow(row);
  box->ClearRows();
}

void SetDropDownRow(Ihandle* e, GKChoice* combo, int n, const char* v) {
  const int count = combo->ItemCount();
  bool changed = false;
  if (v && count >= n) {
    combo->items[static_cast<size_t>(n - 1)] = v;
    combo->ShowCurrent();
  } else if (v) {
    while (combo->ItemCount() < n - 1) combo->AddItem(" ");
    combo->AddItem(v);
    changed = true;
  } else if (count >= n) {
    if (ReadNumber(OwnValue(e, "KO_LISTSEL")) >= n) IupSetAttribute(e, "KO_LISTSEL", nullptr);
    for (int i = count - 1; i >= n - 1; --i) combo->RemoveItem(i);
    changed = true;
  }
  if (changed && combo->ItemCount() > 0 && combo->current < 0) {
    combo->current = 0;
    combo->ShowCurrent();
    IupStoreAttribute(e, "KO_LISTSEL", "1");
  }
}

void SetTextListRow(Ihandle* e, GKTextListbox* list, int n, const char* v) {
  const int rows = list->ItemCount();
  const bool multiple = IsMultiple(e);
  const char* sel = OwnValue(e, "KO_LISTSEL");
  if (!v) {
    if (rows < n) return;
    if (!multiple && ReadNumber(sel) >= n) IupSetAttribute(e, "KO_LISTSEL", nullptr);
    for (int i = rows - 1; i >= n - 1; --i) list->RemoveItem(i);
    if (multiple && sel && std::strlen(sel) > static_cast<size_t>(n - 1)) {
      const std::string cut(sel, static_cast<size_t>(n - 1));
      IupStoreAttribute(e, "KO_LISTSEL", cut.c_str());
    }
    return;
  }
  if (rows < n) {
    while (list->ItemCount() < n - 1) list->AddItem(" ");
    list->AddItem(v);
    if (multiple) {
      std::string marks = sel ? sel : "";
      if (marks.size() < static_cast<size_t>(n)) marks.resize(static_cast<size_t>(n), '-');
      IupStoreAttribute(e, "KO_LISTSEL", marks.c_str());
    }
    return;
  }
  list->SetItemText(list->ItemAt(n - 1), v);
  list->SetHoverItem(-1);
}

// ---- Activity.

// One element's own widget or menu row.
void Activate(Ihandle* e, int b) {
  if (koIsType(e, ITEM_)) {
    if (auto* menu = dynamic_cast<GKMenu*>(e->native)) menu->SetRowActive(e->number, b == 1);
  } else if (koIsType(e, SUBMENU_)) {
    Ihandle* parent = e->parent;
    if (auto* menu = parent ? dynamic_cast<GKMenu*>(parent->native) : nullptr) menu->SetElementRowActive(e, b == 1);
  } else if (koHasNativeWidget(e) && e->native) {
    e->native->Disable(b == 0);
  }
}

// Radios and boxes borrow their parent's window, which is not theirs to
// disable: their activity goes to every element below them instead, each
// after its own descendants.
void ActivateBelow(Ihandle* e, int b) {
  const ElementRef self(e);
  for (const ElementRef& child : koChildRefs(e)) {
    Ihandle* c = koStillChild(self, child);
    if (!c) continue;
    ActivateBelow(c, b);
    if ((c = koStillChild(self, child))) Activate(c, b);
  }
}

}  // namespace values
}  // namespace

void koSetValue(Ihandle* e, const char* v) {
  if (!e) return;
  if (koIsType(e, TOGGLE_)) {
    values::SetToggle(e, v);
  } else if (koIsType(e, RADIO_)) {
    values::SetRadio(e, v);
  } else if (!e->native) {
    // An unmapped element keeps the stored value for its mapping.
  } else if (koIsOneOf(e, {TEXT_, MULTILINE_})) {
    koSetPropString(e->native, WNDPROP_TEXT, v);
  } else if (koIsType(e, ITEM_)) {
    values::SetItem(e, v);
  } else if (koIsType(e, LIST_)) {
    values::SetList(e, v);
  } else if (koIsType(e, ZBOX_)) {
    values::SetZbox(e, v);
  }
}

void koSetVisible(Ihandle* e, const char* v) {
  if (!e) return;
  std::string resolved;
  if (koParseBoolean(v) == -1) {
    resolved = "YES";
    for (Ihandle* a = e->parent; a; a = a->parent) {
      const char* own = values::OwnValue(a, "VISIBLE");
      if (koParseBoolean(own) != -1) {
        resolved = own;
        break;
      }
    }
    v = resolved.c_str();
  }
  if (koParseBoolean(v) == 0)
    values::Apply(e, "NO");
  else if (values::AncestorsShown(e))
    values::Apply(e, "YES");
}

void koSetActive(Ihandle* e, const char* v) {
  if (!e || !e->native) return;
  if (koIsOneOf(e, {RADIO_, HBOX_, VBOX_, ZBOX_}))
    values::ActivateBelow(e, koParseBoolean(v));
  else
    values::Activate(e, koParseBoolean(v));
}

void koRepopulateList(Ihandle* e, const char* /*value*/) {
  if (!e || !koIsType(e, LIST_) || !values::IsControlList(e)) return;
  auto* box = dynamic_cast<GKListBox*>(e->native);
  if (!box) return;
  values::ClearList(box);
  values::Refill(e);
}

void koSetListRow(Ihandle* e, int n, const char* v) {
  if (!e || !koIsType(e, LIST_) || !e->native || n < 1) return;
  if (v && n > kKoMaxListRows && !values::IsControlList(e)) {
    LogPrintf(g_game_log, "iup: list row %d is not set: a list holds at most %d rows\n", n, kKoMaxListRows);
    return;
  }
  if (values::IsControlList(e)) {
    auto* box = dynamic_cast<GKListBox*>(e->native);
    if (!box) return;
    values::ClearList(box);
    if (v) values::Refill(e);
    return;
  }
  if (auto* combo = dynamic_cast<GKChoice*>(e->native); combo && values::IsDropDown(e))
    values::SetDropDownRow(e, combo, n, v);
  else if (auto* list = dynamic_cast<GKTextListbox*>(e->native))
    values::SetTextListRow(e, list, n, v);
}

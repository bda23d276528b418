// The native getters: attributes of the built-in elements read from their
// widgets, and the native defaults.
#include <cstdio>
#include <string>

#include "gk/scene/gkobject.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gktextlistbox.h"
#include "iup/gkcanvas.h"
#include "iup/gkiupedit.h"
#include "iup/gkmenu.h"
#include "iup/iattrib.h"
#include "iup/icheck.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koattributes.h"
#include "iup/koevents.h"
#include "iup/konative.h"
#include "iup/kotypes.h"

namespace {
namespace getters {

using Getter = char* (*)(Ihandle*);

// A row serves two separate lookups: get answers the live value, while defaultText and defaultGet
// answer the native default. Either side may be null, so EXPAND has a default but no live getter,
// and VISIBLE has a live getter but no default.
struct GetterRow {
  const char* name;
  Getter get;
  const char* defaultText;
  Getter defaultGet;
};

// The types whose element owns its widget outright (boxes borrow theirs).
bool OwnsWidget(const Ihandle* e) {
  // Menus and images are left out although koHasNativeWidget counts them, so a size asked of
  // either comes back null.
  return koIsOneOf(e, {BUTTON_, CANVAS_, TOGGLE_, FRAME_, LABEL_, LIST_, MULTILINE_, TEXT_, DIALOG_});
}

// IupMap sets this mark before it creates the widget, and MappingDone removes it. For a dialog
// with a MAP_CB that is only after the callback has run, so the size getters still answer null
// inside it.
bool Mapping(Ihandle* e) { return iupTableGet(e->env, "IUPWIN_IS_MAPPING") != nullptr; }

// A getter's own text: valid until that getter formats again.
struct Buffer {
  // Each getter keeps its Buffer in a static shared by all elements: asking the same attribute of
  // a second element overwrites the text returned for the first. A caller that needs both must
  // copy the first.
  std::string text;
  template <class... Args>
  char* Format(const char* format, Args... args) {
    // snprintf cuts anything longer than 63 characters. The longest "%dx%d" result, two negative
    // ten-digit numbers, takes 23.
    char line[64];
    std::snprintf(line, sizeof line, format, args...);
    text = line;
    return text.data();
  }
};

// The getters' signature wants char*, so constness is cast away here. The result points at a
// constant and must not be written to or freed.
char* Literal(const char* text) { return const_cast<char*>(text); }

// The widget's text (property 9), null when it answers no string.
const char* WidgetText(GKWnd* w) {
  const char* text = nullptr;
  return w->GetProperty(WNDPROP_TEXT, &text) == WNDPROPTYPE_STRING ? text : nullptr;
}

// An integer property; false when the widget answers none.
bool WidgetInt(GKWnd* w, int32_t property, int32_t* out) {
  // The widget writes either an integer or a float into the same storage, and the returned kind
  // tells which member to read. A float loses its fraction, so 2.9 gives 2. When false is returned
  // *out is left untouched, and the caller's initial value stands.
  union {
    int32_t i;
    float f;
  } value{};
  const int32_t kind = w->GetProperty(property, &value);
  if (kind == WNDPROPTYPE_INT)
    *out = value.i;
  else if (kind == WNDPROPTYPE_FLOAT)
    *out = static_cast<int32_t>(value.f);
  else
    return false;
  return true;
}

// Widget sizes are floats that may lie past the integer range.
void WidgetSize(GKWnd* w, int* width, int* height) {
  float fw = 0, fh = 0;
  w->GetSize(&fw, &fh);
  *width = koTruncateCoordinate(fw);
  *height = koTruncateCoordinate(fh);
}

char* GetRasterSize(Ihandle* e) {
  static Buffer buffer;
  if (!IUP_CHECK("ko_get", e != nullptr)) return nullptr;
  if (!e->native || !OwnsWidget(e) || Mapping(e)) return nullptr;
  int w = 0, h = 0;
  WidgetSize(e->native, &w, &h);
  // A dialog's window includes its frame, which Resize adds to the client size when placing it.
  // Taking the frame off again reports the client size: a window 320 wide with 8 of border gives
  // 312. The subtraction runs in 64 bits so that it cannot overflow before the clamp.
  if (koIsType(e, DIALOG_)) {
    w = iupClampSize(int64_t{w} - koGetDialogBorderWidth(e));
    h = iupClampSize(int64_t{h} - koGetDialogBorderHeight(e));
  }
  return buffer.Format("%dx%d", w, h);
}

char* DefaultExpand(Ihandle* e) {
  return Literal(koIsOneOf(e, {CANVAS_, FILL_, FRAME_, HBOX_, RADIO_, VBOX_, ZBOX_}) ? "YES" : "NO");
}

char* GetVisible(Ihandle* e) {
  GKWnd* w = e->native;
  if (!w) return nullptr;
  // A box's native is the window it borrowed from its parent, whose state says nothing about the
  // box. The attribute is read instead, inherited values included, which also covers the "NO" that
  // MapZbox stores on the pages it hides.
  if (!OwnsWidget(e)) {
    const char* own = iupGetInheritedAttribute(e, "VISIBLE");
    return own ? const_cast<char*>(own) : Literal("YES");
  }
  // A widget can be shown itself while something above it is hidden, so the whole parent chain has
  // to be shown as well.
  const bool shown = w->IsShown() && (!w->parent || GKObject::IsShownWithParents(w->parent));
  return Literal(shown ? "YES" : "NO");
}

char* GetActive(Ihandle* e) {
  if (!e->native) return nullptr;
  return Literal(e->native->IsEnabled() ? "YES" : "NO");
}

// The first switched-on toggle below the radio, through frames and boxes.
Ihandle* SwitchedOnToggle(Ihandle* e) {
  // The search goes depth first in child order. A nested radio is not entered, so its toggles do
  // not count for the outer one. A toggle that is unmapped or answers no number is passed over as
  // if it were off.
  for (Ihandle* c = e->firstchild; c; c = c->brother) {
    if (koIsType(c, TOGGLE_)) {
      int32_t state = 0;
      if (c->native && WidgetInt(c->native, WNDPROP_STATE, &state) && state != 0) return c;
    } else if (koIsOneOf(c, {FRAME_, VBOX_, HBOX_, ZBOX_})) {
      if (Ihandle* found = SwitchedOnToggle(c)) return found;
    }
  }
  return nullptr;
}

char* ListValue(Ihandle* e) {
  static Buffer number;
  static std::string marks;
  // A list with child elements, or with CONTROL on, answers a constant "1" whatever is selected in
  // it.
  if (e->firstchild || iupGetBoolean(e, "CONTROL") == 1) return Literal("1");
  auto* texts = dynamic_cast<GKTextListbox*>(e->native);
  if (iupGetBoolean(e, "MULTIPLE") == 1 && texts) {
    // One character per row, '+' for selected and '-' for the rest: four rows with the first and
    // third selected give "+-+-".
    marks.assign(static_cast<size_t>(texts->ItemCount()), '-');
    for (int32_t row = 0; row < texts->ItemCount(); ++row)
      if (texts->ItemAt(row).state & GKTextListbox::kSelected) marks[static_cast<size_t>(row)] = '+';
    return marks.data();
  }
  // The widgets count from 0 and the attribute from 1, so index 2 becomes "3" and an index of -1
  // becomes "0".
  if (auto* combo = dynamic_cast<GKChoice*>(e->native)) return number.Format("%d", combo->current + 1);
  if (texts) return number.Format("%d", texts->GetSelected() + 1);
  return nullptr;
}

char* ItemValue(Ihandle* e) {
  // The number is what ties an item to its row in the menu widget. An item without a positive one
  // cannot be looked up, and a row that takes no check mark answers null, not "OFF".
  if (!IUP_CHECK("ko_get", e->number > 0)) return nullptr;
  auto* menu = dynamic_cast<GKMenu*>(e->native);
  if (!menu) return nullptr;
  for (const GKMenu::Row& row : menu->Rows())
    if (row.number == e->number) return row.check ? Literal(row.checked ? "ON" : "OFF") : nullptr;
  return nullptr;
}

char* GetValue(Ihandle* e) {
  // Zbox and radio come before the widget test because their value is the name of a child. An
  // unmapped zbox can therefore still answer, with its own VALUE or else its first child's name,
  // the same choice MapZbox makes.
  if (koIsType(e, ZBOX_)) {
    if (char* own = static_cast<char*>(iupTableGet(e->env, "VALUE"))) return own;
    return e->firstchild ? const_cast<char*>(IupGetName(e->firstchild)) : nullptr;
  }
  if (koIsType(e, RADIO_)) {
    Ihandle* on = SwitchedOnToggle(e);
    return on ? const_cast<char*>(IupGetName(on)) : nullptr;
  }
  GKWnd* w = e->native;
  if (!w) return nullptr;
  if (koIsOneOf(e, {TEXT_, MULTILINE_})) return const_cast<char*>(WidgetText(w));
  if (koIsType(e, TOGGLE_)) {
    int32_t state = 0;
    if (!WidgetInt(w, WNDPROP_STATE, &state)) return nullptr;
    return Literal(state != 0 ? "ON" : "OFF");
  }
  if (koIsType(e, ITEM_)) return ItemValue(e);
  if (koIsType(e, LIST_)) return ListValue(e);
  return nullptr;
}

char* DefaultBgColor(Ihandle*) { return Literal("0 0 0"); }

char* GetFgColor(Ihandle* e) {
  // Only the element's own table is consulted. A colour inherited from an ancestor is applied to
  // the widget by koRegisterWindow but is not reported here.
  char* own = static_cast<char*>(iupTableGet(e->env, "FGCOLOR"));
  return own ? own : Literal("0 0 0");
}

char* AlwaysNull(Ihandle*) { return nullptr; }

char* GetPosY(Ihandle* e) {
  static Buffer buffer;
  // A canvas without a vertical bar answers "0". Its bar position is a float and is cut to a whole
  // number.
  if (auto* canvas = koIsType(e, CANVAS_) ? dynamic_cast<GKCanvas*>(e->native) : nullptr)
    return buffer.Format("%d", canvas->VBar() ? koTruncateCoordinate(canvas->VBar()->position) : 0);
  int32_t position = 0;
  if (koIsType(e, LIST_) && e->native && WidgetInt(e->native, WNDPROP_VALUE, &position))
    return buffer.Format("%d", position);
  return Literal("");
}

char* GetPosX(Ihandle* e) {
  static Buffer buffer;
  if (auto* canvas = koIsType(e, CANVAS_) ? dynamic_cast<GKCanvas*>(e->native) : nullptr)
    return buffer.Format("%d", canvas->HBar() ? koTruncateCoordinate(canvas->HBar()->position) : 0);
  return Literal("");
}

// One of the widget's x, y, width, height: "0" without a widget.
template <int kIndex>
char* GetGeometry(Ihandle* e) {
  // Each instantiation of the template has its own static, so the texts for X, Y, W and H can be
  // held side by side.
  static Buffer buffer;
  if (!e->native) return Literal("0");
  float v[4] = {0, 0, 0, 0};
  e->native->GetPosition(&v[0], &v[1]);
  e->native->GetSize(&v[2], &v[3]);
  // kIndex picks from x, y, width, height in that order. The position includes the parent's, as
  // koPlaceWidget adds it: x 10 in a plain parent at 100 reads "110".
  return buffer.Format("%d", koTruncateCoordinate(v[kIndex]));
}

char* DefaultImMargin(Ihandle*) { return Literal("2"); }

char* GetCaret(Ihandle* e) {
  static Buffer buffer;
  auto* edit = koIsOneOf(e, {TEXT_, MULTILINE_}) ? dynamic_cast<GKEdit*>(e->native) : nullptr;
  return edit ? buffer.Format("%u", static_cast<unsigned>(edit->Caret())) : nullptr;
}

char* GetSelectedText(Ihandle* e) {
  if (!IUP_CHECK("ko_get", e != nullptr)) return nullptr;
  if (!e->native || !koIsOneOf(e, {MULTILINE_, TEXT_, LIST_})) return nullptr;
  const char* text = WidgetText(e->native);
  return const_cast<char*>(text ? text : "");
}

char* GetDrawSize(Ihandle* e) {
  static Buffer buffer;
  if (!IUP_CHECK("ko_get", e != nullptr)) return nullptr;
  // As with RASTERSIZE, nothing is answered while mapping is under way, since the widget may not
  // have its laid-out size yet.
  if (!e->native || !koIsType(e, CANVAS_) || Mapping(e)) return nullptr;
  int w = 0, h = 0;
  WidgetSize(e->native, &w, &h);
  return buffer.Format("%dx%d", w, h);
}

// The returned pointer is the widget's address, not text: it must never be read as a string. CONID
// gives the same address in printable form.
char* GetWid(Ihandle* e) { return reinterpret_cast<char*>(e->native); }

char* GetConId(Ihandle* e) {
  static Buffer buffer;
  return buffer.Format("%p", static_cast<void*>(e->native));
}

char* GetTabStop(Ihandle* e) {
  if (!e->native) return nullptr;
  // koRegisterWindow sets this flag from TABSTOP, and leaves it as the widget was made when the
  // attribute is neither on nor off.
  return Literal((e->native->flags & WNDFLAG_TABSTOP) ? "YES" : "NO");
}

char* GetProtected(Ihandle* e) {
  auto* edit = koIsType(e, TEXT_) ? dynamic_cast<GKiupEdit*>(e->native) : nullptr;
  if (!edit) return nullptr;
  return Literal(edit->protectedText ? "YES" : "NO");
}

char* GetTextWidth(Ihandle* e) {
  static Buffer buffer;
  auto* label = koIsType(e, LABEL_) ? dynamic_cast<GKLabel*>(e->native) : nullptr;
  if (!label || !label->Text()) return nullptr;
  return buffer.Format("%d", koTruncateCoordinate(label->Text()->GetTextWidth()));
}

// A row with four nulls, such as TITLE, answers null from both lookups, just as an unlisted name
// does.
constexpr GetterRow kGetters[] = {
    {"SIZE", GetRasterSize, nullptr, nullptr},
    {"RASTERSIZE", GetRasterSize, nullptr, nullptr},
    {"EXPAND", nullptr, nullptr, DefaultExpand},
    {"VISIBLE", GetVisible, nullptr, nullptr},
    {"ACTIVE", GetActive, "YES", nullptr},
    {"VALUE", GetValue, nullptr, nullptr},
    {"TITLE", nullptr, nullptr, nullptr},
    {"MULTIPLE", nullptr, "NO", nullptr},
    {"IMAGE", nullptr, nullptr, nullptr},
    {"BGCOLOR", nullptr, nullptr, DefaultBgColor},
    {"FGCOLOR", GetFgColor, nullptr, nullptr},
    {"BORDER", nullptr, "YES", nullptr},
    {"FULLSCREEN", AlwaysNull, nullptr, nullptr},
    {"CURSOR", nullptr, "ARROW", nullptr},
    {"NC", nullptr, "32767", nullptr},
    {"POSY", GetPosY, "0.0", nullptr},
    {"POSX", GetPosX, "0.0", nullptr},
    {"VERTICAL", nullptr, "NO", nullptr},
    {"MIN", nullptr, "0.0", nullptr},
    {"MAX", nullptr, "1.0", nullptr},
    {"XMIN", nullptr, "0.0", nullptr},
    {"XMAX", nullptr, "1.0", nullptr},
    {"YMAX", nullptr, "1.0", nullptr},
    {"YMIN", nullptr, "0.0", nullptr},
    {"DY", nullptr, "0.1", nullptr},
    {"DX", nullptr, "0.1", nullptr},
    {"SCROLLBAR", nullptr, "NO", nullptr},
    {"FONT", AlwaysNull, nullptr, nullptr},
    {"X", GetGeometry<0>, nullptr, nullptr},
    {"Y", GetGeometry<1>, nullptr, nullptr},
    {"W", GetGeometry<2>, nullptr, nullptr},
    {"H", GetGeometry<3>, nullptr, nullptr},
    {"IMMARGIN", nullptr, nullptr, DefaultImMargin},
    {"CARET", GetCaret, nullptr, nullptr},
    {"SELECTEDTEXT", GetSelectedText, nullptr, nullptr},
    {"SELECTION", AlwaysNull, nullptr, nullptr},
    {"DRAWSIZE", GetDrawSize, nullptr, nullptr},
    {"WID", GetWid, nullptr, nullptr},
    {"CONID", GetConId, nullptr, nullptr},
    {"TABSTOP", GetTabStop, nullptr, nullptr},
    {"PROTECTED", GetProtected, nullptr, nullptr},
    {"TEXTWIDTH", GetTextWidth, nullptr, nullptr},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kGetters) == 42);

const GetterRow* FindGetter(const char* name) {
  // iupStrEqualNoCase returns 0 for a match, as strcmp does, so "posx" finds POSX.
  for (const GetterRow& row : kGetters)
    if (iupStrEqualNoCase(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace getters
}  // namespace

char* koEngineGetAttribute(Ihandle* e, const char* name) {
  // Most getters use the element without testing it, so this check is what lets them do so.
  if (!e || !name) return nullptr;
  const getters::GetterRow* row = getters::FindGetter(name);
  return row && row->get ? row->get(e) : nullptr;
}

char* koEngineGetDefaultAttribute(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  const getters::GetterRow* row = getters::FindGetter(name);
  if (!row) return nullptr;
  // A default function wins over a default text. ACTIVE on an unmapped element shows the split:
  // the live lookup gives null, this one "YES".
  return row->defaultGet ? row->defaultGet(e) : const_cast<char*>(row->defaultText);
}

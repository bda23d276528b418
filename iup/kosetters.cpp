// The native setters: attribute changes of the built-in elements turned into
// changes of their widgets.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/widgets/gkbutton.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gklistbox.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/gwindow.h"
#include "gk/widgets/windowdisposal.h"
#include "iup/elementref.h"
#include "iup/giupdialog.h"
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
#include "iup/kocolor.h"
#include "iup/kocreators.h"
#include "iup/konative.h"
#include "iup/konativefont.h"
#include "iup/komap.h"
#include "iup/komaps.h"
#include "iup/koprops.h"
#include "iup/kovalues.h"
#include "iup/kotypes.h"
#include "iup/kowalk.h"

namespace {
namespace setters {

using Setter = void (*)(Ihandle*, const char*);

// One row of the dispatch table. The setter gets the element and the value text just as
// koEngineSetAttribute received them, so it must itself cope with a null text and with an element
// that has no widget yet.
struct SetterRow {
  const char* name;
  Setter set;
};

// The colour setters leave these element types alone even when they have a widget.
bool IsBoxOrFill(const Ihandle* e) { return koIsOneOf(e, {HBOX_, VBOX_, FILL_}); }

// A decimal number at the start of the text; false when there is none.
bool ReadInt(const char* text, int* out) { return text && iupStrLeadingInt(text, out, nullptr) != 0; }
// Unlike ReadInt this reports no failure: a null text and a text without a number both give 0,
// while "12.5" gives 12.5.
float ReadFloat(const char* text) { return text ? static_cast<float>(std::atof(text)) : 0.0f; }

// Null for other element types, for an element not mapped yet (the cast of a null widget is null)
// and for a widget of another class, so callers need only the one test.
GKEdit* EditOf(Ihandle* e) { return koIsOneOf(e, {TEXT_, MULTILINE_}) ? dynamic_cast<GKEdit*>(e->native) : nullptr; }
GiupDialog* DialogWindowOf(Ihandle* e) { return koIsType(e, DIALOG_) ? dynamic_cast<GiupDialog*>(e->native) : nullptr; }

// SIZE and RASTERSIZE: the other one goes, and a mapped dialog is laid out
// again at its new size.
void Resize(Ihandle* e, const char* other) {
  // The other size is removed even when the dialog has no widget yet; only the new layout needs
  // one, and the widgets are resized only when the layout returns 0.
  if (!koIsType(e, DIALOG_)) return;
  iupTableRemove(e->env, other);
  if (!e->native) return;
  if (iupComputeLayout(e) == 0) koResizeObjects(e);
}
void SetSize(Ihandle* e, const char*) { Resize(e, "RASTERSIZE"); }
void SetRasterSize(Ihandle* e, const char*) { Resize(e, "SIZE"); }

void SetTitle(Ihandle* e, const char* v) {
  GKWnd* w = e->native;
  if (!w) return;
  // These elements carry the text on their own widget. The parent, where there is one, is then
  // told with a command holding the same text pointer.
  if (koIsOneOf(e, {DIALOG_, TOGGLE_, BUTTON_, FRAME_, LABEL_})) {
    koSetPropString(w, WNDPROP_TEXT, v);
    if (w->parent) {
      CmdData data;
      data.SetPointer(v);
      w->parent->HandleCommand(0, WNDCMD_TITLECHANGED, &data);
    }
  } else if (koIsType(e, ITEM_)) {
    // An item has no widget of its own here: its native pointer is cast to the menu, and its
    // number, which must be above 0, picks the row whose label takes the text.
    if (!IUP_CHECK("ko_set", e->number > 0)) return;
    auto* menu = dynamic_cast<GKMenu*>(w);
    GKLabel* label = menu ? menu->FindRowLabel(e->number) : nullptr;
    if (!label) return;
    koSetPropString(label, WNDPROP_TEXT, v);
    menu->SetSize(menu->width, menu->height);
  }
}

void SetAlpha(Ihandle* e, const char* v) {
  if (!e->native || IsBoxOrFill(e)) return;
  // On a label the alpha goes to the foreground colour, on other widgets to the background colour.
  koSetColorAlpha(e->native, koIsType(e, LABEL_) ? WNDPROP_FGCOLOR : WNDPROP_BGCOLOR, v);
}

void SetFgColor(Ihandle* e, const char* v) {
  if (e->native && !IsBoxOrFill(e)) koSetForegroundColor(e->native, v);
}

void SetBgColor(Ihandle* e, const char* v) {
  if (e->native && !IsBoxOrFill(e)) koSetBackgroundColor(e->native, v);
}

void SetAppend(Ihandle* e, const char* v) {
  if (GKEdit* edit = EditOf(e); edit && v) edit->AppendText(v);
}

void SetInsert(Ihandle* e, const char* v) {
  if (GKEdit* edit = EditOf(e); edit && v) edit->InsertText(v);
}

void SetAlignment(Ihandle* e, const char* v) {
  // For a box no widget property changes. The dialog's RASTERSIZE is stored again with the same
  // text, since that attribute's setter is what lays a mapped dialog out; a dialog without a
  // RASTERSIZE is left as it is.
  if (koIsOneOf(e, {HBOX_, VBOX_, ZBOX_})) {
    Ihandle* dialog = IupGetDialog(e);
    const char* raster = dialog ? static_cast<const char*>(iupTableGet(dialog->env, "RASTERSIZE")) : nullptr;
    if (raster) {
      // The stored text is replaced by its own copy: copy it out first.
      const std::string copy(raster);
      IupStoreAttribute(dialog, "RASTERSIZE", copy.c_str());
    }
    return;
  }
  auto* label = koIsType(e, LABEL_) ? dynamic_cast<GKLabel*>(e->native) : nullptr;
  if (!label || !v) return;
  // -1 stands for a word that is none of the three, compared with case; such a word, or the
  // alignment the label already has, ends the setter before any new text layout.
  int32_t code = -1;
  if (std::strcmp(v, "ARIGHT") == 0)
    code = 2;
  else if (std::strcmp(v, "ALEFT") == 0)
    code = 1;
  else if (std::strcmp(v, "ACENTER") == 0)
    code = 0;
  if (code < 0 || code == label->alignment) return;
  label->alignment = code;
  // Moving it to where it is lays its text out again.
  label->SetPosition(label->x, label->y);
}

void SetReadOnly(Ihandle* e, const char* v) {
  // Only the exact text "YES" makes the edit read-only; null, "yes" or "ON" make it writable.
  if (GKEdit* edit = EditOf(e)) edit->readOnly = v && std::strcmp(v, "YES") == 0 ? 1 : 0;
}

void SetImage(Ihandle* e, const char* v) {
  // A null text is passed on too: the property then receives a pointer to a null string pointer,
  // not a null argument.
  if (e->native) koSetPropString(e->native, WNDPROP_IMAGE, v);
}

void SetImInactive(Ihandle* e, const char* v) {
  if (e->native && koIsType(e, BUTTON_)) koSetPropString(e->native, WNDPROP_IMINACTIVE, v);
}

void SetDisabledTextColor(Ihandle* e, const char* v) {
  auto* button = koIsType(e, BUTTON_) ? dynamic_cast<GKButton*>(e->native) : nullptr;
  if (button && v) koParseColor(button->disabledCaptionColor, v);
}

void SetFont(Ihandle* e, const char* v) {
  if (!e->native) return;
  // A null value brings back the default size instead of leaving the last one in place.
  if (!v) {
    koSetPropFloat(e->native, WNDPROP_FONTSIZE, koDefaultFontSize());
    return;
  }
  // A text that is no number would set a font of no height: it is left out.
  int size = 0;
  if (ReadInt(v, &size)) koSetPropFloat(e->native, WNDPROP_FONTSIZE, static_cast<float>(size));
}

void SetUV(Ihandle* e, const char* v) {
  GKWnd* w = e->native;
  float rect[4];
  // A text that koParseUV rejects leaves the widget's present rectangle alone, and rect is not
  // read after that.
  if (!w || !koParseUV(v, rect)) return;
  if (koIsType(e, LABEL_)) {
    auto* icon = dynamic_cast<GKIcon*>(w);
    // The cast also succeeds for classes derived from GKIcon, so the kind is tested as well to
    // reach plain icons only.
    if (icon && w->kind == WNDKIND_ICON) icon->SetTextureRect(rect[0], rect[1], rect[2], rect[3]);
  } else if (koIsOneOf(e, {BUTTON_, TOGGLE_})) {
    if (auto* button = dynamic_cast<GKButton*>(w)) koSetFrameRect(button->Frame(), rect);
  } else if (koIsOneOf(e, {TEXT_, MULTILINE_})) {
    if (auto* edit = dynamic_cast<GKEdit*>(w)) koSetFrameRect(edit->Frame(), rect);
  } else if (koIsType(e, FRAME_)) {
    if (auto* panel = dynamic_cast<GKSegmentedIcon*>(w)) koSetFrameRect(*panel, rect);
  } else if (koIsType(e, LIST_)) {
    GKListBox* box = dynamic_cast<GKListBox*>(w);
    // A text list box keeps its frame on an inner list box, so the rectangle goes to that one;
    // other lists are used directly.
    if (auto* texts = dynamic_cast<GKTextListbox*>(w)) box = texts->Box();
    if (box && box->Frame()) koSetFrameRect(*box->Frame(), rect);
  }
}

void SetVisibleItems(Ihandle* e, const char* /*v*/) {
  auto* combo = koIsType(e, LIST_) ? dynamic_cast<GKCombo*>(e->native) : nullptr;
  if (!combo || iupGetBoolean(e, "DROPDOWN") != 1) return;
  // The count is read back from the element, not from the passed text. Anything below 1 gives 30
  // rows: 0 becomes 30, while 5 stays 5.
  const int rows = IupGetInt(e, "VISIBLE_ITEMS");
  combo->maxRows = rows < 1 ? 30 : rows;
}

// Fills MARGIN's row in the table: the name is known there, but setting it changes no widget.
void Nothing(Ihandle*, const char*) {}

void SetImMouseOver(Ihandle* e, const char* v) {
  if (e->native) koSetPropString(e->native, WNDPROP_IMMOUSEOVER, v);
}
// Sets the same widget property as IMINACTIVE, but for any element with a widget, not just
// buttons; whichever of the two is set last holds.
void SetImDisabled(Ihandle* e, const char* v) {
  if (e->native) koSetPropString(e->native, WNDPROP_IMINACTIVE, v);
}
void SetImPressed(Ihandle* e, const char* v) {
  if (e->native) koSetPropString(e->native, WNDPROP_IMPRESS, v);
}

void SetPosX(Ihandle* e, const char* v) {
  auto* canvas = koIsType(e, CANVAS_) ? dynamic_cast<GKCanvas*>(e->native) : nullptr;
  if (canvas && v && canvas->HBar()) canvas->HBar()->SetPos(ReadFloat(v));
}

void SetPosY(Ihandle* e, const char* v) {
  if (!e->native || !v) return;
  // A list takes a whole number as its value property, a canvas a float for its vertical scroll
  // bar.
  if (koIsType(e, LIST_)) {
    int position = 0;
    ReadInt(v, &position);
    koSetPropInt(e->native, WNDPROP_VALUE, position);
  } else if (auto* canvas = koIsType(e, CANVAS_) ? dynamic_cast<GKCanvas*>(e->native) : nullptr) {
    if (canvas->VBar()) canvas->VBar()->SetPos(ReadFloat(v));
  }
}

void SetNc(Ihandle* e, const char* v) {
  GKEdit* edit = EditOf(e);
  int limit = 0;
  // A text without a leading number leaves the present limit in force.
  if (edit && ReadInt(v, &limit)) koSetPropInt(edit, WNDPROP_MAXCHARS, limit);
}

void SetCaret(Ihandle* e, const char* v) {
  GKEdit* edit = EditOf(e);
  int at = 0;
  if (!edit || !ReadInt(v, &at)) return;
  koSetPropInt(edit, WNDPROP_CARET, at);
  edit->UpdateCaret();
}

void SetScroll(Ihandle* e, const char* v) {
  if (!e->native || !v) return;
  struct Code {
    const char* name;
    int32_t code;
  };
  // Each word maps to a command sent straight to the widget with empty data; a word not listed
  // sends nothing.
  static constexpr Code kCodes[] = {{"PAGEUP", WNDCMD_PAGEUP}, {"PAGEDOWN", WNDCMD_PAGEDOWN},
                                    {"LINEUP", WNDCMD_LINEUP}, {"LINEDOWN", WNDCMD_LINEDOWN},
                                    {"TOP", WNDCMD_TOP},       {"BOTTOM", WNDCMD_BOTTOM}};
  for (const Code& c : kCodes) {
    // The comparison returns 0 for equal texts, as strcmp does, but ignores case: "pageup" matches
    // too.
    if (iupStrEqualNoCase(v, c.name) == 0) {
      const CmdData none;
      e->native->HandleCommand(0, c.code, &none);
      return;
    }
  }
}

void SetSegmented(Ihandle* e, const char* v) {
  GKWnd* w = e->native;
  if (!w) return;
  float rect[4];
  if (koIsType(e, LABEL_)) {
    auto* icon = dynamic_cast<GKSegmentedIcon*>(w);
    // A label needs SEGMENTED in its own table as well as a readable text; otherwise its slices
    // stay as they were.
    if (!icon || !iupTableGet(e->env, "SEGMENTED") || !koParseUV(v, rect)) return;
    std::memcpy(icon->slices, rect, sizeof rect);
    icon->SetSize(icon->width, icon->height);
  } else if (koIsOneOf(e, {BUTTON_, TOGGLE_})) {
    auto* button = dynamic_cast<GKButton*>(w);
    if (!button) return;
    // All four numbers must be read. Null, or a text such as "1 2 3", turns segmenting off, so a
    // partly filled rect is never used.
    if (v && std::sscanf(v, "%f %f %f %f", &rect[0], &rect[1], &rect[2], &rect[3]) == 4)
      button->SetSegmented(rect);
    else
      koSetPropInt(button, WNDPROP_SEGMENTED, 0);
  } else if (GKEdit* edit = EditOf(e)) {
    if (koParseUV(v, rect))
      edit->SetSegmented(rect);
    else
      koSetPropInt(edit, WNDPROP_SEGMENTED, 0);
  } else if (koIsType(e, FRAME_)) {
    auto* panel = dynamic_cast<GKSegmentedIcon*>(w);
    if (!panel || !koParseUV(v, rect)) return;
    std::memcpy(panel->slices, rect, sizeof rect);
    panel->UpdateMesh();
  } else if (koIsType(e, LIST_)) {
    // Unlike buttons and edits, a list keeps its present segments when the text can't be read.
    if (!koParseUV(v, rect)) return;
    if (auto* texts = dynamic_cast<GKTextListbox*>(w)) {
      texts->Box()->SetSegmented(rect);
      // The inner box is laid out again over the text list's own rectangle, so that its place and
      // size stay those of the outer widget.
      texts->Box()->Layout(texts->x, texts->y, texts->width, texts->height);
    } else if (auto* box = dynamic_cast<GKListBox*>(w)) {
      box->SetSegmented(rect);
    }
  }
}

void SetBlendMode(Ihandle* e, const char* v) {
  if (!e->native || !v) return;
  struct Mode {
    const char* name;
    int32_t mode;
  };
  // The words are matched without regard to case; an unknown one leaves the blend mode unchanged.
  static constexpr Mode kModes[] = {{"ADDITIVE", 3}, {"ALPHA", 33}, {"PREMULTIPLIED", 8193}, {"NONE", 0}};
  for (const Mode& m : kModes) {
    if (iupStrEqualNoCase(v, m.name) == 0) {
      koSetPropInt(e->native, WNDPROP_BLENDMODE, m.mode);
      return;
    }
  }
}

void SetMouseClickSound(Ihandle* e, const char* v) {
  if (e->native && koIsOneOf(e, {BUTTON_, TOGGLE_})) koSetPropString(e->native, WNDPROP_CLICKSOUND, v);
}

void SetTabStop(Ihandle* e, const char* v) {
  GKWnd* w = e->native;
  if (!w) return;
  // koParseBoolean gives -1 for null or an unknown word, so those clear the tab stop just as "NO"
  // does; the widget's other flags are kept.
  const bool on = koParseBoolean(v) == 1;
  w->SetFlags(on ? (w->flags | WNDFLAG_TABSTOP) : (w->flags & ~static_cast<uint32_t>(WNDFLAG_TABSTOP)));
}

void SetCanvasLines(Ihandle* e, const char* v) {
  if (auto* canvas = koIsType(e, CANVAS_) ? dynamic_cast<GKCanvas*>(e->native) : nullptr) canvas->SetLines(v);
}

void Set3DPosition(Ihandle* e, const char* v) {
  if (GiupDialog* window = DialogWindowOf(e)) {
    // Cleared before parsing, so that nothing of the old position outlasts a text that doesn't
    // fill every coordinate.
    window->position3D = {};
    ParseVec3(window->position3D, v);
  }
}

void Set3DOrientation(Ihandle* e, const char* v) {
  GiupDialog* window = DialogWindowOf(e);
  if (!window) return;
  Quat q;
  // With a null text the quaternion stays as constructed, and the dialog goes back to that
  // orientation.
  if (v) ParseQuatNormalized(q, v);
  koSetDialogOrientation(window, q);
}

void Set3DScale(Ihandle* e, const char* v) {
  GiupDialog* window = DialogWindowOf(e);
  if (!window) return;
  Float3 scale;
  ParseVec3(scale, v);
  // The y scale is stored with its sign turned: 1, 2, 3 becomes 1, -2, 3. Code reading scale3D
  // must allow for that.
  window->scale3D = {scale.x, -scale.y, scale.z};
}

void Set3DAnchorOffset(Ihandle* e, const char* v) {
  if (GiupDialog* window = DialogWindowOf(e)) {
    window->anchorOffset3D = {};
    ParseVec3(window->anchorOffset3D, v);
  }
}

void Set3DAlignment(Ihandle* e, const char* v) {
  if (GiupDialog* window = DialogWindowOf(e)) window->alignment3D = koAlignment3DCode(v);
}

void Set3DMode(Ihandle* e, const char* v) {
  GiupDialog* window = DialogWindowOf(e);
  int mode = 0;
  // A text without a leading number keeps the present mode.
  if (window && ReadInt(v, &mode)) window->mode3D = mode;
}

void SetPopup3D(Ihandle* e, const char* v) {
  // Null keeps the present depth, but a text that is no number sets it to 0.
  if (GiupDialog* window = DialogWindowOf(e); window && v) window->popupDepth = ReadFloat(v);
}

void SetPassword(Ihandle* e, const char*) {
  // The state comes from the element's attribute, not from the passed text, and only a plain yes
  // turns the masking on.
  if (GKEdit* edit = EditOf(e)) edit->SetPassword(iupGetBoolean(e, "PASSWORD") == 1);
}

// Searched from the top with the first match winning, so a name must appear only once.
constexpr SetterRow kSetters[] = {
    {"ACTIVE", koSetActive},
    {"VALUE", koSetValue},
    {"VISIBLE", koSetVisible},
    {"SIZE", SetSize},
    {"TITLE", SetTitle},
    {"ALPHA", SetAlpha},
    {"FGCOLOR", SetFgColor},
    {"BGCOLOR", SetBgColor},
    {"APPEND", SetAppend},
    {"INSERT", SetInsert},
    {"ALIGNMENT", SetAlignment},
    {"READONLY", SetReadOnly},
    {"IMAGE", SetImage},
    {"IMINACTIVE", SetImInactive},
    {"DISABLEDTEXTCOLOR", SetDisabledTextColor},
    {"RASTERSIZE", SetRasterSize},
    {"FONT", SetFont},
    {"UV", SetUV},
    {"VISIBLE_ITEMS", SetVisibleItems},
    {"MARGIN", Nothing},
    {"IMMOUSEOVER", SetImMouseOver},
    {"IMDISABLED", SetImDisabled},
    {"IMPRESSED", SetImPressed},
    {"POSX", SetPosX},
    {"POSY", SetPosY},
    {"NC", SetNc},
    {"CARET", SetCaret},
    {"SCROLL", SetScroll},
    {"SEGMENTED", SetSegmented},
    {"BLENDMODE", SetBlendMode},
    {"REPOPULATELIST", koRepopulateList},
    {"MOUSECLICKSOUND", SetMouseClickSound},
    {"TABSTOP", SetTabStop},
    {"CANVASLINES", SetCanvasLines},
    {"3DPOSITION", Set3DPosition},
    {"3DORIENTATION", Set3DOrientation},
    {"3DSCALE", Set3DScale},
    {"3DANCHOROFFSET", Set3DAnchorOffset},
    {"3DALIGNMENT", Set3DAlignment},
    {"3DMODE", Set3DMode},
    {"POPUP3D", SetPopup3D},
    {"PASSWORD", SetPassword},
};
// The array takes its length from its rows, so a row added or lost stops the build until this
// count is changed with it.
static_assert(std::size(kSetters) == 42);

// Names are compared with case: "font" finds nothing. Null tells the caller to try the name as a
// list row number.
const SetterRow* FindSetter(const char* name) {
  for (const SetterRow& row : kSetters)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

}  // namespace setters
}  // namespace

// Has three answers: 1 for YES or ON, 0 for NO or OFF, in any case, and -1 for null or anything
// else. Callers wanting a plain yes must compare with 1, since -1 counts as true.
int koParseBoolean(const char* text) {
  if (!text) return -1;
  if (iupStrEqualNoCase(text, "YES") == 0 || iupStrEqualNoCase(text, "ON") == 0) return 1;
  if (iupStrEqualNoCase(text, "NO") == 0 || iupStrEqualNoCase(text, "OFF") == 0) return 0;
  return -1;
}

void koEngineSetAttribute(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  // Showing, hiding, values, activity, fonts and list rows walk the
  // element's tree: what they raise runs once they are done.
  const KoWalk walk;
  // The table must be searched before the name is tried as a number: "3DMODE" starts with a digit
  // and would otherwise be taken for row 3.
  const setters::SetterRow* row = setters::FindSetter(name);
  if (!row) {
    // A number past the integer range stops at its end (and so past the
    // rows a list holds) rather than wrapping round to a small one.
    int number = 0;
    if (iupStrLeadingInt(name, &number, nullptr)) koSetListRow(e, number, value);
    return;
  }
  // Setters can run callbacks that destroy the element; this reference then tests false, and the
  // element must not be touched again.
  const ElementRef self(e);
  {
    // The widget stays allocated until the setter is done with it, should
    // the setter put another in its place.
    const WindowDispatchScope scope;
    const KoQuietCommands quiet;
    if (row->set) row->set(e, value);
  }
  // FONT is the only attribute handed down to the children; the others end with the element's own
  // setter.
  if (std::strcmp(name, "FONT") != 0 || !self) return;
  koEachChild(e, [&](Ihandle* child) {
    // A child with a FONT of its own keeps it, and so does everything below it, because the
    // recursion passes only through children without one. With "14" set on a dialog, a box lacking
    // FONT and its labels get 14, but a label storing "10" is skipped. A null value hands the
    // default size down the same way.
    if (!iupTableGet(child->env, name)) koEngineSetAttribute(child, name, value);
  });
}

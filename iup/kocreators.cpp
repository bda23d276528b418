// The widget creators by element type.
#include "iup/kocreators.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gk/gamelog.h"
#include "gk/gimage.h"
#include "gk/gkmalloc.h"
#include "gk/gkvector.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/gdialog.h"
#include "gk/widgets/gkcombo.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gklabel.h"
#include "gk/widgets/gksegmentedicon.h"
#include "gk/widgets/gktextlistbox.h"
#include "gk/widgets/gwindow.h"
#include "gk/widgets/windowdisposal.h"
#include "include/supermaterial.h"
#include "iup/elementref.h"
#include "iup/gkcanvas.h"
#include "iup/gkiupbutton.h"
#include "iup/gkiupedit.h"
#include "iup/gkiuplist.h"
#include "iup/iattrib.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/kocolor.h"
#include "iup/koevents.h"
#include "iup/komap.h"
#include "iup/konaming.h"
#include "iup/konativefont.h"
#include "iup/koprops.h"

namespace {

constexpr float kWhite[4] = {1, 1, 1, 1};
constexpr int32_t kPushButtonStyle = 128;
constexpr int32_t kMultilineMaxChars = 32767;
constexpr int32_t kDefaultDropDownRows = 30;

const char* Get(Ihandle* e, const char* name) { return IupGetAttribute(e, name); }
// Reads past the native defaults and the widget's getter, which Get may answer from. Use it where
// a missing attribute has to be seen as missing, as for the fallback colours and the numbered
// items.
const char* Own(Ihandle* e, const char* name) { return iupGetInheritedAttribute(e, name); }
// Yes and No are not opposites: when iupGetBoolean answers neither 1 nor 0, both are false.
// Callers use No to switch off something that is on unless refused, and Yes for something that is
// off unless asked for.
bool Yes(Ihandle* e, const char* name) { return iupGetBoolean(e, name) == 1; }
bool No(Ihandle* e, const char* name) { return iupGetBoolean(e, name) == 0; }

GKWnd* ParentWindow() { return CurrentMappingParent(); }

// A reused widget moves under the current mapping parent window.
void Reparent(GKWnd* w) {
  // Without a current parent the owner becomes null and no window takes the widget as a child.
  GKWnd* parent = ParentWindow();
  w->owner = parent;
  if (parent) parent->AddChild(w);
}

template <class T>
T* Reused(Ihandle* e) {
  // The cast gives null both on a first mapping and when the element's widget is of another class,
  // for example after a label gained an IMAGE. The creator then makes a new widget, which gets its
  // parent from the constructor.
  T* w = dynamic_cast<T*>(e->native);
  if (w) Reparent(w);
  return w;
}

// The fallback stands in for a missing text, not for a bad one: a text with fewer than three
// numbers goes to koParseColor and comes out opaque black. With neither text nor fallback the
// colour is white.
void ParsedColour(float out[4], const char* text, const char* fallback) {
  if (text)
    koParseColor(out, text);
  else if (fallback)
    koParseColor(out, fallback);
  else
    std::memcpy(out, kWhite, sizeof kWhite);
}

// The texts are compared exactly, case included; a missing or unknown one means 0, no rotation.
int32_t RotationCode(const char* v) {
  if (!v) return 0;
  if (std::strcmp(v, "90") == 0) return 2;
  if (std::strcmp(v, "180") == 0) return 3;
  if (std::strcmp(v, "270") == 0) return 4;
  if (std::strcmp(v, "MIRROR") == 0) return 1;
  return 0;
}

uint32_t FilterFlags(const char* v) {
  if (v && std::strcmp(v, "POINT") == 0) return 0xf0000010u;
  if (v && std::strcmp(v, "ANISO") == 0) return 0xf8000010u;
  if (v && std::strcmp(v, "MIPMAPLINEAR") == 0) return 0xe8000011u;
  return 0xe8000010u;
}

float AsFloat(const char* v) { return v ? static_cast<float>(std::atof(v)) : 0.0f; }
int AsInt(const char* v) { return v ? std::atoi(v) : 0; }

// The item a 1-based number names, counted from 0; the lowest integer a
// script may give does not overflow.
int32_t ItemOf(const char* oneBased) {
  int n = 0;
  iupStrLeadingInt(oneBased, &n, nullptr);
  // The text "3" gives 2. The subtraction runs in 64 bits, so the lowest 32-bit integer can be
  // reduced by one before the result is narrowed.
  return iupClampSize(int64_t{n} - 1);
}

// Reads the margins without touching a widget. One of the two attributes is enough to set the
// flag, and the other then counts as 0: MARGINX "4" alone gives 4 and 0. With neither, callers
// leave the widget's own margins alone.
void ApplyMargins(Ihandle* e, float* mx, float* my, bool* any) {
  const char* x = Get(e, "MARGINX");
  const char* y = Get(e, "MARGINY");
  *any = x || y;
  *mx = AsFloat(x);
  *my = AsFloat(y);
}

// The numbered items "1", "2", ... up to the first missing one.
template <class Add>
void ForEachItem(Ihandle* e, Add add) {
  // A gap ends the list: with "1", "2" and "4" set, two items are added. The item's text is handed
  // over straight from the attribute store, so add must not change the element's attributes while
  // it uses it.
  for (int i = 1;; ++i) {
    const std::string key = std::to_string(i);
    const char* item = Own(e, key.c_str());
    if (!item) break;
    add(item);
  }
}

// Pairs an attribute name with the property id that koApplyScrollbarImages sets from it; a further
// scroll-bar image needs just a row in the table.
struct ScrollImage {
  const char* name;
  int32_t id;
};
constexpr ScrollImage kScrollImages[] = {
    {"IMAGESCROLLTHUMB", 53},       {"IMAGESCROLLBACKGROUND", 52},   {"IMAGESCROLLUP", 32},
    {"IMPRESSEDSCROLLUP", 33},      {"IMINACTIVESCROLLUP", 34},      {"IMMOUSEOVERSCROLLUP", 35},
    {"IMAGESCROLLDOWN", 37},        {"IMPRESSEDSCROLLDOWN", 38},     {"IMINACTIVESCROLLDOWN", 39},
    {"IMMOUSEOVERSCROLLDOWN", 40},  {"IMAGESCROLLRIGHT", 47},        {"IMPRESSEDSCROLLRIGHT", 48},
    {"IMINACTIVESCROLLRIGHT", 49},  {"IMMOUSEOVERSCROLLRIGHT", 50},  {"IMAGESCROLLLEFT", 42},
    {"IMPRESSEDSCROLLLEFT", 43},    {"IMINACTIVESCROLLLEFT", 44},    {"IMMOUSEOVERSCROLLLEFT", 45},
};

}  // namespace

void koSetFrameRect(GKSegmentedIcon& frame, const float rect[4]) {
  std::memcpy(frame.texRect, rect, sizeof frame.texRect);
  frame.UpdateMesh();
}

// The match is exact, and the fallback carries each widget's habit: buttons pass 0 and are
// centred, labels and multiline edits pass 1 and start at the left.
int32_t koAlignmentCode(const char* v, int32_t fallback) {
  if (!v) return fallback;
  if (std::strcmp(v, "ARIGHT") == 0) return 2;
  if (std::strcmp(v, "ACENTER") == 0) return 0;
  if (std::strcmp(v, "ALEFT") == 0) return 1;
  return fallback;
}

void koApplyScrollbarImages(Ihandle* e, GKWnd* w) {
  if (!e || !w) return;
  // Absent attributes are skipped, not cleared, so the widget keeps the image it already has for
  // them.
  for (const ScrollImage& image : kScrollImages)
    if (const char* value = Get(e, image.name)) koSetPropString(w, image.id, value);
  if (const char* width = Get(e, "SCROLLBARWIDTH")) koSetPropFloat(w, WNDPROP_SCROLLBARWIDTH, AsFloat(width));
}

void koSetListMargins(GKTextListbox* list, float mx, float my) {
  if (!list) return;
  GKListBox* box = list->Box();
  box->marginX = mx;
  box->marginY = my;
  // The rectangle is the list's present one; laying it out again is what makes the new margins
  // count.
  box->Layout(list->x, list->y, list->width, list->height);
}

// The image's bytes are one per pixel whatever DEPTH says: an 8-bit texture
// of width x height reads that many of the element's bytes. The texture is
// made from a copy, since a driver may take the pixels it is handed (a
// recording proxy keeps them until its upload and frees them then): the
// element's bytes stay its own, freed once with it, and whatever the driver
// leaves of the copy goes with the image record here. WIDTH and HEIGHT are
// attributes a script may change later: a size needing more bytes than the
// element holds makes no texture.
SuperTexture* koGetImageTexture(Ihandle* e, uint32_t flags) {
  if (!e || e->type != IMAGE_) return nullptr;
  // The cache is asked before the size and the flags are looked at. The load flags therefore
  // matter for the call that makes the texture; later calls get that same texture whatever flags
  // they pass.
  if (auto* cached = static_cast<SuperTexture*>(iupTableGet(e->env, "CACHED_TEXTURE"))) return cached;
  if (!g_supervisor || !e->data) return nullptr;
  const int32_t width = IupGetInt(e, "WIDTH");
  const int32_t height = IupGetInt(e, "HEIGHT");
  if (width <= 0 || height <= 0) return nullptr;
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the check below. Both
  // factors are positive here, so the casts lose nothing.
  const uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // This bounds the memcpy below, which reads exactly count bytes from the element. An element
  // holding more bytes than needed is accepted and the rest ignored.
  if (count > e->datasize) {
    LogPrintf(g_game_log, "iup: an image of %dx%d pixels holds only %llu: it shows nothing\n", width, height,
              static_cast<unsigned long long>(e->datasize));
    return nullptr;
  }
  GImage image;
  image.ptr = gkmalloc(static_cast<size_t>(count));
  std::memcpy(image.ptr, e->data, static_cast<size_t>(count));
  image.bitsPerPixel = 8;
  image.shift = 0;
  image.width = width;
  image.height = height;
  image.format = GIMAGE_8bit;
  image.quality = 1;
  image.flags = 0;
  SuperTexture* texture = g_supervisor->CreateTextureFromImage(&image, static_cast<int32_t>(flags), nullptr, nullptr);
  // A record without a driver handle is given back and null is answered. It is not cached, so the
  // next call tries again.
  if (texture && !texture->handle) {
    g_supervisor->ReleaseTexture(texture);
    texture = nullptr;
  }
  // The table stores the bare pointer; koReleaseImageTexture is the counterpart that takes it out
  // and gives the texture back.
  if (texture) iupTableSet(e->env, "CACHED_TEXTURE", texture, IUP_STORE_POINTER);
  return texture;
}

// The first mapping creates the list before the layout has sized it: the
// placement after the layout lays the rows out again at the real width.
void koLayoutControlListRows(Ihandle* e) {
  auto* list = e ? dynamic_cast<GKiupList*>(e->native) : nullptr;
  if (!list) return;
  // The row area can be narrower than the list itself, so its width is preferred; the list's own
  // is used when there is no viewport.
  const GKWnd* rows = list->Viewport() ? list->Viewport() : list;
  const int width = std::max(0, koTruncateCoordinate(rows->width));
  for (Ihandle* child = e->firstchild; child; child = child->brother) {
    // The order matters: the natural size yields the height that the current size then takes over,
    // while the width is forced to the row area's. Placing the widgets comes last because it works
    // from the finished sizes and positions.
    iupSetNaturalSize(child);
    iupSetCurrentSize(child, width, child->naturalh);
    iupSetPosition(child, 0, 0);
    koResizeObjects(child);
  }
}

void koReleaseImageTexture(Ihandle* e) {
  if (!e || e->type != IMAGE_) return;
  auto* texture = static_cast<SuperTexture*>(iupTableGet(e->env, "CACHED_TEXTURE"));
  if (!texture) return;
  // The entry leaves the table before the texture is released, so a lookup cannot find a released
  // texture. A later koGetImageTexture makes a new one.
  iupTableRemove(e->env, "CACHED_TEXTURE");
  if (g_supervisor) g_supervisor->ReleaseTexture(texture);
}

void koCreateButton(Ihandle* e, int x, int y) {
  auto* b = Reused<GKiupButton>(e);
  // A reused button gets just its caption here, a new one takes it in the constructor. The
  // settings that follow are applied to both, so a remapping picks up changed attributes.
  if (b)
    koSetPropString(b, WNDPROP_TEXT, Get(e, "TITLE"));
  else
    b = new GKiupButton(Get(e, "TITLE"), ParentWindow(), ParentWindow(), GKButton::kDefaultImage);
  b->SetCaptionAlignment(koAlignmentCode(Get(e, "ALIGNMENT"), 0));
  b->LayoutCaption();
  b->SetFontSize(koDefaultFontSize());
  koSetPropInt(b, WNDPROP_STYLE, kPushButtonStyle);
  if (No(e, "TABSTOP")) b->SetFlags(b->flags & ~WNDFLAG_TABSTOP);
  float c[4];
  ParsedColour(c, Own(e, "FGCOLOR"), nullptr);
  koSetPropBlock(b, WNDPROP_FGCOLOR, c);
  if (const char* v = Get(e, "DISABLEDTEXTCOLOR")) koParseColor(b->disabledCaptionColor, v);
  if (const char* v = Get(e, "UNDERLINETEXTCOLOR")) {
    koParseColor(c, v);
    koSetPropBlock(b, WNDPROP_HIGHLIGHTCOLOR, c);
    if (b->Caption()) b->Caption()->MarkForRebuild();
  }
  if (const char* v = Get(e, "3DHIGHTLIGHTOFFSET")) {
    float offset[3] = {0, 0, 0};
    ParseFloatList(offset, 3, v);
    koSetPropBlock(b, WNDPROP_HIGHLIGHTOFFSET3D, offset);
  }
  // Glow border, segments, state images, background, UV and mouse-over colour are applied only
  // together with an IMAGE. Without one they are ignored, and a new button keeps the default image
  // it was constructed with.
  if (const char* image = Get(e, "IMAGE")) {
    b->glowBorder = AsFloat(Get(e, "GLOWBORDER"));
    // An IMAGE that is present but empty still enters this branch and is passed on as null.
    koSetPropString(b, WNDPROP_IMAGE, *image ? image : nullptr);
    float rect[4];
    // The else branch is needed on a remapping: it turns segments off again when CENTERUV has been
    // removed or does not hold four numbers.
    if (koParseUV(Get(e, "CENTERUV"), rect))
      b->SetSegmented(rect);
    else
      koSetPropInt(b, WNDPROP_SEGMENTED, 0);
    koSetPropString(b, WNDPROP_IMPRESS, Get(e, "IMPRESS"));
    koSetPropString(b, WNDPROP_IMINACTIVE, Get(e, "IMINACTIVE"));
    koSetPropString(b, WNDPROP_IMMOUSEOVER, Get(e, "IMMOUSEOVER"));
    // BGCOLOR fills both the normal and the fixed background. MOUSEOVERCOLOR further down then
    // replaces the fixed one alone, so it has to stay after this block.
    if (const char* bg = Own(e, "BGCOLOR")) {
      koParseColor(c, bg);
      koSetPropBlock(b, WNDPROP_BGCOLOR, c);
      koSetPropBlock(b, WNDPROP_FIXEDBGCOLOR, c);
    }
    if (koParseUV(Get(e, "UV"), rect)) koSetFrameRect(b->Frame(), rect);
    if (const char* over = Get(e, "MOUSEOVERCOLOR")) {
      koParseColor(c, over);
      koSetPropBlock(b, WNDPROP_FIXEDBGCOLOR, c);
      b->mouseOverColouring = 1;
    }
  }
  // BORDER is a total that is halved in whole numbers: the default 4 gives an inset of 2, and so
  // does 5. A text that is not a number leaves the 4 in place.
  int border = 4;
  if (const char* v = Get(e, "BORDER")) std::sscanf(v, "%d", &border);
  const float inset = static_cast<float>(border / 2);
  // The caption was laid out above with the old inset, so a changed one needs a second layout.
  if (inset != b->frameInset) {
    b->frameInset = inset;
    b->LayoutCaption();
  }
  if (const char* v = Get(e, "HOTKEY")) {
    Ihandle* dialog = IupGetDialog(e);
    const int32_t key = std::atoi(v);
    if (dialog && dialog->type == DIALOG_) {
      if (auto* window = dynamic_cast<GDialog*>(dialog->native)) {
        // Erasing first lets the newest button take over a key another button in the dialog
        // already had; emplace alone would not replace an existing entry of a map. The dialog's
        // widget must exist by now for the key to be entered.
        window->hotkeys.erase(key);
        window->hotkeys.emplace(key, b);
      }
      koSetPropInt(b, WNDPROP_HOTKEY, key);
    }
  }
  if (const char* v = Get(e, "MOUSECLICKSOUND")) koSetPropString(b, WNDPROP_CLICKSOUND, v);
  koRegisterWindow(e, b, x, y);
}

void koCreateToggle(Ihandle* e, int x, int y) {
  auto* t = Reused<GKButton>(e);
  if (t) {
    koSetPropString(t, WNDPROP_TEXT, Get(e, "TITLE"));
    koSetPropString(t, WNDPROP_IMAGE, Get(e, "IMAGE"));
  } else {
    t = new GKButton(Get(e, "TITLE"), ParentWindow(), ParentWindow(), Get(e, "IMAGE"));
  }
  t->SetFontSize(koDefaultFontSize());
  // Registered before the remaining settings because it makes the widget the element's native one,
  // and the VALUE and ACTIVE setters below reach the widget through the element.
  koRegisterWindow(e, t, x, y);
  koSetPropInt(t, WNDPROP_BLENDMODE, kBlendModeAlpha);
  koSetPropInt(t, WNDPROP_STYLE, g_koToggleStyle);
  const std::pair<const char*, int32_t> images[] = {{"IMPRESS", WNDPROP_IMPRESS},
                                                    {"IMINACTIVE", WNDPROP_IMINACTIVE},
                                                    {"IMMOUSEOVER", WNDPROP_IMMOUSEOVER},
                                                    {"IMCHECK", WNDPROP_IMCHECK},
                                                    {"IMCHECKINACTIVE", WNDPROP_IMCHECKINACTIVE}};
  for (const auto& [name, id] : images)
    if (const char* v = Get(e, name)) koSetPropString(t, id, v);
  for (const char* name : {"VALUE", "ACTIVE"}) {
    if (const char* v = Own(e, name)) {
      // The setter gets a copy, so the text stays valid even if the stored value is replaced
      // during the call.
      const std::string copy(v);
      koNative().SetAttribute(e, name, copy.c_str());
    }
  }
  float rect[4];
  if (koParseUV(Get(e, "UV"), rect)) koSetFrameRect(t->Frame(), rect);
  float c[4];
  ParsedColour(c, Own(e, "FGCOLOR"), nullptr);
  koSetPropBlock(t, WNDPROP_FGCOLOR, c);
  if (const char* v = Get(e, "MOUSECLICKSOUND")) koSetPropString(t, WNDPROP_CLICKSOUND, v);
}

namespace {

// Shared by the single-line and multiline creators. Limits, margins, frame, alignment and font go
// in first, then the text, then the caret and the read-only state, then the colours; registration
// comes last.
void CreateEdit(Ihandle* e, int x, int y, bool multiline) {
  auto* t = Reused<GKiupEdit>(e);
  if (!t) t = new GKiupEdit(ParentWindow(), ParentWindow());
  const char* nc = Own(e, "NC");
  // A multiline edit without NC gets the large limit explicitly; a single-line one without NC
  // keeps whatever limit the widget has.
  if (nc || multiline) t->SetMaxLength(nc ? std::atoi(nc) : kMultilineMaxChars);
  if (No(e, "BORDER")) t->SetFlags(t->flags & ~WNDFLAG_BORDER);
  if (const char* v = Get(e, "IMAGE")) koSetPropString(t, WNDPROP_IMAGE, v);
  float mx = 0, my = 0;
  bool margins = false;
  ApplyMargins(e, &mx, &my, &margins);
  if (margins) {
    t->marginX = mx;
    t->marginY = my;
    // The margins are written straight into fields, so the text layout and the scroll range that
    // depend on them are brought up to date by hand.
    t->Layout();
    t->UpdateScrollRange();
  }
  float rect[4];
  if (koParseUV(Own(e, "UV"), rect)) koSetFrameRect(t->Frame(), rect);
  if (koParseUV(Own(e, "CENTERUV"), rect)) {
    t->SetSegmented(rect);
    t->Frame().SetSize(t->Frame().width, t->Frame().height);
  }
  // Alignment is also a plain field; it and the font size are set ahead of the layout below so
  // that one pass takes in both.
  if (multiline) t->TextDraw()->alignment = koAlignmentCode(Get(e, "ALIGNMENT"), 1);
  t->SetFontSize(koDefaultFontSize());
  t->Layout();
  // INDENT chooses the argument, not whether the edit becomes multiline.
  if (multiline) t->SetMultiline(Yes(e, "INDENT"));
  const char* value = Own(e, "VALUE");
  if (multiline)
    t->AppendText(value ? value : "");
  else
    t->SetText(value ? value : "");
  // Done after the text has gone in, so the edit opens with the caret at its start and not
  // wherever filling it left the caret.
  koSetPropInt(t, WNDPROP_CARET, 0);
  t->UpdateCaret();
  // Written both ways, so a remapped edit becomes writable again when READONLY is gone. It follows
  // the initial text.
  t->readOnly = Yes(e, "READONLY") ? 1 : 0;
  if (Yes(e, "PASSWORD")) t->SetPassword(true);
  if (!multiline && Yes(e, "PROTECTED")) t->protectedText = 1;
  if (!multiline && Yes(e, "WANTTAB")) koSetPropInt(t, WNDPROP_WANTTAB, 1);
  t->SetTextColor(kWhite);
  float c[4];
  ParsedColour(c, Own(e, "BORDERCOLOR"), kKoDefaultBorderColor);
  t->SetBorderColor(c);
  // The default box colour "20 50 50 128 +" gives an alpha of 128 / 255, about 0.5. koParseColor
  // does not look at the "+", so no blend mode is set by these two lines.
  ParsedColour(t->normalFrameColor, Own(e, "BOXCOLOR"), kKoDefaultBoxColor);
  ParsedColour(t->highlightFrameColor, Own(e, "MOUSEOVERBOXCOLOR"), kKoDefaultMouseOverBoxColor);
  if (multiline) {
    // A missing SCROLLBARSTYLE is read as 0 and still set.
    if (t->ScrollBar()) koSetPropInt(t->ScrollBar(), WNDPROP_STYLE, AsInt(Own(e, "SCROLLBARSTYLE")));
    koApplyScrollbarImages(e, t);
  }
  koRegisterWindow(e, t, x, y);
}

}  // namespace

void koCreateText(Ihandle* e, int x, int y) { CreateEdit(e, x, y, false); }
void koCreateMultiline(Ihandle* e, int x, int y) { CreateEdit(e, x, y, true); }

// Chooses among three widget classes: IMAGE with a readable SEGMENTED rectangle makes a segmented
// icon, IMAGE alone a plain icon, and no IMAGE a text label. Both icon kinds leave through the
// shared block in the middle, so the text settings at the end concern labels alone.
void koCreateLabel(Ihandle* e, int x, int y) {
  const char* image = Get(e, "IMAGE");
  float rect[4];
  GKWnd* widget = nullptr;
  if (image && koParseUV(Get(e, "SEGMENTED"), rect)) {
    auto* icon = Reused<GKSegmentedIcon>(e);
    if (icon)
      icon->SetImage(image);
    else
      icon = new GKSegmentedIcon(image, ParentWindow(), ParentWindow());
    std::memcpy(icon->slices, rect, sizeof rect);
    if (SuperTexture* texture = icon->Texture()) {
      // The scale is the texture's size in pixels, so it can be taken only once the image is set
      // and a texture exists; otherwise the icon's scale stays as it was.
      icon->scaleX = static_cast<float>(texture->width);
      icon->scaleY = static_cast<float>(texture->height);
    }
    icon->SetSize(icon->width, icon->height);
    if (koParseUV(Own(e, "UV"), rect)) koSetFrameRect(*icon, rect);
    widget = icon;
  } else if (image) {
    auto* icon = Reused<GKIcon>(e);
    if (!icon) icon = new GKIcon(nullptr, ParentWindow(), ParentWindow());
    const uint32_t flags = FilterFlags(Get(e, "FILTER"));
    // IMAGE may name an image element, whose pixels then supply the texture, or else is passed on
    // as the image's own name. An image element that yields no texture hands the icon null.
    Ihandle* element = koNamedElement("IMAGE", image);
    if (element && element->type == IMAGE_)
      icon->SetTexture(koGetImageTexture(element, flags));
    else
      icon->SetImage(image, static_cast<int32_t>(flags));
    if (koParseUV(Get(e, "UV"), rect)) icon->SetTextureRect(rect[0], rect[1], rect[2], rect[3]);
    widget = icon;
  }
  if (widget) {
    koSetPropInt(widget, WNDPROP_STYLE, RotationCode(Get(e, "ROTATION")));
    koSetPropInt(widget, WNDPROP_BLENDMODE, kBlendModeAlpha);
    koRegisterWindow(e, widget, x, y);
    return;
  }
  auto* label = Reused<GKLabel>(e);
  if (label)
    koSetPropString(label, WNDPROP_TEXT, Get(e, "TITLE"));
  else
    label = new GKLabel(Get(e, "TITLE") ? Get(e, "TITLE") : "", ParentWindow(), ParentWindow());
  koSetPropFloat(label, WNDPROP_FONTSIZE, koDefaultFontSize());
  const int32_t alignment = koAlignmentCode(Get(e, "ALIGNMENT"), 1);
  // The position is set again to the same coordinates because the alignment field alone does not
  // move the text; an unchanged alignment needs no such step.
  if (alignment != label->alignment) {
    label->alignment = alignment;
    label->SetPosition(label->x, label->y);
  }
  if (CTextDraw* text = label->Text()) {
    // Wrapping is on unless WORDWRAP is refused outright. The flag is changed directly in the text
    // object, so it has to be marked for rebuild afterwards.
    if (No(e, "WORDWRAP"))
      text->textFlags &= ~CTextDraw::kWordWrap;
    else
      text->textFlags |= CTextDraw::kWordWrap;
    text->MarkForRebuild();
  }
  // Unlike ParsedColour, this path ignores an FGCOLOR with fewer than three numbers: the label
  // keeps its colour and does not turn black.
  if (const char* fg = Own(e, "FGCOLOR"))
    koSetForegroundColor(label, fg);
  else
    label->SetFgColor(kWhite);
  koRegisterWindow(e, label, x, y);
}

void koCreateFrame(Ihandle* e, int x, int y) {
  auto* panel = Reused<GWindow>(e);
  if (!panel) panel = new GWindow(ParentWindow(), ParentWindow());
  const char* segmented = Own(e, "SEGMENTED");
  const char* value = Own(e, "VALUE");
  if (value) {
    const int v = std::atoi(value);
    // VALUE packs two numbers: the bits above the lowest are the panel style, the lowest bit is
    // the second argument. "9" gives 4 and 1; "8" gives 4 and 0, the same as the default panel
    // below.
    panel->SetPanelStyle(v >> 1, v & 1, true);
  }
  float rect[4];
  if (!segmented || !koParseUV(segmented, rect)) {
    // The default panel: the display frame, 18, 12, 8 and 8 pixels wide.
    if (!value) panel->SetPanelStyle(4, 0, true);
    koRegisterWindow(e, panel, x, y);
    return;
  }
  panel->style = RotationCode(Get(e, "ROTATION"));
  panel->drawCentre = !No(e, "DRAWCENTER");
  // The old texture is dropped before IMAGE is applied, so the Texture() test below does not see
  // one left from an earlier mapping.
  panel->SetTexture(nullptr);
  std::memcpy(panel->slices, rect, sizeof rect);
  koSetPropString(panel, WNDPROP_IMAGE, Get(e, "IMAGE"));
  float border[4] = {0, 0, 0, 0};
  // BORDER counts only with all four numbers; a shorter one is treated as missing, and the values
  // it did give are overwritten below.
  const bool borderValid = ParseFloatList(border, 4, Own(e, "BORDER")) == 4;
  if (SuperTexture* texture = panel->Texture()) {
    const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
    koSetPropFloat(panel, WNDPROP_SLICEWIDTH, w);
    koSetPropFloat(panel, WNDPROP_SLICEHEIGHT, h);
    // The widths follow from the slice rectangle, which is in fractions of the texture. With "0.25
    // 0.25 0.75 0.75" on a 64 x 32 texture they are 16, 8, 16 and 8 pixels: left, top, right,
    // bottom.
    if (!borderValid) {
      border[0] = rect[0] * w;
      border[1] = rect[1] * h;
      border[2] = (1 - rect[2]) * w;
      border[3] = (1 - rect[3]) * h;
    }
  } else if (!borderValid) {
    std::memset(border, 0, sizeof border);
  }
  std::memcpy(panel->margins, border, sizeof border);
  koRegisterWindow(e, panel, x, y);
}

// Picks one of three widgets, tested in this order: a control list when the element has children
// or CONTROL is set, a combo for DROPDOWN, else a text list. Children therefore win over DROPDOWN.
// The margins are read once up front for all three.
void koCreateList(Ihandle* e, int x, int y) {
  float c[4];
  float mx = 0, my = 0;
  bool margins = false;
  ApplyMargins(e, &mx, &my, &margins);
  if (e->firstchild || Yes(e, "CONTROL")) {
    auto* list = Reused<GKiupList>(e);
    if (list)
      list->ClearRows();
    else
      list = new GKiupList(ParentWindow(), ParentWindow());
    ParsedColour(c, Own(e, "BORDERCOLOR"), kKoDefaultBorderColor);
    list->SetBorderColor(c);
    koApplyScrollbarImages(e, list);
    // Registered before the rows are mapped: the checks in the loop compare the element's native
    // widget with this list, and they would refuse every row otherwise.
    koRegisterWindow(e, list, x, y);
    if (const char* v = Get(e, "IMAGE")) koSetPropString(list, WNDPROP_IMAGE, v);
    if (margins) {
      list->marginX = mx;
      list->marginY = my;
      list->Layout(list->x, list->y, list->width, list->height);
    }
    const ElementRef self(e);
    koEachChild(e, [&](Ihandle* child) {
      // A row's mapping calls out (a control class's methods): the list's
      // widget and the row are looked at again.
      if (e->native != list) return;
      const ElementRef row(child);
      koMap(child);
      if (!self || e->native != list) return;
      child = koStillChild(self, row);
      // Inserting at the row count appends, which keeps the rows in the order of the children. A
      // child that has moved away or got no widget adds no row.
      if (child && child->native) list->InsertRow(child->native, list->RowCount());
    });
    // Returning from the callback ends the visit of one child, not this function, so the same
    // check is repeated before the element is used again.
    if (!self || e->native != list) return;
    koLayoutControlListRows(e);
    return;
  }
  if (Yes(e, "DROPDOWN")) {
    auto* combo = Reused<GKCombo>(e);
    if (combo)
      combo->RemoveAllItems();
    else
      combo = new GKCombo(ParentWindow(), ParentWindow());
    koSetPropFloat(combo, WNDPROP_FONTSIZE, koDefaultFontSize());
    combo->Layout();
    koSetPropBlock(combo, WNDPROP_FGCOLOR, kWhite);
    ParsedColour(c, Own(e, "SELCOLOR"), kKoDefaultSelColor);
    GKTextListbox* list = combo->DropDown() ? combo->DropDown()->List() : nullptr;
    if (list) {
      std::memcpy(list->selectionColor, c, sizeof c);
      // A combo's list uses SELCOLOR with and without focus; UNFOCUSEDSELCOLOR is read for the
      // plain text list alone.
      std::memcpy(list->selectionColorUnfocused, c, sizeof c);
    }
    ParsedColour(c, Own(e, "BORDERCOLOR"), kKoDefaultBorderColor);
    if (list) list->Box()->SetBorderColor(c);
    combo->SetBorderColor(c);
    std::memcpy(combo->borderColor, c, sizeof c);
    if (const char* v = Own(e, "FOCUSEDBORDERCOLOR")) koParseColor(combo->focusedBorderColor, v);
    if (const char* v = Get(e, "IMAGE")) koSetPropString(combo, WNDPROP_IMAGE, v);
    if (margins && list) koSetListMargins(list, mx, my);
    const int rows = IupGetInt(e, "VISIBLE_ITEMS");
    // A VISIBLE_ITEMS of 0 or below gives 30 rows.
    combo->maxRows = rows < 1 ? kDefaultDropDownRows : rows;
    ForEachItem(e, [&](const char* item) { combo->AddItem(item); });
    const char* value = Own(e, "VALUE");
    // VALUE counts from 1, so "3" makes item 2 current; without VALUE it is the first item. The
    // field is written directly, and ShowCurrent then brings the display in line, which needs the
    // items added above.
    combo->current = value ? ItemOf(value) : 0;
    combo->ShowCurrent();
    koApplyScrollbarImages(e, combo);
    koRegisterWindow(e, combo, x, y);
    return;
  }
  // WORDWRAPINDENT takes precedence when both wrap attributes are set.
  const int32_t wrap = Yes(e, "WORDWRAPINDENT") ? 3 : (Yes(e, "WORDWRAP") ? 1 : 0);
  const bool multiple = Yes(e, "MULTIPLE");
  auto* list = Reused<GKTextListbox>(e);
  if (list) {
    // Exchanges the multiple-selection bit and leaves the other style bits as they are.
    list->listStyle = (list->listStyle & ~GKTextListbox::kMultiple) | (multiple ? GKTextListbox::kMultiple : 0);
    list->RemoveAllItems();
  } else {
    // The style holds the multiple flag in its lowest bit and the wrap mode above it: word wrap
    // with multiple selection is 1 * 2 + 1 = 3, indented wrap without it is 6.
    list = new GKTextListbox(wrap * 2 + (multiple ? 1 : 0), ParentWindow(), ParentWindow());
  }
  std::memcpy(list->textColor, kWhite, sizeof kWhite);
  ParsedColour(list->selectionColor, Own(e, "SELCOLOR"), kKoDefaultSelColor);
  ParsedColour(list->selectionColorUnfocused, Own(e, "UNFOCUSEDSELCOLOR"), kKoDefaultUnfocusedSelColor);
  ParsedColour(c, Own(e, "BORDERCOLOR"), kKoDefaultBorderColor);
  list->Box()->SetBorderColor(c);
  if (const char* v = Get(e, "IMAGE")) koSetPropString(list, WNDPROP_IMAGE, v);
  if (margins) koSetListMargins(list, mx, my);
  int cw = 0, ch = 0;
  koGetCharSize(e, &cw, &ch);
  // The character height of the element's font becomes the font size, set before the items go in.
  list->Box()->SetFontSize(static_cast<float>(ch));
  ForEachItem(e, [&](const char* item) { list->AddItem(item); });
  if (const char* value = Own(e, "VALUE")) {
    if (multiple) {
      // In a multiple list VALUE is a row of marks, one per item: "+-+" selects items 0 and 2. The
      // loop stops at the shorter of the text and the list, so surplus marks do no harm. In a
      // single list VALUE is a 1-based number instead.
      for (int i = 0; value[i] && i < list->ItemCount(); ++i)
        if (value[i] == '+') list->SetItemSelected(i, true);
    } else {
      list->Select(ItemOf(value));
    }
  }
  koApplyScrollbarImages(e, list);
  koRegisterWindow(e, list, x, y);
}

void koCreateCanvas(Ihandle* e, int x, int y) {
  const char* bars = Get(e, "SCROLLBAR");
  const bool both = bars && std::strcmp(bars, "YES") == 0;
  const bool horizontal = both || (bars && std::strcmp(bars, "HORIZONTAL") == 0);
  const bool vertical = both || (bars && std::strcmp(bars, "VERTICAL") == 0);
  // The border is there unless BORDER is refused; the bars have to be asked for by SCROLLBAR,
  // whose words are matched exactly.
  uint32_t parts = No(e, "BORDER") ? 0 : GKCanvas::kBorder;
  if (horizontal) parts |= GKCanvas::kHorizontalBar;
  if (vertical) parts |= GKCanvas::kVerticalBar;
  // The parts are fixed when the canvas is made: a remapping makes it anew.
  if (GKWnd* old = e->native) {
    // Unregistered while the widget still exists, then disposed of. The pointer is cleared so that
    // attribute reads before the new registration do not reach the old widget.
    koUnregisterWindow(old);
    DisposeWindow(old);
    e->native = nullptr;
  }
  auto* canvas = new GKCanvas(parts, ParentWindow());
  if (const char* size = Own(e, "SCROLLBARSIZE")) canvas->scrollBarWidth = AsFloat(size);
  // Own values: the native defaults (a page of 0.1) and the scroll position
  // the getter answers before the widget exists would override the bar's.
  auto bar = [&](GKScrollBar* b, const char* maxName, const char* minName, const char* pageName,
                 const char* posName, const char* styleName) {
    // The canvas has no such bar when SCROLLBAR did not ask for it; its attributes are then passed
    // over.
    if (!b) return;
    if (const char* v = Own(e, maxName)) koSetPropFloat(b, WNDPROP_MAX, AsFloat(v));
    if (const char* v = Own(e, minName)) koSetPropFloat(b, WNDPROP_MIN, AsFloat(v));
    if (const char* v = Own(e, pageName)) koSetPropFloat(b, WNDPROP_PAGESIZE, AsFloat(v));
    // The position comes after maximum, minimum and page size, so the bar already has its range
    // when it is moved.
    if (const char* v = Own(e, posName)) b->SetPos(AsFloat(v));
    if (const char* v = Own(e, styleName)) koSetPropInt(b, WNDPROP_STYLE, std::atoi(v));
  };
  bar(canvas->HBar(), "XMAX", "XMIN", "DX", "POSX", "XSTYLE");
  bar(canvas->VBar(), "YMAX", "YMIN", "DY", "POSY", "YSTYLE");
  if (canvas->HBar() || canvas->VBar()) koApplyScrollbarImages(e, canvas);
  koRegisterWindow(e, canvas, x, y);
  if (const char* lines = Own(e, "CANVASLINES")) canvas->SetLines(lines);
}

// The native layer's measurements: natural sizes of the built-in controls,
// dialog decoration, character and text sizes in the engine's bitmap fonts,
// and the toolkit's default font size.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gk/gkassert.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/gkscrollbar.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/wndtypes.h"
#include "include/supermaterial.h"
#include "iup/iattrib.h"
#include "iup/ilayout.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/konative.h"
#include "iup/konativefont.h"

namespace {

// A measurement in whole pixels; sizes a script writes may be absurd.
int ToInt(float v) {
  // NaN is the one value unequal to itself; casting it to int is undefined, so it counts as 0.
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31, so whatever passes both bounds fits an int and the
  // cast is defined.
  if (v >= 2147483520.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int>(v);
}

// A character cell in whole pixels. A negative font size scales the font's
// records below zero, and a negative cell would lay whole dialogs out with
// negative heights: it counts as none.
int CellSize(float v) { return std::max(0, ToInt(v)); }
// The size as requested, then the line height and "x" advance that SetDefaultFontSize derives from
// it. The second can differ from the first, since it comes from a size record of the font.
float g_requestedFontSize = 16.0f;
float g_defaultFontSize = 16.0f;
float g_defaultCharWidth = 10.0f;

// Records are stepped through while the distance to the wanted size does not
// grow; the one before the first growth is chosen.
const FontSizeRecord* ChooseRecord(const GKFont* font, float size) {
  const auto& records = font->m_sizeRecords;
  if (records.empty()) return nullptr;
  size_t chosen = 0;
  float best = std::fabs(size - static_cast<float>(records[0].lineHeight));
  for (size_t i = 1; i < records.size(); ++i) {
    const float d = std::fabs(size - static_cast<float>(records[i].lineHeight));
    // With line heights 12, 16, 24 and size 17 the distances are 5, 1, 7: the walk stops at 24 and
    // 16 is chosen. A tie moves on, so 14 and 18 at size 16 give 18. The result is the nearest
    // record provided the records are sorted by line height.
    if (d > best) break;
    best = d;
    chosen = i;
  }
  return &records[chosen];
}

// Bitmap glyphs are drawn unscaled for sizes above 5 up to 17, whatever the record, and wherever
// the scale would be within a tenth of 1. A record of 24 gives 1.25 at size 30, but at size 25 the
// 1.04 becomes 1.
float RecordScale(const FontSizeRecord* record, float size) {
  if (size > 5.0f && size <= 17.0f) return 1.0f;
  if (!record || record->lineHeight == 0) return 1.0f;
  const float scale = size / static_cast<float>(record->lineHeight);
  return scale > 0.9f && scale < 1.1f ? 1.0f : scale;
}

// A record whose codes end before "x" answers with the advance of its missing-character glyph. The
// record must not be null.
float XAdvance(const FontSizeRecord* record) {
  const int32_t code = record->lastCode < 'x' ? kFontMissingCode : 'x';
  return static_cast<float>(record->GlyphFor(code).advance);
}

// TITLE counts by being present, even when empty. MAXBOX and MINBOX need an answer of exactly 1,
// while MENUBOX counts on any answer but 0.
bool IsCaptioned(Ihandle* e) {
  return IupGetAttribute(e, "TITLE") || iupGetBoolean(e, "MAXBOX") == 1 || iupGetBoolean(e, "MINBOX") == 1 ||
         iupGetBoolean(e, "MENUBOX") != 0;
}

bool AttributeIsNo(Ihandle* e, const char* name) { return iupGetBoolean(e, name) == 0; }

// Lines of a title: a newline or a backslash and "n" end one.
int CountLines(const char* text) {
  // The count starts at 1, so an empty title is one line and a trailing newline adds another: "a",
  // newline, "b", newline gives 3.
  int lines = 1;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      ++lines;
    } else if (p[0] == '\\' && p[1] == 'n') {
      ++lines;
      ++p;
    }
  }
  return lines;
}

// Callers add up in 64 bits first, so a sum of huge script values arrives here whole instead of
// overflowing an int on the way.
int Clamp(int64_t v) { return iupClampSize(v); }

int OwnInt(Ihandle* e, const char* name) {
  int v = 0;
  return iupStrLeadingInt(IupGetAttribute(e, name), &v, nullptr) ? v : 0;
}

// Stricter than !AttributeIsNo: an answer other than 0 and 1 means no border here, yet a border
// for dialogs and canvases, which test for 0.
bool BorderYes(Ihandle* e) { return iupGetBoolean(e, "BORDER") == 1; }

}  // namespace

float koDefaultFontSize() { return g_defaultFontSize; }
float koDefaultCharWidth() { return g_defaultCharWidth; }
float koRequestedFontSize() { return g_requestedFontSize; }

// With a default size of 16, "+2" gives 18, "-2" gives 14 and "20:name" gives size 20 in the font
// called name. A FONT without a leading number is ignored altogether, its name included; a null
// element gets the defaults.
KoFontChoice koChooseFont(Ihandle* e) {
  KoFontChoice choice{nullptr, g_defaultFontSize};
  const char* font = e ? iupGetInheritedAttribute(e, "FONT") : nullptr;
  if (font) {
    int number = 0;
    const char* end = nullptr;
    const char* p = font;
    while (*p == ' ') ++p;
    if (iupStrLeadingInt(p, &number, &end)) {
      // The sign is read from the text because the parsed number no longer shows whether a "+"
      // stood there.
      choice.size = (*p == '+' || *p == '-') ? g_defaultFontSize + static_cast<float>(number) : number;
      if (*end == ':' && end[1]) choice.font = GetFont(end + 1);
    }
  }
  if (!choice.font) choice.font = GetDefaultFont();
  return choice;
}

// The request and the scroll-bar width are stored even when the font has no records; the derived
// sizes then keep their former values. Size 16 with a chosen record of 14 is not scaled, so the
// default font size becomes 14, not 16.
void KoNative::SetDefaultFontSize(float size) {
  g_requestedFontSize = size;
  g_default_scrollbar_width = size;
  const FontSizeRecord* record = ChooseRecord(GetDefaultFont(), size);
  if (!record) return;
  const float scale = RecordScale(record, size);
  g_defaultCharWidth = XAdvance(record) * scale;
  g_defaultFontSize = static_cast<float>(record->lineHeight) * scale;
}

void KoNative::GetCharSize(Ihandle* e, int* width, int* height) {
  if (!e || !iupGetInheritedAttribute(e, "FONT")) {
    *width = CellSize(g_defaultCharWidth);
    *height = CellSize(g_defaultFontSize);
    return;
  }
  const KoFontChoice choice = koChooseFont(e);
  const FontSizeRecord* record = ChooseRecord(choice.font, choice.size);
  if (!record) {
    *width = CellSize(g_defaultCharWidth);
    *height = CellSize(g_defaultFontSize);
    return;
  }
  // Cells are cut to whole pixels, not rounded: an advance of 10 at scale 1.25 gives 12.
  const float scale = RecordScale(record, choice.size);
  *width = CellSize(XAdvance(record) * scale);
  *height = CellSize(static_cast<float>(record->lineHeight) * scale);
}

void KoNative::GetTextSize(Ihandle* e, const char* text, int* width, int* height, int wrap) {
  if (*width != 0 && (!height || *height != 0)) return;
  const KoFontChoice choice = koChooseFont(e);
  float size = choice.size;
  // The layout needs the line height of the record in use, not the size asked for. Without a FONT
  // the chosen size is the default font size, which is already a line height.
  if (e && iupGetInheritedAttribute(e, "FONT")) size = choice.font->SelectSize(size, 1).LineHeight();
  // The text wraps at its parent's width: a box of the width given holds it.
  GKWnd box(nullptr, nullptr, WNDKIND_WINDOW, 0);
  CTextDraw draw(nullptr, &box);
  draw.font = choice.font;
  draw.fontHeight = size;
  if (wrap == 1) draw.textFlags |= CTextDraw::kWordWrap;
  draw.SetText(text ? text : "");
  if (*width == 0) {
    *width = ToInt(std::ceil(draw.GetTextWidth(-1)));
  } else {
    box.SetSize(static_cast<float>(*width), 100000000.0f);
    draw.SetSize(static_cast<float>(*width), 100000000.0f);
  }
  // The height is the y that LocateChar writes plus one line: size 16 with py at 32 gives 48, and
  // py left at 0 gives a single line of 16.
  if (height && *height == 0) {
    int32_t index = -1;
    float px = 0, py = 0;
    draw.LocateChar(&index, &px, &py, 0);
    *height = ToInt(size + py);
  }
}

int KoNative::GetDialogBorderWidth(Ihandle* e) {
  if (!e) {
    GKAssertReport("konative", __LINE__, "n");
    return 0;
  }
  if (e->type != DIALOG_ || iupGetBoolean(e, "FULLSCREEN") == 1) return 0;
  // The order decides: a resizable dialog gets 8 even with a title, and 4 is for captioned or
  // bordered dialogs that cannot be resized.
  if (!AttributeIsNo(e, "RESIZE")) return 8;
  if (IsCaptioned(e)) return 4;
  if (!AttributeIsNo(e, "BORDER")) return 4;
  return 0;
}

int KoNative::GetDialogBorderHeight(Ihandle* e) {
  if (!e) {
    GKAssertReport("konative", __LINE__, "n");
    return 0;
  }
  const int width = GetDialogBorderWidth(e);
  // The width is 0 in these cases; returning here keeps the title and menu bars from being added
  // to a full-screen dialog.
  if (e->type != DIALOG_ || iupGetBoolean(e, "FULLSCREEN") == 1) return width;
  // The default font size is the script's to set, to any size.
  int64_t height = width;
  if (IsCaptioned(e)) height += CellSize(g_defaultFontSize);
  // The menu bar is 4 taller than the title bar. At font size 16 a resizable dialog with both has
  // 8 + 16 + 20 = 44.
  if (IupGetAttribute(e, "MENU")) height += CellSize(g_defaultFontSize + 4);
  return Clamp(height);
}

void KoNative::GetFrameInsets(Ihandle*, int insets[4]) {
  insets[0] = 18;
  insets[1] = 12;
  insets[2] = 8;
  insets[3] = 8;
}

void KoNative::NaturalSizeButton(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  int cw = 0, ch = 0;
  GetCharSize(e, &cw, &ch);
  if (*w == 0) {
    // BORDER is a number here, the count of character widths added to the title: a title of 50
    // with cells of 10 gives 50 + 4 * 10 = 90.
    int border = 4;
    iupStrLeadingInt(IupGetAttribute(e, "BORDER"), &border, nullptr);
    const char* title = IupGetAttribute(e, "TITLE");
    int tw = 0;
    GetTextSize(e, title ? title : "", &tw, nullptr, 1);
    *w = Clamp(int64_t{tw} + int64_t{border} * cw);
    // A headset's screen is coarse: a button stays wide enough to point at.
    if (g_vr_mode) *w = std::max(*w, Clamp(int64_t{8} * cw));
  }
  if (*h == 0) {
    // The padding is 8 on screens up to 1200 high. Above that it is 8 * screen / 540, held to 16:
    // a height of 1440 gives 21, hence 16.
    const int screen = koGetVirtualScreenHeight();
    *h = Clamp(int64_t{ch} + (screen >= 1201 ? std::min<int64_t>(int64_t{8} * screen / 540, 16) : 8));
  }
}

void KoNative::NaturalSizeCanvas(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  const char* bars = IupGetAttribute(e, "SCROLLBAR");
  const bool vertical = bars && (std::strcmp(bars, "YES") == 0 || std::strcmp(bars, "VERTICAL") == 0);
  const bool horizontal = bars && (std::strcmp(bars, "YES") == 0 || std::strcmp(bars, "HORIZONTAL") == 0);
  const int b = AttributeIsNo(e, "BORDER") ? 0 : 2;
  // The default bar width is the starting value that SCROLLBARSIZE may replace. A vertical bar
  // takes up width and a horizontal one height: bar 16 and border 2 make 18, against 4 without a
  // bar.
  int s = CellSize(g_default_scrollbar_width);
  iupStrLeadingInt(iupGetInheritedAttribute(e, "SCROLLBARSIZE"), &s, nullptr);
  if (*w <= 0) *w = vertical ? Clamp(int64_t{s} + b) : b + 2;
  if (*h <= 0) *h = horizontal ? Clamp(int64_t{s} + b) : b + 2;
}

int KoNative::NaturalSizeDialog(Ihandle* e, int* w, int* h) {
  const char* full = IupGetAttribute(e, "FULLSCREEN");
  if (full && std::strcmp(full, "YES") == 0) {
    *w = koGetVirtualScreenWidth();
    *h = koGetVirtualScreenHeight();
    return 3;
  }
  // Plain numbers only: the size keywords are the layout's to apply.
  *w = 0;
  *h = 0;
  // The element's own table is read directly, and SIZE counts only when RASTERSIZE is missing.
  const char* text = static_cast<const char*>(iupTableGet(e->env, "RASTERSIZE"));
  if (!text) text = static_cast<const char*>(iupTableGet(e->env, "SIZE"));
  if (!text) return 0;
  int fixed = 0;
  const char* end = nullptr;
  // "300x50%" fixes the width and returns 1, as the percentage puts the height back to 0; "x200"
  // returns 2. The end pointer is read only after a successful parse.
  if (iupStrLeadingInt(text, w, &end) && *end != '%') fixed |= 1;
  else *w = 0;
  if (const char* x = std::strchr(text, 'x')) {
    if (iupStrLeadingInt(x + 1, h, &end) && *end != '%') fixed |= 2;
    else *h = 0;
  }
  return fixed;
}

void KoNative::NaturalSizeFrame(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  GKWnd* widget = e->native;
  if (!widget) return;
  // The widget says what it makes of the size; it keeps its own.
  const float oldW = widget->width, oldH = widget->height;
  // The widget is resized just to see what it makes of the size, so the result must be read before
  // the old size goes back.
  widget->SetSize(static_cast<float>(*w), static_cast<float>(*h));
  *w = ToInt(widget->width);
  *h = ToInt(widget->height);
  widget->SetSize(oldW, oldH);
}

void KoNative::NaturalSizeLabel(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  if (const char* image = IupGetAttribute(e, "IMAGE")) {
    // An IMAGE attribute, even an empty one, rules out the title: the label then keeps the raster
    // size, zeros included.
    if (!*image || !g_supervisor) return;
    const char* filter = IupGetAttribute(e, "FILTER");
    uint32_t flags = 0xe8000010u;
    if (filter && std::strcmp(filter, "POINT") == 0) flags = 0xf0000010u;
    if (filter && std::strcmp(filter, "ANISO") == 0) flags = 0xf8000010u;
    flags += 0x100;
    SuperTexture* texture = g_supervisor->GetTexture(image, static_cast<int32_t>(flags));
    if (!texture) return;
    // The sizes are copied before the release, after which the texture is no longer this
    // function's to read.
    if (*w < 1) *w = texture->width;
    if (*h < 1) *h = texture->height;
    // Only the size was wanted: the lookup's reference goes back.
    g_supervisor->ReleaseTexture(texture);
    return;
  }
  const char* title = IupGetAttribute(e, "TITLE");
  if (*w > 0) {
    const bool wrap = !AttributeIsNo(e, "WORDWRAP");
    // The measurement works on a copy, so the given width stays as it is and only the height comes
    // from the layout.
    int width = *w, height = 0;
    GetTextSize(e, title ? title : "", &width, &height, wrap ? 1 : 0);
    if (*h < 1) *h = height;
    return;
  }
  int tw = 0;
  GetTextSize(e, title ? title : "", &tw, nullptr, 0);
  *w = Clamp(int64_t{tw} + 1);
  if (*h < 1 && title) {
    int cw = 0, ch = 0;
    GetCharSize(e, &cw, &ch);
    *h = Clamp(int64_t{CountLines(title)} * ch);
  }
}

void KoNative::NaturalSizeToggle(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  int cw = 0, ch = 0;
  GetCharSize(e, &cw, &ch);
  const char* title = IupGetAttribute(e, "TITLE");
  int tw = 0;
  GetTextSize(e, title ? title : "", &tw, nullptr, 0);
  if (*w > 0) {
    // The title gets what one character cell and a pixel leave: width 61 with cells of 10 leaves
    // 50. The minimum of 1 matters, since GetTextSize takes a width of 0 as a request to measure
    // it.
    int width = std::max(Clamp(int64_t{*w} - cw - 1), 1), height = 0;
    GetTextSize(e, title ? title : "", &width, &height, 1);
    if (*h < 1) *h = height;
  } else {
    *w = Clamp(int64_t{tw} + cw + 1);
  }
  if (*h < 1 && title) *h = Clamp(int64_t{CountLines(title)} * ch);
  *h = std::max(*h, cw);
}

void KoNative::NaturalSizeText(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  int cw = 0, ch = 0;
  GetCharSize(e, &cw, &ch);
  const int m = BorderYes(e) ? 2 : 0;
  if (*w < 1) {
    const char* value = static_cast<const char*>(iupTableGet(e->env, "VALUE"));
    int vw = Clamp(int64_t{6} * cw);
    if (value) {
      // The width must be 0 again: with a nonzero width and no height GetTextSize returns at once,
      // and the value would count as six characters.
      vw = 0;
      GetTextSize(e, value, &vw, nullptr, 0);
    }
    *w = Clamp(int64_t{vw} + m + 2 * int64_t{OwnInt(e, "MARGINX")});
  }
  // The border allowance is added once, the margin for both sides: cell height 16, border 2 and
  // MARGINY 3 give 24.
  if (*h < 1) *h = Clamp(int64_t{ch} + m + 2 * int64_t{OwnInt(e, "MARGINY")});
}

void KoNative::NaturalSizeMultiline(Ihandle* e, int* w, int* h) {
  iupGetRasterSize(e, w, h);
  // Outside a mapping the raster size stands as it is, and a dimension left at 0 stays 0.
  if (!iupTableGet(e->env, "IUPWIN_IS_MAPPING")) return;
  int cw = 0, ch = 0;
  GetCharSize(e, &cw, &ch);
  const int m = BorderYes(e) ? 2 : 0;
  const int64_t mx = m + 2 * int64_t{IupGetInt(e, "MARGINX")}, my = m + 2 * int64_t{IupGetInt(e, "MARGINY")};
  const char* value = static_cast<const char*>(iupTableGet(e->env, "VALUE"));
  if (!value) {
    if (*w == 0) *w = Clamp(mx + 6 * int64_t{cw} + 12);
    if (*h == 0) *h = Clamp(my + ToInt(1.5f * static_cast<float>(ch)));
    return;
  }
  // The text is counted in characters, not measured. Lines "ab" and "cde" with cells of 10 by 16,
  // no border and no margins give 3 * 10 + 20 + 12 = 62 by 2 * 16 + 8 = 40.
  int lines = 1, widest = 0, column = 0;
  for (const char* p = value; *p; ++p) {
    if (*p == '\n' || (p[0] == '\\' && p[1] == 'n')) {
      if (*p == '\\') ++p;
      ++lines;
      column = 0;
      continue;
    }
    // A doubled backslash is one column. Skipping its first half keeps the second from joining a
    // following "n" into a line break.
    if (p[0] == '\\' && p[1] == '\\') ++p;
    widest = std::max(widest, ++column);
  }
  if (*w == 0) *w = Clamp(int64_t{widest} * cw + mx + 2 * int64_t{cw} + 12);
  if (*h == 0) *h = Clamp(int64_t{lines} * ch + ch / 2 + my);
}

void KoNative::NaturalSizeList(Ihandle* e, int* w, int* h) {
  // A height of -1 on entry is the caller's signal for the other layout; it must be read before
  // the raster size is fetched into the same variable.
  const bool previousLayout = *h == -1;
  iupGetRasterSize(e, w, h);
  int cw = 0, ch = 0;
  GetCharSize(e, &cw, &ch);
  const int m = BorderYes(e) ? 2 : 0;
  int widest = 0;
  // The walk's position belongs to the table, as First, Next and GetCurr take nothing else, so
  // nothing in this loop may start another walk over it.
  for (const void* key = iupTableFirst(e->env); key; key = iupTableNext(e->env)) {
    const char* name = static_cast<const char*>(key);
    int index = 0;
    const char* end = nullptr;
    // Items are the attributes whose whole name is a positive number: "1" and "12" count, "3x" and
    // "0" do not.
    if (!iupStrLeadingInt(name, &index, &end) || *end || index < 1) continue;
    const char* item = static_cast<const char*>(iupTableGetCurr(e->env));
    int tw = 0;
    if (item) GetTextSize(e, item, &tw, nullptr, 0);
    widest = std::max(widest, tw);
  }
  const bool dropdown = iupGetBoolean(e, "DROPDOWN") == 1;
  const bool editbox = iupGetBoolean(e, "EDITBOX") == 1;
  const bool control = e->firstchild || iupGetBoolean(e, "CONTROL") == 1;
  // With cells 16 high and a border of 2, a plain list gets 2 * 16 + 2 = 34, a drop-down 16 + 2 =
  // 18, and a list with an edit box 16 + 32 + 10 + 2 = 60.
  if (*h < 1) {
    if (dropdown)
      *h = previousLayout && control ? 20 : ch;
    else if (control)
      *h = 20;
    else
      *h = Clamp(2 * int64_t{ch});
    if (editbox && !dropdown) *h = Clamp(int64_t{ch} + *h + 10);
    *h = Clamp(int64_t{*h} + m);
  }
  if (*w < 1) {
    // The widest item gets three cells of room plus the widget's margins or, for the other kinds,
    // two line heights. An item of 50 with cells of 10 by 16 and border 2 gives 82 at margin 0,
    // and 114 as a drop-down.
    if (previousLayout || (!dropdown && !editbox))
      *w = Clamp(int64_t{widest} + 2 * int64_t{ListHorizontalMargin(e)} + 3 * int64_t{cw} + m);
    else
      *w = Clamp(int64_t{widest} + 2 * int64_t{ch} + 3 * int64_t{cw} + m);
  }
}

namespace {
// Each global answer keeps its own text until the next call for that name.
char g_cursorPos[32];
char g_screenSize[32];
char g_screenDepth[16];
}  // namespace

// The answers are static buffers, so a caller must not free them and must copy one it wants to
// keep past the next call for that name.
char* KoNative::GetGlobal(const char* name) {
  if (!name) return nullptr;
  if (std::strcmp(name, "CURSORPOS") == 0) {
    float x = 0, y = 0;
    if (g_mouse_cursor) g_mouse_cursor->GetPosition(&x, &y);
    // Two ints of at most 11 characters, the "x" and the terminator need 24 bytes, so the text
    // fits its 32.
    std::snprintf(g_cursorPos, sizeof g_cursorPos, "%dx%d", ToInt(x), ToInt(y));
    return g_cursorPos;
  }
  if (std::strcmp(name, "SCREENSIZE") == 0) {
    std::snprintf(g_screenSize, sizeof g_screenSize, "%dx%d", koGetVirtualScreenWidth(), koGetVirtualScreenHeight());
    return g_screenSize;
  }
  if (std::strcmp(name, "SCREENDEPTH") == 0) {
    // Without a supervisor or a current GKGL the depth is answered as "0" rather than null.
    GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
    std::snprintf(g_screenDepth, sizeof g_screenDepth, "%d", gl ? static_cast<int>(gl->m_bits & 0xFF) : 0);
    return g_screenDepth;
  }
  return nullptr;
}

// The three layout passes and the size texts they read.
#include "iup/ilayout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/virtualscreen.h"
#include "iup/elementref.h"
#include "iup/icpi.h"
#include "iup/istr.h"
#include "iup/itable.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/komaps.h"
#include "iup/konative.h"
#include "iup/kowalk.h"

namespace {

// On only while a dialog with SHRINK "YES" is given its current sizes.
bool g_shrink = false;

// Size texts are judged by their first 47 characters.
constexpr size_t kSizeTextChars = 47;

struct Fraction {
  const char* keyword;
  int numerator, denominator;
};
constexpr Fraction kFractions[] = {
    {"FULL", 1, 1},      {"HALF", 1, 2},       {"THIRD", 1, 3},     {"TWOTHIRD", 2, 3},
    {"QUARTER", 1, 4},   {"THREEQUARTER", 3, 4}, {"EIGHTH", 1, 8},  {"FIFTH", 1, 5},
    {"TWOFIFTH", 2, 5},  {"THREEFIFTH", 3, 5}, {"FOURFIFTH", 4, 5}, {"SIXTH", 1, 6},
};

int Clamp(int64_t v) { return iupClampSize(v); }

// One dimension of a size text: screen is the virtual screen's extent in
// that direction, decoration what the element's frame takes of it.
int ParseDimension(const std::string& text, int screen, int decoration, int* out) {
  // Keywords must match the whole text, in either case. The product is taken before the division:
  // TWOTHIRD of 1000 is 2000 / 3 = 666, less the decoration.
  for (const Fraction& f : kFractions) {
    if (iupStrEqualNoCase(text.c_str(), f.keyword) == 0) {
      *out = Clamp(int64_t{f.numerator} * screen / f.denominator - decoration);
      return 1;
    }
  }
  const char* p = text.c_str();
  int number = 0;
  const char* end = nullptr;
  // Percentages are written "%N" or "N%".
  if (*p == '%') {
    if (!iupStrLeadingInt(p + 1, &number, nullptr)) return 0;
    *out = Clamp(int64_t{number} * screen / 100 - decoration);
    return 1;
  }
  // A plain number is taken as pixels and keeps its value; only screen shares lose the decoration.
  // With a screen of 800 and a decoration of 6, "25%" gives 194 and "25" gives 25. Unreadable text
  // returns before out is written, so the caller's preset stands.
  if (!iupStrLeadingInt(p, &number, &end)) return 0;
  *out = *end == '%' ? Clamp(int64_t{number} * screen / 100 - decoration) : number;
  return 1;
}

std::string SizeText(const char* text) { return std::string(text, strnlen(text, kSizeTextChars)); }

// Looks only in the element's own table, because IupGetAttribute inherits in IUP and a parent's
// SIZE must not be taken for the child's.
const char* OwnValue(Ihandle* e, const char* name) {
  return e && e->env ? static_cast<const char*>(iupTableGet(e->env, name)) : nullptr;
}

const char* OwnRasterText(Ihandle* e) {
  const char* text = OwnValue(e, "RASTERSIZE");
  return text ? text : OwnValue(e, "SIZE");
}

bool ExpandsH(const Ihandle* e) { return (e->expand & (kExpandHorizontal | kFillHorizontal)) != 0; }
bool ExpandsV(const Ihandle* e) { return (e->expand & (kExpandVertical | kFillVertical)) != 0; }

// Dialog and radio are left out because iupSetCurrentSize sets their sizes in branches of their
// own.
bool IsContainer(const char* type) { return type == HBOX_ || type == VBOX_ || type == ZBOX_ || type == FRAME_; }

int ChildCount(Ihandle* e) {
  int n = 0;
  for (Ihandle* c = e->firstchild; c; c = c->brother) ++n;
  return n;
}

// Without a readable GAP the result stays 0.
int Gap(Ihandle* box, bool horizontal) {
  int gap = 0;
  const char* text = IupGetAttribute(box, "GAP");
  if (horizontal)
    iupParseWidth(box, text, &gap);
  else
    iupParseHeight(box, text, &gap);
  return gap;
}

// Adds the children up along the axis and takes the largest across it. An hbox with children 50x20
// and 30x25, gap 5 and margin 10x4 comes to 50 + 30 + 5 + 20 = 105 wide and 25 + 8 = 33 high. The
// box's own size is only a lower bound, and only along the axis.
void NaturalBox(Ihandle* e, bool horizontal) {
  int minW = 0, minH = 0;
  if (const char* text = OwnRasterText(e)) iupParseSize(e, text, &minW, &minH);
  int64_t along = 0;
  int across = 0;
  uint32_t mask = 0;
  int n = 0;
  for (Ihandle* c = e->firstchild; c; c = c->brother, ++n) {
    mask |= static_cast<uint32_t>(iupSetNaturalSize(c));
    along += horizontal ? c->naturalw : c->naturalh;
    across = std::max(across, horizontal ? c->naturalh : c->naturalw);
  }
  // The box keeps a direction only if some child expands in it: 0xF0 with children that give 0xC0
  // leaves 0xC0. An empty box ends with 0.
  e->expand &= mask;
  const int mw = iupGetMarginWidth(e), mh = iupGetMarginHeight(e);
  const int64_t gaps = int64_t{Gap(e, horizontal)} * std::max(n - 1, 0);
  if (horizontal) {
    e->naturalw = std::max(Clamp(along + gaps + 2 * int64_t{mw}), minW);
    e->naturalh = std::max(Clamp(int64_t{across} + 2 * int64_t{mh}), 0);
  } else {
    e->naturalw = std::max(Clamp(int64_t{across} + 2 * int64_t{mw}), 0);
    e->naturalh = std::max(Clamp(along + gaps + 2 * int64_t{mh}), minH);
  }
}



// Shares the box's free space along its axis among its children.
void CurrentBox(Ihandle* e, bool horizontal) {
  const uint32_t expandBit = horizontal ? kExpandHorizontal : kExpandVertical;
  const uint32_t fillBit = horizontal ? kFillHorizontal : kFillVertical;
  // The box's current size must be set before this. The result can be negative when SHRINK has
  // made the box smaller than its content.
  const int64_t free = horizontal ? iupGetFreeWidth(e) : iupGetFreeHeight(e);
  int64_t nx = 0, nf = 0;
  for (Ihandle* c = e->firstchild; c; c = c->brother) {
    // An ordinary expanding child has both bits of the direction and counts in nx and nf; a fill
    // has only the fill bit.
    if (c->expand & expandBit) ++nx;
    if (c->expand & fillBit) ++nf;
  }
  int64_t qx = 0, rx = 0, qf = 0, rf = 0;
  // A box expands only through a child that does, so its own bit implies a
  // child's; the counts are checked all the same before dividing.
  if (nx > 0 && (free > 0 || (e->expand & expandBit))) {
    qx = free / nx;
    rx = free % nx;
  }
  // Fills share the space when no child has the expand bit, so one expanding control beside them
  // takes it instead.
  if (nf > 0 && ((free > 0 && nx == 0) || (!(e->expand & expandBit) && (e->expand & fillBit)))) {
    qf = free / nf;
    rf = free % nf;
  }
  const int mw = iupGetMarginWidth(e), mh = iupGetMarginHeight(e);
  // The remainders are carried from child to child so that no pixel of a positive free space is
  // lost: 10 among 3 gives qx 3 and rx 1, ax runs 1, 2, 3, and the children get 3, 3 and 4.
  int64_t ax = 0, af = 0;
  for (Ihandle* c = e->firstchild; c; c = c->brother) {
    int64_t extra = 0;
    if (c->expand & expandBit) {
      extra = qx;
      ax += rx;
      if (ax >= nx) {
        ax -= nx;
        extra = qx + 1;
      }
    } else if (c->expand & fillBit) {
      extra = qf;
      af += rf;
      if (af >= nf) {
        af -= nf;
        extra = qf + 1;
      }
    }
    if (horizontal) {
      // Across the axis a child that expands is offered the box less both margins; the others keep
      // their natural size.
      const int h = ExpandsV(c) ? Clamp(int64_t{e->currenth} - 2 * int64_t{mh}) : c->naturalh;
      iupSetCurrentSize(c, Clamp(c->naturalw + extra), h);
    } else {
      const int w = ExpandsH(c) ? Clamp(int64_t{e->currentw} - 2 * int64_t{mw}) : c->naturalw;
      iupSetCurrentSize(c, w, Clamp(c->naturalh + extra));
    }
  }
}

// Order as used below: left, top, right, bottom.
void Insets(Ihandle* e, int insets[4]) { koGetFrameInsets(e, insets); }

// A type without a branch here, such as a separator, keeps the natural size it already has.
void NaturalSizeBuiltIn(Ihandle* e) {
  const char* t = e->type;
  int* w = &e->naturalw;
  int* h = &e->naturalh;
  if (t == BUTTON_) {
    koNaturalSizeButton(e, w, h);
  } else if (t == LABEL_) {
    koNaturalSizeLabel(e, w, h);
  } else if (t == TOGGLE_) {
    koNaturalSizeToggle(e, w, h);
  } else if (t == CANVAS_) {
    koNaturalSizeCanvas(e, w, h);
  } else if (t == LIST_) {
    koNaturalSizeList(e, w, h);
  } else if (t == MULTILINE_) {
    koNaturalSizeMultiline(e, w, h);
  } else if (t == TEXT_) {
    koNaturalSizeText(e, w, h);
  }
}

}  // namespace

int iupClampSize(int64_t value) { return static_cast<int>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

int koGetVirtualScreenHeight() { return g_vr_mode ? kVRVirtualScreen.height : CurrentVirtualScreen().height; }

// Answers 1 where iupParseHeight answers 2, so iupParseSize can combine them: 3 means both were
// read. On 0 the output is untouched.
int iupParseWidth(Ihandle* e, const char* text, int* out) {
  if (!text || !out) return 0;
  const int decoration = e ? koGetDialogBorderWidth(e) : 0;
  return ParseDimension(SizeText(text), koGetVirtualScreenWidth(), decoration, out) ? 1 : 0;
}

int iupParseHeight(Ihandle* e, const char* text, int* out) {
  if (!text || !out) return 0;
  const int decoration = e ? koGetDialogBorderHeight(e) : 0;
  return ParseDimension(SizeText(text), koGetVirtualScreenHeight(), decoration, out) ? 2 : 0;
}

int iupParseSize(Ihandle* e, const char* text, int* width, int* height) {
  if (!text) return 0;
  // Cut before splitting, so the character limit covers both dimensions together. "120x40" sets
  // both and answers 3; "120" sets only the width and answers 1.
  const std::string whole = SizeText(text);
  const size_t cut = whole.find('x');
  if (cut == std::string::npos) return iupParseWidth(e, whole.c_str(), width);
  const std::string w = whole.substr(0, cut), h = whole.substr(cut + 1);
  return iupParseWidth(e, w.c_str(), width) | iupParseHeight(e, h.c_str(), height);
}

// Both outputs are cleared first, so a dimension the text does not give reads 0, unlike in
// iupParseSize, which leaves it alone.
int iupGetRasterSize(Ihandle* e, int* width, int* height) {
  *width = 0;
  *height = 0;
  const char* text = OwnRasterText(e);
  return text ? iupParseSize(e, text, width, height) : 0;
}

void iupGetFillSize(Ihandle* e, int* width, int* height) {
  *width = 0;
  *height = 0;
  const char* text = OwnRasterText(e);
  if (!text) return;
  // A fill has one number, and the nearest hbox or vbox above it decides whether that is a width
  // or a height: "40" is 40 wide under an hbox.
  for (Ihandle* a = e->parent; a; a = a->parent) {
    if (a->type == HBOX_) {
      iupParseWidth(e, text, width);
      return;
    }
    if (a->type == VBOX_) {
      iupParseHeight(e, text, height);
      return;
    }
  }
}

// Values are matched exactly, in capitals. No value means both directions, and one that is none of
// the three tested here counts as vertical.
void iupGetExpand(Ihandle* e) {
  const char* value = IupGetAttribute(e, "EXPAND");
  if (!value || std::strcmp(value, "YES") == 0)
    e->expand = 0xF0;
  else if (std::strcmp(value, "NO") == 0)
    e->expand = 0;
  else if (std::strcmp(value, "HORIZONTAL") == 0)
    e->expand = 0xC0;
  else
    e->expand = 0x30;
}

int iupGetMarginWidth(Ihandle* e) {
  int w = 0, h = 0;
  iupParseSize(e, IupGetAttribute(e, "MARGIN"), &w, &h);
  return w;
}

int iupGetMarginHeight(Ihandle* e) {
  int w = 0, h = 0;
  iupParseSize(e, IupGetAttribute(e, "MARGIN"), &w, &h);
  return h;
}

// For a box 200 wide with margin 10, gap 5 and children of 50 and 30: 200 - 20 - 80 - 5 = 95.
// Needs the children's natural sizes from the first pass.
int iupGetFreeWidth(Ihandle* box) {
  int64_t free = int64_t{box->currentw} - 2 * int64_t{iupGetMarginWidth(box)};
  for (Ihandle* c = box->firstchild; c; c = c->brother) free -= c->naturalw;
  free -= int64_t{Gap(box, true)} * std::max(ChildCount(box) - 1, 0);
  return Clamp(free);
}

int iupGetFreeHeight(Ihandle* box) {
  int64_t free = int64_t{box->currenth} - 2 * int64_t{iupGetMarginHeight(box)};
  for (Ihandle* c = box->firstchild; c; c = c->brother) free -= c->naturalh;
  free -= int64_t{Gap(box, false)} * std::max(ChildCount(box) - 1, 0);
  return Clamp(free);
}

// First pass, from the leaves up: children are measured before their container. The returned
// expand bits are what the parent merges into its mask.
int iupSetNaturalSize(Ihandle* e) {
  if (!e) return 0;
  iupGetExpand(e);
  if (e->iclass) {
    // Saved because the class's method may change e->expand; the parent is told what the EXPAND
    // attribute said.
    const uint32_t expand = e->expand;
    iupCpiSetNaturalSize(e);
    return static_cast<int>(expand);
  }
  const char* t = e->type;
  if (t == DIALOG_) {
    const int fixed = koNaturalSizeDialog(e, &e->naturalw, &e->naturalh);
    Ihandle* child = e->firstchild;
    if (!child) return static_cast<int>(e->expand);
    // Added, not masked as in the boxes: a dialog keeps its own directions and gains its child's.
    e->expand |= static_cast<uint32_t>(iupSetNaturalSize(child));
    if (fixed == 0) {
      e->naturalw = child->naturalw;
      e->naturalh = child->naturalh;
    } else {
      // Bit 1 of fixed means the width is settled and bit 2 the height. With fixed 1, a child 300
      // high in a dialog now 350 high gives 350, so the dialog does not lose height it already
      // has.
      if (!(fixed & 1)) e->naturalw = std::max(child->naturalw, e->currentw);
      if (!(fixed & 2)) e->naturalh = std::max(child->naturalh, e->currenth);
    }
  } else if (t == HBOX_ || t == VBOX_) {
    NaturalBox(e, t == HBOX_);
  } else if (t == ZBOX_) {
    int w = 0, h = 0;
    // The children lie on top of each other, so the largest of each dimension counts, and the
    // box's own size is a lower bound in both.
    if (const char* text = OwnRasterText(e)) iupParseSize(e, text, &w, &h);
    uint32_t mask = 0;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
      mask |= static_cast<uint32_t>(iupSetNaturalSize(c));
      w = std::max(w, c->naturalw);
      h = std::max(h, c->naturalh);
    }
    e->expand &= mask;
    e->naturalw = w;
    e->naturalh = h;
  } else if (t == FRAME_) {
    koNaturalSizeFrame(e, &e->naturalw, &e->naturalh);
    int in[4];
    Insets(e, in);
    uint32_t mask = 0;
    if (Ihandle* c = e->firstchild) {
      mask = static_cast<uint32_t>(iupSetNaturalSize(c));
      e->naturalw = std::max(e->naturalw, Clamp(int64_t{c->naturalw} + in[0] + in[2]));
      e->naturalh = std::max(e->naturalh, Clamp(int64_t{c->naturalh} + in[1] + in[3]));
    }
    e->expand &= mask;
  } else if (t == RADIO_) {
    uint32_t mask = 0;
    if (Ihandle* c = e->firstchild) {
      mask = static_cast<uint32_t>(iupSetNaturalSize(c));
      e->naturalw = c->naturalw;
      e->naturalh = c->naturalh;
    }
    e->expand &= mask;
  } else if (t == FILL_) {
    iupGetFillSize(e, &e->naturalw, &e->naturalh);
    // A fill with a size stays rigid. One without stretches, but only when its direct parent is an
    // hbox or vbox, although the size search above climbs further.
    e->expand = 0;
    if (e->parent && e->parent->type == HBOX_ && e->naturalw < 1) e->expand = kFillHorizontal;
    if (e->parent && e->parent->type == VBOX_ && e->naturalh < 1) e->expand |= kFillVertical;
  } else {
    NaturalSizeBuiltIn(e);
  }
  return static_cast<int>(e->expand);
}

// Second pass, from the root down; it needs the natural sizes and expand bits of the first. The
// size is an offer, and an element that does not expand keeps its natural one.
void iupSetCurrentSize(Ihandle* e, int w, int h) {
  if (!e) return;
  if (e->iclass) {
    if (e->iclass->setcurrentsize) e->iclass->setcurrentsize(e, w, h);
    return;
  }
  const char* t = e->type;
  // Set before the branches below, which divide this size among the children. For an expanding
  // container of natural width 300 offered 200, SHRINK gives 200 and otherwise it stays 300.
  if (IsContainer(t)) {
    if (g_shrink) {
      e->currentw = ExpandsH(e) ? w : e->naturalw;
      e->currenth = ExpandsV(e) ? h : e->naturalh;
    } else {
      e->currentw = ExpandsH(e) ? std::max(e->naturalw, w) : e->naturalw;
      e->currenth = ExpandsV(e) ? std::max(e->naturalh, h) : e->naturalh;
    }
  }
  if (t == DIALOG_) {
    e->currentw = g_shrink ? w : std::max(e->naturalw, w);
    e->currenth = g_shrink ? h : std::max(e->naturalh, h);
    if (e->firstchild) iupSetCurrentSize(e->firstchild, e->currentw, e->currenth);
  } else if (t == HBOX_ || t == VBOX_) {
    CurrentBox(e, t == HBOX_);
  } else if (t == ZBOX_) {
    for (Ihandle* c = e->firstchild; c; c = c->brother) iupSetCurrentSize(c, e->currentw, e->currenth);
  } else if (t == FRAME_) {
    int in[4];
    Insets(e, in);
    if (e->firstchild)
      iupSetCurrentSize(e->firstchild, Clamp(int64_t{e->currentw} - in[0] - in[2]),
                        Clamp(int64_t{e->currenth} - in[1] - in[3]));
  } else if (t == RADIO_) {
    if (Ihandle* c = e->firstchild) {
      // The radio has no size of its own and takes over whatever its child settled on.
      iupSetCurrentSize(c, w, h);
      e->currentw = c->currentw;
      e->currenth = c->currenth;
    }
  } else if (t == LIST_ || t == BUTTON_ || t == TOGGLE_ || t == LABEL_ || t == TEXT_ || t == MULTILINE_) {
    e->currentw = ExpandsH(e) ? w : e->naturalw;
    // A wrapped label's height depends on its width, which is known only now, so the text is
    // measured again at currentw and naturalh is replaced. Wrapping is on unless WORDWRAP is NO or
    // OFF.
    if (t == LABEL_ && !ExpandsV(e) && !IupGetAttribute(e, "IMAGE")) {
      const char* wrapText = IupGetAttribute(e, "WORDWRAP");
      const bool wrap = !(wrapText && (std::strcmp(wrapText, "NO") == 0 || std::strcmp(wrapText, "OFF") == 0));
      const char* title = IupGetAttribute(e, "TITLE");
      int width = e->currentw, height = 0;
      koGetTextSize(e, title ? title : "", &width, &height, wrap ? 1 : 0);
      e->naturalh = height;
    }
    e->currenth = ExpandsV(e) ? h : e->naturalh;
  } else if (t == FILL_ || t == CANVAS_) {
    e->currentw = ExpandsH(e) ? w : e->naturalw;
    e->currenth = ExpandsV(e) ? h : e->naturalh;
  }
}

// Third pass, which needs the current sizes. Positions are counted from the origin given to the
// root, not from the direct parent, so each container adds its own x and y.
void iupSetPosition(Ihandle* e, int x, int y) {
  if (!e) return;
  e->x = x;
  e->y = y;
  if (e->iclass) {
    if (e->iclass->setposition) e->iclass->setposition(e, x, y);
    return;
  }
  const char* t = e->type;
  if (t == DIALOG_ || t == RADIO_) {
    if (e->firstchild) iupSetPosition(e->firstchild, x, y);
  } else if (t == FRAME_) {
    int in[4];
    Insets(e, in);
    if (e->firstchild) iupSetPosition(e->firstchild, Clamp(int64_t{x} + in[0]), Clamp(int64_t{y} + in[1]));
  } else if (t == HBOX_ || t == VBOX_) {
    const bool horizontal = t == HBOX_;
    const int mw = iupGetMarginWidth(e), mh = iupGetMarginHeight(e);
    const int gap = Gap(e, horizontal);
    const char* a = IupGetAttribute(e, "ALIGNMENT");
    const std::string align = a ? a : "";
    int64_t cx = int64_t{x} + mw, cy = int64_t{y} + mh;
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
      if (horizontal) {
        // Room is what the child leaves between the margins: box 40, child 20, margin 4 gives 12,
        // so ACENTER moves it by 6 and ABOTTOM by 12. Other words leave it at the top.
        const int64_t room = int64_t{e->currenth} - c->currenth - 2 * int64_t{mh};
        const int64_t dy = align == "ACENTER" ? room / 2 : (align == "SOUTH" || align == "ABOTTOM") ? room : 0;
        iupSetPosition(c, Clamp(cx), Clamp(cy + dy));
        cx += int64_t{gap} + c->currentw;
      } else {
        const int64_t room = int64_t{e->currentw} - c->currentw - 2 * int64_t{mw};
        const int64_t dx = align == "ACENTER" ? room / 2 : (align == "EAST" || align == "ARIGHT") ? room : 0;
        iupSetPosition(c, Clamp(cx + dx), Clamp(cy));
        cy += int64_t{gap} + c->currenth;
      }
    }
  } else if (t == ZBOX_) {
    const char* a = IupGetAttribute(e, "ALIGNMENT");
    const std::string align = a ? a : "";
    for (Ihandle* c = e->firstchild; c; c = c->brother) {
      // Margins play no part here, and an unknown alignment leaves the child at the top left.
      const int64_t fw = int64_t{e->currentw} - c->currentw, fh = int64_t{e->currenth} - c->currenth;
      int64_t dx = 0, dy = 0;
      if (align == "ACENTER") {
        dx = fw / 2, dy = fh / 2;
      } else if (align == "NORTH" || align == "ATOP") {
        dx = fw / 2;
      } else if (align == "SOUTH" || align == "ABOTTOM") {
        dx = fw / 2, dy = fh;
      } else if (align == "WEST" || align == "ALEFT") {
        dy = fh / 2;
      } else if (align == "EAST" || align == "ARIGHT") {
        dx = fw, dy = fh / 2;
      } else if (align == "NE") {
        dx = fw;
      } else if (align == "SE") {
        dx = fw, dy = fh;
      } else if (align == "SW") {
        dy = fh;
      }
      iupSetPosition(c, Clamp(int64_t{x} + dx), Clamp(int64_t{y} + dy));
    }
  }
}

int iupComputeLayout(Ihandle* e) {
  if (!e) return 1;
  // The controls' size methods run on the way; anything they raise runs
  // once the layout is done.
  const KoWalk walk;
  if (e->type == DIALOG_) {
    iupSetNaturalSize(e);
    int w = e->naturalw, h = e->naturalh;
    // Overrides the natural size only in the dimensions the text gives; without SHRINK,
    // iupSetCurrentSize still raises them to the natural size.
    if (const char* text = OwnRasterText(e)) iupParseSize(e, text, &w, &h);
    const char* shrink = IupGetAttribute(e, "SHRINK");
    g_shrink = shrink && std::strcmp(shrink, "YES") == 0;
    iupSetCurrentSize(e, w, h);
    // Must be cleared here: the flag is shared, and laying out an element that is not a dialog
    // reads it without setting it.
    g_shrink = false;
    iupSetPosition(e, 0, 0);
    return 0;
  }
  iupSetNaturalSize(e);
  // An element other than a dialog is laid out again in place, from the size and position it
  // already has.
  iupSetCurrentSize(e, e->currentw, e->currenth);
  iupSetPosition(e, e->x, e->y);
  return 0;
}

void IupRefresh(Ihandle* element) {
  Ihandle* dialog = IupGetDialog(element);
  if (!dialog || !dialog->native) return;
  // One walk: what the mapping and the layout raise runs once both are done.
  const KoWalk walk;
  const ElementRef refreshed(dialog);
  koNative().MapNewChildren(dialog);
  // The mapping calls out to the control classes: the dialog is looked at
  // again.
  if (!refreshed || !dialog->native) return;
  // Runs after the mapping so that new children are laid out too, and before the resize, which
  // passes the results on to the native side.
  iupComputeLayout(dialog);
  koResizeObjects(dialog);
}

/*
 * Turns a string into coloured glyph quads and answers where its characters lie. Setters store
 * values and mark the text; Draw clears the mark and has BuildGlyphs fill the batches again.
 * ForEachLine splits the text into lines and EmitLine moves a pen along one of them, adding quads
 * or only measuring. LocateChar goes through the same two, so carets and hit tests follow the
 * drawn layout. The colour state is handed from line to line, so lines must be walked from the
 * top.
 */
#include "gk/widgets/ctextdraw.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gk/colorconv.h"
#include "gk/widgets/virtualscreen.h"

namespace {

constexpr const char* kUndrawableLine = "CTextDraw warning: trying to display character %u 0x%02x ('%c')\n";

// Other bytes count as 0, so an escape with bad digits still sets a colour: "zz8000" gives 0, 128,
// 0.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Compares the bytes, not the numbers: a change from 0 to -0 counts as a change, and a NaN with
// the same bits does not. The field must hold four floats.
bool SetFour(float* field, float a, float b, float c, float d) {
  const float v[4] = {a, b, c, d};
  if (std::memcmp(field, v, sizeof v) == 0) return false;
  std::memcpy(field, v, sizeof v);
  return true;
}

}  // namespace

CTextDraw::CTextDraw(CmdTarget* owner, GKWnd* parent) : GKWnd(owner, parent, WNDKIND_TEXT, WNDFLAG_SHOWN) {}

CTextDraw::CTextDraw(const char* initialText, float initialX, float initialY, int32_t /*unused*/,
                     float initialFontHeight, CmdTarget* owner, GKWnd* parent)
    : CTextDraw(owner, parent) {
  SetText(initialText);
  SetPosition(initialX, initialY);
  fontHeight = initialFontHeight;
  width = 0;
}

// ---- Setters.

void CTextDraw::SetText(const char* newText) {
  const char* bytes = newText ? newText : "";
  if (text == bytes) return;
  text = bytes;
  MarkForRebuild();
}

void CTextDraw::SetMaskedText(const char* plain) {
  // One asterisk per byte up to the limit, so 200 bytes show 160. Replacing the text by another of
  // equal length gives the same row, and SetText then marks nothing.
  const size_t length = plain ? std::min(std::strlen(plain), kMaskedMax) : 0;
  SetText(std::string(length, '*').c_str());
}

void CTextDraw::SetTextF(const char* format, ...) {
  char buffer[kFormatBytes];
  // A null format skips the formatting and sets the empty text.
  buffer[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
  }
  SetText(buffer);
}

void CTextDraw::SetColor(float r, float g, float b, float a) {
  if (SetFour(color, r, g, b, a)) MarkForRebuild();
}

void CTextDraw::SetColorRGB(float r, float g, float b) {
  // Passing the present alpha back in keeps it, so only the first three values can cause a
  // rebuild.
  if (SetFour(color, r, g, b, color[3])) MarkForRebuild();
}

void CTextDraw::SetHighlightColor(float r, float g, float b, float a) {
  if (SetFour(highlightColor, r, g, b, a)) MarkForRebuild();
}

// ---- Window slots.

void CTextDraw::UpdateLayout() {
  MarkForRebuild();
  GKWnd::UpdateLayout();
}

void CTextDraw::SetPosition(float newX, float newY) {
  GKWnd::SetPosition(newX, newY);
  // The quads hold screen positions, so any move makes them stale. This marks even when the
  // position is the same as before.
  MarkForRebuild();
}

void CTextDraw::SetSize(float newWidth, float newHeight) {
  GKWnd::SetSize(newWidth, newHeight);
  MarkForRebuild();
}

void CTextDraw::SetProperty(int32_t property, const void* value) {
  // A null value is dropped here for the window's own properties too, before the base class sees
  // it.
  if (!value) return;
  switch (property) {
    case WNDPROP_ALIGNMENT: {
      int32_t a = 0;
      std::memcpy(&a, value, sizeof a);
      if (a != alignment) {
        alignment = a;
        MarkForRebuild();
      }
      return;
    }
    case WNDPROP_FONTSIZE:
      std::memcpy(&fontHeight, value, sizeof fontHeight);
      MarkForRebuild();
      width = 0;
      return;
    case WNDPROP_FONTNAME:
      // The toolkit sets the height after the name, which marks the text.
      // As every string property: a pointer to the string pointer.
      font = GetFont(*static_cast<const char* const*>(value));
      return;
    case WNDPROP_HIGHLIGHTCOLOR: {
      float c[4];
      std::memcpy(c, value, sizeof c);
      // Going through the setter means an equal colour causes no rebuild.
      SetHighlightColor(c[0], c[1], c[2], c[3]);
      return;
    }
    default:
      GKWnd::SetProperty(property, value);
  }
}

void CTextDraw::Draw(GKGL* gl) {
  // Returns before the mark is looked at, so an empty text stays marked until it has bytes to lay
  // out.
  if (text.empty()) return;
  const VirtualScreenSize screen = CurrentVirtualScreen();
  // The stored size starts at 0 and is updated by BuildGlyphs, so the first draw normally comes
  // through here as well. It must precede the rebuild, so that whatever the parent's SetSize
  // changes in this text's place or clip is already in the new quads.
  if (screen.width != screenWidth || screen.height != screenHeight) {
    MarkForRebuild();
    // The parent lays itself out again for the new screen.
    if (parent) parent->SetSize(parent->width, parent->height);
  }
  if (NeedsRebuild()) {
    textFlags &= ~kNeedsRebuild;
    BuildGlyphs();
  }
  glyphs.Draw(gl);
}

// ---- Layout.

GKFont* CTextDraw::Font() {
  // Looked up on first use and then kept, so measuring works before any font name was set.
  if (!font) font = GetDefaultFont();
  return font;
}

float CTextDraw::AvailableWidth() const {
  // With the parent at 100 and 200 wide, a text at 130 has 170 left. The result is negative once
  // the text starts beyond the parent's right edge.
  if (parent) return parent->width - (x - parent->x);
  return static_cast<float>(CurrentVirtualScreen().width);
}

float CTextDraw::AlignX(float lineX, float lineWidth) const {
  // With lineX 10, 100 units of room and a line of 40, centre starts at 40 and right at 70. A line
  // wider than the room starts left of lineX in both cases, and an unknown alignment acts as left.
  switch (alignment) {
    case kAlignCentre:
      return lineX + (AvailableWidth() - lineWidth) / 2;
    case kAlignRight:
      return lineX + AvailableWidth() - lineWidth;
    default:
      return lineX;
  }
}

// Guards the reads in ApplyColorEscape, which looks at the bytes after the DEL unchecked. A DEL
// that does not fit is drawn by EmitLine as a character of its own.
bool CTextDraw::EscapeFits(int32_t index) const {
  const auto length = static_cast<int32_t>(text.size());
  if (index + 1 < length && text[static_cast<size_t>(index) + 1] == 'o') return true;
  return index + kColorEscapeBytes <= length;
}

// Only one earlier colour is remembered. After red and then green, DEL "o" brings back red, and a
// second DEL "o" leaves it red.
int32_t CTextDraw::ApplyColorEscape(const char* bytes, Colours& colours) {
  if (bytes[1] == 'o') {
    std::memcpy(colours.current, colours.remembered, sizeof colours.current);
    return kRestoreEscapeBytes - 1;
  }
  std::memcpy(colours.remembered, colours.current, sizeof colours.current);
  float rgb[3];
  // Two digits make one channel: "80" is 8 * 16 + 0 = 128, or about 0.502.
  for (int k = 0; k < 3; ++k)
    rgb[k] = static_cast<float>(HexDigit(bytes[1 + 2 * k]) * 16 + HexDigit(bytes[2 + 2 * k])) / 255.0f;
  if (LinearLighting()) SRGBToLinear(rgb[0], rgb[1], rgb[2], rgb[0], rgb[1], rgb[2]);
  // Copies three floats, so the alpha of the text's colour survives the escape.
  std::memcpy(colours.current, rgb, sizeof rgb);
  return kColorEscapeBytes - 1;
}

template <class Visit>
void CTextDraw::ForEachLine(const FontScale& fs, Visit visit) {
  const auto length = static_cast<int32_t>(text.size());
  // Without wrapping the whole text is one line, line feeds included, and it is visited even when
  // empty. With wrapping an empty text gets no visit.
  if (!(textFlags & kWordWrap)) {
    Line line;
    line.end = length;
    line.width = fs.RawWidth(text.data(), text.size());
    visit(line);
    return;
  }
  const float room = AvailableWidth();
  const float lineHeight = fs.LineHeight();
  float indent = 0, top = 0;
  int32_t at = 0;
  bool first = true;
  // Every line takes at least one byte, so this ends.
  while (at < length) {
    // The break's offsets count from the current position, hence the additions below. An indented
    // line has that much less room.
    const LineBreak lb = fs.FindLineBreak(text.data() + at, length - at, room - indent, !first);
    Line line;
    line.from = at;
    line.start = at + lb.start;
    if (line.start >= length) return;  // only spaces were left
    // Takes one byte even when the room is too narrow for a single character; otherwise the loop
    // would stay in place.
    line.end = std::max(at + lb.end, line.start + 1);
    line.indent = indent;
    line.top = top;
    line.width = lb.width;
    if (!visit(line)) return;
    // Only a line broken for lack of room is continued with an indent; after a line feed the next
    // one starts at the left again.
    const bool paragraphEnd = text[static_cast<size_t>(line.end) - 1] == '\n';
    indent = (textFlags & kIndentContinuation) && !paragraphEnd ? kContinuationIndent : 0;
    top += lineHeight;
    at = line.end;
    first = false;
  }
}

void CTextDraw::EmitLine(const FontScale& fs, int32_t start, int32_t count, float lineX, float lineY,
                         float lineWidth, Colours& colours, QuadBatch* batch, bool measureOnly, const float* stopX,
                         int32_t* outIndex) {
  GKFont* f = Font();
  // Pen starts are rounded down to whole units only when the font is unscaled and snapping is on.
  const bool wholeUnits = fs.scale == 1.0f && snap;
  const bool wrap = (textFlags & kWordWrap) != 0;
  float startX = AlignX(lineX, lineWidth), startY = lineY;
  if (wholeUnits) {
    startX = std::floor(startX);
    startY = std::floor(startY);
  }
  batch->m_penX = startX;
  batch->m_penY = startY;
  // A disabled text, or one in a disabled parent, draws its highlighted character in the current
  // colour instead of the highlight colour.
  const bool disabled = !IsEnabled() || (parent && !parent->IsEnabled());
  int32_t i = 0;
  // The last byte that moved or drew the pen, and where the pen was around it.
  int32_t lastByte = -1;
  float lastFrom = 0, lastTo = 0;
  while (i < count) {
    // Tested before the byte is handled, so the walk ends after the first character that reaches
    // the stop, and a stop left of the line handles none.
    if (stopX && batch->m_penX >= *stopX) break;
    const int32_t at = start + i;
    const auto c = static_cast<uint8_t>(text[static_cast<size_t>(at)]);
    if (c == 0) break;
    const float penBefore = batch->m_penX;
    if (c == '\t') {
      // Tab stops count from the aligned start of the line, not from the screen's edge.
      batch->m_penX = startX + fs.NextTabStop(batch->m_penX - startX);
    } else if (c == '\n' || c == '\r') {
      // A wrapped line's own break moves nothing: the next line has its place.
      if (!wrap) {
        float nextX = AlignX(0, 0);
        if (wholeUnits) nextX = std::floor(nextX);
        batch->m_penX = nextX;
        batch->m_penY += fs.LineHeight();
      }
    } else if (c == kTextEscape && EscapeFits(at)) {
      // An escape moves the index but not the pen. Skipping the bookkeeping below keeps the last
      // byte that did move it as the candidate for the nearest boundary.
      i += 1 + ApplyColorEscape(&text[static_cast<size_t>(at)], colours);
      continue;
    } else {
      int32_t code = c;
      // The DEL is exempt because one reaching this point starts no complete escape and keeps its
      // own code.
      if (c != kTextEscape && (c < kFontFirstCode || c > kFontMaxCode)) {
        // Once per build, and held by the font: a label rebuilds whenever its
        // text changes, and a peer's chat lines may carry such bytes in every
        // one. The byte itself is not written: the log may be shown in a
        // label too, where it would be one more.
        if (!measureOnly && !m_warned) {
          const char shown = c > ' ' && c < 127 ? static_cast<char>(c) : '?';
          LogPrintfHeld(&f->HeldLines(), g_game_log, kUndrawableLine, kUndrawableLine, c, c, shown);
          m_warned = true;
        }
        code = kFontMissingCode;
      }
      const bool highlighted = at == highlightIndex;
      const float* colour = highlighted && !disabled ? highlightColor : colours.current;
      f->AddGlyphQuad(batch, fs, code, colour, highlighted, measureOnly);
    }
    // For a character from 10 to 20 the midpoint is 15: a stop at 14 answers the boundary before
    // it, a stop at 16 the one after.
    lastByte = i;
    lastFrom = penBefore;
    lastTo = batch->m_penX;
    ++i;
  }
  if (!outIndex) return;
  int32_t passed = i;
  // The nearest boundary: before the last byte when the stop lies in its
  // left half.
  if (stopX && lastByte >= 0 && *stopX < (lastFrom + lastTo) / 2) passed = lastByte;
  *outIndex = passed;
}

void CTextDraw::BuildGlyphs() {
  const VirtualScreenSize screen = CurrentVirtualScreen();
  screenWidth = screen.width;
  screenHeight = screen.height;
  glyphs.m_batches.Clear();
  m_warned = false;
  laidOutWidth = 0;
  const FontScale fs = Scale();
  Colours colours;
  std::memcpy(colours.current, color, sizeof color);
  std::memcpy(colours.remembered, color, sizeof color);
  if (parent) {
    // The clip rectangle is copied, so a later change of the parent's clip shows only after
    // another build. Its order is left, top, right, bottom.
    std::memcpy(glyphs.m_clip, parent->clip, sizeof glyphs.m_clip);
  } else {
    const float whole[4] = {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)};
    std::memcpy(glyphs.m_clip, whole, sizeof whole);
  }
  const float* clip = glyphs.m_clip;
  if (text.empty() || x > clip[2]) return;
  const float lineHeight = fs.LineHeight();
  if (!(textFlags & kWordWrap)) {
    if (y > clip[3]) return;
    const float w = fs.RawWidth(text.data(), text.size());
    // Stored before the visibility test, so a single line above the clip rectangle still reports
    // its width. The wrapped branch counts only the lines it emits.
    laidOutWidth = w;
    if (clip[1] <= y + lineHeight && clip[0] <= x + w && y < clip[3])
      EmitLine(fs, 0, static_cast<int32_t>(text.size()), x, y, w, colours, &glyphs, false, nullptr, nullptr);
    return;
  }
  const float bottom = std::min(clip[3], static_cast<float>(screen.height));
  ForEachLine(fs, [&](const Line& line) {
    const float top = y + line.top;
    // Nothing after a line below the clip rectangle can show.
    if (top >= bottom) return false;
    if (clip[1] <= top + lineHeight) {
      EmitLine(fs, line.start, line.end - line.start, x + line.indent, top, line.width, colours, &glyphs, false,
               nullptr, nullptr);
      laidOutWidth = std::max(laidOutWidth, line.width);
    } else {
      // Scrolled out above: its escapes still colour the lines below.
      for (int32_t i = line.start; i < line.end; ++i) {
        // Adds the bytes after the DEL; the loop's own increment steps over the DEL itself.
        if (static_cast<uint8_t>(text[static_cast<size_t>(i)]) == kTextEscape && EscapeFits(i))
          i += ApplyColorEscape(&text[static_cast<size_t>(i)], colours);
      }
    }
    return true;
  });
}

// ---- Measuring.

float CTextDraw::GetTextWidth(int32_t n) {
  const auto length = static_cast<int32_t>(text.size());
  // Any negative count means the whole text, not just -1.
  if (n < 0 || n > length) n = length;
  const FontScale fs = Scale();
  const bool wrap = (textFlags & kWordWrap) != 0;
  float widest = 0, w = 0;
  for (int32_t i = 0; i < n;) {
    const auto c = static_cast<uint8_t>(text[static_cast<size_t>(i)]);
    if (c == kTextEscape) {
      i += i + 1 < length && text[static_cast<size_t>(i) + 1] == 'o' ? kRestoreEscapeBytes : kColorEscapeBytes;
      continue;
    }
    if (c == '\n' || c == '\r') {
      // Only breaks written in the text end a run here. Lines wrapped for lack of room are not
      // considered, so the result can exceed the available width.
      if (wrap) {
        widest = std::max(widest, w);
        w = 0;
      } else {
        w += fs.Advance(kFontMissingCode);
      }
    } else if (c == '\t') {
      w = fs.NextTabStop(w);
    } else {
      w += fs.Advance(c);
    }
    ++i;
  }
  // The last run has no break after it, so it is compared here.
  return std::max(widest, w);
}

float CTextDraw::CharAdvance(int32_t code) { return Scale().Advance(code); }

float CTextDraw::LineHeight() { return Scale().LineHeight(); }

void CTextDraw::LocateChar(int32_t* index, float* px, float* py, int32_t mode) {
  if (!index || !px || !py) return;
  const FontScale fs = Scale();
  const auto length = static_cast<int32_t>(text.size());
  const float lineHeight = fs.LineHeight();
  Colours colours;
  std::memcpy(colours.current, color, sizeof color);
  std::memcpy(colours.remembered, color, sizeof color);
  // A scratch batch: only its pen position is read, and the drawn glyphs stay untouched.
  QuadBatch pen;
  if (mode == 0) {
    int32_t wanted = *index;
    if (wanted < 0 || wanted > length) wanted = length;
    Line target;
    bool found = false;
    // Each visit overwrites the target until a line ends beyond the wanted index. For an index at
    // the very end no line does, and the last one visited stays.
    ForEachLine(fs, [&](const Line& line) {
      target = line;
      found = true;
      return wanted >= line.end;
    });
    // An empty wrapped text has no line, so the answer is where an empty one would start.
    if (!found) {
      *px = AlignX(x, 0) - x;
      *py = 0;
      return;
    }
    // An index among the skipped leading spaces gives a negative count, which becomes 0: the start
    // of the line.
    const int32_t count = std::clamp(wanted - target.start, 0, target.end - target.start);
    EmitLine(fs, target.start, count, x + target.indent, y + target.top, target.width, colours, &pen, true, nullptr,
             nullptr);
    float rx = pen.m_penX - x, ry = pen.m_penY - y;
    // A position past the right edge is shown at the start of the row below.
    if (rx > AvailableWidth()) {
      rx = 0;
      ry += lineHeight;
    }
    *px = rx;
    *py = ry;
    return;
  }
  Line target;
  bool found = false;
  const float wantedY = *py;
  ForEachLine(fs, [&](const Line& line) {
    if (line.top + lineHeight > wantedY) {
      target = line;
      found = true;
      return false;
    }
    return true;
  });
  // Below the last line the answer is the end of the text.
  if (!found) {
    *index = length;
    return;
  }
  // EmitLine's pen runs in screen units, so the relative position is shifted back by the text's x.
  const float stopX = *px + x;
  int32_t passed = 0;
  const int32_t count = target.end - target.start;
  EmitLine(fs, target.start, count, x + target.indent, y + target.top, target.width, colours, &pen, true, &stopX,
           &passed);
  int32_t at = target.start + passed;
  // Right of a line's end: before its line feed, not on the next line.
  if (passed >= count && count > 0 && text[static_cast<size_t>(target.end) - 1] == '\n') at = target.end - 1;
  *index = at;
}

int32_t CTextDraw::CharIndexAt(float px, float py) {
  int32_t index = 0;
  // LocateChar expects positions relative to the text; these copies also keep the caller's point
  // out of its in-out arguments.
  float rx = px - x, ry = py - y;
  LocateChar(&index, &rx, &ry, 1);
  return index;
}

#pragma once
// The text widget behind every caption, label, list row and edit field: a
// string laid out in a bitmap font on one line or word-wrapped, with tab
// stops, colour escapes (DEL and six hex digits; DEL "o" restores the colour
// before), a highlighted (underlined) character and an alignment, clipped to
// its parent and drawn as batches of glyph quads that are rebuilt only when
// something changed. It also answers the measuring questions of carets and
// hit tests. Game thread only.
#include <cstdint>
#include <string>

#include "gk/gamelog.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/gkwnd.h"
#include "gk/widgets/quadbatch.h"

class GKGL;

class CTextDraw : public GKWnd {
 public:
  // textFlags bits.
  static constexpr uint32_t kNeedsRebuild = 0x1;
  static constexpr uint32_t kWordWrap = 0x2;
  static constexpr uint32_t kIndentContinuation = 0x8;
  // How far continuation lines are indented with kIndentContinuation.
  static constexpr float kContinuationIndent = 50;
  // alignment values.
  static constexpr int32_t kAlignCentre = 0;
  static constexpr int32_t kAlignLeft = 1;
  static constexpr int32_t kAlignRight = 2;
  // The SetTextF buffer.
  static constexpr size_t kFormatBytes = 255;
  // The longest row SetMaskedText shows.
  static constexpr size_t kMaskedMax = 160;

  explicit CTextDraw(CmdTarget* owner = nullptr, GKWnd* parent = nullptr);
  // The fourth argument is not used; the width starts at 0.
  explicit CTextDraw(const char* text, float x = 0, float y = 0, int32_t unused = 0, float fontHeight = 16,
                     CmdTarget* owner = nullptr, GKWnd* parent = nullptr);

  // Null counts as empty; marks the text only when the bytes differ.
  void SetText(const char* newText);
  // A row of "*" as long as the text, at most kMaskedMax; marks the text
  // only when the row differs from what is shown.
  void SetMaskedText(const char* plain);
  // Formatted into 255 bytes (longer results are cut), then as SetText.
  void SetTextF(const char* format, ...) GK_PRINTF_FORMAT(2, 3);
  // Each marks the text only when a value changed.
  void SetColor(float r, float g, float b, float a);
  void SetColorRGB(float r, float g, float b);
  void SetHighlightColor(float r, float g, float b, float a);
  void MarkForRebuild() { textFlags |= kNeedsRebuild; }
  bool NeedsRebuild() const { return (textFlags & kNeedsRebuild) != 0; }

  // ---- Window slots.
  // Nothing for an empty text; rebuilds when marked (or when the virtual
  // screen changed size, after the parent re-applied its size), then draws
  // the batches. The text draws no children.
  void Draw(GKGL* gl) override;
  void UpdateLayout() override;
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;
  // Alignment (an integer; marks on a change), font height (a float; marks,
  // and the width becomes 0), font name (GetFont; does not mark), highlight
  // colour (four floats); everything else goes to the window.
  void SetProperty(int32_t property, const void* value) override;

  // ---- Measuring, in the font at fontHeight.
  // Width of the first n bytes (n = -1 or past the end: all).
  float GetTextWidth(int32_t n = -1);
  float CharAdvance(int32_t code);
  float LineHeight();
  // Mode 0: the index (-1: the end) to the position of its character; mode
  // 1: the position to the nearest character boundary. Positions are
  // relative to the text's top-left corner and follow the build's layout.
  void LocateChar(int32_t* index, float* px, float* py, int32_t mode);
  // The character boundary nearest the screen point.
  int32_t CharIndexAt(float px, float py);

  // ---- Layout.
  // Lays the text out into the batches; the mark is left as it is.
  void BuildGlyphs();
  // The room from the text's left edge to its parent's right edge (the
  // virtual screen's width at the root).
  float AvailableWidth() const;
  // Where a line of that width starts for the alignment.
  float AlignX(float lineX, float lineWidth) const;
  // The font, the default one until another is set.
  GKFont* Font();
  FontScale Scale() { return Font()->SelectSize(fontHeight, snap); }

  std::string text;
  float color[4] = {1, 1, 1, 1};
  QuadBatch glyphs;
  GKFont* font = nullptr;
  int32_t highlightIndex = -1;
  float highlightColor[4] = {1.0f / 255.0f, 241.0f / 255.0f, 1, 1};
  float fontHeight = 16;
  int32_t screenWidth = 0, screenHeight = 0;
  float laidOutWidth = 0;
  int32_t snap = 1;
  uint32_t textFlags = kNeedsRebuild;
  int32_t alignment = kAlignLeft;

 private:
  // One laid-out line: its bytes [start, end) (leading spaces of wrapped
  // lines after the first are skipped from `from` on), its pen start, top
  // (relative to the text) and width.
  struct Line {
    int32_t from = 0, start = 0, end = 0;
    float indent = 0, top = 0, width = 0;
  };
  // The colour state a line is drawn with.
  struct Colours {
    float current[4];
    float remembered[4];
  };
  // Calls visit(line) for each line in order until it answers false.
  template <class Visit>
  void ForEachLine(const FontScale& fs, Visit visit);
  // Draws (or only measures) one line from (lineX, lineY); with a stop x the
  // walk ends once the pen reaches it and *outIndex gets the nearest
  // character boundary (bytes from the line's start).
  void EmitLine(const FontScale& fs, int32_t start, int32_t count, float lineX, float lineY, float lineWidth,
                Colours& colours, QuadBatch* batch, bool measureOnly, const float* stopX, int32_t* outIndex);
  // Applies the escape at the text's index; the bytes it takes after the
  // DEL.
  static int32_t ApplyColorEscape(const char* bytes, Colours& colours);
  // Whether the DEL at index starts a complete escape.
  bool EscapeFits(int32_t index) const;
  bool m_warned = false;
};

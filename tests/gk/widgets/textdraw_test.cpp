// The text widget: rebuilding only when marked, colour escapes, the
// highlighted character, alignment, wrapping and indents, clipping to the
// parent, measuring, and the positions of characters, in the tests' bitmap
// font as the default font (glyphs 12 wide and 16 high at height 16).
#include <cstring>
#include <functional>

#include "gk/widgets/ctextdraw.h"
#include "platform/clock.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/support/capturedlog.h"
#include "tests/support/tempdir.h"

namespace widgettest {
namespace {

// One drawn quad: its top-left corner, its colour and its texture's left.
struct Quad {
  float x, y;
  float r, g, b, a;
  float u0;
};

std::vector<Quad> Quads(const CTextDraw& text) {
  std::vector<Quad> out;
  for (size_t i = 0; i < text.glyphs.m_batches.size(); ++i) {
    const TextBatch& b = text.glyphs.m_batches[i];
    for (size_t q = 0; q < b.VertexCount() / 4; ++q) {
      const float* p = &b.positions[12 * q];
      const float* c = &b.colours[16 * q];
      out.push_back({p[0], p[1], c[0], c[1], c[2], c[3], b.texcoords[8 * q]});
    }
  }
  return out;
}

std::vector<float> Xs(const std::vector<Quad>& quads) {
  std::vector<float> xs;
  for (const Quad& q : quads) xs.push_back(q.x);
  return xs;
}

class TextDrawTest : public FontTest {
 protected:
  TextDrawTest() : m_in(m_dir.path()) {}
  void SetUp() override {
    FontTest::SetUp();
    InstallTestFont("default");
    ASSERT_STREQ(GetDefaultFont()->Name(), "default");
  }
  // A text in a parent window at (x, y) of the size, drawn once.
  std::unique_ptr<CTextDraw> MakeText(GKWnd* parent, const char* bytes, float x, float y, uint32_t flags = 0) {
    auto t = std::make_unique<CTextDraw>(nullptr, parent);
    t->SetText(bytes);
    t->SetPosition(x, y);
    t->textFlags |= flags;
    t->Draw(&gl);
    return t;
  }
  float GlyphU0(int code) { return GetDefaultFont()->SelectSize(16, 1).record->glyphs[code - 32].u0; }

  kestest::TempDir m_dir;
  kestest::ScopedChdir m_in;  // no config.ini names a font
};

TEST_F(TextDrawTest, OnlyChangesMarkTheTextForARebuild) {
  CTextDraw text("abc", 10, 10, 0, 16);
  EXPECT_EQ(text.width, 0);
  EXPECT_TRUE(text.NeedsRebuild());
  text.Draw(&gl);
  EXPECT_FALSE(text.NeedsRebuild());
  EXPECT_EQ(gl.Count("DrawPrimitive"), 1u);
  EXPECT_EQ(Quads(text).size(), 3u);
  const float red[4] = {1, 0, 0, 1};
  const int32_t left = CTextDraw::kAlignLeft, centre = CTextDraw::kAlignCentre;
  const float height = 24;
  const char* const fontName = "default";
  struct Step {
    const char* what;
    std::function<void()> change;
    bool marks;
  } steps[] = {
      {"the same text", [&] { text.SetText("abc"); }, false},
      {"another text", [&] { text.SetText("abd"); }, true},
      {"the same colour", [&] { text.SetColor(1, 1, 1, 1); }, false},
      {"another colour", [&] { text.SetColorRGB(1, 0, 0); }, true},
      {"the same highlight colour", [&] { text.SetProperty(WNDPROP_HIGHLIGHTCOLOR, text.highlightColor); }, false},
      {"another highlight colour", [&] { text.SetProperty(WNDPROP_HIGHLIGHTCOLOR, red); }, true},
      {"the same alignment", [&] { text.SetProperty(WNDPROP_ALIGNMENT, &left); }, false},
      {"another alignment", [&] { text.SetProperty(WNDPROP_ALIGNMENT, &centre); }, true},
      {"a font name", [&] { text.SetProperty(WNDPROP_FONTNAME, &fontName); }, false},
      {"a font height", [&] { text.SetProperty(WNDPROP_FONTSIZE, &height); }, true},
      {"a position", [&] { text.SetPosition(12, 10); }, true},
      {"a size", [&] { text.SetSize(100, 20); }, true},
      {"a layout", [&] { text.UpdateLayout(); }, true},
  };
  for (const Step& s : steps) {
    text.Draw(&gl);
    ASSERT_FALSE(text.NeedsRebuild());
    s.change();
    EXPECT_EQ(text.NeedsRebuild(), s.marks) << s.what;
  }
  EXPECT_EQ(text.fontHeight, 24);
  EXPECT_EQ(text.alignment, CTextDraw::kAlignCentre);
  EXPECT_EQ(text.color[0], 1);
  EXPECT_EQ(text.color[1], 0);
  // An empty text draws nothing.
  gl.ClearCalls();
  text.SetText(nullptr);
  text.Draw(&gl);
  EXPECT_TRUE(gl.Calls().empty());
  EXPECT_TRUE(text.NeedsRebuild());
}

TEST_F(TextDrawTest, FormattedTextsAreCutTo254Bytes) {
  CTextDraw text;
  text.SetTextF("%d-%s", 42, "x");
  EXPECT_EQ(text.text, "42-x");
  text.SetTextF("%s", std::string(400, 'a').c_str());
  EXPECT_EQ(text.text.size(), 254u);
}

TEST_F(TextDrawTest, EscapesColourAndARestoreReturnsToTheColourBeforeTheLast) {
  auto text = MakeText(nullptr, "a\x7f" "ff0000b\x7f" "00FF00c\x7fod\x7fz", 0, 0);
  const std::vector<Quad> quads = Quads(*text);
  // The last DEL is too close to the end: drawn as glyph 127.
  ASSERT_EQ(quads.size(), 6u);
  const std::vector<std::vector<float>> want = {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
  for (size_t i = 0; i < quads.size(); ++i)
    EXPECT_EQ((std::vector<float>{quads[i].r, quads[i].g, quads[i].b}), want[i]) << i;
  EXPECT_EQ(quads[4].u0, GlyphU0(127));
  EXPECT_EQ(Xs(quads), (std::vector<float>{0, 12, 24, 36, 48, 60}));
}

TEST_F(TextDrawTest, AnEscapeOnALineScrolledOutStillColoursTheLinesBelow) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 0, 100, 1000, 100);
  // Line one (80 to 96) lies above the parent's clip rectangle.
  auto text = MakeText(&parent, "\x7f" "0000ffab\ncd", 0, 80, CTextDraw::kWordWrap);
  const std::vector<Quad> quads = Quads(*text);
  ASSERT_EQ(quads.size(), 2u);
  for (const Quad& q : quads) {
    EXPECT_EQ((std::vector<float>{q.r, q.g, q.b}), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(q.y, 100) << "cut at the clip rectangle's top";
  }
  EXPECT_EQ(text->laidOutWidth, 24);
  // Lines below the clip rectangle are not laid out at all.
  text->SetPosition(0, 190);
  text->Draw(&gl);
  EXPECT_EQ(Quads(*text).size(), 2u);
  EXPECT_EQ(Quads(*text)[0].u0, GlyphU0('a'));
}

TEST_F(TextDrawTest, TheHighlightedCharacterIsUnderlinedAndColouredUnlessDisabled) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 0, 0, 500, 100);
  auto text = MakeText(&parent, "abc", 10, 10);
  text->highlightIndex = 1;
  struct Case {
    GKWnd* disabled;
    float red;  // of "b"
  } cases[] = {{nullptr, 1.0f / 255.0f}, {text.get(), 1}, {&parent, 1}};
  for (const Case& c : cases) {
    if (c.disabled) c.disabled->Disable(true);
    text->MarkForRebuild();
    text->Draw(&gl);
    const std::vector<Quad> quads = Quads(*text);
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[1].r, c.red);
    EXPECT_EQ(quads[2].u0, GlyphU0('_')) << "the underline";
    EXPECT_EQ(quads[2].x, 21);
    EXPECT_EQ(quads[2].r, c.red);
    if (c.disabled) c.disabled->Disable(false);
  }
}

TEST_F(TextDrawTest, LinesStartWhereTheAlignmentPutsThemInTheParentsWidth) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 100, 0, 300, 100);
  struct Case {
    int32_t alignment;
    float textX;
    float first;
  } cases[] = {{CTextDraw::kAlignCentre, 100, 190},
               {CTextDraw::kAlignRight, 100, 280},
               {CTextDraw::kAlignLeft, 100, 100},
               {CTextDraw::kAlignCentre, 160, 220}};  // the room left of the text is not counted
  for (const Case& c : cases) {
    auto text = MakeText(&parent, "0123456789", c.textX, 0);
    text->SetProperty(WNDPROP_ALIGNMENT, &c.alignment);
    text->Draw(&gl);
    const std::vector<Quad> quads = Quads(*text);
    ASSERT_EQ(quads.size(), 10u);
    EXPECT_EQ(quads[0].x, c.first) << c.alignment;
  }
}

TEST_F(TextDrawTest, AtScaleOneWithSnapGlyphsSitOnWholeUnits) {
  auto text = MakeText(nullptr, "ab", 10.6f, 20.7f);
  EXPECT_EQ(Xs(Quads(*text)), (std::vector<float>{10, 22}));
  EXPECT_EQ(Quads(*text)[0].y, 20);
  const float height = 20;  // the 24 record at 0.83
  text->SetProperty(WNDPROP_FONTSIZE, &height);
  text->Draw(&gl);
  const std::vector<Quad> quads = Quads(*text);
  EXPECT_FLOAT_EQ(quads[0].x, 10.6f);
  EXPECT_FLOAT_EQ(quads[1].x, 10.6f + 18 * 20.0f / 24);
}

TEST_F(TextDrawTest, WrappedLinesBreakAtSpacesIndentAndTakeAByteWhenNothingFits) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 0, 0, 110, 500);
  auto text = MakeText(&parent, "aaaa bbbb cc\ndd ee", 0, 0, CTextDraw::kWordWrap | CTextDraw::kIndentContinuation);
  std::vector<std::pair<float, float>> corners;
  for (const Quad& q : Quads(*text)) corners.emplace_back(q.x, q.y);
  // "cc" continues the first paragraph 50 units in; "dd ee" starts anew.
  const std::vector<std::pair<float, float>> want = {{0, 0},   {12, 0},  {24, 0},  {36, 0},  {60, 0},
                                                     {72, 0},  {84, 0},  {96, 0},  {50, 16}, {62, 16},
                                                     {0, 32},  {12, 32}, {36, 32}, {48, 32}};
  EXPECT_EQ(corners, want);
  EXPECT_EQ(text->laidOutWidth, 108);
  // Narrower than one glyph: a byte per line.
  parent.SetSize(5, 500);
  text->SetText("abc");
  text->textFlags &= ~CTextDraw::kIndentContinuation;
  text->Draw(&gl);
  corners.clear();
  for (const Quad& q : Quads(*text)) corners.emplace_back(q.x, q.y);
  EXPECT_EQ(corners, (std::vector<std::pair<float, float>>{{0, 0}, {0, 16}, {0, 32}}));
}

TEST_F(TextDrawTest, WidthsCountTabStopsFromZeroAndSkipEscapes) {
  struct Case {
    const char* text;
    int32_t n;
    bool wrap;
    float width;
  } cases[] = {
      {"a\t", 2, false, 48},
      {"a\tb", 2, false, 48},
      {"ab", -1, false, 24},
      {"ab", 99, false, 24},
      {"ab", 1, false, 12},
      {"ab\ncde", -1, true, 36},
      {"ab\ncde", -1, false, 72},  // line feeds count as glyph 127
      {"a\x7f" "ff0000b", -1, false, 24},
      {"\x7foa", -1, false, 12},
      {"\xc8", -1, false, 12},
  };
  for (const Case& c : cases) {
    CTextDraw text(c.text, 0, 0, 0, 16);
    if (c.wrap) text.textFlags |= CTextDraw::kWordWrap;
    EXPECT_EQ(text.GetTextWidth(c.n), c.width) << c.text << " " << c.n;
  }
  CTextDraw text("x", 0, 0, 0, 24);
  EXPECT_EQ(text.CharAdvance('x'), 18);
  EXPECT_EQ(text.LineHeight(), 24);
}

TEST_F(TextDrawTest, CharactersAndPositionsMapBothWaysOnWrappedLines) {
  GKWnd parent(nullptr, nullptr, WNDKIND_WINDOW, 0);
  Place(parent, 200, 300, 60, 500);
  auto text = MakeText(&parent, "hello world", 200, 300, CTextDraw::kWordWrap);
  struct Case {
    int32_t index;
    float x, y;
  } toPosition[] = {{7, 12, 16}, {0, 0, 0}, {4, 48, 0}, {-1, 60, 16}, {11, 60, 16}, {5, 0, 16}, {6, 0, 16}};
  for (const Case& c : toPosition) {
    int32_t index = c.index;
    float x = -1, y = -1;
    text->LocateChar(&index, &x, &y, 0);
    EXPECT_EQ((std::vector<float>{x, y}), (std::vector<float>{c.x, c.y})) << c.index;
  }
  struct Back {
    float x, y;
    int32_t index;
  } toIndex[] = {{12, 16, 7}, {17, 20, 7}, {19, 20, 8}, {-5, 0, 0}, {500, 0, 5}, {0, 100, 11}, {59, 17, 11}};
  for (const Back& c : toIndex) {
    EXPECT_EQ(text->CharIndexAt(200 + c.x, 300 + c.y), c.index) << c.x << "," << c.y;
  }
  // Right of a line that ends with a line feed: before the line feed.
  text->SetText("ab\ncd");
  EXPECT_EQ(text->CharIndexAt(200 + 50, 300 + 5), 2);
  EXPECT_EQ(text->CharIndexAt(200 + 50, 300 + 20), 5);
}

TEST_F(TextDrawTest, UnknownCharactersAreReportedOncePerBuildAndDrawnAsGlyph127) {
  kestest::CapturedLog log;
  auto text = MakeText(nullptr, "a\xc8\x01" "b", 0, 0);
  // The byte itself is not written: the log may be shown in a label too.
  EXPECT_EQ(log.text, "CTextDraw warning: trying to display character 200 0xc8 ('?')\n");
  const std::vector<Quad> quads = Quads(*text);
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[1].u0, GlyphU0(127));
  EXPECT_EQ(quads[2].u0, GlyphU0(127));
  // Measuring says nothing.
  log.text.clear();
  int32_t index = -1;
  float x = 0, y = 0;
  text->LocateChar(&index, &x, &y, 0);
  text->GetTextWidth();
  EXPECT_EQ(log.text, "");
  EXPECT_EQ(x, 48);
}

// A label that shows each line of a peer's chat rebuilds with every line:
// the font holds its lines, so a minute of such lines costs the log the
// first and a count, and the log's own lines, shown in a label, add none.
TEST_F(TextDrawTest, RebuildsOfTextsWithUnknownCharactersAreHeldByTheirFont) {
  plat::FreezeClock(0x10000);
  kestest::CapturedLog log;
  CTextDraw chat(nullptr, nullptr), console(nullptr, nullptr);
  int rebuilds = 0;
  for (int second = 0; second < 61; ++second) {
    for (int line = 0; line < 10; ++line) {
      chat.SetText(("hi\x01 " + std::to_string(second * 10 + line)).c_str());
      chat.Draw(&gl);
      ++rebuilds;
      // The console shows what the log took.
      const std::string shown = log.text.empty() ? "" : log.text.substr(log.text.rfind('\n', log.text.size() - 2) + 1);
      console.SetText(shown.c_str());
      console.Draw(&gl);
    }
    plat::StepClock(1000);
  }
  const std::string first = "CTextDraw warning: trying to display character 1 0x01 ('?')";
  EXPECT_EQ(log.text, first + "\n" + "left out: " + std::to_string(rebuilds - 1 - 9) + " more of \"" + first + "\"\n");
  // The font's end says what it still counts.
  log.text.clear();
  FreeFontCache();
  EXPECT_EQ(log.text, "left out: 9 more of \"" + first + "\"\n");
  plat::ThawClock();
}

TEST_F(TextDrawTest, AChangedVirtualScreenRebuildsAndLetsTheParentLayOutAgain) {
  auto text = MakeText(nullptr, "far", 2000, 10);
  EXPECT_TRUE(Quads(*text).empty()) << "beyond the 1920 screen";
  g_ui_size_index = 1;
  text->Draw(&gl);
  EXPECT_EQ(Quads(*text).size(), 3u);
  EXPECT_EQ(text->screenWidth, 3840);

  RecordingWindow parent("parent", &trace, nullptr);
  Place(parent, 0, 0, 400, 40);
  CTextDraw child(nullptr, &parent);
  child.SetText("x");
  child.Draw(&gl);
  // The parent sizing itself again lays its children out, which marks the
  // text once more.
  g_ui_size_index = 0;
  child.Draw(&gl);
  EXPECT_FALSE(child.NeedsRebuild());
  EXPECT_EQ(child.screenWidth, 1920);
}

}  // namespace
}  // namespace widgettest

// Bitmap fonts: the description and its pages, the cache and the default
// font's chain of names, the size choice, glyph quads and the run-time
// extension by scripts.
#include <cstring>
#include <fstream>
#include <sstream>

#include "gk/widgets/fontdescription.h"
#include "gk/widgets/quadbatch.h"
#include "tests/gk/widgets/fonttestsupport.h"
#include "tests/support/namedlocale.h"
#include "tests/support/tempdir.h"

namespace widgettest {
namespace {

// A description of one record of line height 16 whose glyph of code c lies
// on page c % 2 at (c, 3), advances c % 7 + 1, starts 1 pixel from the pen
// and is 5 wide.
std::string TwoPageDescription() {
  // The 96 glyph lines give page, x, y, advance, left and width, so code 65 becomes "1 65 3 3 1
  // 5". They end in CR LF while the header ends in LF, so the reader meets both endings in one
  // text.
  std::ostringstream text;
  text << "# two pages\n10 2 16\n";
  for (int c = 32; c < 128; ++c) text << c % 2 << ' ' << c << " 3 " << c % 7 + 1 << " 1 5\r\n";
  return text.str();
}

TEST_F(FontTest, ADescriptionReadsItsRecordsAndNormalisesOnItsPages) {
  InstallFile("fonts/two.txt", TwoPageDescription());
  InstallPage("fonts/two_0.png", 64, 32);
  InstallPage("fonts/two_1.png", 128, 16);
  GKFont font;
  ASSERT_TRUE(font.LoadFont("two"));
  ASSERT_EQ(font.m_sizeRecords.size(), 1u);
  const FontSizeRecord& r = font.m_sizeRecords[0];
  EXPECT_EQ((std::vector<int>{r.headerA, r.headerB, r.lineHeight, r.lastCode}), (std::vector<int>{10, 2, 16, 127}));
  ASSERT_EQ(font.m_pageTextures.size(), 2u);
  EXPECT_STREQ(font.m_pageTextures[1]->name, "fonts/two_1.png");
  EXPECT_EQ(font.m_pageTextures[1]->flags, 0x8000110);
  // Codes 32 and 66 lie on the 64 x 32 page, 65 and 127 on the 128 x 16 one, so dividing by the
  // wrong page's size shows up.
  for (int c : {32, 65, 66, 127}) {
    const FontGlyph& g = r.glyphs[c - 32];
    const float w = c % 2 ? 128.0f : 64.0f, h = c % 2 ? 16.0f : 32.0f;
    EXPECT_EQ((std::vector<int>{g.page, g.advance, g.left, g.width}), (std::vector<int>{c % 2, c % 7 + 1, 1, 5}));
    // The rectangle starts at x plus left and is one line height tall. Code 65 gives u from 66/128
    // to 71/128 and v from 3/16 to 19/16; a value above 1 is kept, not cut to the page.
    EXPECT_EQ((std::vector<float>{g.u0, g.v0, g.u1, g.v1}),
              (std::vector<float>{(c + 1) / w, 3 / h, (c + 6) / w, 19 / h}))
        << c;
  }
  // The codes a script may add are still empty.
  EXPECT_EQ(r.glyphs[130 - 32].advance, 0);
}

TEST_F(FontTest, AMixedCaseNameLoadsFilesStoredInLowerCase) {
  InstallTestFont("test");
  GKFont* font = GetFont("Test");
  ASSERT_NE(font, nullptr);
  // The font keeps the spelling of the request that created it, although its files were found in
  // lower case.
  EXPECT_STREQ(font->Name(), "Test");
  ASSERT_EQ(font->m_sizeRecords.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(font->m_sizeRecords[i].lineHeight, fontmaker::kTestLineHeights[i]);
    EXPECT_EQ(font->m_sizeRecords[i].glyphs['H' - 32].advance, fontmaker::kTestAdvances[i]);
    ASSERT_NE(font->PageTexture(i), nullptr) << i;
  }
  // The same font under any spelling, without reading it again.
  EXPECT_EQ(GetFont("TEST"), font);
  EXPECT_TRUE(asserts.empty());
}

// The same on the disk, whose files a name in capitals finds in small
// letters, "I" among them, also under a locale whose case table keeps "I"
// and "i" apart.
TEST_F(FontTest, AFontNamedInAnyCaseIsFoundOnDiskWhateverTheLocale) {
  kestest::ProcessLocale restore;
  // Turkish rules pair "I" with a dotless small letter, so lower-casing by the process locale
  // would not turn TITLE_I into title_i and the files below would be missed. Where the locale is
  // not available the test proves nothing and is skipped.
  if (!restore.Set(kestest::TurkishLocaleName())) GTEST_SKIP() << kestest::kNoTurkishLocale;
  kestest::TempDir dir;
  // Locals are destroyed in reverse order, so cd ends before the directory it stands in does.
  kestest::ScopedChdir cd(dir.path());
  const fontmaker::FontFiles files = fontmaker::TestFontFiles();
  dir.write(fontmaker::DescriptionName("title_i"), files.description);
  for (size_t i = 0; i < files.pages.size(); ++i) dir.write(fontmaker::PageName("title_i", i), files.pages[i]);
  GKFont* font = GetFont("TITLE_I");
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->Name(), "TITLE_I");
  EXPECT_FALSE(font->m_sizeRecords.empty());
  for (size_t i = 0; i < files.pages.size(); ++i) EXPECT_NE(font->PageTexture(static_cast<int32_t>(i)), nullptr) << i;
  for (const char* name : {"Title_I", "title_i", "TITLE_i"}) EXPECT_EQ(GetFont(name), font) << name;
  EXPECT_TRUE(asserts.empty());
}

TEST_F(FontTest, AMissingFontIsReadOnceAndAnsweredByTheDefaultFont) {
  InstallTestFont("default");
  // This lookup comes before any call of GetDefaultFont, so the fallback has to create the default
  // font by itself. The caller gets that very object, whose name is "default" and not the one
  // asked for.
  GKFont* missing = GetFont("nope");
  EXPECT_EQ(missing, GetDefaultFont());
  EXPECT_STREQ(GetDefaultFont()->Name(), "default");
  // Once remembered, the font is not looked for again.
  InstallTestFont("nope");
  EXPECT_EQ(GetFont("nope"), GetDefaultFont());
  EXPECT_EQ(GetFont(nullptr), GetDefaultFont());
}

TEST_F(FontTest, TheDefaultFontTakesTheConfiguredNameThenPlayBoldThenDefault) {
  struct Case {
    const char* config;  // config.ini's [Kessaran] font, or none
    std::vector<std::string> installed;
    const char* loaded;  // null: none loads
  } cases[] = {
      {nullptr, {"default"}, "default"},
      {nullptr, {"play-bold", "default"}, "Play-Bold"},
      {"Test", {"test", "default"}, "Test"},
      {"missing", {"default"}, "default"},
      {nullptr, {}, nullptr},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh working directory, so a config.ini written for one case cannot choose
    // the font of the next.
    kestest::TempDir dir;
    kestest::ScopedChdir in(dir.path());
    if (c.config) std::ofstream(dir.file("config.ini")) << "[Kessaran]\nfont=" << c.config << "\n";
    for (const std::string& name : c.installed) InstallTestFont(name);
    // The fixture and its recorded asserts last for the whole loop; without the clearing, one
    // case's report would count against the next.
    asserts.clear();
    GKFont* font = GetDefaultFont();
    EXPECT_EQ(GetDefaultFont(), font) << "made once";
    if (c.loaded) {
      EXPECT_STREQ(font->Name(), c.loaded);
      EXPECT_EQ(font->m_sizeRecords.size(), 3u);
      EXPECT_TRUE(asserts.empty());
    } else {
      // The report, then a font that lays text out and draws nothing.
      EXPECT_EQ(asserts, (std::vector<std::string>{"afont:defaultFont->LoadFont(REALLY_DEFAULT_FONTNAME)"}));
      // Even with nothing installed, callers get a font with one record, so SelectSize still has a
      // record to return; its zero advance leaves the pen where it is.
      ASSERT_EQ(font->m_sizeRecords.size(), 1u);
      EXPECT_EQ(font->m_sizeRecords[0].lineHeight, 16);
      EXPECT_EQ(font->SelectSize(16, 1).Advance('A'), 0);
    }
    // The default font is made once and then remembered, so the cache must be emptied before the
    // next case can run through the names again.
    FreeFontCache();
    for (const std::string& name : c.installed) {
      // Removing the description is enough to uninstall a font: the last case expects no font to
      // load although page files of earlier cases may still be there.
      VfsRemoveFile(fontmaker::DescriptionName(name).c_str());
    }
  }
}

TEST_F(FontTest, TheSizeChoiceWalksWhileTheDistanceDoesNotGrow) {
  GKFont font;
  // Records stand in ascending height because the walk stops at the first one that is farther
  // away. For height 14 the distances are 2, 2 and 10: the tie moves on to 16, and the growth to
  // 10 stops there.
  for (int16_t h : {12, 16, 24}) font.m_sizeRecords.push_back(UniformRecord(h, 10));
  GKFont two;
  for (int16_t h : {16, 28}) two.m_sizeRecords.push_back(UniformRecord(h, 10));
  struct Case {
    const GKFont* font;
    float height;
    int32_t snap;
    int lineHeight;
    float scale;
  } cases[] = {
      {&font, 14, 1, 16, 1.0f},        // a tie goes to the later record; small sizes unscaled
      {&font, 12, 1, 12, 1.0f},
      {&font, 14, 0, 16, 14.0f / 16},  // without snap the height rules
      {&font, 100, 1, 24, 100.0f / 24},
      {&font, 2000, 1, 12, 2000.0f / 12},  // farther than any walk: the first record
      {&two, 30, 1, 28, 1.0f},             // 1.07 snaps to 1
      {&two, 40, 1, 28, 40.0f / 28},
      {&two, 30, 0, 28, 30.0f / 28},
  };
  for (const Case& c : cases) {
    // For height 2000 the nearest record would be 24, at distance 1976, yet 12 is expected:
    // distances that large never win, and the first record stands as the fallback, scaled by
    // 2000/12.
    const FontScale fs = c.font->SelectSize(c.height, c.snap);
    EXPECT_EQ(fs.record->lineHeight, c.lineHeight) << c.height;
    EXPECT_FLOAT_EQ(fs.scale, c.scale) << c.height;
    EXPECT_EQ(fs.snap, c.snap);
  }
  // 40/28 is about 1.4286, far enough from 1 that snapping leaves it alone, unlike 30/28 above.
  EXPECT_NEAR(two.SelectSize(40, 1).scale, 1.43f, 0.005f);
}

TEST_F(FontTest, GlyphQuadsUseNormalisedRectanglesAndGlyph127ForWhatTheRecordLacks) {
  InstallTestFont("test");
  GKFont* font = GetFont("test");
  const FontScale fs = font->SelectSize(16, 1);
  const FontSizeRecord& r = *fs.record;
  ASSERT_EQ(r.lineHeight, 16);
  const SuperTexture* page = font->PageTexture(r.glyphs['H' - 32].page);
  ASSERT_NE(page, nullptr);
  // The expected rectangles below divide by the page size, so a page of width 0 has to stop the
  // test here.
  ASSERT_GT(page->width, 0);
  for (int c = 32; c < 128; ++c) {
    const FontGlyph& g = r.glyphs[c - 32];
    EXPECT_NEAR(g.u1 - g.u0, 12.0f / static_cast<float>(page->width), 1e-6f) << c;
    EXPECT_NEAR(g.v1 - g.v0, 16.0f / static_cast<float>(page->height), 1e-6f) << c;
    EXPECT_LE(g.u1, 1.0f);
    EXPECT_LE(g.v1, 1.0f);
  }
  QuadBatch batch;
  const float clip[4] = {0, 0, 1920, 1080};
  // The clip rectangle contains every quad drawn below, so it cannot cut or drop one and the
  // positions can be compared exactly.
  std::memcpy(batch.m_clip, clip, sizeof clip);
  const float white[4] = {1, 1, 1, 1};
  const FontGlyph& missing = r.glyphs[127 - 32];
  // Codes 5 and 0 lie below the first glyph, 128 and 200 above the record's last code 127, and 127
  // is the substitute itself; all five must give the same quad.
  for (int32_t code : {5, 0, 128, 200, 127}) {
    batch.m_batches.Clear();
    // AddGlyphQuad appends to the batch and moves the pen, so both are reset before each code.
    // With advance 12 and line height 16 at scale 1, the quad runs from (100, 50) to (112, 66).
    batch.m_penX = 100;
    batch.m_penY = 50;
    font->AddGlyphQuad(&batch, fs, code, white, false, false);
    EXPECT_EQ(batch.m_penX, 112) << code;
    ASSERT_EQ(batch.m_batches.size(), 1u) << code;
    const TextBatch& b = batch.m_batches[0];
    EXPECT_EQ(b.positions, (std::vector<float>{100, 50, 0, 112, 50, 0, 112, 66, 0, 100, 66, 0})) << code;
    EXPECT_EQ(b.texcoords, (std::vector<float>{missing.u0, missing.v0, missing.u1, missing.v0, missing.u1,
                                               missing.v1, missing.u0, missing.v1}))
        << code;
  }
  // A space and a measure only move the pen; an underline adds the quad of
  // "_" from one unit before the glyph.
  batch.m_batches.Clear();
  batch.m_penX = 0;
  // The space asks for an underline and still adds no vertices. It and the measured H each advance
  // 12, which makes the 24 expected below.
  font->AddGlyphQuad(&batch, fs, ' ', white, true, false);
  font->AddGlyphQuad(&batch, fs, 'H', white, false, true);
  EXPECT_EQ(batch.m_penX, 24);
  EXPECT_EQ(batch.VertexCount(), 0u);
  font->AddGlyphQuad(&batch, fs, 'H', white, true, false);
  ASSERT_EQ(batch.VertexCount(), 8u);
  const TextBatch& b = batch.m_batches[0];
  // The first 12 floats are H's own quad, four vertices of three coordinates, from 24 to 36. The
  // underline follows in the same batch from 23 to 36, and its texture coordinates start at index
  // 8, after four pairs.
  EXPECT_EQ(std::vector<float>(b.positions.begin() + 12, b.positions.end()),
            (std::vector<float>{23, 50, 0, 36, 50, 0, 36, 66, 0, 23, 66, 0}));
  EXPECT_EQ(b.texcoords[8], r.glyphs['_' - 32].u0);
}

TEST_F(FontTest, AddedGlyphsTakeTheNextCodeInEveryRecordUntilOneIsFull) {
  InstallTestFont("test");
  GKFont* font = GetFont("test");
  FontGlyph glyph;
  glyph.advance = 7;
  glyph.width = 5;
  glyph.u1 = glyph.v1 = 0.5f;
  EXPECT_EQ(font->AddGlyph(glyph), 128);
  for (const FontSizeRecord& r : font->m_sizeRecords) {
    EXPECT_EQ(r.lastCode, 128);
    EXPECT_EQ(r.glyphs[128 - 32].advance, 7);
    // Code 128 now finds its own glyph; while lastCode was 127 it would have been answered by
    // glyph 127.
    EXPECT_EQ(r.GlyphFor(128).u1, 0.5f);
  }
  // These 31 glyphs fill codes 129 to 159, the last a record can hold. The next call returns 0,
  // which is never a valid new code, and leaves lastCode alone.
  for (int code = 129; code <= 159; ++code) ASSERT_EQ(font->AddGlyph(glyph), code);
  const std::vector<FontSizeRecord> full = font->m_sizeRecords;
  EXPECT_EQ(font->AddGlyph(glyph), 0);
  for (size_t i = 0; i < full.size(); ++i) EXPECT_EQ(font->m_sizeRecords[i].lastCode, 159);
  // A full first record stops the walk before the others.
  GKFont mixed;
  mixed.m_sizeRecords = {UniformRecord(12, 6), UniformRecord(16, 8)};
  mixed.m_sizeRecords[0].lastCode = 159;
  EXPECT_EQ(mixed.AddGlyph(glyph), 0);
  EXPECT_EQ(mixed.m_sizeRecords[1].lastCode, 127);
  // The 8 is the advance UniformRecord put there; a 7 would mean the refused glyph had been
  // written to the second record.
  EXPECT_EQ(mixed.m_sizeRecords[1].glyphs[128 - 32].advance, 8);
}

TEST_F(FontTest, PagesAddedByNameAreFoundAgainAndMissingOnesKeepAnEmptySlot) {
  InstallTestFont("test");
  InstallPage("images/extra.png", 32, 32);
  GKFont* font = GetFont("test");
  // The test font's three pages take slots 0 to 2, so a name already among them returns its slot
  // and the first new one gets 3. A page that cannot be loaded still uses up slot 4.
  EXPECT_EQ(font->AddPageTexture("fonts/test_1.png"), 1);
  EXPECT_EQ(font->AddPageTexture("images/extra.png"), 3);
  EXPECT_EQ(font->AddPageTexture("images/extra.png"), 3);
  EXPECT_EQ(font->AddPageTexture("images/none.png"), 4);
  EXPECT_EQ(font->PageTexture(4), nullptr);
  EXPECT_EQ(font->PageTexture(-1), nullptr);
  EXPECT_EQ(font->PageTexture(5), nullptr);
  EXPECT_TRUE(asserts.empty());
  // A glyph on the empty page only advances.
  FontGlyph glyph;
  glyph.page = 4;
  glyph.advance = 9;
  // The glyph has a width, so the missing page alone keeps it from being drawn. The pen still
  // moves by 9, as height 16 selects scale 1.
  glyph.width = 9;
  const int32_t code = font->AddGlyph(glyph);
  QuadBatch batch;
  const float white[4] = {1, 1, 1, 1};
  font->AddGlyphQuad(&batch, font->SelectSize(16, 1), code, white, false, false);
  EXPECT_EQ(batch.m_penX, 9);
  EXPECT_EQ(batch.m_batches.size(), 0u);
}

TEST_F(FontTest, AReloadThatYieldsNoRecordKeepsTheFont) {
  InstallTestFont("test");
  GKFont* font = GetFont("test");
  SuperTexture* page = font->PageTexture(0);
  // This replaces the installed description with one that can be read but holds no record. The
  // reload must fail before it touches the records or pages in use, since the font is already
  // handed out.
  InstallFile("fonts/test.txt", "# nothing but a comment\n\n");
  EXPECT_FALSE(font->LoadFont("test"));
  EXPECT_EQ(font->m_sizeRecords.size(), 3u);
  EXPECT_EQ(font->PageTexture(0), page);
  EXPECT_FALSE(font->LoadFont("absent"));
  EXPECT_EQ(font->m_sizeRecords.size(), 3u);
}

TEST(FontDescription, BadDescriptionsGiveWhatTheyHoldAndNoMore) {
  const std::string glyphs96 = [] {
    std::string s;
    for (int i = 0; i < 96; ++i) s += "0 0 0 8 0 8\n";
    return s;
  }();
  std::string manyHeaders;
  // One header takes the next 96 lines as its glyphs, here all of page 1, so 10,000 lines would
  // make over 100 records; the expected 64 is the limit on records.
  for (int i = 0; i < 10000; ++i) manyHeaders += "1 2 16\n";
  // The 3000 digits become three glyph lines, so only 93 of the 96 lines after them fit the
  // record. The last three are then tried as headers and rejected for their line height of 0.
  const std::string longLine = std::string(3000, '7') + "\n";
  // A zero byte ends a line, so this is a header and a glyph of page 2. The literal is split
  // because "\02" would be read as one octal escape, and the length is passed explicitly because a
  // plain C string would end at the first zero.
  static const char kZeros[] = "1 1 12\0" "2 0 0 8 0 8\0";
  struct Case {
    const char* what;
    std::string text;
    size_t records;
    int32_t highestPage;
  } cases[] = {
      {"empty", "", 0, 0},
      {"a comment only", "# font\n", 0, 0},
      {"one number", "16\n" + glyphs96, 0, 0},
      {"two numbers: no line height", "7 8\n" + glyphs96 + "1 1 12\n" + glyphs96, 1, 0},
      {"line height 0", "1 1 0\n" + glyphs96 + "1 1 12\n" + glyphs96, 1, 0},
      {"negative line height", "1 1 -4\n" + glyphs96, 0, 0},
      {"page -1", "1 1 12\n-1 0 0 8 0 8\n", 1, 0},
      {"page 200 clamps to 127", "1 1 12\n200 0 0 8 0 8\n", 1, 127},
      {"short glyph lines", "1 1 12\n0 5\n\n3\n", 1, 3},
      {"10,000 headers", manyHeaders, 64, 1},
      // Cut into lines of 1024 digits, each a glyph of page 127.
      {"a long line", "1 1 12\n" + longLine + glyphs96, 1, 127},
      {"zero bytes", std::string(kZeros, sizeof kZeros - 1), 1, 2},
      {"huge numbers", "99999999999 -99999999999 99999\n1 99999999999 -99999999999 400 -400 300\n", 1, 1},
  };
  for (const Case& c : cases) {
    const FontDescription d = ParseFontDescription(c.text.data(), c.text.size());
    EXPECT_EQ(d.records.size(), c.records) << c.what;
    EXPECT_EQ(d.highestPage, c.highestPage) << c.what;
    for (const FontSizeRecord& r : d.records) {
      EXPECT_GT(r.lineHeight, 0) << c.what;
      // The last code is 127 even where the text ends after a few glyphs or none; the remaining
      // slots simply stay empty.
      EXPECT_EQ(r.lastCode, 127) << c.what;
    }
  }
  // Short lines: the numbers a line lacks count 0; a glyph line that is
  // empty still takes its code's slot.
  const std::string shortText = "1 1 12\n0 5\n\n3\n";
  const FontDescription shortLines = ParseFontDescription(shortText.data(), shortText.size());
  ASSERT_EQ(shortLines.records.size(), 1u);
  const FontSizeRecord& r = shortLines.records[0];
  // The parser leaves rectangles in pixels, as it does not know the page sizes: u0 is x 5 plus
  // left 0, and v1 is y 0 plus line height 12. LoadFont divides by the page size later.
  EXPECT_EQ((std::vector<float>{r.glyphs[0].u0, r.glyphs[0].v1}), (std::vector<float>{5, 12}));
  EXPECT_EQ(r.glyphs[1].page, 0);
  EXPECT_EQ(r.glyphs[2].page, 3);
  // Clamped values keep their sign.
  const FontDescription huge = ParseFontDescription(cases[12].text.data(), cases[12].text.size());
  // Index 12 is the "huge numbers" row, so a case inserted above it would shift the index. Header
  // fields clamp to 16 bits and glyph fields to 8: advance 400 becomes 127 and left -400 becomes
  // -128.
  ASSERT_EQ(huge.records.size(), 1u);
  const FontSizeRecord& h = huge.records[0];
  EXPECT_EQ((std::vector<int>{h.headerA, h.headerB, h.lineHeight}), (std::vector<int>{32767, -32768, 32767}));
  EXPECT_EQ((std::vector<int>{h.glyphs[0].advance, h.glyphs[0].left, h.glyphs[0].width}),
            (std::vector<int>{127, -128, 127}));
}

TEST_F(FontTest, AFontWithoutPagesLoadsAndDrawsNothing) {
  InstallFile("fonts/bare.txt", "1 1 12\n" + std::string("0 0 0 8 0 8\n"));
  GKFont* font = GetFont("bare");
  ASSERT_STREQ(font->Name(), "bare");
  // The only glyph names page 0, so one slot is made, and it stays null because no page file was
  // installed. That does not make the load fail, or the name would be the default font's.
  ASSERT_EQ(font->m_pageTextures.size(), 1u);
  EXPECT_EQ(font->PageTexture(0), nullptr);
  QuadBatch batch;
  const float white[4] = {1, 1, 1, 1};
  font->AddGlyphQuad(&batch, font->SelectSize(12, 1), ' ' + 0, white, false, false);
  font->AddGlyphQuad(&batch, font->SelectSize(12, 1), 'A', white, false, false);
  // The space advances 8; "A" has no line in the description, so its empty slot adds 0.
  EXPECT_EQ(batch.m_penX, 8);
  EXPECT_EQ(batch.VertexCount(), 0u);
  EXPECT_TRUE(asserts.empty());
}

}  // namespace
}  // namespace widgettest

/*
 * Loads bitmap fonts, picks a size record for a wanted height, measures and breaks text, and turns
 * glyphs into textured quads. GetFont finds or loads a GKFont; its SelectSize gives a FontScale,
 * which does the measuring and is passed back to AddGlyphQuad for drawing. A FontScale only points
 * into the font's records, so it must not be used after that font is reloaded or freed. The cache
 * owns the fonts, and each font releases its page textures. Nothing here takes a lock.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "gk/gamelog.h"
#include "gk/gkassert.h"
#include "gk/inifile.h"
#include "gk/supervisor/supermat.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/fontdescription.h"
#include "gk/widgets/gkfont.h"
#include "gk/widgets/quadbatch.h"
#include "platform/cnames.h"

namespace {

// The line height of the empty font made when no font can be loaded.
constexpr int16_t kEmptyFontHeight = 16;

void ReleasePageTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

// A texture of the render core, retried with the name in lower case; null
// (logged) when neither loads.
SuperTexture* LoadPageTexture(const char* name) {
  SuperTexture* texture = g_supervisor ? g_supervisor->GetTexture(name, kFontPageFlags) : nullptr;
  if (!texture && g_supervisor) {
    const std::string lower = plat::CLowered(name);
    // A name already in lower case is not asked for twice.
    if (lower != name) texture = g_supervisor->GetTexture(lower.c_str(), kFontPageFlags);
  }
  if (!texture) LogPrintf(g_game_log, "afont: font page \"%s\" cannot be loaded\n", name);
  return texture;
}

bool IsWhite(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// ---- Size choice and measuring.

float FontScale::Advance(int32_t code) const {
  return static_cast<float>(record->GlyphFor(code).advance) * scale;
}

// Adds up plain advances: tabs, line ends and colour escapes get no special treatment here. The
// cast keeps bytes above 127 from becoming negative codes.
float FontScale::RawWidth(const char* bytes, size_t length) const {
  float w = 0;
  for (size_t i = 0; i < length; ++i) w += Advance(static_cast<uint8_t>(bytes[i]));
  return w;
}

float FontScale::TabWidth() const {
  // GlyphFor answers 127 for "A" when the record lacks it.
  return 4 * Advance('A');
}

float FontScale::NextTabStop(float w) const {
  const float tab = TabWidth();
  // A font without advances has no tab stops.
  if (!(tab > 0)) return w;
  // With tab stops 32 apart, a width of 0 goes to 32 and 32 goes to 64. The extra 0.0001 makes a
  // width a hair below a stop, such as 31.999, count as on it, so rounding cannot shrink a tab to
  // almost nothing.
  return std::floor(w / tab + 1.0001f) * tab;
}

// Walks the bytes, adding up the width and remembering the last place where the line may break.
// With glyphs 10 wide and a maximum of 55, "one two" reaches 60 at the "w", so the line ends at
// index 3 with width 30. `end` is where the next line starts; called there with skip set, the
// space is passed over.
LineBreak FontScale::FindLineBreak(const char* text, int32_t length, float maximum, bool skip) const {
  LineBreak lb;
  if (!text || length <= 0) return lb;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);
  int32_t i = 0;
  if (skip) {
    while (i < length && bytes[i] == ' ') ++i;
  }
  lb.start = i;
  float w = 0;
  int32_t candidate = -1;
  float candidateWidth = 0;
  // Starts true so that leading white space is no break place: a break there could end the line
  // where it began, and the caller would make no progress.
  bool previousWhite = true;
  // The escape in effect before the last colour escape.
  int32_t escapeBefore = -1;
  while (i < length) {
    const uint8_t c = bytes[i];
    if (c == '\n') {
      // The LF belongs to this line, so the next one starts after it; it adds no width.
      lb.end = i + 1;
      lb.width = w;
      return lb;
    }
    if (c == '\r') {
      ++i;
      continue;
    }
    if (IsWhite(c)) {
      // Only the first blank of a run is a break place, so the width kept for it leaves out the
      // blanks that follow.
      if (!previousWhite) {
        candidate = i;
        candidateWidth = w;
      }
      if (c == '\t') {
        w = NextTabStop(w);
      } else {
        w += Advance(' ');
        ++lb.spaces;
      }
      previousWhite = true;
      ++i;
      continue;
    }
    if (c == kTextEscape) {
      if (i + 1 < length && bytes[i + 1] == 'o') {
        // Goes back to the escape before the last one. Only one step is remembered, so a second
        // restore in a row changes nothing more.
        lb.escapeIndex = escapeBefore;
        lb.escapeState = LineBreak::kRestoreEscape;
        i += kRestoreEscapeBytes;
      } else if (i + kColorEscapeBytes <= length) {
        escapeBefore = lb.escapeIndex;
        lb.escapeIndex = i;
        lb.escapeState = LineBreak::kColorEscape;
        i += kColorEscapeBytes;
      } else {
        // An escape cut off by the end of the text: only the escape byte is skipped, and what
        // follows is measured as text.
        ++i;
      }
      continue;
    }
    const float before = w;
    w += Advance(c);
    if (w > maximum) {
      if (candidate >= 0) {
        lb.end = candidate;
        lb.width = candidateWidth;
      } else if (i == lb.start) {
        // A glyph wider than the whole line still takes a line of its own.
        lb.end = i + 1;
        lb.width = w;
      } else {
        // No break place so far, so the word is split before the glyph that does not fit.
        lb.end = i;
        lb.width = before;
      }
      return lb;
    }
    // The break falls after the hyphen, which stays on this line. One that follows white space, as
    // in "-5", is no break place.
    if (c == '-' && !previousWhite) {
      candidate = i + 1;
      candidateWidth = w;
    }
    previousWhite = false;
    ++i;
  }
  lb.end = length;
  lb.width = w;
  return lb;
}

// ---- The font.

GKFont::~GKFont() { ReleasePages(); }

void GKFont::ReleasePages() {
  for (SuperTexture* page : m_pageTextures) ReleasePageTexture(page);
  // Emptied so that a later call, such as the destructor's, does not release the same textures
  // again.
  m_pageTextures.clear();
}

SuperTexture* GKFont::PageTexture(int32_t page) const {
  if (page < 0 || static_cast<size_t>(page) >= m_pageTextures.size()) return nullptr;
  return m_pageTextures[static_cast<size_t>(page)];
}

// Builds the new records and pages in locals and replaces the old ones only at the end, so each
// failure return leaves the font as it was. A name too long for m_name is cut before it is used in
// the paths.
bool GKFont::LoadFont(const char* name) {
  if (!name) return false;
  char cut[sizeof m_name];
  std::snprintf(cut, sizeof cut, "%s", name);
  std::string path = std::string("fonts/") + cut + ".txt";
  VfsFile* file = VfsOpen(path.c_str(), "rb", nullptr);
  if (!file) {
    path = plat::CLowered(path);
    file = VfsOpen(path.c_str(), "rb", nullptr);
  }
  if (!file) return false;
  std::string text;
  const bool whole = ReadFontDescriptionFile(file, &text);
  VfsClose(file);
  if (!whole) LogPrintf(g_game_log, "afont: %s is too large; only its first %zu bytes are read\n", path.c_str(),
                        text.size());

  FontDescription description = ParseFontDescription(text.data(), text.size());
  for (const std::string& problem : description.problems)
    LogPrintf(g_game_log, "afont: %s: %s\n", path.c_str(), problem.c_str());
  if (description.records.empty()) {
    // A bad reload keeps the font it had.
    LogPrintf(g_game_log, "afont: %s holds no size record\n", path.c_str());
    return false;
  }

  std::vector<SuperTexture*> pages;
  for (int32_t page = 0; page <= description.highestPage; ++page) {
    const std::string pageName = std::string("fonts/") + cut + "_" + std::to_string(page) + ".png";
    // A page that fails to load is still added as null, so that indexes keep matching the page
    // numbers.
    pages.push_back(LoadPageTexture(pageName.c_str()));
  }
  // Texture rectangles in 0..1 units: drawing a glyph needs no division.
  for (FontSizeRecord& record : description.records) {
    for (FontGlyph& glyph : record.glyphs) {
      // Such a glyph keeps its pixel rectangle, but PageTexture answers null for its page, so it
      // is never drawn.
      if (glyph.page < 0 || static_cast<size_t>(glyph.page) >= pages.size()) continue;
      const SuperTexture* texture = pages[static_cast<size_t>(glyph.page)];
      if (!texture || texture->width <= 0 || texture->height <= 0) continue;
      const float w = static_cast<float>(texture->width), h = static_cast<float>(texture->height);
      // On a page 256 wide, a left edge at pixel 64 becomes 0.25.
      glyph.u0 /= w;
      glyph.u1 /= w;
      glyph.v0 /= h;
      glyph.v1 /= h;
    }
  }
  ReleasePages();
  m_sizeRecords = std::move(description.records);
  m_pageTextures = std::move(pages);
  std::memcpy(m_name, cut, sizeof m_name);
  return true;
}

// Takes the record nearest in line height. With records of 12, 16 and 24 and a height of 15, the
// distances are 3, 1 and 9, so 16 is chosen and the scale is 0.9375, which snap turns into 1.
FontScale GKFont::SelectSize(float height, int32_t snap) const {
  static const FontSizeRecord kEmptyRecord = [] {
    FontSizeRecord r;
    r.lineHeight = kEmptyFontHeight;
    return r;
  }();
  FontScale fs;
  fs.snap = snap;
  const FontSizeRecord* chosen = nullptr;
  float distance = 1000;
  for (const FontSizeRecord& record : m_sizeRecords) {
    const float d = std::fabs(height - static_cast<float>(record.lineHeight));
    // Stops at the first record farther away than the last, which relies on the records being
    // sorted by line height. On a tie the later record wins: 14 between 12 and 16 gives 16.
    if (d > distance) break;
    chosen = &record;
    distance = d;
  }
  // Reached when there are no records or when the first is more than 1000 away. The static record
  // outlives every FontScale that points at it.
  if (!chosen) chosen = m_sizeRecords.empty() ? &kEmptyRecord : &m_sizeRecords.front();
  fs.record = chosen;
  // Records with a line height of 0 or less are never read; run-time ones
  // are drawn unscaled.
  fs.scale = chosen->lineHeight > 0 ? height / static_cast<float>(chosen->lineHeight) : 1.0f;
  if (snap) {
    // Small text is drawn at the record's own size, even when that differs from the height asked
    // for: 12 with a record of 16 gives 1, not 0.75.
    if (height > 5 && height <= 17) fs.scale = 1.0f;
    if (fs.scale > 0.9f && fs.scale < 1.1f) fs.scale = 1.0f;
  }
  return fs;
}

// Draws one glyph at the batch's pen and moves the pen on. With measureOnly set, only the pen
// moves.
void GKFont::AddGlyphQuad(QuadBatch* batch, const FontScale& scale, int32_t code, const float* colour,
                          bool underline, bool measureOnly) const {
  if (!batch || !scale.record) return;
  const FontSizeRecord& record = *scale.record;
  if (code < kFontFirstCode || code > record.lastCode || code > kFontMaxCode) code = kFontMissingCode;
  const FontGlyph& glyph = record.GlyphFor(code);
  const float s = scale.scale;
  const float penX = batch->m_penX;
  // Moved before the early returns below, so spaces, transparent glyphs and missing pages take the
  // same room as drawn ones.
  batch->m_penX += static_cast<float>(glyph.advance) * s;
  if (code == ' ' || measureOnly) return;
  // A transparent glyph starts no batch.
  if (!colour || !(colour[3] > 0)) return;
  SuperTexture* texture = PageTexture(glyph.page);
  if (!texture) return;
  const float left = penX + static_cast<float>(glyph.left) * s;
  const float top = batch->m_penY;
  const float right = left + static_cast<float>(glyph.width) * s;
  const float bottom = top + static_cast<float>(record.lineHeight) * s;
  batch->AddQuad(left, top, right, bottom, glyph.u0, glyph.v0, glyph.u1, glyph.v1, colour, batch->BatchFor(texture));
  if (!underline) return;
  // The underline is the '_' glyph stretched over the quad just added, one unit wider on the left.
  // It needs its own BatchFor call because '_' may lie on another page.
  const FontGlyph& bar = record.GlyphFor('_');
  if (SuperTexture* barTexture = PageTexture(bar.page))
    batch->AddQuad(left - 1, top, right, bottom, bar.u0, bar.v0, bar.u1, bar.v1, colour, batch->BatchFor(barTexture));
}

// Returns the index of the page, reusing one already held under exactly this name. A texture that
// fails to load still gets an index, and glyphs on it are not drawn.
int32_t GKFont::AddPageTexture(const char* textureName) {
  if (!textureName) return -1;
  for (size_t i = 0; i < m_pageTextures.size(); ++i) {
    const SuperTexture* page = m_pageTextures[i];
    if (page && page->name && std::strcmp(page->name, textureName) == 0) return static_cast<int32_t>(i);
  }
  // A glyph's page index is one signed byte.
  if (m_pageTextures.size() > INT8_MAX) {
    LogPrintf(g_game_log, "afont: font %s has no room for page \"%s\"\n", m_name, textureName);
    return -1;
  }
  m_pageTextures.push_back(LoadPageTexture(textureName));
  return static_cast<int32_t>(m_pageTextures.size() - 1);
}

// Adds the glyph to each record under the code after its last, stopping at the first full one.
// Returns the code used in the last record changed, or 0 when none was. The glyph is stored as
// given, so its texture rectangle must already be in 0..1 units.
int32_t GKFont::AddGlyph(const FontGlyph& glyph) {
  int32_t code = 0;
  for (FontSizeRecord& record : m_sizeRecords) {
    if (record.lastCode >= kFontMaxCode) break;
    // A record made in code may claim no codes at all.
    if (record.lastCode < kFontFirstCode - 1) record.lastCode = kFontFirstCode - 1;
    ++record.lastCode;
    record.glyphs[record.lastCode - kFontFirstCode] = glyph;
    code = record.lastCode;
  }
  return code;
}

// ---- The cache and the default font.

namespace {

struct FontCache {
  // Names as asked for; several may answer the default font.
  std::map<std::string, GKFont*, CaseInsensitiveLess> byName;
  // Owns the fonts that byName merely points at; growing the vector moves the owners, not the
  // fonts.
  std::vector<std::unique_ptr<GKFont>> loaded;
  std::unique_ptr<GKFont> defaultFont;
};

FontCache& Cache() {
  static FontCache cache;
  return cache;
}

}  // namespace

GKFont* GetDefaultFont() {
  FontCache& cache = Cache();
  if (cache.defaultFont) return cache.defaultFont.get();
  // Cached before loading, so the font is set up once and later calls return it even if no file
  // could be loaded.
  cache.defaultFont = std::make_unique<GKFont>();
  GKFont& font = *cache.defaultFont;
  char name[128] = {};
  TheIniFuncs()->GetString("Kessaran", "font", kPreferredFontName, name, sizeof name, "config.ini");
  // Stops at the first name that loads: the configured one, then the two built-in names.
  if (font.LoadFont(name) || font.LoadFont(kPreferredFontName) || font.LoadFont(kReallyDefaultFontName))
    return &font;
  GKAssertReport("afont", __LINE__, "defaultFont->LoadFont(REALLY_DEFAULT_FONTNAME)");
  // Text still lays out: one record, nothing drawn.
  FontSizeRecord empty;
  empty.lineHeight = kEmptyFontHeight;
  font.m_sizeRecords.push_back(empty);
  return &font;
}

// Answers the default font for null or for a name that cannot be loaded, so callers need no null
// check. The pointer is the cache's and stays valid until FreeFontCache.
GKFont* GetFont(const char* name) {
  if (!name) return GetDefaultFont();
  FontCache& cache = Cache();
  if (auto found = cache.byName.find(name); found != cache.byName.end()) return found->second;
  auto font = std::make_unique<GKFont>();
  GKFont* answer = nullptr;
  if (font->LoadFont(name)) {
    answer = font.get();
    cache.loaded.push_back(std::move(font));
  } else {
    answer = GetDefaultFont();
  }
  // Failures are remembered too, so a missing font is searched for on disk only once.
  cache.byName.emplace(name, answer);
  return answer;
}

// Makes each pointer from GetFont and GetDefaultFont invalid. Call it while g_supervisor still
// exists, since page textures are released through it and are skipped without it.
void FreeFontCache() {
  FontCache& cache = Cache();
  cache.byName.clear();
  cache.loaded.clear();
  cache.defaultFont.reset();
}

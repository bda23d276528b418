/*
 * Turns font description text into size records in one forward pass: LineReader cuts lines,
 * ReadIntegers extracts their numbers and Narrow fits them to the record's fields. The first line
 * that is neither a comment nor a header ends the parse, and the records kept so far are returned
 * with notes on what was dropped. Loading the bytes from a file is a separate step with its own
 * size limit.
 */
#include "gk/widgets/fontdescription.h"

#include <algorithm>
#include <climits>
#include <limits>

#include "gk/vfs.h"

namespace {

// Both ends count: codes 32 to 127 make 96 lines.
constexpr int32_t kGlyphLines = kFontLoadedLastCode - kFontFirstCode + 1;

// Holds a pointer into the caller's text, not a copy, so the text must outlive the reader.
class LineReader {
 public:
  LineReader(const char* data, size_t size) : m_data(data), m_size(size) {}

  // The next line without its CRs; false once the text has ended.
  bool Next(std::string& line) {
    line.clear();
    // Text without a final newline still yields its last line, and a final newline adds no empty
    // one: "a\nb" gives two lines, "a\n" gives one.
    if (m_at >= m_size) return false;
    while (m_at < m_size) {
      const char c = m_data[m_at];
      if (c == '\n' || c == '\0') {
        ++m_at;
        return true;
      }
      // The byte is left unread and starts the next line. Since the newline test comes first, a
      // full line directly followed by a newline does not produce an extra empty line.
      if (line.size() == kFontDescriptionLineBytes) return true;
      ++m_at;
      if (c != '\r') line.push_back(c);
    }
    return true;
  }

 private:
  const char* m_data;
  size_t m_size;
  size_t m_at = 0;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Up to max decimal integers separated by white space, as "%d %d ..." reads
// them: the count read before the first thing that is not one. Values
// beyond 32 bits are clamped.
int ReadIntegers(const std::string& line, int64_t* out, int max) {
  size_t i = 0;
  int count = 0;
  while (count < max) {
    while (i < line.size() && IsSpace(line[i])) ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
    if (i >= line.size() || line[i] < '0' || line[i] > '9') break;
    int64_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      // Clamping at each digit keeps the product far from 64-bit overflow. The cap is one above
      // INT32_MAX so that -2147483648 can still be reached.
      value = std::min<int64_t>(value * 10 + (line[i] - '0'), int64_t{INT32_MAX} + 1);
      ++i;
    }
    out[count++] = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
  }
  return count;
}

// Saturates instead of wrapping: 300 becomes 127 in an int8_t.
template <class T>
T Narrow(int64_t v) {
  return static_cast<T>(std::clamp<int64_t>(v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace

FontDescription ParseFontDescription(const char* data, size_t size) {
  FontDescription out;
  LineReader reader(data ? data : "", data ? size : 0);
  std::string line;
  int32_t headers = 0;
  while (reader.Next(line)) {
    if (!line.empty() && line[0] == '#') continue;
    int64_t header[3] = {0, 0, 0};
    if (ReadIntegers(line, header, 3) < 2) break;
    // Skipped records count too, so the numbers in the messages follow the order in the text.
    ++headers;
    if (out.records.size() >= kMaxFontSizeRecords) {
      out.problems.push_back("more than " + std::to_string(kMaxFontSizeRecords) +
                             " size records; the rest is not read");
      break;
    }
    FontSizeRecord record;
    record.headerA = Narrow<int16_t>(header[0]);
    record.headerB = Narrow<int16_t>(header[1]);
    record.lineHeight = Narrow<int16_t>(header[2]);
    record.lastCode = kFontLoadedLastCode;
    int32_t highestPage = 0;
    for (int32_t n = 0; n < kGlyphLines; ++n) {
      // A text that ends early keeps the record, with the remaining glyphs as the record was
      // created.
      if (!reader.Next(line)) break;
      // Numbers a line lacks count 0.
      int64_t v[6] = {0, 0, 0, 0, 0, 0};
      ReadIntegers(line, v, 6);
      FontGlyph& glyph = record.glyphs[n];
      glyph.page = Narrow<int8_t>(v[0]);
      glyph.advance = Narrow<int8_t>(v[3]);
      glyph.left = Narrow<int8_t>(v[4]);
      glyph.width = Narrow<int8_t>(v[5]);
      const double x = static_cast<double>(v[1]), y = static_cast<double>(v[2]);
      // With x 10, left -1 and width 8 the rectangle runs from 9 to 17. The sums are made in
      // double, so large coordinates are rounded only once.
      glyph.u0 = static_cast<float>(x + glyph.left);
      glyph.v0 = static_cast<float>(y);
      glyph.u1 = static_cast<float>(x + glyph.left + glyph.width);
      glyph.v1 = static_cast<float>(y + record.lineHeight);
      highestPage = std::max<int32_t>(highestPage, glyph.page);
    }
    // Checked after the glyph lines are consumed, so that the next read lands on the following
    // header. A skipped record's pages do not raise the highest page.
    if (record.lineHeight <= 0) {
      out.problems.push_back("size record " + std::to_string(headers) + " has line height " +
                             std::to_string(record.lineHeight) + " and is skipped");
      continue;
    }
    out.highestPage = std::max(out.highestPage, highestPage);
    out.records.push_back(record);
  }
  return out;
}

bool ReadFontDescriptionFile(VfsFile* file, std::string* text) {
  text->clear();
  char buffer[16384];
  while (text->size() < kMaxFontDescriptionBytes) {
    const size_t want = std::min(sizeof buffer, kMaxFontDescriptionBytes - text->size());
    const size_t got = VfsRead(buffer, want, file);
    if (got == 0) return true;
    text->append(buffer, got);
  }
  // The limit has been reached exactly; one more byte tells a file that ends here from a longer
  // one.
  return VfsGetc(file) < 0;
}

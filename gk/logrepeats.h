#pragma once
// Log lines that a peer's messages or a lasting condition can repeat without
// end: a packet of three hundred malformed messages, a broken invariant met
// every frame. Within one span (a received packet, one spell of a condition)
// only the first line of each site is written; the others are counted, and
// the span's end says each count once. So a hostile server or a stuck state
// costs the log (and the scripts' log) a few lines per packet or per cause,
// never one per message or per frame.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gk/gamelog.h"

class GKLogRepeats {
 public:
  // Holds the book's lines to one per site until the outermost span ends,
  // whose end says the counts to the sink current then.
  class Span {
   public:
    explicit Span(GKLogRepeats& book) : m_book(book) { ++m_book.m_spans; }
    ~Span();
    Span(const Span&) = delete;
    Span& operator=(const Span&) = delete;

   private:
    GKLogRepeats& m_book;
  };

  GKLogRepeats() = default;
  GKLogRepeats(const GKLogRepeats&) = delete;
  GKLogRepeats& operator=(const GKLogRepeats&) = delete;

  // True when the site has had no line since the last end: the line is the
  // caller's to write, and text names it when its count is said. Otherwise
  // the line is counted, and false.
  bool First(const void* site, std::string_view text);
  // Says, for each site whose lines were left out, how many, once; then
  // every site starts afresh.
  void End(GameLog* sink);
  bool InSpan() const { return m_spans > 0; }

 private:
  friend void LogPrintfHeld(GKLogRepeats*, GameLog*, const void*, const char*, ...);
  // A site is told by two addresses: a caller's name may be the same
  // literal in two places (the linker merges equal ones), its format not.
  struct Key {
    const void* format;
    const void* name;
    bool operator==(const Key&) const = default;
  };
  // Counts the line when its site has had one; false for a first line.
  bool Counted(Key key);
  void Keep(Key key, std::string_view text);

  struct Site {
    Key key;
    std::string text;
    uint64_t left;
  };
  std::vector<Site> m_sites;
  int m_spans = 0;
};

// LogPrintf through the book: the first line of the site (the format, and a
// literal of the calling code: the format again, or a name it passes) in the
// book's span is written, the others counted. A null book writes every line.
void LogPrintfHeld(GKLogRepeats* book, GameLog* sink, const void* site, const char* format, ...)
    GK_PRINTF_FORMAT(4, 5);

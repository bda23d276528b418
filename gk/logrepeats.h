#pragma once
// Log lines that a peer's messages or a lasting condition can repeat without
// end: a server sending the same malformed message in every packet, at any
// rate it likes, or a broken invariant met every frame. A book holds such
// lines for as long as their cause lasts (a connection, a demo, the engine's
// session, a spell of a condition): the first line of each site is written
// whole, the others are counted, and the counts are said at most once a
// minute of the program's clock and when the cause ends. So a repeated
// fault costs the log a bounded number of bytes a minute, whatever the
// packet or frame rate, and the reader still has each fault's first line.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gk/gamelog.h"

class GKLogRepeats {
 public:
  // How often, at most, a book says the lines it left out, on the
  // program's own clock (ClockSourceTime), which no server moves.
  static constexpr int32_t kSayEveryMs = 60000;

  // Marks code under way whose lines this book holds (a received packet, an
  // engine step, a demo step): those who log ask which book is in a span to
  // find theirs. Its end says the counts whose minute is up, nothing else:
  // the sites stay held until the cause ends.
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
  // What is still counted is said to the current sink.
  ~GKLogRepeats();
  GKLogRepeats(const GKLogRepeats&) = delete;
  GKLogRepeats& operator=(const GKLogRepeats&) = delete;

  // True when the site has had no line since the cause began (or since the
  // last End): the line is the caller's to write, and text names it when its
  // count is said. Otherwise the line is counted, and false.
  bool First(const void* site, std::string_view text);
  // Says the counts when a minute has passed since the first line they left
  // out; the sites stay held.
  void SayDue(GameLog* sink);
  // The cause ended: every count is said, and every site starts afresh.
  void End(GameLog* sink);
  bool InSpan() const { return m_spans > 0; }
  // Lines left out and not yet said, over every site.
  uint64_t Waiting() const;

 private:
  friend void LogPrintfHeld(GKLogRepeats*, GameLog*, const void*, const char*, ...);
  // A site is told by two addresses: a caller's name may be the same
  // literal in two places (the linker merges equal ones), its format not.
  struct Key {
    const void* format;
    const void* name;
    bool operator==(const Key&) const = default;
  };
  // Counts the line when its site has had one (and says the counts when
  // their minute is up); false for a first line.
  bool Counted(Key key, GameLog* sink);
  void Keep(Key key, std::string_view text);
  // Says every count and sets it back to none.
  void SayCounts(GameLog* sink);

  struct Site {
    Key key;
    std::string text;
    uint64_t left;
  };
  std::vector<Site> m_sites;
  int m_spans = 0;
  // Some line has been left out since the counts were last said, the first
  // of them at this time.
  bool m_counting = false;
  uint32_t m_countingSince = 0;
};

// LogPrintf through the book: the first line of the site (the format, and a
// literal of the calling code: the format again, or a name it passes) in the
// book's cause is written, the others counted. A null book writes every line.
void LogPrintfHeld(GKLogRepeats* book, GameLog* sink, const void* site, const char* format, ...)
    GK_PRINTF_FORMAT(4, 5);

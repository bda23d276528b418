/*
 * Looks each log line up by its site key: an unknown key is stored and its line left to be
 * written, a known one only raises that site's counter. The first counted line starts a timer, and
 * SayDue, run by later counted lines and at the end of the outermost span, writes the counts once
 * a minute has gone by. End writes them without waiting and forgets the sites.
 */
#include "gk/logrepeats.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "gk/gameclock.h"

GKLogRepeats::Span::~Span() {
  // Spans may nest, so the minute is checked when the outermost one ends.
  if (--m_book.m_spans == 0) m_book.SayDue(g_game_log);
}

GKLogRepeats::~GKLogRepeats() { End(g_game_log); }

uint64_t GKLogRepeats::Waiting() const {
  uint64_t waiting = 0;
  for (const Site& s : m_sites) waiting += s.left;
  return waiting;
}

bool GKLogRepeats::Counted(Key key, GameLog* sink) {
  for (Site& s : m_sites) {
    if (!(s.key == key)) continue;
    // Raised before SayDue runs, so a count said now includes this line.
    ++s.left;
    if (!m_counting) {
      m_counting = true;
      m_countingSince = ClockSourceTime();
    } else {
      SayDue(sink);
    }
    return true;
  }
  return false;
}

void GKLogRepeats::Keep(Key key, std::string_view text) {
  // The count names the line without its line end, cut as names are.
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  m_sites.push_back({key, LogName(std::string(text)), 0});
}

bool GKLogRepeats::First(const void* site, std::string_view text) {
  const Key key{site, nullptr};
  if (Counted(key, g_game_log)) return false;
  Keep(key, text);
  return true;
}

void GKLogRepeats::SayDue(GameLog* sink) {
  if (!m_counting || ElapsedMs(static_cast<int32_t>(ClockSourceTime()), static_cast<int32_t>(m_countingSince)) < kSayEveryMs)
    return;
  SayCounts(sink);
}

void GKLogRepeats::SayCounts(GameLog* sink) {
  // Cleared before anything is written, so a line counted while the counts are being said starts a
  // new minute.
  m_counting = false;
  // The texts are copied first: a line the count causes (a sink that logs)
  // may come back to this book.
  std::vector<std::pair<std::string, uint64_t>> said;
  for (Site& s : m_sites) {
    if (s.left > 0) said.emplace_back(s.text, s.left);
    s.left = 0;
  }
  for (const auto& [text, left] : said) LogPrintf(sink, "left out: %" PRIu64 " more of \"%s\"\n", left, text.c_str());
}

void GKLogRepeats::End(GameLog* sink) {
  SayCounts(sink);
  m_sites.clear();
}

void LogPrintfHeld(GKLogRepeats* book, GameLog* sink, const void* site, const char* format, ...) {
  const GKLogRepeats::Key key{format, site};
  // Asked before formatting, so a repeated line costs no vsnprintf.
  if (book && book->Counted(key, sink)) return;
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (book) book->Keep(key, text);
  // Passed through %s, so a percent sign that came in with an argument is not read as a
  // conversion.
  LogPrintf(sink, "%s", text);
}

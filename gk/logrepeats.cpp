#include "gk/logrepeats.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

GKLogRepeats::Span::~Span() {
  if (--m_book.m_spans == 0) m_book.End(g_game_log);
}

bool GKLogRepeats::Counted(Key key) {
  for (Site& s : m_sites) {
    if (!(s.key == key)) continue;
    ++s.left;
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
  if (Counted(key)) return false;
  Keep(key, text);
  return true;
}

void GKLogRepeats::End(GameLog* sink) {
  // Taken first: a line the count causes (a sink that logs) starts a new book.
  std::vector<Site> sites;
  sites.swap(m_sites);
  for (const Site& s : sites)
    if (s.left > 0) LogPrintf(sink, "left out: %" PRIu64 " more of \"%s\"\n", s.left, s.text.c_str());
}

void LogPrintfHeld(GKLogRepeats* book, GameLog* sink, const void* site, const char* format, ...) {
  const GKLogRepeats::Key key{format, site};
  if (book && book->Counted(key)) return;
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (book) book->Keep(key, text);
  LogPrintf(sink, "%s", text);
}

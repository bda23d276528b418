#pragma once
// Collects what is written to the console log while it lives.
#include <cstddef>
#include <string>
#include <string_view>

#include "gk/gamelog.h"

namespace kestest {

struct CapturedLog : GameLog {
  std::string text;
  GameLog* old;
  CapturedLog() : old(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = old; }
  void Write(const char* line) override { text += line; }
};

// What the console log writes for a line on standard output (errors.log):
// its stamp in brackets, a space, the text, on a line of its own.
inline size_t StampedLineBytes(std::string_view text) {
  char stamp[1024];
  FormatLocalStamp(stamp, sizeof stamp);
  return std::string_view(stamp).size() + 3 + text.size() + (text.empty() || text.back() != '\n' ? 1 : 0);
}

}  // namespace kestest

#pragma once
// Collects what is written to the console log while it lives.
#include <string>

#include "gk/gamelog.h"

namespace kestest {

struct CapturedLog : GameLog {
  std::string text;
  GameLog* old;
  CapturedLog() : old(g_game_log) { g_game_log = this; }
  ~CapturedLog() override { g_game_log = old; }
  void Write(const char* line) override { text += line; }
};

}  // namespace kestest

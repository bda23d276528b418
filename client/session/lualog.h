#pragma once
// The log sink of a session with scripts: every line goes to the script
// functions "GameLog"(text) and "ProcessEvent"("CHAT_MSG_PRINT", {msg =
// text}) instead of standard output; while the scripts have no "GameLog"
// function, it goes to standard output as well.
//
// The Lua state belongs to the thread that made the sink (the game thread);
// lines logged on any other thread, and lines logged while a line is being
// handed to the scripts (a script that logs, or fails), go to standard
// output as the plain sink writes them.
#include <thread>

#include "gk/gamelog.h"

class LuaLog : public GameLog {
 public:
  LuaLog();
  void Write(const char* text) override;

 private:
  std::thread::id m_owner;
  bool m_writing = false;
};

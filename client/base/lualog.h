#pragma once
// The log sink of a session with scripts: every line goes to the script
// functions "GameLog"(text) and "ProcessEvent"("CHAT_MSG_PRINT", {msg =
// text}) instead of standard output; while the scripts have no "GameLog"
// function, it goes to standard output as well.
//
// Lines are logged from the middle of toolkit, sound and engine code, which
// goes on using what it holds after the line (and may hold the sound lock):
// a script's GameLog that destroys elements, resets the toolkit or switches
// the sound driver there would free or wait for what that code still uses.
// So the sink only queues a line, and Deliver hands the queue to the scripts
// at a safe point: the frame's script step (CallOnIdle), the end of a script
// run the session starts, and before the sink goes. Lines keep their order
// and none is dropped: past kMaxPending waiting lines, a line goes to
// standard output at once.
//
// The Lua state belongs to the thread that made the sink (the game thread);
// lines logged on any other thread, and lines logged while the queue is being
// handed to the scripts (a script that logs, or fails), go to standard
// output as the plain sink writes them.
#include <deque>
#include <string>
#include <thread>

#include "gk/gamelog.h"

class LuaLog : public GameLog {
 public:
  static constexpr size_t kMaxPending = 4096;

  LuaLog();
  void Write(const char* text) override;
  // Hands every waiting line to the scripts, oldest first.
  void Deliver();
  // Writes every waiting line where the plain sink writes (standard output,
  // the run's log), oldest first, without the scripts: for a process that
  // ends before the next safe point.
  void WriteWaiting();
  size_t Pending() const { return m_pending.size(); }

 private:
  void DeliverOne(const std::string& text);

  std::thread::id m_owner;
  bool m_delivering = false;
  bool m_saidFull = false;
  std::deque<std::string> m_pending;
};

// Deliver on the current sink when it is the scripts' one; else nothing.
void DeliverScriptLogLines();

// Ends the process at once from the game thread, where a failure leaves the
// run no way on (a failed driver switch): the line is logged, and it and
// every line still waiting for the scripts reach the run's log first, so the
// log says why the run ended. Nothing is torn down: the first thread may
// still be replaying what the game thread recorded.
[[noreturn]] void EndProcessNow(const char* line);

#pragma once
// The session's run modes. Multithreaded, the first thread keeps the window,
// pumps its messages and replays the recorded graphics commands while the
// "Game Thread" runs the session; single-threaded, the session runs on the
// first thread and its main loop pumps and replays itself.
#include <atomic>
#include <cstdint>

// Opens the window and runs the session on the game thread; 0, or the
// non-zero result of OpenGameWindow. The game thread has ended when it
// returns.
int StartGameThread();
// The game thread's body: RunGame between the start and end lines, then the
// last recorded commands handed over. Its exit code is RunGame's result.
uint32_t GameThreadProc();
// 0 when the window is open and the shaders are loaded, 1 when the shaders
// failed, -1 when no window could be opened.
int OpenGameWindow();
// Runs one session from the opened window to its teardown; 0.
int RunGame();

// The first thread's thread-CPU over its replay loops: all of it, and the
// part spent replaying (drawing); and the loops' wall time.
struct ReplayLoopTimes {
  uint64_t loopCpuNs = 0;
  uint64_t replayCpuNs = 0;
  uint64_t wallNs = 0;
  uint64_t replays = 0;  // buffers replayed
};
// The first thread's loop: pumps the window's messages and replays what was
// handed over, and sleeps until either comes when neither was there, until
// finished is set or, with stopWhenWindowGone, the pump answers 0. Answers
// the pump's last answer (0 also without a driver). times, when given, adds
// this loop's figures.
int32_t RunReplayLoop(const std::atomic<int32_t>& finished, bool stopWhenWindowGone, ReplayLoopTimes* times);
// The figures of the last StartGameThread's loops (first thread only).
ReplayLoopTimes LastReplayLoopTimes();

// Set by the game thread as its last act; the first thread polls it.
extern std::atomic<int32_t> g_game_thread_finished;
// Set by the first thread when the window is gone; the stop request it
// raises then survives the session run's start-up.
extern std::atomic<int32_t> g_window_gone;

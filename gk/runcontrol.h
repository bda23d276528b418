#pragma once
// Run control of the session and what the session run publishes for the
// frame and the scripts. These live below every module that sets or reads
// them: the game thread and its main loop (client), the script functions
// (Quit, SetMaxFramerate, the video options), the toolkit's modal popups and
// the render core.
#include <atomic>
#include <cstdint>

struct DriverDescriptor;
class CTextDraw;
class PerfGraph;

// Ends every running main loop. Set by the first thread once the window is
// gone and by the script function Quit; the session run clears it just
// before its main loop. Written and read by both threads.
extern std::atomic<int32_t> g_stop_requested;
// Set once the run cannot go on because of its scripts (a fatal script error,
// an interface script that cannot be loaded): every main loop ends, the run
// shuts down in its ordinary order and the program's status is
// kRunFailedResult. Written by the game thread, read by both.
extern std::atomic<int32_t> g_run_failed;
inline constexpr int kRunFailedResult = 1;
// The start-up result of a run that ran out of memory ("Out of memory.").
inline constexpr int kOutOfMemoryResult = -2;
// The leave request of one nested main loop (a modal popup's): set once
// that loop's own dialog hides or goes, it ends that loop, and no other, at
// its next turn. Each running loop has its own: hiding one box never ends
// the loop of another. Game thread.
struct LoopLeave {
  bool requested = false;
};
// The player's character id (Game.SetPlayerCharId), read by the HUD.
extern int32_t g_player_char_id;
// The shortest frame in ms; 0 for no limit (Game.SetMaxFramerate sets
// 1000 / rate).
extern int32_t g_frame_limit_ms;
// A graphics driver the video options asked for; the frame switches to it.
// Null when no change is pending.
extern const DriverDescriptor* g_pending_video_driver;

// The hidden frame-rate text and the frame-time graph, published by the
// session run while its main loop runs; null otherwise.
extern CTextDraw* g_frame_rate_text;
extern PerfGraph* g_frame_time_graph;

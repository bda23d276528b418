#pragma once
// The session's loop and its frame. Each turn lets the graphics driver
// deliver the window's input (and, single-threaded, pumps the window's
// messages and replays), then runs one frame, until the window is gone or a
// stop request or its own leave request is set. A modal toolkit popup runs
// the loop nested, with a leave request of its own.
#include <cstdint>

#include "client/session/simulation.h"
#include "gk/runcontrol.h"

// Returns when the window is gone, g_stop_requested is set (every level) or
// the loop's own leave request is set (a nested loop's; the session's own
// loop has none).
void MainLoop(const LoopLeave* leave = nullptr);

// One frame, in this order: benchmark sample and clock tick, input devices,
// throttle, fixed-step simulation, drawing, reactor events, demo playback,
// saving "wgaf.cfg", look input, OnIdle, a pending video-driver change,
// frame-rate limit.
void RunFrame();

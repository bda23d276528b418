#pragma once
// The session's loop and its frame. Each turn lets the graphics driver
// deliver the window's input (and, single-threaded, pumps the window's
// messages and replays), then runs one frame, until the window is gone or a
// stop or leave request is set. A modal toolkit popup runs the loop nested.
#include <cstdint>

#include "client/session/simulation.h"

// Returns when the window is gone, g_stop_requested is set (every level) or
// g_leave_main_loop is set (this level; cleared on the way out).
void MainLoop();

// One frame, in this order: benchmark sample and clock tick, input devices,
// throttle, fixed-step simulation, drawing, reactor events, demo playback,
// saving "wgaf.cfg", look input, OnIdle, a pending video-driver change,
// frame-rate limit.
void RunFrame();

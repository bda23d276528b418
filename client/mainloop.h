#pragma once
// The session's loop and its frame. Each turn lets the graphics driver
// deliver the window's input (and, single-threaded, pumps the window's
// messages and replays), then runs one frame, until the window is gone or a
// stop or leave request is set. A modal toolkit popup runs the loop nested.
#include <cstdint>

// Total simulated time in seconds: the sum of every step's length.
extern double g_simulated_seconds;

// Returns when the window is gone, g_stop_requested is set (every level) or
// g_leave_main_loop is set (this level; cleared on the way out).
void MainLoop();

// One frame, in this order: benchmark sample and clock tick, input devices,
// throttle, fixed-step simulation, drawing, reactor events, demo playback,
// saving "wgaf.cfg", look input, OnIdle, a pending video-driver change,
// frame-rate limit.
void RunFrame();

// The fixed-step driver: catches the object engine up with the session
// clock in steps of the engine's own step length (a jump when it is more
// than 50000 ms away), then sends the local objects' states.
void RunSimulation();

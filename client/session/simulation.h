#pragma once
// The fixed-step simulation the frame and the demo playback run.

// Total simulated time in seconds: the sum of every step's length.
extern double g_simulated_seconds;

// The fixed-step driver: catches the object engine up with the session
// clock in steps of the engine's own step length (a jump when it is more
// than 50000 ms away), then sends the local objects' states.
void RunSimulation();

#pragma once
// Stand-in for demo playback: no recording is ever played yet. Demo
// recording and playback replace this header and demoplayback.cpp in place.
#include <cstdint>

// Set while a recording plays.
extern int32_t g_demo_playing;

// Plays every record whose time has come: 0 go on, anything else the end.
int DemoPlaybackStep(int32_t now);
// Ends the playback.
void StopDemoPlayback(bool quiet);

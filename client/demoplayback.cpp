// Stand-in for demo playback (see demoplayback.h).
#include "client/demoplayback.h"

#include "gk/standins.h"

int32_t g_demo_playing = 0;

int DemoPlaybackStep(int32_t) {
  NoteStandInCall("DemoPlaybackStep");
  return -1;
}

void StopDemoPlayback(bool) {
  NoteStandInCall("StopDemoPlayback");
  g_demo_playing = 0;
}

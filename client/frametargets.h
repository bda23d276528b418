#pragma once
// Stand-in for the offscreen frame targets: the frame draws straight into
// the back buffer for now, and no tiled benchmark runs. Frame rendering
// replaces this header and frametargets.cpp in place.
//
// The render core calls BeginOffscreenFrame and PresentOffscreenFrame too,
// so until then they are inline here and need no library of this folder.
#include <cstdint>

#include "gk/standins.h"
#include "include/gkgl.h"

// Set while the tiled benchmark draws one tile per frame; the window is
// shown only once the pass over the tiles is complete.
inline uint8_t g_tiled_benchmark = 0;
// Set when the last tile of a pass was drawn; cleared by the next present.
inline uint8_t g_tile_pass_complete = 0;

// At start-up and after the graphics device is recreated.
void CreateFrameTargets(GKGL* gl);
// Before the graphics driver is changed.
void DestroyFrameTargets(GKGL* gl);

// Makes the frame target the render target: here the back buffer.
inline void BeginOffscreenFrame(GKGL* gl) {
  NoteStandInCall("BeginOffscreenFrame");
  if (gl) gl->SetRenderTarget(nullptr, 0);
}
// Returns to the back buffer and shows the frame target there: here the
// frame already is in the back buffer.
inline void PresentOffscreenFrame(GKGL* gl) {
  NoteStandInCall("PresentOffscreenFrame");
  if (gl) gl->SetRenderTarget(nullptr, 0);
}

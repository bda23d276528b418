// Stand-in for the frame renderer (see renderframe.h).
#include "client/renderframe.h"

#include "gk/standins.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

int RenderFrame() {
  NoteStandInCall("RenderFrame");
  GKGL* gl = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  if (!gl) return 1;
  if (gl->BeginScene()) {
    gl->Clear(kClearColour | kClearDepth | kClearStencil);
    gl->EndScene();
  }
  // Also a frame that could not be drawn is handed over.
  gl->Present();
  return 1;
}

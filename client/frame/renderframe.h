#pragma once
// The frame: it advances everything that is drawn (objects, camera, HUD,
// sounds), draws the scene, the cockpit, the HUD's 3-D parts, the screen
// fade, the windows and the frame-rate overlay into the frame target, shows
// it letterboxed and hands the frame over. Game thread, once per frame.
#include <cstdint>
#include <memory>

#include "client/camera/screenfade.h"
#include "gk/gkvector.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gmouse.h"

class GKGL;

// The head-tracked pointer's 3-D position (the mode flag, g_head_mouse_mode,
// is the window toolkit's).
inline Float3 g_head_mouse_position;

// Draws one frame; the answer of the dialog drawing, 0 when the scene could
// not begin.
int RenderFrame();
// The HUD's per-frame step: a pending target may become the target while
// its grace time lasts.
void UpdateHUDTarget(float dt);
// Draws the head-tracked pointer at its 3-D position.
void DrawHeadMousePointer(GKGL* gl, const Float3& eye);

#pragma once
// The frame: it advances everything that is drawn (objects, camera, HUD,
// sounds), draws the scene, the cockpit, the HUD's 3-D parts, the screen
// fade, the windows and the frame-rate overlay into the frame target, shows
// it letterboxed and hands the frame over. Game thread, once per frame.
#include <cstdint>
#include <memory>

#include "gk/gkvector.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gmouse.h"

class GKGL;

// The screen fade the cinematics start: a full-screen black picture whose
// alpha runs from `from` to `to` over `duration` seconds.
struct ScreenFade {
  float from = 0.0f;
  float to = 0.0f;
  float duration = 0.0f;
  float elapsed = 0.0f;
  // 0 off, 1 drawn right after the 3-D scene, 2 drawn after the windows.
  int32_t mode = 0;
  std::unique_ptr<GKIcon> icon;
};
inline ScreenFade g_screen_fade;

// The head-tracked pointer's 3-D position (the mode flag, g_head_mouse_mode,
// is the window toolkit's).
inline Float3 g_head_mouse_position;

// Draws one frame; the answer of the dialog drawing, 0 when the scene could
// not begin.
int RenderFrame();
// Starts a fade in mode 1, making the black picture on the first fade.
void StartScreenFade(float from, float to, float duration);
// Draws the fade while it runs and its alpha is above 0.
void DrawScreenFade(GKGL* gl);
// The HUD's per-frame step: a pending target may become the target while
// its grace time lasts.
void UpdateHUDTarget(float dt);
// Draws the head-tracked pointer at its 3-D position.
void DrawHeadMousePointer(GKGL* gl, const Float3& eye);

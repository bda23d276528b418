#pragma once
// The screen fade the cinematics start and the frame draws.
#include <cstdint>
#include <memory>

#include "gk/widgets/gkicon.h"
#include "gk/widgets/windowdisposal.h"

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
  WindowPtr<GKIcon> icon;
};
inline ScreenFade g_screen_fade;

// Starts a fade in mode 1, making the black picture on the first fade.
void StartScreenFade(float from, float to, float duration);
// Draws the fade while it runs and its alpha is above 0.
void DrawScreenFade(GKGL* gl);

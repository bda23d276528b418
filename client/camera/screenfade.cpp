/*
 * Blends one black icon over the frame with an alpha interpolated between two values. Starting a
 * fade rewinds the shared state and reuses the icon of earlier fades; drawing reads the elapsed
 * time but does not advance it.
 */
#include "client/camera/screenfade.h"

#include <algorithm>
#include <memory>

#include "gk/supervisor/frametargets.h"
#include "gk/widgets/gkicon.h"

void StartScreenFade(float from, float to, float duration) {
  g_screen_fade.from = from;
  g_screen_fade.to = to;
  g_screen_fade.duration = duration;
  g_screen_fade.elapsed = 0.0f;
  g_screen_fade.mode = 1;
  if (!g_screen_fade.icon) {
    auto icon = MakeWindow<GKIcon>();
    const FrameResolution& size = kFrameResolutions[g_frame_resolution == 1 ? 1 : 0];
    icon->SetSize(static_cast<float>(size.width), static_cast<float>(size.height));
    icon->SetPosition(0, 0);
    icon->SetProperty(WNDPROP_BLENDMODE, &kBlendModeAlpha);
    g_screen_fade.icon = std::move(icon);
  }
  g_screen_fade.icon->SetColor(0, 0, 0, from);
}

void DrawScreenFade(GKGL* gl) {
  ScreenFade& fade = g_screen_fade;
  // Also guards the division below, since a duration of 0 is already over. From 0 to 1 over 2
  // seconds, the alpha is 0.25 at 0.5 seconds.
  if (!fade.icon || fade.elapsed >= fade.duration) return;
  const float alpha = fade.from + (fade.to - fade.from) * fade.elapsed / fade.duration;
  if (!(alpha > 0.0f)) return;
  fade.icon->SetColor(0, 0, 0, std::min(alpha, 1.0f));
  // The whole frame, where the surround mode shifts 2-D drawing to the
  // middle monitor.
  fade.icon->SetPosition(-SurroundPixelShift(gl), 0);
  fade.icon->Draw(gl);
}

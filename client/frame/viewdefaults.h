#pragma once
// The view defaults that follow the virtual screen: the field of view from
// its aspect and the HUD's virtual size from its size. The session start and
// the video options compute them; scripts and cvar commands may change the
// cvars "fov", "rHUDxscale" and "rHUDyscale" in between.
#include <cstdint>

// The HUD's virtual width for a key width and a screen height; pairs without
// an entry of their own give 700 at aspects up to 4:3, else 768.
int32_t HudWidthFor(int32_t keyWidth, int32_t height, float aspect);

// The field of view in degrees for an aspect (width / height).
float DefaultFieldOfView(float aspect);

// Sets "fov" (also the render supervisor's field of view), "rHUDxscale" and
// "rHUDyscale" from the current virtual screen. The key width is a third of
// the screen's width while the graphics driver answers option 7.
void UpdateFovAndHudScale();

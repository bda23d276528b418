#pragma once
// The render core's debug lines (the frozen shadow cascades' boxes) are drawn
// with the HUD's line drawing and its render-wide line material, which live
// above the render core: the layer that owns them registers both here at
// start-up, before the first frame. One registration slot; game thread only.
class GKGL;
struct Float3;
struct SuperMaterial;

struct DebugLineDrawer {
  // The material every line is drawn with; a caller may set its colour and
  // blend flags before each line.
  SuperMaterial& (*material)() = nullptr;
  // Draws one world-space line from a to b with that material.
  void (*drawLine)(const Float3& a, const Float3& b, GKGL* gl) = nullptr;
};

void SetDebugLineDrawer(const DebugLineDrawer& drawer);

// The drawer registered, or null (with a logged error) while either of its
// functions is missing.
const DebugLineDrawer* CurrentDebugLineDrawer();

#pragma once
// The HUD's shared line drawing, also used by the render code for 3-D debug
// lines: one two-vertex line-strip record and the debug line material, a
// render-wide material whose colour and blend flags a caller may set before
// each line (white and flags 12 at start). Game thread only.
#include "gk/gkvector.h"
#include "include/supermaterial.h"

class GKGL;

// The material every DrawHUDLine draws with.
SuperMaterial& DebugLineMaterial();

// Draws one world-space line from a to b with the debug line material.
void DrawHUDLine(const Float3& a, const Float3& b, GKGL* gl);

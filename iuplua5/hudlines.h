#pragma once
// The HUD's shared line drawing, also used by the render code for 3-D debug
// lines: one two-vertex line-strip record and the debug line material, a
// render-wide material whose colour and blend flags a caller may set before
// each line (white and flags 12 at start). Game thread only.
#include <cstdint>

#include "gk/gkvector.h"
#include "include/supermaterial.h"

class GKGL;

// The material every DrawHUDLine draws with.
SuperMaterial& DebugLineMaterial();

// Draws one world-space line from a to b with the debug line material.
void DrawHUDLine(const Float3& a, const Float3& b, GKGL* gl);

// The 2-D shapes of the game controls, in screen space with the same
// material: a rectangle (its four corners from (x0, y0) round to (x0, y1)),
// a line, and a textured strip of three vertices (positions x, y, z and
// texture coordinates u, v each) whose value goes to the driver's draw.
void DrawHUDRect2D(float x0, float y0, float x1, float y1, GKGL* gl);
void DrawHUDLine2D(float x0, float y0, float x1, float y1, GKGL* gl);
void DrawHUDStrip2D(const float positions[9], const float texcoords[6], int32_t value, GKGL* gl);

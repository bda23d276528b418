#pragma once
// A rectangle of one colour in render-target pixels, drawn with a 2-D
// four-vertex strip and an unnamed material of that colour.
class GKGL;

// Draws (x, y)-(x + width, y + height) in the colour (r, g, b, a) on the GKGL
// (null: the supervisor's current one; nothing without either).
void DrawFilledRect(GKGL* gl, float x, float y, float width, float height, const float* rgba);

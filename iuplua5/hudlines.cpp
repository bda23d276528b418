/*
 * Draws lines, rectangles and small strips by filling a short-lived GKPrimitive and handing it to
 * the GKGL driver. The public functions only lay out vertices and choose the primitive type;
 * DrawShape does the rest with one shared material, so a caller's change to that material affects
 * later draws too.
 */
#include "iuplua5/hudlines.h"

#include <algorithm>

#include "include/gkgl.h"
#include "include/gkprimitive.h"

namespace {

SuperMaterial MakeDebugLineMaterial() {
  SuperMaterial material;
  material.diffuse[0] = material.diffuse[1] = material.diffuse[2] = material.diffuse[3] = 1.0f;
  material.flags = 12;
  return material;
}

}  // namespace

// Created on the first call and kept for the whole run; changes made through the reference last
// until overwritten.
SuperMaterial& DebugLineMaterial() {
  static SuperMaterial material = MakeDebugLineMaterial();
  return material;
}

namespace {

// Draws the shape's vertices (and texture coordinates) with the debug line
// material; the record lives for the draw only.
void DrawShape(int32_t type, const float* positions, int32_t count, const float* texcoords, int32_t value, GKGL* gl) {
  // Without a driver the call does nothing.
  if (!gl) return;
  // Room for four vertices, so count must not exceed 4. The primitive points into these local
  // arrays.
  float vertices[4 * 3] = {};
  float coordinates[4 * 2] = {};
  std::copy(positions, positions + 3 * count, vertices);
  if (texcoords) std::copy(texcoords, texcoords + 2 * count, coordinates);
  GKPrimitive shape;
  shape.material = &DebugLineMaterial();
  shape.type = type;
  shape.count = count;
  shape.positions = vertices;
  shape.texcoords = texcoords ? coordinates : nullptr;
  gl->SetMaterial(shape.material);
  gl->DrawPrimitive(&shape, value);
}

}  // namespace

void DrawHUDLine(const Float3& a, const Float3& b, GKGL* gl) {
  const float positions[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
  DrawShape(kPrimLineStrip, positions, 2, nullptr, 1, gl);
}

void DrawHUDRect2D(float x0, float y0, float x1, float y1, GKGL* gl) {
  // Corners go round the outline, with depth 0.
  const float positions[12] = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
  DrawShape(kPrimScreenSpace | kPrimTriangleArrays, positions, 4, nullptr, 1, gl);
}

void DrawHUDLine2D(float x0, float y0, float x1, float y1, GKGL* gl) {
  const float positions[6] = {x0, y0, 0, x1, y1, 0};
  DrawShape(kPrimScreenSpace | kPrimLineStrip, positions, 2, nullptr, 1, gl);
}

void DrawHUDStrip2D(const float positions[9], const float texcoords[6], int32_t value, GKGL* gl) {
  DrawShape(kPrimScreenSpace | kPrimTriangleStrip, positions, 3, texcoords, value, gl);
}

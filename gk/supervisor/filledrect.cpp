#include "gk/supervisor/filledrect.h"

#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

void DrawFilledRect(GKGL* gl, float x, float y, float width, float height, const float* rgba) {
  if (!gl && g_supervisor) gl = g_supervisor->CurrentGKGL();
  if (!gl || !rgba) return;
  SuperMaterial material;
  for (int i = 0; i < 4; ++i) material.diffuse[i] = rgba[i];
  // Opaque colours draw over what is there; a translucent one blends.
  material.flags =
      kMaterialNoDepthWrite | kMaterialNoDepthTest | (rgba[3] < 1.0f ? kMaterialBlend | kMaterialAlphaBlend : 0);
  // Strip order: top-left, top-right, bottom-left, bottom-right.
  float positions[12] = {x, y, 0, x + width, y, 0, x, y + height, 0, x + width, y + height, 0};
  float colours[16];
  for (int v = 0; v < 4; ++v)
    for (int i = 0; i < 4; ++i) colours[4 * v + i] = rgba[i];
  float texcoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  GKPrimitive primitive;
  primitive.material = &material;
  primitive.type = kPrimTriangleStrip | kPrimScreenSpace;
  primitive.count = 4;
  primitive.positions = positions;
  primitive.colours = colours;
  primitive.texcoords = texcoords;
  gl->SetMaterial(&material);
  gl->DrawPrimitive(&primitive, 1);
}

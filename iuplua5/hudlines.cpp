#include "iuplua5/hudlines.h"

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

SuperMaterial& DebugLineMaterial() {
  static SuperMaterial material = MakeDebugLineMaterial();
  return material;
}

void DrawHUDLine(const Float3& a, const Float3& b, GKGL* gl) {
  if (!gl) return;
  float positions[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
  GKPrimitive line;
  line.material = &DebugLineMaterial();
  line.type = kPrimLineStrip;
  line.count = 2;
  line.positions = positions;
  gl->SetMaterial(line.material);
  gl->DrawPrimitive(&line, 1);
}

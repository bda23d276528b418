#pragma once
// A flat textured ring around a background planet ("Ring" elements), lying
// in its own plane y = 0.
#include <cstdint>

#include "gk/scene/bgbody.h"

class GKMesh;
struct GKPrimitive;

class PlanetRing : public BGBody {
 public:
  PlanetRing(const char* texture, const Float3* colour, float innerradius, float outerradius, int32_t segments);
  ~PlanetRing() override;

  // Blended rings draw in pass 1, the others in pass 0; culled by the outer
  // radius.
  void Render(GKGL* gl, int pass) override;

  GKPrimitive* m_prim = nullptr;  // the mesh owns it
  GKMesh* m_mesh = nullptr;
  float m_innerradius = 0;
  float m_outerradius = 0;
};

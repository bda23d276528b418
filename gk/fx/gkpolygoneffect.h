#pragma once
// A filled, outlined polygon in world space (the floor plan of a polygonal
// zone): its owner fills the vertex list, writes the fill colour (RGBA) and
// the outline colour (RGB with alpha 1) into the two materials, clears the
// built flag whenever it changes them, and posts it on the scene list.
//
// Stand-in until the effect objects are built: the vertices and the two
// materials; nothing is built or drawn. The effects work replaces this
// header in place.
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"
#include "gk/supervisor/supermat.h"

class GKPolygonEffect : public GK3DObject {
 public:
  // No vertices, both flags clear, zeroed materials, not visible.
  GKPolygonEffect() {
    m_visible = 0;
    for (SuperMaterial* m : {&m_fillMaterial, &m_outlineMaterial}) {
      for (float& c : m->diffuse) c = 0;
      for (float& c : m->specular) c = 0;
      for (float& c : m->extra) c = 0;
    }
  }
  GKPolygonEffect(const GKPolygonEffect&) = delete;
  GKPolygonEffect& operator=(const GKPolygonEffect&) = delete;

  // A new, empty polygon.
  GKObject* Clone() override { return new GKPolygonEffect; }

  bool m_built = false;
  bool m_closed = false;
  std::vector<Float3> m_vertices;
  // Their diffuse colours are the fill and the outline colour.
  SuperMaterial m_fillMaterial;
  SuperMaterial m_outlineMaterial;
};

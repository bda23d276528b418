#pragma once
// A filled, outlined polygon in world space (the floor plan of a polygonal
// zone): its owner fills the vertex list, writes the fill colour (RGBA) and
// the outline colour (RGB with alpha 1) into the two materials, clears the
// built flag whenever it changes them, and posts it on the scene list. The
// fill and the closed outline are built at the next draw.
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/gk3dobject.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

class GKPolygonEffect : public GK3DObject {
 public:
  // No vertices, both flags clear, zeroed materials, not visible.
  GKPolygonEffect();
  GKPolygonEffect(const GKPolygonEffect&) = delete;
  GKPolygonEffect& operator=(const GKPolygonEffect&) = delete;

  // A new, empty polygon.
  GKObject* Clone() override { return new GKPolygonEffect; }
  // Builds what changed, then draws the fill and the outline in the normal
  // scene's translucent pass. The vertices are world positions.
  void Render(GKGL* gl, int pass) override;

  // Fill over the vertices, outline over them and a closing copy of the
  // first; both materials blended additively.
  void Build();

  bool m_built = false;
  bool m_closed = false;  // the outline holds the closing copy
  std::vector<Float3> m_vertices;
  // Their diffuse colours are the fill and the outline colour.
  SuperMaterial m_fillMaterial;
  SuperMaterial m_outlineMaterial;
  GKPrimitive m_fill;     // triangle fan
  GKPrimitive m_outline;  // line strip

 private:
  // The outline's positions: the vertices and the closing copy. Kept apart
  // from the vertex list, so an owner that replaces the list while it is
  // closed loses none of its vertices.
  std::vector<Float3> m_outlinePositions;
  std::vector<float> m_fillTexCoords;  // zeroed
};

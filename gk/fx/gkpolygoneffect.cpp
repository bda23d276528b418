/*
 * Turns a vertex list into two primitives: a fill that reads the list directly, and an outline
 * that reads a private copy. Render builds them when the built flag is clear, then draws the fill
 * before the outline. Until the flag is cleared again the outline keeps its old shape, while the
 * fill follows the list on every draw.
 */
#include "gk/fx/gkpolygoneffect.h"

#include <algorithm>

#include "gk/fx/fxshared.h"
#include "include/gkgl.h"

namespace {

void Zero(SuperMaterial& material) {
  for (float* c : {material.diffuse, material.ambient, material.specular, material.extra})
    for (int i = 0; i < 4; ++i) c[i] = 0;
  material.flags = 0;
}

}  // namespace

GKPolygonEffect::GKPolygonEffect() {
  m_visible = 0;
  Zero(m_fillMaterial);
  Zero(m_outlineMaterial);
}

// Needs at least one vertex, since front() is undefined on an empty list; Render returns before
// calling it in that case.
void GKPolygonEffect::Build() {
  if (m_closed) {
    m_outlinePositions.clear();
    m_fillTexCoords.clear();
    m_closed = false;
  }
  m_fillMaterial.flags = 7;
  m_outlineMaterial.flags = 7;
  const size_t n = m_vertices.size();
  m_outlinePositions.assign(m_vertices.begin(), m_vertices.end());
  m_outlinePositions.push_back(m_vertices.front());
  m_fillTexCoords.assign(2 * n, 0.0f);
  m_fill = GKPrimitive{};
  m_fill.material = &m_fillMaterial;
  m_fill.type = kPrimTriangleArrays;
  m_fill.count = static_cast<int32_t>(n);
  m_fill.positions = &m_vertices.front().x;
  m_fill.texcoords = m_fillTexCoords.data();
  m_outline = GKPrimitive{};
  m_outline.material = &m_outlineMaterial;
  m_outline.type = kPrimLineStrip;
  m_outline.count = static_cast<int32_t>(n + 1);
  m_outline.positions = &m_outlinePositions.front().x;
  m_built = true;
  m_closed = true;
}

void GKPolygonEffect::Render(GKGL* gl, int pass) {
  if (m_vertices.empty()) return;
  if (!m_built) Build();
  // The build comes before this test, so a call for pass 0 still prepares the primitives.
  if (pass == 0 || gl->GetOption(kOptionScenePass) != 0) return;
  // The vertex list may have been replaced since: draw what it holds now.
  m_fill.positions = &m_vertices.front().x;
  // The texture coordinates were sized at the last build and limit the count: a list grown from 4
  // to 6 vertices draws 4 until it is rebuilt.
  m_fill.count = static_cast<int32_t>(std::min(m_vertices.size(), m_fillTexCoords.size() / 2));
  m_fillMaterial.LoadTextures();
  gl->SetMaterial(&m_fillMaterial);
  gl->DrawPrimitive(&m_fill, 1);
  m_outlineMaterial.LoadTextures();
  gl->SetMaterial(&m_outlineMaterial);
  gl->DrawPrimitive(&m_outline, 1);
}

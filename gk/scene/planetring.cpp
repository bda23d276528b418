/*
 * Builds a ring mesh once, turns it into the y = 0 plane and draws it in the one pass that its
 * material's blend flag selects.
 */
#include "gk/scene/planetring.h"

#include "gk/scene/gkmesh.h"
#include "gk/scene/planet.h"
#include "gk/supervisor/primshapes.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"
#include "include/supermaterial.h"

PlanetRing::PlanetRing(const char* texture, const Float3* colour, float innerradius, float outerradius,
                       int32_t segments)
    : m_innerradius(innerradius), m_outerradius(outerradius) {
  m_prim = new GKPrimitive;
  MakeRingPrimitive(outerradius, innerradius, 0, segments, m_prim);
  // The builder's ring lies in z = 0; turn it into y = 0.
  if (m_prim->positions)
    for (int32_t i = 0; i < m_prim->count; ++i) {
      float* p = m_prim->positions + 3 * i;
      // Both values are read before either is written, since each lands in the other's place: a
      // vertex (0, 5, 0) ends as (0, 0, -5).
      const float y = p[1], z = p[2];
      p[1] = -z;
      p[2] = -y;
    }
  m_mesh = new GKMesh;
  BodyMaterial material = MakeBodyMaterial(texture, colour);
  if (material.plain) material.plain->flags = 37;
  AddBodyPart(m_mesh, m_prim, material, this);
}

PlanetRing::~PlanetRing() { ReleaseBodyMesh(m_mesh, this); }

void PlanetRing::Render(GKGL* gl, int pass) {
  if (!gl || !m_prim || !m_prim->material) return;
  const bool blended = (m_prim->material->flags & kMaterialBlend) != 0;
  if ((pass == 1) != blended || (pass != 0 && pass != 1)) return;
  if (gl->GetOption(25) == 1) return;
  // A false BeginDraw returns before PopMatrix, so the pop below runs only when drawing has begun.
  if (!BeginDraw(gl, m_outerradius)) return;
  m_mesh->Render(gl, pass);
  gl->BindPixelEffect(nullptr);
  gl->BindVertexEffect(nullptr);
  gl->BindExtraEffect(nullptr);
  gl->PopMatrix();
}

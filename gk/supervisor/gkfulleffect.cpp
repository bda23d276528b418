/*
 * Presents a vertex half and a fragment half as one effect over a single driver effect. A lookup
 * lends that driver effect to both halves and merges their results, binding runs the vertex half
 * first, and release takes the loan back.
 */
#include "gk/supervisor/gkfulleffect.h"

GKFullEffect::GKFullEffect(GKEffect* vertex, GKEffect* fragment) : m_vertex(vertex), m_fragment(fragment) {
  m_references = 0;
  m_instanceLimit = 1;
}

GKFullEffect::~GKFullEffect() {
  m_fragmentHalf.ReleaseRandomTexture();
  // The halves borrow the pair's driver effect.
  m_vertexHalf.m_driverEffect = nullptr;
  m_fragmentHalf.m_driverEffect = nullptr;
}

GKEffect* CreateFullEffect(GKEffect* vertex, GKEffect* fragment) { return new GKFullEffect(vertex, fragment); }

void GKFullEffect::LookupParameters(GKGL* gl) {
  m_vertexHalf.m_driverEffect = m_driverEffect;
  m_fragmentHalf.m_driverEffect = m_driverEffect;
  m_vertexHalf.LookupParameters(gl);
  m_fragmentHalf.LookupParameters(gl);
  m_usesLightArrays = m_vertexHalf.m_usesLightArrays || m_fragmentHalf.m_usesLightArrays ? 1 : 0;
  // Only the vertex half's limit counts for the pair; the fragment half's own is not consulted.
  m_instanceLimit = m_vertexHalf.m_instanceLimit;
}

void GKFullEffect::BindParameters(GKGL* gl, SuperMaterial* material, int32_t index) {
  m_vertexHalf.BindParameters(gl, material, index);
  m_fragmentHalf.BindParameters(gl, material, index);
}

void GKFullEffect::Release(GKGL* gl) {
  m_vertexHalf.Release(gl);
  m_fragmentHalf.Release(gl);
  // Cleared only after both releases, because the fragment half needs it to hand back its handles.
  m_vertexHalf.m_driverEffect = nullptr;
  m_fragmentHalf.m_driverEffect = nullptr;
}

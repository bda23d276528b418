/*
 * Draws the primitive list that the pass number picks; for each primitive the textures are loaded
 * first, then its material is set and the draw made.
 */
#include "gk/scene/gksimpleobject.h"

#include "gk/supervisor/supermat.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"
#include "include/gkprimitive.h"

namespace {

// The driver textures of the material's slots are made on first use.
void LoadTextures(SuperMaterial* material) {
  if (!material || !g_supervisor) return;
  for (SuperTexture* texture : material->textures) {
    // Loaded textures are skipped, so Render can make this call for each primitive at every draw.
    if (texture && !texture->IsLoaded()) g_supervisor->LoadTexture(texture);
  }
}

}  // namespace

GKObject* GKSimpleObject::Clone() { return new GKSimpleObject; }

void GKSimpleObject::Update(float /*dt*/) {}

void GKSimpleObject::Render(GKGL* gl, int pass) {
  const std::vector<GKPrimitive*>& prims = pass == 0 ? m_opaqueprims : m_translucentprims;
  for (GKPrimitive* prim : prims) {
    if (!prim) continue;
    LoadTextures(prim->material);
    gl->SetMaterial(prim->material);
    gl->DrawPrimitive(prim, 1);
  }
}

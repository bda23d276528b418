/*
 * Creates and frees the material an effect draws with, through the supervisor when there is one
 * and with plain new and delete otherwise.
 */
#include "gk/fx/geffect.h"

#include "gk/supervisor/supervisor.h"
#include "include/supermaterial.h"

namespace {

constexpr int32_t kEffectTextureFlags = static_cast<int32_t>(0xe8000101u);

}  // namespace

SuperMaterial* MakeEffectMaterial(const float rgba[4], uint32_t flags, const char* texture) {
  SuperMaterial* material = g_supervisor ? g_supervisor->GetMaterial(nullptr) : new SuperMaterial;
  for (int c = 0; c < 4; ++c) material->diffuse[c] = rgba[c];
  material->flags = flags;
  if (g_supervisor && texture) material->textures[kTextureBase] = g_supervisor->GetTexture(texture, kEffectTextureFlags);
  return material;
}

void ReleaseEffectMaterial(SuperMaterial* material) {
  if (!material) return;
  // This must take the same branch as the creation did, so the supervisor has to stay present, or
  // absent, in between.
  if (g_supervisor)
    g_supervisor->ReleaseMaterial(material);
  else
    delete material;
}

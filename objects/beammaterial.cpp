#include "objects/beammaterial.h"

#include "gk/supervisor/supervisor.h"

namespace {
constexpr int32_t kBeamTextureFlags = 1;
}  // namespace

SuperMaterial* NewBeamMaterial(const char* textureName, uint32_t flags) {
  if (!g_supervisor) return nullptr;
  SuperMaterial* material = g_supervisor->GetMaterial(nullptr);
  if (!material) return nullptr;
  for (float& c : material->diffuse) c = 1.0f;
  material->flags = flags;
  material->textures[kTextureBase] = textureName ? g_supervisor->GetTexture(textureName, kBeamTextureFlags) : nullptr;
  return material;
}

void ReleaseBeamMaterial(SuperMaterial*& material) {
  if (!material) return;
  SuperMaterial* gone = material;
  material = nullptr;
  // Beam materials are unnamed, and the render core deletes an unnamed
  // material at its first release: the count of the objects sharing one is
  // kept here, and only the last holder hands it back (with its textures).
  if (--gone->references > 0) return;
  if (g_supervisor) {
    g_supervisor->ReleaseMaterial(gone);
  } else {
    // The render core went first; its texture went with it.
    delete gone;
  }
}

void SwapBeamTexture(SuperMaterial* material, const char* textureName) {
  if (!material || !g_supervisor) return;
  SuperTexture* fresh = textureName ? g_supervisor->GetTexture(textureName, kBeamTextureFlags) : nullptr;
  SuperTexture* old = material->textures[kTextureBase];
  material->textures[kTextureBase] = fresh;
  g_supervisor->ReleaseTexture(old);
}

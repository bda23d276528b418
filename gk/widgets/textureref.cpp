#include "gk/widgets/textureref.h"

#include "gk/supervisor/supervisor.h"

void HoldTexture(SuperTexture*& slot, SuperTexture* texture) {
  if (texture) ++texture->references;
  SuperTexture* former = slot;
  slot = texture;
  ReleaseCachedTexture(former);
}

SuperTexture* LoadCachedTexture(const char* name, int32_t flags) {
  if (!name || !*name || !g_supervisor) return nullptr;
  return g_supervisor->GetTexture(name, flags);
}

// Only through the render core that made it: with none left the record went
// with it.
void ReleaseCachedTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

#include "gk/widgets/textureref.h"

#include "gk/gamelog.h"
#include "gk/supervisor/supervisor.h"

void HoldTexture(SuperTexture*& slot, SuperTexture* texture) {
  if (texture) ++texture->references;
  SuperTexture* former = slot;
  slot = texture;
  ReleaseCachedTexture(former);
}

SuperTexture* LoadCachedTexture(const char* name, int32_t flags) {
  if (!name || !*name || !g_supervisor) return nullptr;
  SuperTexture* texture = g_supervisor->GetTexture(name, flags);
  // A control without its image draws a plain slab: the data tree lacks a
  // file it should have, which its author needs to hear of (once). Without
  // a driver nothing loads, and nothing is missing.
  if (!texture && g_supervisor->CurrentGKGL() && g_supervisor->NoteMissingImage(name)) {
    LogPrintf(g_game_log, "Image \"%s\" could not be loaded: what shows it is drawn in plain colour.\n", name);
  }
  return texture;
}

// Only through the render core that made it: with none left the record went
// with it.
void ReleaseCachedTexture(SuperTexture* texture) {
  if (texture && g_supervisor) g_supervisor->ReleaseTexture(texture);
}

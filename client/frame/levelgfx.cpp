#include "client/frame/levelgfx.h"

#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/gktrailline.h"
#include "gk/scene/background.h"
#include "gk/scene/planet.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/sensorranges.h"

namespace {

// Survives the unload, so reloading the same sector keeps its particles.
int32_t g_previous_sector = 0;

// Live particles exist only while the effects database is loaded.
void ClearParticlesAndTrails() {
  if (g_fxinfo && g_fxinfo->IsLoaded() && g_fxfactory) g_fxfactory->ClearAllParticles();
  GKTrailLine::DestroyAll();
}

}  // namespace

bool SectorChangeFreesSkyBoxCache(int32_t previousId, int32_t id, bool cacheResources) {
  if (cacheResources) return false;
  // Unsigned, so sector 0 and the 32-bit extremes wrap instead of overflowing.
  const uint32_t before = static_cast<uint32_t>(previousId) - 1u;
  const uint32_t after = static_cast<uint32_t>(id) - 1u;
  return ((before ^ after) & ~0xFFu) != 0;
}

void LoadLevelGfx(int32_t sectorId, int32_t nonSector) {
  if (g_background) return;
  if (SectorChangeFreesSkyBoxCache(g_previous_sector, sectorId, g_cache_resources != 0)) FreeSkyBoxTextures();
  if (sectorId != g_previous_sector || nonSector != 0) ClearParticlesAndTrails();
  g_previous_sector = sectorId;
  g_background = new Background(sectorId, nonSector != 0);
  g_background->Show();
  if (g_sensor_ranges.stormFlag) g_background->StartStorm(true);
}

void UnloadLevelGfx() {
  if (Background* background = g_background) {
    background->Hide();
    delete background;
    g_background = nullptr;
  }
  ClearParticlesAndTrails();
}

int32_t PreviousLevelGfxSector() { return g_previous_sector; }

void ResetLevelGfxSector() { g_previous_sector = 0; }

#pragma once
// The sector background's lifetime as the scripts and the demo player steer
// it: one background at a time, built for a sector and shown, then hidden
// and freed. Game thread only.
#include <cstdint>

// Builds and shows the background of the sector when none exists (a second
// call before UnloadLevelGfx keeps the first). Frees the planet texture cache
// when the sector lies in another group of 256, and the live particles and
// trail lines when the sector changes or nonSector is set.
void LoadLevelGfx(int32_t sectorId, int32_t nonSector);
// Hides and frees the background, then the particles and trail lines.
void UnloadLevelGfx();

// True when moving from the previous sector to the new one frees the planet
// texture cache: the two ids less one differ above their lowest 8 bits, and
// the resources are not kept for the run (start-up option "-c").
bool SectorChangeFreesSkyBoxCache(int32_t previousId, int32_t id, bool cacheResources);

// The sector the last background was built for; 0 before the first.
int32_t PreviousLevelGfxSector();
// Forgets the previous sector (a new session, and tests).
void ResetLevelGfxSector();

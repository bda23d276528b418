#pragma once
// Stand-in for the level graphics of the scripts' interface library: no
// sector background is built yet. The interface library replaces this header
// and levelgfx.cpp in place.
#include <cstdint>

// Builds the background of the sector (rebuilt when the sector changes or
// reload is set).
void LoadLevelGfx(int32_t sectorId, int32_t reload);
// Frees the sector background.
void UnloadLevelGfx();

#pragma once
// The driver program an effect was compiled to: what the passes bind and set
// their constants on.
#include "include/gkeffect.h"

// Null for no effect and for an effect not compiled (yet).
inline GKGLEffect* ProgramOf(const GKEffect* effect) { return effect ? effect->m_driverEffect : nullptr; }

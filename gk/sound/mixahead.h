#pragma once
// Stand-in for the sound system's mix-ahead, in samples at 44100 Hz, which
// the session's "snd_mixahead" cvar sets; the sound system replaces this
// header with its own.
#include <cstdint>

inline int32_t g_mix_ahead_samples = 8820;

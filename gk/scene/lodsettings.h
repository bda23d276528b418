#pragma once
// Stand-in for the scene code's level-of-detail settings that the session's
// cvars write; the scene code replaces this header with its own.
#include <cstdint>

inline int32_t g_scene_lod_index = 19;
inline float g_scene_lod_scale = 0.0f;
inline int32_t g_distance_lod_index = 19;

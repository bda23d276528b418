#pragma once
// The scene's level-of-detail settings, written by the session's cvars. The
// scene bias (0 to 4, from "rSceneLODBias") divides the size ratio a mesh
// object's level choice compares with its thresholds by bias + 1.
#include <cstdint>

inline int32_t g_scene_lod_index = 19;
inline float g_scene_lod_scale = 0.0f;  // the scene bias
inline int32_t g_distance_lod_index = 19;

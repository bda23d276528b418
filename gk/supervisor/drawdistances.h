#pragma once
// Stand-in for the render core's scene draw distances, one per view mode,
// which the scripts set with the controlled ship. Nothing draws by them yet;
// the render core's camera and scene list work replaces this header.

// One per view mode of the render core.
inline float g_scene_draw_distances[3] = {};

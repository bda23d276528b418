#pragma once
// What the stand-in of UpdateWorldReferenceFrame lets tests see: how often
// the frame was asked to update.
extern int g_world_frame_update_count;

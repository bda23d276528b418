// Stand-in for the world reference frame's update until the station camera
// and world reference frame work lands: it only counts the requests.
#include "client/worldframeupdate_standin.h"

#include "client/worldframe.h"

int g_world_frame_update_count = 0;

void UpdateWorldReferenceFrame() { ++g_world_frame_update_count; }

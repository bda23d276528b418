/*
 * Gives the shared run-control variables their storage and start values: nothing requested, failed
 * or pending.
 */
#include "gk/runcontrol.h"

std::atomic<int32_t> g_stop_requested{0};
std::atomic<int32_t> g_run_failed{0};
int32_t g_player_char_id = 0;
int32_t g_frame_limit_ms = 0;
const DriverDescriptor* g_pending_video_driver = nullptr;
CTextDraw* g_frame_rate_text = nullptr;
PerfGraph* g_frame_time_graph = nullptr;

#pragma once
// The frame-rate limit the scripts and the graphics options set, and the
// frame-rate text and graph: statistics gathered by the frame while the text
// is shown, and the script functions of the table Game that steer them.
// Game thread only.
#include <cstdint>
#include <lua.hpp>

// Limits of 1 to 4 become 5 and negative ones 0 (no limit). A new limit is
// recorded in "config.ini" (section "Kessaran", key "maxframerate") and sets
// the frame interval g_frame_limit_ms to 1000 / limit (0 for none).
void ApplyMaxFrameRate(int32_t limit);
// The current limit; 0 for none. The run starts without one.
int32_t GetMaxFrameRate();

// One frame of dt seconds, while the frame-rate text is shown: every
// quarter second the text gets the period's rates and the driver's counts;
// while the graph is on, the graph gets 1 / dt.
void UpdateFPSStats(float dt);

// Whether the frame draws the frame-rate graph: 0 or 1.
extern int32_t g_show_frame_rate_graph;

// Game.SetMaxFramerate(limit) and Game.GetMaxFramerate().
int LuaSetMaxFramerate(lua_State* L);
int LuaGetMaxFramerate(lua_State* L);
// Game.ShowFPS, HideFPS, ToggleFPS, ShowFPSgraph, HideFPSgraph and
// ToggleFPSgraph; each ignores its arguments.
int LuaShowFPS(lua_State* L);
int LuaHideFPS(lua_State* L);
int LuaToggleFPS(lua_State* L);
int LuaShowFPSgraph(lua_State* L);
int LuaHideFPSgraph(lua_State* L);
int LuaToggleFPSgraph(lua_State* L);

// Puts the functions above into the table Game.
void RegisterFrameRateScriptFunctions(lua_State* L);

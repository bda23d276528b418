/*
 * Turns a frame-rate limit into a frame interval and frame durations into the on-screen text and
 * graph. UpdateFPSStats gathers each frame into g_stats, and once a period is full PublishStats
 * writes the text and starts the next one. The script functions work on the same state: the limit
 * goes through ApplyMaxFrameRate, and the others show or hide the widgets, doing nothing where the
 * text widget doesn't exist.
 */
#include "client/frame/framerate.h"

#include <cstdio>

#include "gk/inifile.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/perfgraph.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "include/gkgl.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

int32_t g_show_frame_rate_graph = 0;

namespace {

// Rates below this are raised to it: a limit that low would make the
// interface unusable.
constexpr int32_t kLowestLimit = 5;
// The statistics period in seconds.
constexpr float kPeriod = 0.25f;

int32_t g_max_frame_rate = 0;

// Sums of the running period, in seconds. A count of 0 marks a period without frames, whose
// extremes are not yet valid.
struct FrameStats {
  float time = 0;
  uint32_t count = 0;
  float shortest = 0;
  float longest = 0;
};
FrameStats g_stats;

// Called only once time has reached kPeriod, so neither time nor count is 0 in the divisions. 15
// frames in 0.25 s give 60.0 fps and 16.7 ms/f. The driver's counts are read at this moment, not
// averaged over the period.
void PublishStats(float lastDt) {
  GKGL* gl = CurrentDriver();
  const auto triangles = static_cast<uint32_t>(gl ? gl->GetTriangleCount() : 0);
  const auto draws = static_cast<uint32_t>(gl ? gl->GetDrawCount() : 0);
  const auto vertices = static_cast<uint32_t>(gl ? gl->GetVertexCount() : 0);
  const float fps = static_cast<float>(g_stats.count) / g_stats.time;
  char text[256];
  std::snprintf(text, sizeof text,
                "%1.1f fps, %1.1f high, %1.1f low, %u draws, %u polys, %u verts, %u polys/s, %1.1f ms/f", fps,
                1.0f / g_stats.shortest, 1.0f / g_stats.longest, draws, triangles, vertices,
                static_cast<uint32_t>(static_cast<float>(triangles) * fps),
                g_stats.time * 1000.0f / static_cast<float>(g_stats.count));
  if (g_frame_rate_text) g_frame_rate_text->SetText(text);
  // With the count back at 0, the next frame sets both extremes afresh.
  g_stats = FrameStats{0, 0, lastDt, lastDt};
}

}  // namespace

void ApplyMaxFrameRate(int32_t limit) {
  if (limit < 0) limit = 0;
  if (limit > 0 && limit < kLowestLimit) limit = kLowestLimit;
  // Compared after the bounds are applied, so asking again for the same effective limit (3 while 5
  // is set) doesn't write the file.
  if (limit == g_max_frame_rate) return;
  TheIniFuncs()->WriteInt("Kessaran", "maxframerate", limit, "config.ini");
  g_max_frame_rate = limit;
  // Whole milliseconds, rounded down: 60 gives 16 ms, which allows up to 62.5 fps. Limits above
  // 1000 give 0, the same interval as no limit.
  g_frame_limit_ms = limit ? 1000 / limit : 0;
}

int32_t GetMaxFrameRate() { return g_max_frame_rate; }

void UpdateFPSStats(float dt) {
  // A period's first frame sets both extremes: the reset values of 0 would
  // otherwise stay the shortest frame.
  if (g_stats.count == 0) {
    g_stats.shortest = dt;
    g_stats.longest = dt;
  }
  if (dt < g_stats.shortest) g_stats.shortest = dt;
  if (dt > g_stats.longest) g_stats.longest = dt;
  ++g_stats.count;
  g_stats.time += dt;
  if (g_stats.time >= kPeriod) PublishStats(dt);
  // A frame of no duration has no rate and adds no sample.
  if (g_show_frame_rate_graph == 1 && dt > 0 && g_frame_time_graph) g_frame_time_graph->AddSample(1.0f / dt);
}

int LuaSetMaxFramerate(lua_State* L) {
  ApplyMaxFrameRate(ClampToInt32(LooseNumber(L, 1)));
  return 0;
}

int LuaGetMaxFramerate(lua_State* L) {
  lua_pushnumber(L, g_max_frame_rate);
  return 1;
}

int LuaShowFPS(lua_State*) {
  if (!g_frame_rate_text) return 0;
  g_frame_rate_text->Show(true);
  g_frame_rate_text->SetText("");
  // Drops a partly gathered period, so frames from before the text was shown don't enter its first
  // figures. LuaToggleFPS keeps them.
  g_stats = FrameStats{};
  return 0;
}

int LuaHideFPS(lua_State*) {
  if (g_frame_rate_text) g_frame_rate_text->Show(false);
  return 0;
}

int LuaToggleFPS(lua_State*) {
  if (!g_frame_rate_text) return 0;
  if (g_frame_rate_text->IsShown()) {
    g_frame_rate_text->Show(false);
  } else {
    g_frame_rate_text->Show(true);
  }
  return 0;
}

int LuaShowFPSgraph(lua_State*) {
  g_show_frame_rate_graph = 1;
  return 0;
}

int LuaHideFPSgraph(lua_State*) {
  g_show_frame_rate_graph = 0;
  return 0;
}

int LuaToggleFPSgraph(lua_State*) {
  // Flips between 0 and 1, and relies on the variable holding nothing else.
  g_show_frame_rate_graph = 1 - g_show_frame_rate_graph;
  return 0;
}

void RegisterFrameRateScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "SetMaxFramerate", LuaSetMaxFramerate);
  RegisterInTable(L, "Game", "GetMaxFramerate", LuaGetMaxFramerate);
  RegisterInTable(L, "Game", "ShowFPS", LuaShowFPS);
  RegisterInTable(L, "Game", "HideFPS", LuaHideFPS);
  RegisterInTable(L, "Game", "ToggleFPS", LuaToggleFPS);
  RegisterInTable(L, "Game", "ShowFPSgraph", LuaShowFPSgraph);
  RegisterInTable(L, "Game", "HideFPSgraph", LuaHideFPSgraph);
  RegisterInTable(L, "Game", "ToggleFPSgraph", LuaToggleFPSgraph);
}

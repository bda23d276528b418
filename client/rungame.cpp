// The session run: everything a session needs is built in a fixed order, the
// main loop runs, and everything is taken down again in a fixed order.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/base/luaevents.h"
#include "client/cache.h"
#include "client/camera/cinematics.h"
#include "client/engineobjects.h"
#include "client/frame/benchmark.h"
#include "client/frame/frametargets.h"
#include "client/frame/introprogressticker.h"
#include "client/frame/levelgfx.h"
#include "client/gamethread.h"
#include "client/input/ginput.h"
#include "client/mainloop.h"
#include "client/screens/levelgfxlib.h"
#include "client/scripthooks.h"
#include "client/session/clientengine.h"
#include "client/session/demoplayback.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxfactory.h"
#include "gk/fx/fxinfo.h"
#include "gk/fx/gktrailline.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/runcontrol.h"
#include "gk/scene/background.h"
#include "gk/scene/gafman.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundmusic.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/perfgraph.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/ctextdraw.h"
#include "gk/widgets/gkicon.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"
#include "lua/backdropicon.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "objectengine/obbmodel.h"
#include "objectengine/objectmanager.h"
#include "objectengine/parametertableloader.h"
#include "objects/inventoryitemmanager.h"
#include "platform/crt.h"

namespace {

constexpr const char* kTickFile = "dogame";

// The software cursor's images: the large set for windows beyond
// 2000 x 1200, each image with its hot spot (fractions of its size).
const char* const kCursorImages[] = {"images/cursor.png", nullptr};
const char* const kLargeCursorImages[] = {"images/cursor.large.png", nullptr};
const float kCursorHotSpots[] = {0.0f, 0.0f};

// The start-up progress screen of the session's loading.
class LoadingTicker {
 public:
  LoadingTicker() : m_ticker(std::make_unique<IntroPart2ProgressTickerGT>(g_cache_resources ? 1830 : 988)) {
    g_current_ticker = m_ticker.get();
  }
  ~LoadingTicker() { End(); }
  LoadingTicker(const LoadingTicker&) = delete;
  LoadingTicker& operator=(const LoadingTicker&) = delete;

  void Tick(int line) {
    if (m_ticker) m_ticker->Tick(kTickFile, line);
  }
  void End() {
    if (g_current_ticker == m_ticker.get()) g_current_ticker = nullptr;
    m_ticker.reset();
  }

 private:
  std::unique_ptr<IntroPart2ProgressTickerGT> m_ticker;
};

uint32_t MillisecondsSinceGameStart() {
  const int64_t frequency = g_high_res_state.load(std::memory_order_acquire) == 1
                                ? g_high_res_frequency.load(std::memory_order_acquire)
                                : 1000000;
  if (frequency <= 0) return 0;
  // A stamp from a later start than the counter's reading (a second session
  // in one process, a counter that changed its source) counts as no time;
  // like any millisecond counter, the result wraps at 32 bits.
  const int64_t elapsed = static_cast<int64_t>(ReadHighResCounter()) - g_game_start_stamp;
  if (elapsed <= 0) return 0;
  const double ms = static_cast<double>(elapsed) * 1000.0 / static_cast<double>(frequency);
  return static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(ms, 4294967296.0)));
}

void StartMenuMusic() {
  if (!g_supervisor || !g_supervisor->SoundDriver() || !SoundEnabled()) return;
  std::lock_guard<plat::RecursiveMutex> hold(SoundLock());
  MusicDefinition()->SetFlag(kSoundLoop, true);
  MusicDefinition()->SetLoopStart(0);
  PlayMusic("music/menu.ogg", 1.0f);
}

// The frame-rate text and the frame-time graph, published while the main
// loop may show them.
class FrameRateDisplay {
 public:
  FrameRateDisplay() : m_text(""), m_graph(100.0f, 10.0f, 0.1f, 0.7f, 0.1f) {
    m_text.Show(false);
    g_frame_rate_text = &m_text;
    g_frame_time_graph = &m_graph;
  }
  ~FrameRateDisplay() {
    m_graph.Free();
    m_text.glyphs.m_batches.Release();
    g_frame_rate_text = nullptr;
    g_frame_time_graph = nullptr;
  }
  FrameRateDisplay(const FrameRateDisplay&) = delete;
  FrameRateDisplay& operator=(const FrameRateDisplay&) = delete;

 private:
  CTextDraw m_text;
  PerfGraph m_graph;
};

// The session's start-up up to its main loop, and the loop itself. False
// when a loading step failed.
bool LoadAndPlay(ClientEngine& engine) {
  LoadingTicker ticker;
  ticker.Tick(4625);
  if (g_supervisor && g_supervisor->SoundDriver()) LoadSoundTable();
  if (g_joystick_driver && g_joystick_driver->Enumerate()) {
    std::printf("Input driver initialized.\n");
    std::fflush(stdout);
  }
  if (!PreloadCachedImages() || !PreloadCachedTextures() || !PreloadCachedObjects()) return false;

  GKGL* gl = CurrentDriver();
  const bool large = gl && gl->m_width > 2000 && gl->m_height > 1200;
  g_mouse_cursor = new GMouse(large ? kLargeCursorImages : kCursorImages, kCursorHotSpots);
  g_mouse_cursor->SelectCursor(0);

  FrameRateDisplay frameRate;
  ticker.Tick(4685);
  engine.m_objects.SetNumWorkerThreads(g_num_physics_threads);
  ticker.Tick(4689);
  if (!engine.Init()) return false;
  ticker.Tick(4691);
  // Without its interface the run could only go on unseen and unending.
  if (!engine.m_interfaceLoaded) {
    FailRun("The game's interface (ko/ko.lua) cannot be loaded: its data is missing or damaged.", "Fatal Error");
    return false;
  }
  // A run whose scripts failed while loading never plays.
  if (g_run_failed.load(std::memory_order_acquire)) return false;
  // A stop the first thread raised because the window went away while we
  // were loading is kept: the main loop has to end at once.
  if (!g_window_gone.load(std::memory_order_acquire)) g_stop_requested.store(0, std::memory_order_release);
  g_demo_name = "loop";
  g_load_time_ms = MillisecondsSinceGameStart();
  ticker.End();

  FireLuaEvent("STARTBENCHMARKMODE");
  // Nothing is measured before a scene plays: the player's own render
  // settings hold until then (a scene the event started holds its own).
  if (g_demo_playing)
    ResetBenchmarkCounters();
  else
    ResetBenchmarkTiming();
  MainLoop();
  StopDemoPlayback(true);
  return true;
}

void TearDown(std::optional<ClientEngine>& engine) {
  // Before anything below frees what a script may still hold and use from
  // OnTerminate (a kept sound, an image, an object).
  engine->TerminateScripts();
  UnloadLevelGfx();
  ReleaseCubeTargets();
  DisposeWindow(g_backdrop_icon);
  g_backdrop_icon = nullptr;
  ReleaseScriptLights();
  if (g_inventory_item_manager) g_inventory_item_manager->Destroy();
  UnloadCachedTextures();
  UnloadCachedImages();
  DisposeWindow(g_mouse_cursor);
  g_mouse_cursor = nullptr;
  if (g_fxinfo) g_fxinfo->Clear();
  if (g_object_manager) g_object_manager->ClearDefinitions();
  DestroyParameterTableLoaders();
  ShutdownSound();
  FreeSampleCache();
  if (g_joystick_driver) g_joystick_driver->Release();
  // Closes the Lua state and saves "wgaf.cfg".
  engine.reset();
  g_client_engine = nullptr;
  ShutdownGame();
  FreeAllMeshes();
  ClearOBBModelCache();
  delete g_game_log;
  g_game_log = nullptr;
}

}  // namespace

int RunGame() {
  g_run_failed.store(0, std::memory_order_release);
  RegisterScriptHooks();
  GKGL* gl = CurrentDriver();
  if (g_supervisor) g_supervisor->OnDeviceRecreated();
  CreateFrameTargets(gl);
  g_first_person_cinematics = TheIniFuncs()->GetInt("Kessaran", "dofirstpersoncinematics", 0, "config.ini") != 0;

  std::optional<ClientEngine> engine(std::in_place);
  g_client_engine = &*engine;
  LuaState = InitLua();
  if (LuaState) {
    RegisterClientScriptFunctions(LuaState);
    engine->AdoptLuaState(LuaState);
  }
  RegisterCVars();
  CommandQuietMode = 1;
  ExecCommandFile("wgaf.cfg");
  CommandQuietMode = 0;
  if (g_fxinfo) {
    g_fxinfo->LoadFile("dat/materials.dat");
    g_fxinfo->LoadFile("dat/effectcomponents.dat");
  }
  plat::CrtSrand(static_cast<uint32_t>(std::time(nullptr)));
  StartMenuMusic();

  if (!g_run_failed.load(std::memory_order_acquire)) LoadAndPlay(*engine);
  TearDown(engine);
  return g_run_failed.load(std::memory_order_acquire) ? kRunFailedResult : 0;
}

// The game session's life: construction, Init and destruction, each in its
// fixed order. Kept apart from the session's state (clientengine.cpp) because
// Init and the destruction reach the script functions and the demo recording,
// and those reach the session in turn: the state sits below them, its life
// above.
#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/base/lualog.h"
#include "client/base/networkclient.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "client/frame/viewdefaults.h"
#include "client/input/configsave.h"
#include "client/input/ginput.h"
#include "client/input/inputdispatch.h"
#include "client/session/builtincommands.h"
#include "client/session/clientengine.h"
#include "client/session/definitions.h"
#include "client/session/demorecording.h"
#include "client/session/scriptfunctions.h"
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/progressticker.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/startupglobals.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/glowquality.h"
#include "gk/supervisor/supervisor.h"
#include "iuplua5/radarhud.h"
#include "lua/base/luapcall.h"
#include "lua/luastate.h"
#include "wgafnet/clientif.h"

namespace {

// The session's step once it is initialised.
constexpr int32_t kSessionStepMs = 64;
// Drivers with at least this much video memory draw fog blobs unless the
// player's settings say otherwise.
constexpr int32_t kFogBlobVideoMemory = 0x10000000;
constexpr int32_t kUnsetFogBlobs = -1;
// The progress ticks name the session's module, not this file.
constexpr const char* kTickFile = "clientengine";

// False when the progress screen asks the loading to stop.
bool ProgressCheck(int line) { return !g_current_ticker || g_current_ticker->Tick(kTickFile, line) != 0; }

// Runs a script for its effects; its results (or its loader's message) are
// not kept on the stack. False when it could not be loaded.
bool RunScriptForEffects(lua_State* L, const char* path) {
  if (!L) return false;
  const int top = lua_gettop(L);
  const int status = RunLuaScript(path);
  lua_settop(L, top);
  // What the script's calls logged reaches it once the run is over.
  DeliverScriptLogLines();
  return status == 0;
}

}  // namespace

ClientEngine::ClientEngine() {
  m_clock.Reset(static_cast<int32_t>(ClockSourceTime()));
  g_session_events = this;
  g_game_clock = &m_clock;
  g_object_engine = &m_objects;
  TheInputManager = &m_input;
  m_input.Init();
  ConfigLoaded = false;
}

ClientEngine::~ClientEngine() {
  ReleaseControlledShip();
  // A manned turret's add-on and proxy go with the session's objects.
  LeaveTurret();
  m_objects.Clear();
  if (m_lua) {
    // OnTerminate's lines go to the plain sink again.
    RestoreLog();
    ShutdownLua(m_lua);
    if (LuaState == m_lua) LuaState = nullptr;
    m_lua = nullptr;
  } else {
    RestoreLog();
  }
  // A session that loaded its bindings always writes them at its end.
  ConfigDirty = true;
  SaveConfigIfDirty();

  m_hud.reset();
  // A recording still open is completed before its writer goes.
  StopRecording();
  m_objects.m_Network = nullptr;
  if (TheNetworkClient == m_network.get()) TheNetworkClient = nullptr;
  m_network.reset();
  if (TheEventClient == this) TheEventClient = nullptr;
  if (g_session_events == this) g_session_events = nullptr;
  if (g_game_clock == &m_clock) g_game_clock = nullptr;
  if (g_object_engine == &m_objects) g_object_engine = nullptr;
  if (TheInputManager == &m_input) TheInputManager = nullptr;

  // The reset and reload callbacks stay with the supervisor; the input
  // callbacks are withdrawn, also from the driver.
  if (g_supervisor && g_supervisor->GetInputCallbacks().keyUser == this) g_supervisor->SetInputCallbacks({});
  // The D-pad repeat timer lives in this session's reactor: it goes first.
  ResetInputDispatch();
  // The input manager, the reactor and the object engine go with the
  // members, in this order.
}

int ClientEngine::Init() {
  auto network = std::make_unique<WGAFClientInst>(&m_events, this, g_game_server_port);
  TheNetworkClient = network.get();
  m_network = std::move(network);
  TheEventClient = this;

  m_objects.m_Network = m_network.get();
  m_objects.m_StepMs = kSessionStepMs;
  m_objects.m_StepSeconds = static_cast<float>(kSessionStepMs) / 1000.0f;

  if (!m_lua) {
    lua_State* L = InitLua();
    if (!L) return 0;
    RegisterClientScriptFunctions(L);
    LuaState = L;
    AdoptLuaState(L);
  }

  m_hud = std::make_unique<RadarHUD>();

  if (!ProgressCheck(242)) return 0;
  if (!LoadDefinitions(g_cache_resources != 0)) return 0;

  if (!ProgressCheck(244)) return 0;
  if (g_supervisor) {
    Supervisor::InputCallbacks callbacks;
    callbacks.character = SessionCharCallback;
    callbacks.characterUser = this;
    callbacks.key = SessionKeyCallback;
    callbacks.keyUser = this;
    callbacks.motion = SessionMotionCallback;
    callbacks.motionUser = this;
    callbacks.mouse = SessionMouseCallback;
    callbacks.mouseUser = this;
    g_supervisor->SetInputCallbacks(callbacks);
    g_supervisor->SetResetCallback(SessionDeviceResetCallback, this);
    g_supervisor->SetReloadCallback(SessionResourcesReloadedCallback, this);
  }

  RegisterBuiltinCommands();

  if (!ProgressCheck(255)) return 0;
  UpdateFovAndHudScale();
  if (g_joystick_driver && g_joystick_driver->DeviceChanged()) {
    g_joystick_driver->Release();
    g_joystick_driver->Enumerate();
  }
  m_interfaceLoaded = RunScriptForEffects(m_lua, kInterfaceScript);

  if (!ProgressCheck(309)) return 0;
  // Whether a script set the fog blobs decides between its value and the
  // driver's answer.
  const int32_t fogBlobs = g_background_settings.rDoFogBlobs;
  g_background_settings.rDoFogBlobs = kUnsetFogBlobs;
  // What the scripts set of the detail the options screen offers is
  // overruled here, but not what the player chose there: "wgaf.cfg", run
  // whole next, brings that back.
  g_background_settings.rHiRezBK = 6;
  g_fx_settings.rDoEffects = 3;
  g_fx_settings.rDoSpaceJunk = 3;
  g_distance_lod_index = 6;
  // The shadow settings take their places before "wgaf.cfg" runs whole, so
  // the values it saved of them come back rather than go to the
  // placeholders.
  RegisterShadowCVars();
  m_input.LoadBindings();
  ConfigLoaded = true;
  if (g_background_settings.rDoFogBlobs == kUnsetFogBlobs) {
    GKGL* gl = CurrentDriver();
    g_background_settings.rDoFogBlobs = gl && gl->GetVideoMemory() >= kFogBlobVideoMemory ? 1 : fogBlobs;
  }

  if (g_cvars.rHUDxscale == 540.0f && g_cvars.rHUDyscale == 540.0f) {
    UpdateFovAndHudScale();
    FireLuaEvent("rHUDxscale");
  }

  // What the scripts set is overruled here.
  g_cvars.rRenderStationInMenu = 1;
  g_cvars.rRenderStationInLoginMenu = 1;
  g_cvars.rRenderStationInPDAMenu = 1;

  SetGlowQuality(g_fx_settings.rglow < 2 ? 0 : g_fx_settings.rglow - 1);

  m_clock.Reset(0);
  return 1;
}

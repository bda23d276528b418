/*
 * Ties cvar names to the variables behind them and to the setters that carry a change further. A
 * table row becomes a CVar record in Register, which hands it to the session or server registry.
 * Setters read the new value from the variable itself, correct it there if need be, and then tell
 * the sound settings, supervisor, camera or scripts. The shadow cvars come in two steps:
 * RegisterCVars enters placeholders under their names, and RegisterShadowCVars later swaps in the
 * real variables. The auto-aim gate keeps its history in one global state between calls.
 */
#include "client/session/sessioncvartable.h"

#include "client/base/luaevents.h"
#include "client/camera/camera.h"
#include "gk/fx/fxsettings.h"
#include "gk/gameclock.h"
#include "gk/gamelog.h"
#include "gk/gkmalloc.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/supervisor/supervisor.h"

namespace {

// A NaN from the text counts as the lower bound.
float ClampFloat(float value, float lo, float hi) {
  // Comparisons with NaN are false, so the negated form sends it to lo; a plain value < lo would
  // let it pass both tests.
  if (!(value >= lo)) return lo;
  return value > hi ? hi : value;
}

// The variable is an untyped pointer, so the accessor a setter uses must match the type in its
// table row: FloatOf for kFloat, IntOf for kInt.
float& FloatOf(CVar* cvar) { return *static_cast<float*>(cvar->variable); }
int32_t& IntOf(CVar* cvar) { return *static_cast<int32_t*>(cvar->variable); }

void ClampUnit(CVar* cvar, const void*) { FloatOf(cvar) = ClampFloat(FloatOf(cvar), 0.0f, 1.0f); }

void ClampSpaceJunk(CVar* cvar, const void*) {
  int32_t& value = IntOf(cvar);
  value = value < 0 ? 0 : (value > 3 ? 3 : value);
}

void SetMixAhead(CVar* cvar, const void*) {
  float& seconds = FloatOf(cvar);
  // Clamping first keeps the sample count between 0 and 220500, so the cast cannot overflow. Half
  // a second gives 22050 samples.
  seconds = ClampFloat(seconds, 0.0f, 5.0f);
  g_sound_settings.mixAheadSamples = static_cast<int32_t>(seconds * 44100.0f);
}

// The mixer reads the sound cvars on the audio thread: it gets copies.
void SetSoundVolume(CVar* cvar, const void*) {
  // The clamp comes before publishing, so that the copies hold the limited volume.
  ClampUnit(cvar, nullptr);
  PublishSoundCVars();
}
void SetSoundFlag(CVar*, const void*) { PublishSoundCVars(); }

void SetFieldOfView(CVar* cvar, const void*) {
  // Without a supervisor the value just stays in the variable.
  if (g_supervisor) g_supervisor->SetFieldOfView(FloatOf(cvar));
}

// The row's context holds the event name, which lets one setter serve the flight mode and both HUD
// scales.
void FireContextEvent(CVar*, const void* context) { FireLuaEvent(static_cast<const char*>(context)); }

void SwitchFlightCamera(CVar*, const void*) { ApplyFlightCameraMode(); }

void SetOculusWidth(CVar* cvar, const void*) {
  // The minimum is applied before the reload, so that scripts reading the width while they rebuild
  // the interface get at least 800.
  if (IntOf(cvar) < 800) IntOf(cvar) = 800;
  CallLuaGlobal("ReloadInterface");
}

void SetSceneLOD(CVar* cvar, const void*) {
  g_scene_lod_index = SceneLODIndex(FloatOf(cvar));
  // The scale falls evenly as the index rises: index 0 gives 4.0, index 9 about 2.1 and index 19
  // gives 0.
  g_scene_lod_scale = static_cast<float>(19 - g_scene_lod_index) * 4.0f / 19.0f;
}

void SetDistanceLOD(CVar* cvar, const void*) { g_distance_lod_index = DistanceLODIndex(FloatOf(cvar)); }

void OrderShadowDistances(CVar*, const void*) {
  if (g_supervisor) g_supervisor->OrderShadowDistances();
}

void SetShadowMapSize(CVar*, const void*) {
  if (g_supervisor) g_supervisor->SetShadowMapSize();
}

// What the gate remembers between changes: armed means that a second change was already accepted
// within the running second, previous is the last accepted value, and next is the game time in
// milliseconds at which that second ends.
struct AutoAimState {
  bool used = false;
  bool armed = false;
  int32_t previous = 0;
  int32_t next = 0;
};
AutoAimState g_auto_aim;

struct CVarEntry {
  const char* name;
  int type;
  void* variable;
  CVarSetter setter = nullptr;
  const void* context = nullptr;
  int flags = 0;
};

void Register(CVarRegistry* registry, const CVarEntry& entry) {
  CVar record;
  // The record gets its own copy of the name, but variable and context are passed as bare pointers
  // and must outlive the registration, as globals and string literals do.
  record.name = gkstrdup(entry.name);
  record.variable = entry.variable;
  record.context = entry.context;
  record.setter = entry.setter;
  record.flags = entry.flags;
  record.type = entry.type;
  RegisterCVar(registry, record);
}

// RegisterShadowCVars removes cvars by these names, so the spelling must match its table. The six
// names with "ssao" in them have no row there and are gone after the swap.
const char* const kShadowPlaceholders[] = {
    "rblurshadow",        "freezefrustums",        "rshowshadowmaps",   "rshowfogmaps",
    "rcascadeblend",      "rminshadowattenuation", "rlightbleedfactor", "rcasecadistance0",
    "rcasecadistance1",   "rcasecadistance2",      "rshadowmapsize",    "rdossao",
    "rshowssao",          "rssaostrength",         "rssaobase",         "rssaoradius",
    "rssaoanglemodifier", "rshadowbias0",          "rshadowbias1",      "rshadowbias2",
    "rshadowbias3",       "rpoissonblur0",         "rpoissonblur1",     "rpoissonblur2",
    "rpoissonblur3"};

}  // namespace

void ResetAutoAimGate() { g_auto_aim = AutoAimState{}; }

// Runs after autoaim has already changed, so refusing means writing the old value back. With
// changes at 5000, 5300 and 5600 ms, the first is accepted and sets next to 6000; the second finds
// 700 ms left, arms the gate and moves next to 6300; the third finds it armed and is undone. From
// 6300 on, changes are accepted again.
void AutoAimGate(CVar*, const void* context) {
  AutoAimState& gate = g_auto_aim;
  if (!gate.used) {
    gate.used = true;
    gate.previous = g_cvars.autoaim;
  }
  const int32_t now = GetGameTimeMs();
  // Unsigned subtraction stays defined when the clock wraps, and the cast gives back a signed
  // distance.
  const int32_t remaining = static_cast<int32_t>(static_cast<uint32_t>(gate.next) - static_cast<uint32_t>(now));
  // Only 1 to 999 counts as waiting. If the clock was set back, a distance such as 6000 counts as
  // expired instead of blocking changes for six seconds.
  if (remaining >= 1 && remaining <= 999) {
    if (gate.armed) {
      // A refusal leaves next alone and fires no event, so repeated attempts do not lengthen the
      // wait.
      g_cvars.autoaim = gate.previous;
      LogPrintf(g_game_log, "Auto aim may be toggled in %.02f seconds.", remaining / 1000.0);
      return;
    }
    gate.armed = true;
  } else {
    gate.armed = false;
  }
  gate.previous = g_cvars.autoaim;
  gate.next = static_cast<int32_t>(static_cast<uint32_t>(now) + 1000u);
  FireLuaEvent(static_cast<const char*>(context));
}

void RegisterCVars() {
  SessionCVarValues& v = g_cvars;
  // The array may be local because Register copies each row into a record; the variables it points
  // to are globals.
  const CVarEntry entries[] = {
      {"update_k", CVar::kFloat, &v.update_k},
      {"snd_vel", CVar::kFloat, &v.snd_vel, SetSoundFlag},
      {"fov", CVar::kFloat, &v.fov, SetFieldOfView},
      {"rHiRezBK", CVar::kInt, &g_background_settings.rHiRezBK},
      {"rDoFogBlobs", CVar::kInt, &g_background_settings.rDoFogBlobs},
      {"rDoEffects", CVar::kInt, &g_fx_settings.rDoEffects},
      {"rDoSpaceJunk", CVar::kInt, &g_fx_settings.rDoSpaceJunk, ClampSpaceJunk},
      {"rSceneLODBias", CVar::kFloat, &v.rSceneLODBias, SetSceneLOD},
      {"rDistanceLODBias", CVar::kFloat, &v.rDistanceLODBias, SetDistanceLOD},
      {"rRenderStationInMenu", CVar::kInt, &v.rRenderStationInMenu},
      {"rRenderStationInLoginMenu", CVar::kInt, &v.rRenderStationInLoginMenu},
      {"rRenderStationInPDAMenu", CVar::kInt, &v.rRenderStationInPDAMenu},
      {"rStationMenuAlpha", CVar::kFloat, &v.rStationMenuAlpha, ClampUnit},
      {"doKeyRamp", CVar::kInt, &v.doKeyRamp},
      {"flymodeflag", CVar::kInt, &v.flymodeflag, FireContextEvent, "FLIGHT_MODE_CHANGED"},
      {"useGamepadInUI", CVar::kInt, &v.useGamepadInUI},
      {"chat_filter", CVar::kInt, &v.chat_filter},
      {"snd_mixahead", CVar::kFloat, &v.snd_mixahead, SetMixAhead},
      {"snd_volume", CVar::kFloat, &v.snd_volume, SetSoundVolume},
      {"snd_musicvolume", CVar::kFloat, &v.snd_musicvolume, SetSoundVolume},
      {"snd_performAudioLimiting", CVar::kUnsigned, &v.snd_performAudioLimiting, SetSoundFlag},
      {"tts_volume", CVar::kFloat, &v.tts_volume, ClampUnit},
      {"autoaim", CVar::kInt, &v.autoaim, AutoAimGate, "AUTOAIM_MODE_CHANGED"},
      {"autodock", CVar::kInt, &v.autodock},
      {"flightCameraMode", CVar::kInt, &v.flightCameraMode, SwitchFlightCamera},
      {"rHUDfadeout", CVar::kFloat, &v.rHUDfadeout},
      {"filterprivatemsgs", CVar::kUnsigned, &v.filterprivatemsgs},
      {"filtersectormsgs", CVar::kUnsigned, &v.filtersectormsgs},
      {"filterhelpmsgs", CVar::kUnsigned, &v.filterhelpmsgs},
      {"filtergroupmsgs", CVar::kUnsigned, &v.filtergroupmsgs},
      {"filterguildmsgs", CVar::kUnsigned, &v.filterguildmsgs},
      {"filterlongrangemsgs", CVar::kUnsigned, &v.filterlongrangemsgs},
      {"filterchannelmsgs", CVar::kUnsigned, &v.filterchannelmsgs},
      {"rHUDxscale", CVar::kFloat, &v.rHUDxscale, FireContextEvent, "rHUDxscale"},
      {"rHUDyscale", CVar::kFloat, &v.rHUDyscale, FireContextEvent, "rHUDyscale"},
      {"rTargetBoxMode", CVar::kInt, &v.rTargetBoxMode},
      {"rForwardAimOffset", CVar::kFloat, &v.rForwardAimOffset},
      {"hailmsg", CVar::kText, v.hailmsg},
      {"convergence", CVar::kInt, &v.convergence},
      {"oculusuiwidth", CVar::kInt, &v.oculusuiwidth, SetOculusWidth},
      {"nShowNetQualReport", CVar::kInt, &v.nShowNetQualReport},
      {"rdozprepass", CVar::kInt, &g_render_zprepass},
      {"rdoshadows", CVar::kInt, &g_shadow_variables.doShadows},
      {"stopshipinuimode", CVar::kInt, &v.stopshipinuimode},
  };
  for (const CVarEntry& entry : entries) Register(g_session_cvars, entry);
  // All placeholders share one integer, so a value set through them does not reach the shadow
  // settings.
  for (const char* name : kShadowPlaceholders) Register(g_session_cvars, {name, CVar::kInt, &v.shadowPlaceholder});
  Register(g_session_cvars, {"rglow", CVar::kInt, &g_fx_settings.rglow});
  Register(g_session_cvars, {"controlresponse", CVar::kFloat, &v.controlresponse});
  // The one cvar here that goes to the server registry.
  Register(g_server_cvars, {"sFriendlyFire", CVar::kInt, &v.sFriendlyFire});
}

void RegisterShadowCVars() {
  // The placeholders leave first, which frees their names for the real variables. Their shared
  // value is not carried over, so saved shadow settings must be loaded after this call.
  for (const char* name : kShadowPlaceholders) RemoveCVar(name);
  ShadowVariables& s = g_shadow_variables;
  // The bias and blur rows leave out kNotSaved, unlike the rows above them.
  const CVarEntry entries[] = {
      {"rblurshadow", CVar::kInt, &s.blurShadow, nullptr, nullptr, CVar::kNotSaved},
      {"freezefrustums", CVar::kInt, &s.freezeFrustums, nullptr, nullptr, CVar::kNotSaved},
      {"rshowshadowmaps", CVar::kInt, &s.showShadowMaps, nullptr, nullptr, CVar::kNotSaved},
      {"rshowfogmaps", CVar::kInt, &s.showFogMaps, nullptr, nullptr, CVar::kNotSaved},
      {"rcascadeblend", CVar::kFloat, &s.cascadeBlend, nullptr, nullptr, CVar::kNotSaved},
      {"rminshadowattenuation", CVar::kFloat, &s.minShadowAttenuation, nullptr, nullptr, CVar::kNotSaved},
      {"rlightbleedfactor", CVar::kFloat, &s.lightBleedFactor, nullptr, nullptr, CVar::kNotSaved},
      {"rcasecadistance0", CVar::kFloat, &s.cascadeDistance[0], OrderShadowDistances, nullptr, CVar::kNotSaved},
      {"rcasecadistance1", CVar::kFloat, &s.cascadeDistance[1], OrderShadowDistances, nullptr, CVar::kNotSaved},
      {"rcasecadistance2", CVar::kFloat, &s.cascadeDistance[2], OrderShadowDistances, nullptr, CVar::kNotSaved},
      {"rshadowmapsize", CVar::kUnsigned, &s.shadowMapSize, SetShadowMapSize, nullptr, CVar::kNotSaved},
      {"rshadowbias0", CVar::kFloat, &s.shadowBias[0]},
      {"rshadowbias1", CVar::kFloat, &s.shadowBias[1]},
      {"rshadowbias2", CVar::kFloat, &s.shadowBias[2]},
      {"rshadowbias3", CVar::kFloat, &s.shadowBias[3]},
      {"rpoissonblur0", CVar::kFloat, &s.poissonBlur[0]},
      {"rpoissonblur1", CVar::kFloat, &s.poissonBlur[1]},
      {"rpoissonblur2", CVar::kFloat, &s.poissonBlur[2]},
      {"rpoissonblur3", CVar::kFloat, &s.poissonBlur[3]},
  };
  for (const CVarEntry& entry : entries) Register(g_session_cvars, entry);
}

#pragma once
// Every setting a script can change through the cvars and the session's
// functions, put back to the values a fresh run starts with: for the tests
// and fuzz targets that run many scripts in one process.
#include "client/session/sessioncvartable.h"
#include "gk/fx/fxsettings.h"
#include "gk/scene/backgroundsettings.h"
#include "gk/scene/lodsettings.h"
#include "gk/sound/soundsettings.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"

namespace kestest {

inline void ResetProgramSettings() {
  g_cvars = SessionCVarValues{};
  g_fx_settings = FXSettings{};
  g_background_settings = BackgroundSettings{};
  g_shadow_variables = ShadowVariables{};
  g_render_zprepass = 0;
  g_scene_lod_index = 19;
  g_scene_lod_scale = 0.0f;
  g_distance_lod_index = 19;
  g_sensor_ranges = SensorRanges{};
  const SoundSettings sound;
  g_sound_settings.mixAheadSamples = sound.mixAheadSamples.load();
  PublishSoundCVars();
  ResetAutoAimGate();
}

}  // namespace kestest

#pragma once
// The session's cvars: the variables the program reads directly. Their
// registration and the setters that react to a change are the shell's
// (client/sessioncvartable.h): the object model and the HUD below it read
// the values alone.
#include <array>
#include <cstdint>

#include "client/base/cvars.h"

struct SessionCVarValues {
  float update_k = -3.5f;
  float snd_vel = 3000.0f;
  float fov = 75.0f;
  float rSceneLODBias = 1.0f;
  float rDistanceLODBias = 0.0f;
  int32_t rRenderStationInMenu = 1;
  int32_t rRenderStationInLoginMenu = 1;
  int32_t rRenderStationInPDAMenu = 1;
  float rStationMenuAlpha = 0.7f;
  int32_t doKeyRamp = 0;
  int32_t flymodeflag = 0;
  int32_t useGamepadInUI = 1;
  int32_t chat_filter = 1;
  float snd_mixahead = 0.2f;
  float snd_volume = 1.0f;
  float snd_musicvolume = 1.0f;
  uint32_t snd_performAudioLimiting = 1;
  float tts_volume = 1.0f;
  int32_t autoaim = 1;
  int32_t autodock = 1;
  int32_t flightCameraMode = 0;
  float rHUDfadeout = 4.0f;
  uint32_t filterprivatemsgs = 1;
  uint32_t filtersectormsgs = 1;
  uint32_t filterhelpmsgs = 1;
  uint32_t filtergroupmsgs = 1;
  uint32_t filterguildmsgs = 1;
  uint32_t filterlongrangemsgs = 0;
  uint32_t filterchannelmsgs = 1;
  float rHUDxscale = 640.0f;
  float rHUDyscale = 480.0f;
  int32_t rTargetBoxMode = 0;
  float rForwardAimOffset = 5.0f;
  char hailmsg[kCVarTextSize] = "Hail";
  int32_t convergence = 70;
  int32_t oculusuiwidth = 1536;
  int32_t nShowNetQualReport = 0;
  int32_t stopshipinuimode = 1;
  float controlresponse = 1.0f;
  // Absorbs the shadow names until the shadow cvars exist.
  int32_t shadowPlaceholder = 0;
  // The server registry's only cvar.
  int32_t sFriendlyFire = 0;
};
extern SessionCVarValues g_cvars;
// Copies the sound cvars to the sound settings the mixer reads; run after
// code that writes them directly.
void PublishSoundCVars();

// The level-of-detail distance table: entry i = 10^(8 - 8i/19), 10^8 down
// to 1, made once before the program's entry (see programobjects.h).
const std::array<float, 20>& SceneLODTable();

// Level-of-detail index of a bias: the largest i (scanning down from 19)
// with value <= table[i], or 0 when the value exceeds table[0].
int SceneLODIndex(float value);
int DistanceLODIndex(float value);

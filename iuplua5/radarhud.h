#pragma once
// Stand-in for the in-flight HUD as the session makes and ends it: it keeps
// no target and draws nothing, and the targeting commands only report that
// they ran; radar ranges are the session's sensor ranges, without AWACS
// entries. The HUD work replaces this header.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "gk/standins.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "objectengine/objectkey.h"

class GKGL;
class Object;
class RadarHUD;

// The one HUD while the session lives; null otherwise.
inline RadarHUD* g_radar_hud = nullptr;

class RadarHUD {
 public:
  RadarHUD() {
    NoteStandInCall("RadarHUD::RadarHUD");
    g_radar_hud = this;
  }
  RadarHUD(const RadarHUD&) = delete;
  RadarHUD& operator=(const RadarHUD&) = delete;
  virtual ~RadarHUD() {
    NoteStandInCall("RadarHUD::~RadarHUD");
    if (g_radar_hud == this) g_radar_hud = nullptr;
  }

  // The current target object, or null: there is never one yet.
  Object* GetTargetObject() { return nullptr; }

  // The radar range of an observer: the session's storm range while the
  // storm flag is set, else its fog range while the render fog is on, else
  // its normal range.
  static float GetRadarRange(ObjectKey observer);
  // The frame's HUD steps: stand-ins that only report that they ran.
  void UpdateTargetScale(float /*dt*/) { NoteStandInCall("RadarHUD::UpdateTargetScale"); }
  void Draw3D(GKGL* /*gl*/) { NoteStandInCall("RadarHUD::Draw3D"); }
  void Update(float /*dt*/) { NoteStandInCall("RadarHUD::Update"); }
  void UpdateLockonSounds(float /*dt*/) { NoteStandInCall("RadarHUD::UpdateLockonSounds"); }
  // Whether the object id may be targeted; the stand-in asks the hook.
  bool CheckTarget(uint32_t id) { return m_checkTarget ? m_checkTarget(id) : false; }
  void SetTarget(uint32_t id) { m_targetId = id; }
  // Where the player's ship is (the HUD's view position follows it).
  Float3 GetShipPosition() const { return m_shipPosition; }

  uint32_t m_targetId = 0;
  uint32_t m_pendingTargetId = 0;
  // Seconds the pending target may still become valid.
  float m_pendingGrace = 0.0f;
  float m_runningTime = 0.0f;
  Float3 m_shipPosition;
  Float3 m_viewPosition;
  Matrix3 m_viewOrientation = Matrix3::Identity();
  bool (*m_checkTarget)(uint32_t id) = nullptr;
  // The aim point relative to the player's ship (the chase camera looks
  // at it); the stand-in never moves it.
  Float3 m_aimOffset;
};

inline float RadarHUD::GetRadarRange(ObjectKey /*observer*/) {
  return g_sensor_ranges.Current(g_supervisor && g_supervisor->m_fogEnabled);
}

// Runs one of the targeting commands ("RadarNone", "RadarNextFront", ...)
// by its name.
inline void RunRadarTargetCommand(const char* name) {
  (void)name;
  NoteStandInCall("RunRadarTargetCommand");
}

#pragma once
// Cinematics: short scripted camera sequences that take the view camera over
// (the wormhole and jump sequences, the ship's death, leaving a station, the
// turning menu backgrounds). At most one runs; while it runs the camera modes
// do not, and when it finishes it is deleted and the scripts' global
// CinematicFinished is called. Game thread only.
#include <cstdint>
#include <lua.hpp>

#include "client/camera/camerastate.h"
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "gk/sound/soundsettings.h"  // g_station_menu_audio

class GK3DSoundObject;
class Object;

class Cinematic {
 public:
  // A cinematic about nothing, started at time 0.
  Cinematic() = default;
  // Takes a reference on the object, sets the view's field of view from the
  // "fov" setting and lets the object's exhaust burn at full strength.
  Cinematic(int32_t startTime, Object* object);
  Cinematic(const Cinematic&) = delete;
  Cinematic& operator=(const Cinematic&) = delete;
  virtual ~Cinematic();
  // Called once before deletion when the cinematic ends by itself.
  virtual void Stop();
  // Advances and writes the camera; false when finished. The base only
  // lets go of an object that left the world.
  virtual bool Update(int32_t now, ViewCamera& camera);
  // Whether the cockpit and the ship-relative view stay in force.
  virtual bool KeepsCockpit() { return false; }
  virtual bool IsMenuScene() { return false; }

  Object* GetObject() const { return m_object; }
  const Float3& CameraPosition() const { return m_cameraPosition; }
  const Matrix3& CameraOrientation() const { return m_cameraOrientation; }

 protected:
  void DropObject();
  void DropDepartedObject();
  // The ship's position in the world (through its scene node's parents).
  Float3 ObjectPosition() const;
  // The look frame from the camera towards `target` with the stored up;
  // the stored up becomes the frame's row 1.
  void LookAt(const Float3& target, Float3& up);
  void WriteCamera(ViewCamera& camera) const;

  int32_t m_startTime = 0;
  Object* m_object = nullptr;
  Float3 m_cameraPosition;
  Matrix3 m_cameraOrientation = Matrix3::Identity();
};

// The running cinematic, or null.
inline Cinematic* g_current_cinematic = nullptr;
// Whether space debris is drawn (the menu scenes hide it).
inline int32_t g_space_junk_visible = 1;

// Starts cinematic `number` (the running one, if any, is deleted first);
// unknown numbers leave none running.
void CreateCinematic(int32_t number);
// Deletes the running cinematic without stopping it, and shows the debris
// and ends the station audio.
void StopCinematic();
// Advances the running cinematic; true when one ran this frame (the camera
// modes then skip it), also on the frame it finished.
bool UpdateCinematic(int32_t now);

// Game.StartCinematic, StopCinematic, IsCinematicRunning,
// SetDoFirstPersonCinematics and GetDoFirstPersonCinematics.
void RegisterCinematicScriptFunctions(lua_State* L);

// config.ini "dofirstpersoncinematics", read by the session run.
extern uint8_t g_first_person_cinematics;

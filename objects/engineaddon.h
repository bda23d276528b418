#pragma once
// The engine (add-on type 3): it sits on the engine port and flies the
// ship. Each step the ship item hands it the controls through the ship and
// fires it: it draws energy and adds thrust, drag, braking and turning
// torque to the ship's accumulators. Its Update runs the engine sounds and
// the exhaust effects.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/fx/fxevent.h"
#include "objects/addon.h"
#include "objects/ownednode.h"
#include "objects/shiptypes.h"

class GK3DSoundObject;

class EngineAddOn : public AddOn {
 public:
  EngineAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);
  // Clears the exhaust, stops the sounds, leaves the engine port of the
  // ship it ran and lets the ship go.
  ~EngineAddOn() override;

  AddOn* Clone() override;
  void LoadParameters(const ParameterMap& params) override;
  // One engine step for the ship; the trigger is not used.
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  // Sounds and exhaust.
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  float m_thrustConst = 50;
  float m_maxSpeed = 50;
  float m_turboThrustConst = 75;
  float m_turboMaxSpeed = 75;
  float m_brakeConst = 5;
  float m_brakePoint = 10;
  float m_spinConst = 5;
  float m_spinDamper = 4000;
  float m_energyUsage = 0;       // per second at full translation
  float m_turboEnergyUsage = 0;  // per second at full turbo
  float m_turn[3] = {};          // smoothed turn controls
  ShipControls m_controls;
  Object* m_ship = nullptr;   // one reference
  std::string m_exhaustType;  // empty: no exhaust
  std::vector<OwnedNode<FXEvent>> m_exhaust;
  GK3DSoundObject* m_engineSound = nullptr;  // one reference
  GK3DSoundObject* m_turboSound = nullptr;   // one reference
  int32_t m_turboSoundState = 0;
  std::string m_sound = "ship.engine";
  std::string m_soundTurbo = "ship.engine.turbo";
  std::string m_soundBOV = "ship.engine.bov";
  float m_soundIdleFreq = 22050;
  float m_soundWOTFreq = 88200;
  uint8_t m_turboCut = 0;
  uint8_t m_soundDisabled = 0;
  uint8_t m_exhaustBuilt = 0;
  int8_t m_exhaustVisible = 1;
  uint8_t m_turboAllowed = 1;

 protected:
  // The parameters, sound settings and exhaust visibility; no ship, no
  // exhaust, no sounds, controls at rest.
  EngineAddOn(const EngineAddOn& other);

 private:
  void ReadEngineParameters(const ParameterMap& params);
  void ClearExhaust();
  void Sounds(float load, bool turboOn, bool cut);
  void Exhaust(float intensity);
  // A new sound of the name, placed at the ship and started.
  GK3DSoundObject* StartSound(const std::string& name);
  void PlaceSound(GK3DSoundObject* sound);
  bool TurboOn() const { return m_controls.value[ShipControls::kTurbo] != 0 && m_turboAllowed; }
};

// Asks the sound to fade out and drops the reference.
void FadeOutSound(GK3DSoundObject*& sound);
// Stops the sound, takes it off the sound list and drops the reference.
void StopSound(GK3DSoundObject*& sound);

#pragma once
// The trigger beam: a beam that locks onto the ship's current target while
// the target is within range. One press starts it, the next press stops
// it; while it holds it drains energy every step and shows a beam object
// between the ship and the target. It drops, with a message, when the
// target moves out of range or leaves the world, and silently when the
// energy runs out. The server learns of its start and stop by the beam
// game event; value 28 tells the scripts whether it holds.
#include <cstdint>
#include <optional>
#include <string>

#include "objects/addon.h"

class TriggerAddOn : public AddOn {
 public:
  TriggerAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);
  // Lets go of the ship and the target and takes the effect and beam
  // objects out of the world; the server is not told.
  ~TriggerAddOn() override;

  AddOn* Clone() override;
  void LoadParameters(const ParameterMap& params) override;
  // 0 pressed, 1 released, 2 cancel, 3 place the effect object.
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  // Keeps the beam while the target stays in range and the energy lasts.
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  void Start(InventoryItemHandle item, Object* ship);
  void Stop();

  // The trigger states: idle, pressed (start tried), released with the beam
  // holding, pressed again to stop.
  enum State : int32_t { kIdle = 0, kPressed = 1, kHolding = 2, kStopping = 3 };

  float m_energyUsage = 0;
  float m_rangeSquared = 1;
  int32_t m_effectClass = 0xFFFF;
  std::optional<std::string> m_beamEffect;
  std::optional<std::string> m_distanceExceededStr;
  std::optional<std::string> m_distanceFailStr;
  std::optional<std::string> m_targetDisappearedStr;
  std::optional<std::string> m_targetFailStr;
  int32_t m_active = 0;
  Object* m_source = nullptr;  // one reference each
  Object* m_target = nullptr;
  Object* m_effect = nullptr;
  Object* m_beam = nullptr;
  int32_t m_state = kIdle;

 protected:
  // The parameters; idle, holding no objects.
  TriggerAddOn(const TriggerAddOn& other);

 private:
  void ReadParameters(const ParameterMap& params);
  // The effect object at the muzzle, facing the beam object.
  void PlaceEffect();
  // Where the beam leaves the source: its position and the mount turned
  // into the world.
  Float3 Muzzle() const;
};

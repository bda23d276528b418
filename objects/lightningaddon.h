#pragma once
// The lightning gun: a continuous beam from the ship to its target. While
// the trigger is held it drains energy every step, shows a crackling bolt
// and damages (or, with negative damage, repairs) the target along the
// ship-to-target direction. With zero damage it is a scanner: it pays once
// per start and runs the ship's scan sweep until it stops. The server
// learns of every start and stop by the beam game event.
#include <cstdint>
#include <optional>
#include <string>

#include "objects/addon.h"

class GKLightningLine;
struct SuperMaterial;

class LightningAddOn : public AddOn {
 public:
  LightningAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);
  // Stops the beam, then gives back the bolt and its material.
  ~LightningAddOn() override;

  AddOn* Clone() override;
  void LoadParameters(const ParameterMap& params) override;
  // Trigger 0 zaps, 1 stops.
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  // Lets go of a scanned object that has left the world.
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  // One step of the held trigger.
  void Zap(InventoryItemHandle item, Object* ship);
  // The object the beam hits: without a target the first object within
  // "Range" along the ship's nose, else the target (never the ship). A hit
  // is reported to the server as the beam going on.
  Object* RayHit(Object* ship, Object* target);
  // Holds the object and starts its scan sweep at the mount.
  void Attach(Object* object);
  void Stop();

  float m_energyUsage = 0;
  int32_t m_active = 0;
  int32_t m_damageType = 2;
  float m_batteryDrain = 0;
  float m_damage = 0;
  float m_range = 0;
  Object* m_attached = nullptr;  // one reference
  std::optional<std::string> m_texture;
  GKLightningLine* m_bolt = nullptr;  // owned
  SuperMaterial* m_boltMaterial = nullptr;

 protected:
  // The parameters and the texture name; inactive, nothing attached, and a
  // bolt of its own when a texture is named.
  LightningAddOn(const LightningAddOn& other);

 private:
  void ReadParameters(const ParameterMap& params);
  void ShowBolt();
};

// The beam game event, also sent by the trigger beam: on with the owner and
// serial of the object hit, or off.
void SendBeamEvent(int32_t itemId, bool on, const Object* hit);
constexpr uint8_t kBeamEventCode = 9;

#pragma once
// The power cell (add-on type 2): stored energy that refills at a rate up
// to a maximum. The ship reads its rate and capacity to regenerate its own
// energy, and equipment may draw from it directly.
#include "objects/addon.h"

class PowerAddOn : public AddOn {
 public:
  PowerAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);

  AddOn* Clone() override;
  // The base keys, "PowerIncrease" and "PowerMaximum"; the cell is full.
  void LoadParameters(const ParameterMap& params) override;
  // Nothing to fire.
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  // Refills by the rate, up to the maximum.
  void Update(float seconds) override;
  float GetValue(int code) override;
  // Afterwards the stored energy lies within 0 and the maximum.
  void SetValue(int code, void* data) override;

  float m_power = 0;
  float m_powerIncrease = 0;  // per second
  float m_powerMaximum = 0;

 protected:
  PowerAddOn(const PowerAddOn& other) = default;

 private:
  void ReadPowerParameters(const ParameterMap& params);
};

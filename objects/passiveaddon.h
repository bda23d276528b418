#pragma once
// Equipment without behaviour (add-on type 7): it answers 0 to every value,
// its grid values included, and ignores every setting.
#include "objects/addon.h"

class PassiveAddOn : public AddOn {
 public:
  PassiveAddOn(const AddOnDefIdentity& definition, const ParameterMap& params) : AddOn(definition, params) {}

  AddOn* Clone() override { return new PassiveAddOn(*this); }
  void Fire(int, InventoryItemHandle, Object*) override {}
  void Update(float) override {}
  float GetValue(int) override { return 0; }
  void SetValue(int, void*) override {}

 protected:
  PassiveAddOn(const PassiveAddOn& other) = default;
};

#pragma once
// The mine layer: each drop takes one mine from its count and the ship's
// energy and tells the server that a mine was laid; the server places the
// mine object. It keeps a delay between drops and clicks when empty.
#include <cstdint>

#include "objects/addon.h"

class MineAddOn : public AddOn {
 public:
  MineAddOn(const AddOnDefIdentity& definition, const ParameterMap& params);

  AddOn* Clone() override;
  // The base keys and the layer's own; the count and the timer are kept.
  void LoadParameters(const ParameterMap& params) override;
  void Fire(int trigger, InventoryItemHandle item, Object* ship) override;
  void Update(float seconds) override;
  float GetValue(int code) override;
  void SetValue(int code, void* data) override;

  void Drop(InventoryItemHandle item, Object* ship);

  float m_energyUsage = 0;
  float m_delay = 1.5f;
  float m_refireTime = 0;
  int32_t m_mines = 0;
  int32_t m_maxMines = 5;
  int32_t m_shotClass = 0xFFFF;

 protected:
  MineAddOn(const MineAddOn& other) = default;

 private:
  void ReadParameters(const ParameterMap& params);
};

// The game event of a laid mine: {code, item id, number of mines, class id}.
constexpr uint8_t kMineLaidEvent = 133;

#pragma once
// A floating pick-up standing for a quantity of one inventory item type,
// with an optional block of item data. It lives for a limited time: a
// power-up of this client counts its "Timeout" down and reports the expiry
// once; a ship of another owner touching it is reported too. Removing it is
// left to whoever handles the reports. It has no mass.
//
// Its state adds the item type and the quantity (context 0 each) to the
// networked object's.
#include <cstdint>
#include <memory>

#include "objects/stdobject.h"

class BufferedEncodeBuffer;

// A base that adds nothing of its own.
class SoftObject : public StdObject {
 public:
  explicit SoftObject(const ParameterMap& params) : StdObject(params) {}

 protected:
  SoftObject(const SoftObject& prototype) : StdObject(prototype) {}
};

class PowerUpObject : public SoftObject {
 public:
  explicit PowerUpObject(const ParameterMap& params);
  ~PowerUpObject() override;

  Object* Clone() override;
  // Counts down while time is left; reaching 0 is reported once.
  void Simulate() override;
  void WriteState(EncodeBuffer* buffer) override;
  void ReadState(EncodeBuffer* buffer) override;
  void OnProximity(Object* other, float distanceSquared) override;
  void OnCollision(Object* other, const Float3* impact, const Float3* second, const Float3* normal,
                   const Float3* point) override;
  bool Do(int command, void* data) override;
  // A power-up whose time is up does not read "Timeout" again.
  void LoadParameters(const ParameterMap& params) override;

  int32_t itemType = 0;
  int32_t quantity = 1;
  std::unique_ptr<BufferedEncodeBuffer> itemData;
  float timeout = 1000;  // seconds left

 protected:
  PowerUpObject(const PowerUpObject& prototype);

 private:
  void ReadItemType(const ParameterMap& params);
  void QueueStateUpdate();
};

// The local events of power-ups.
constexpr int32_t kLocalPowerUpTouched = 2;  // PowerUpTouch
constexpr int32_t kLocalPowerUpExpired = 3;  // the power-up's ObjectKey

#pragma pack(push, 1)
struct PowerUpTouch {
  int32_t itemType;
  int32_t quantity;
  uint16_t shipOwner;
  uint32_t powerUp;  // ObjectKey
};
#pragma pack(pop)
static_assert(sizeof(PowerUpTouch) == 14);

enum PowerUpCommand : int {
  kPowerUpGetQuantity = 12,
  kPowerUpSetQuantity = 13,
  kPowerUpSetItemType = 38,
  kPowerUpGetItemType = 39,
  kPowerUpGetTimeout = 73,
  kPowerUpSetTimeout = 74,
  kPowerUpGetItemData = 82,  // EncodeBuffer*: the data appended as raw bits
  kPowerUpSetItemData = 83,  // EncodeBuffer*: copied
};

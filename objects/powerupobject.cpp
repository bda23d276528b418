/*
 * Implements a pick-up that reports events and leaves acting on them to the listener. Simulate
 * reports the end of its time and OnCollision reports a ship's touch, both through TheEventClient.
 * Do reads and changes the contents; a new item type or quantity also queues a state update, which
 * WriteState and ReadState carry between machines.
 */
#include "objects/powerupobject.h"

#include <algorithm>
#include <cstring>

#include "client/base/eventbaseclient.h"
#include "objects/dynamicclassmgr.h"
#include "objects/inventoryitemmanager.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {
constexpr float kDefaultTimeout = 1000;
constexpr uint32_t kUnknownItemType = 0xFFFFFFFF;
}  // namespace

PowerUpObject::PowerUpObject(const ParameterMap& params) : SoftObject(params) {
  SetMass(0);
  ReadItemType(params);
  timeout = params.GetFloat("Timeout", kDefaultTimeout);
}

// itemData is not copied, so a clone starts without an item data block even when its prototype has
// one.
PowerUpObject::PowerUpObject(const PowerUpObject& prototype)
    : SoftObject(prototype), itemType(prototype.itemType), quantity(prototype.quantity), timeout(prototype.timeout) {
  SetMass(0);
}

PowerUpObject::~PowerUpObject() = default;

Object* PowerUpObject::Clone() { return new PowerUpObject(*this); }

void PowerUpObject::ReadItemType(const ParameterMap& params) {
  const char* name = params.GetString("ItemType", nullptr);
  // Without the key the present item type stays, which matters on a reload.
  if (!name) return;
  // With no manager the unknown type is stored, which reads as -1 once cast to int32_t.
  const uint32_t type = g_inventory_item_manager ? g_inventory_item_manager->GetItemTypeByName(name) : kUnknownItemType;
  itemType = static_cast<int32_t>(type);
}

void PowerUpObject::LoadParameters(const ParameterMap& params) {
  StdObject::LoadParameters(params);
  // A reload restarts a running countdown: 12 seconds left become the full "Timeout" again.
  if (timeout > 0) timeout = params.GetFloat("Timeout", kDefaultTimeout);
  ReadItemType(params);
}

void PowerUpObject::Simulate() {
  StdObject::Simulate();
  // This test keeps the expiry from repeating. With 0.02 left and a step of 0.05, timeout becomes
  // -0.03 and the event goes out; the next call returns here. Setting a positive timeout through
  // Do starts a new countdown.
  if (timeout <= 0) return;
  timeout -= EngineStepSeconds();
  if (timeout > 0 || !TheEventClient) return;
  uint32_t key = id;
  // The event data points to a local variable, so a listener that needs the key after this call
  // must copy it.
  TheEventClient->LocalEvent(kLocalPowerUpExpired, &key);
}

void PowerUpObject::OnProximity(Object* /*other*/, float /*distanceSquared*/) {}

void PowerUpObject::OnCollision(Object* other, const Float3* /*impact*/, const Float3* /*second*/,
                                const Float3* /*normal*/, const Float3* /*point*/) {
  if (!other || other->genericType != kShipType || IsLocalObject(*other) || !TheEventClient) return;
  // Nothing here marks the power-up as taken, so a second collision sends a second event.
  PowerUpTouch touch{itemType, quantity, other->Owner(), id};
  TheEventClient->LocalEvent(kLocalPowerUpTouched, &touch);
}

void PowerUpObject::WriteState(EncodeBuffer* buffer) {
  StdObject::WriteState(buffer);
  if (!buffer) return;
  FieldWriter out(*buffer);
  // ReadState must take these two fields in the same order and with the same context. The casts to
  // unsigned and back keep a negative value such as -1 intact.
  out.Int(static_cast<uint32_t>(itemType), 0);
  out.Int(static_cast<uint32_t>(quantity), 0);
}

void PowerUpObject::ReadState(EncodeBuffer* buffer) {
  StdObject::ReadState(buffer);
  if (!buffer) return;
  FieldReader in(*buffer);
  uint32_t value = 0;
  // A field that cannot be read leaves its member at the old value.
  if (in.Int(value, 0)) itemType = static_cast<int32_t>(value);
  if (in.Int(value, 0)) quantity = static_cast<int32_t>(value);
}

void PowerUpObject::QueueStateUpdate() {
  // Called for item type and quantity, the two members WriteState adds; changes to the timeout or
  // item data queue nothing.
  if (valid && g_object_engine) g_object_engine->QueueUpdate(this);
}

bool PowerUpObject::Do(int command, void* data) {
  // The eight commands handled below all use data, so null is refused once here. Other commands go
  // to the base with data unchecked.
  switch (command) {
    case kPowerUpGetQuantity:
    case kPowerUpSetQuantity:
    case kPowerUpSetItemType:
    case kPowerUpGetItemType:
    case kPowerUpGetTimeout:
    case kPowerUpSetTimeout:
    case kPowerUpGetItemData:
    case kPowerUpSetItemData:
      if (!data) return false;
      break;
    default:
      return StdObject::Do(command, data);
  }
  switch (command) {
    case kPowerUpGetQuantity:
      *static_cast<int32_t*>(data) = quantity;
      return true;
    case kPowerUpSetQuantity:
      quantity = *static_cast<const int32_t*>(data);
      QueueStateUpdate();
      return true;
    case kPowerUpSetItemType:
      itemType = *static_cast<const int32_t*>(data);
      QueueStateUpdate();
      return true;
    case kPowerUpGetItemType:
      *static_cast<int32_t*>(data) = itemType;
      return true;
    case kPowerUpGetTimeout:
      *static_cast<float*>(data) = timeout;
      return true;
    case kPowerUpSetTimeout:
      timeout = *static_cast<const float*>(data);
      return true;
    case kPowerUpGetItemData:
      if (!itemData) return false;
      static_cast<EncodeBuffer*>(data)->PutBits(*itemData, 0, 0);
      return true;
    case kPowerUpSetItemData: {
      // The old block goes first, so passing an empty buffer removes the item data, though the
      // command then returns false.
      itemData.reset();
      const auto* given = static_cast<const EncodeBuffer*>(data);
      // Only bytes the given buffer really has are copied.
      const int32_t bytes = given->m_buf ? std::clamp(given->m_len, 0, given->m_size) : 0;
      if (bytes == 0) return false;
      itemData = std::make_unique<BufferedEncodeBuffer>(bytes);
      std::memcpy(itemData->m_buf, given->m_buf, static_cast<size_t>(bytes));
      itemData->m_len = bytes;
      // The last-bit count describes the final byte of the full length. If a length of 80 is cut
      // to a size of 64, that byte was not copied, so 0 is stored instead.
      itemData->m_lastbits = bytes == given->m_len ? given->m_lastbits : 0;
      itemData->StartRead();
      return true;
    }
    default:
      return false;
  }
}

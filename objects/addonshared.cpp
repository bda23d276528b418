/*
 * Gives the add-on types one way to draw energy, send events to the server and raise local events.
 * An outgoing event is begun with its code, filled with fields, then finished and sent, in that
 * order. Without TheEventClient, events and local texts are dropped.
 */
#include "objects/addonshared.h"

#include <cmath>

#include "client/base/eventbaseclient.h"
#include "gk/gamelog.h"
#include "objects/object.h"
#include "wgafnet/fieldcoder.h"
#include "wgafnet/msgbuf.h"

namespace {

constexpr int kEventCodeContext = 2;
constexpr int kShipDrainEnergy = 18;

}  // namespace

int32_t TruncateToInt32(float value) {
  // NaN fails both comparisons below, so it needs its own test. The upper literal rounds to
  // 2147483648 as a float, so 2147483648.0f gives INT32_MAX and never reaches the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

bool DrainEnergy(float amount, const InventoryItemHandle& item, Object* ship) {
  // An item in the handle gives the final answer: if it refuses, the ship is not asked.
  if (InventoryItemIF* shipItem = item.Get()) return shipItem->Do(ITEM_DRAIN_ENERGY, amount, {}) != 0;
  return ship && ship->Do(kShipDrainEnergy, &amount);
}

void SyncItemAmmo(const InventoryItemHandle& item, int32_t itemId) {
  if (InventoryItemIF* shipItem = item.Get()) shipItem->Do(ITEM_SYNC_AMMO, itemId, {});
}

void BeginAddOnEvent(EventBuf& event, uint8_t code) { event.PutByte(code, kEventCodeContext); }

void SendAddOnEvent(EventBuf& event) {
  if (!TheEventClient) return;
  event.FinishWrite();
  TheEventClient->SendGameEvent(event, kAddOnEventDestination, 0);
}

void SendAmmoUsed(int32_t itemId, int32_t count) {
  EventBuf event;
  BeginAddOnEvent(event, kAmmoUsedEvent);
  {
    // The block ends the writer's life before the event is finished and sent.
    FieldWriter out(event);
    out.Int(static_cast<uint32_t>(itemId), kCountContext);
    out.Int(static_cast<uint32_t>(count), kCountContext);
  }
  SendAddOnEvent(event);
}

void ShowLocalText(const char* text) {
  if (TheEventClient) TheEventClient->LocalEvent(kLocalTextEvent, const_cast<char*>(text));
}

void ShowLocalMessage(uint32_t id) {
  const char* text = MessageText(id);
  ShowLocalText(text ? text : "(null)");
}

void ReportNoEnergy(int32_t shotClassId, int32_t itemId, float energyUsage) {
  if (!TheEventClient) return;
  int32_t record[4] = {shotClassId, itemId, TruncateToInt32(energyUsage), 0};
  TheEventClient->LocalEvent(kNoEnergyEvent, record);
}

#pragma once
// What the add-on types share: drawing energy from the ship they sit on,
// telling the equipment item that ammunition was used, the game events they
// send to the server, and the local events they show the player.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "objects/inventoryitemif.h"

class EventBuf;
class Object;

// Through the ship item when the handle holds one (its command 3, which
// passes the drain to its ship object), else the ship's own command 18.
// True when the energy was there and has been taken.
bool DrainEnergy(float amount, const InventoryItemHandle& item, Object* ship);
// After ammunition was used: the ship item's command 4 with the equipment
// item's id, so the item copies the add-on's count. Nothing without an item.
void SyncItemAmmo(const InventoryItemHandle& item, int32_t itemId);

// Starts an add-on game event: its code as one byte in coding context 2.
void BeginAddOnEvent(EventBuf& event, uint8_t code);
// Closes the event and sends it to the server (0x80000000); nothing without
// the session's event client.
void SendAddOnEvent(EventBuf& event);
constexpr uint32_t kAddOnEventDestination = 0x80000000;

// Local event 11: a line of text for the player.
void ShowLocalText(const char* text);
// Local event 11 with a message of the table; "(null)" for an entry the
// table lacks.
void ShowLocalMessage(uint32_t id);
// Local event 12: a shot refused for lack of energy, as {the shot's class
// id, the equipment item's id, the energy usage as an integer, 0}.
void ReportNoEnergy(int32_t shotClassId, int32_t itemId, float energyUsage);

// Local event types of the add-ons.
constexpr int32_t kLocalTextEvent = 11;
constexpr int32_t kNoEnergyEvent = 12;

// Messages of the table the types use.
constexpr uint32_t kWrongLaserMessage = 87;
constexpr uint32_t kOutOfMissilesMessage = 88;
constexpr uint32_t kWrongMissileMessage = 89;
constexpr uint32_t kOutOfMinesMessage = 91;

// A float truncated toward zero, held to the int32 range (NaN gives 0).
int32_t TruncateToInt32(float value);

// The class id the add-ons give a name no definition has.
constexpr int32_t kUnknownClass = 0xFFFF;
// The server event of used ammunition, and the coding context of its count.
constexpr uint8_t kAmmoUsedEvent = 4;
constexpr int kCountContext = 0;
// Sends that event: the equipment item's id and the count used.
void SendAmmoUsed(int32_t itemId, int32_t count);

// Mᵀ v with the rows of M an object's axes: from its frame into the world.
inline Float3 ToWorld(const Matrix3& m, const Float3& v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

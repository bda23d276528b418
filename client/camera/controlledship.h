#pragma once
// The ship the player flies. Held apart from the flight control that steers
// it so the cameras and cinematics, which only ask which ship that is, sit
// below the flight control rather than beside it. Game thread only.
#include <cstdint>

#include "objects/inventoryitemif.h"

class Object;
class ShipItem;

// 1 once a ship becomes the controlled ship; the scripts switch it.
extern uint8_t g_weapons_enabled;

// The ship item the player flies (any item, or none); enables the weapons.
void SetControlledShip(const InventoryItemHandle& item);
// Drops the controlled ship (the session's end).
void ReleaseControlledShip();
// The controlled item itself, whatever its kind; a step holds a copy so what
// the controls set off cannot drop the last reference under it.
const InventoryItemHandle& ControlledShipHandle();
// The controlled ship's item when it is a ship item, else null.
ShipItem* ControlledShipItem();
// The controlled ship's object, or null (also for an item without one).
Object* ControlledShipObject();

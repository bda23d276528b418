/*
 * Keeps one handle to the flown item and derives the ship item and its object from it on each
 * call, so an empty handle or an item of another kind gives null from both getters.
 */
#include "client/camera/controlledship.h"

#include <utility>

#include "objects/shipitem.h"
#include "objects/stdship.h"

uint8_t g_weapons_enabled = 0;

namespace {

InventoryItemHandle g_controlled_ship;

}  // namespace

const InventoryItemHandle& ControlledShipHandle() { return g_controlled_ship; }

ShipItem* ControlledShipItem() { return dynamic_cast<ShipItem*>(g_controlled_ship.Get()); }

Object* ControlledShipObject() {
  ShipItem* item = ControlledShipItem();
  return item ? item->m_ship : nullptr;
}

void SetControlledShip(const InventoryItemHandle& item) {
  g_weapons_enabled = 1;
  // Taken before the old one goes: the two may be the same item.
  InventoryItemHandle next = item;
  g_controlled_ship = std::move(next);
}

void ReleaseControlledShip() { g_controlled_ship.Reset(); }

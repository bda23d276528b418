// The ship item in flight: its ship object, the mass, the fire buttons and
// the controls, and the damage kept per side.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "gk/gkassert.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objectengine/objectdef.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/clientqueryhooks.h"
#include "objects/inventorywalk.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"

namespace {

// The magnitude of a component truncated toward zero, held to uint32.
uint32_t Magnitude(float value) {
  // Truncation drops the fraction, so -2.9 gives 2. The test is written as a negation because NaN
  // fails each comparison. The upper bound is checked before the cast, since converting a float
  // outside the integer's range is undefined.
  const double m = std::fabs(static_cast<double>(value));
  if (!(m >= 1.0)) return 0;  // NaN too
  return m >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(m);
}

// Testing a against UINT32_MAX - b cannot wrap, whereas testing a + b could.
uint32_t SaturatingAdd(uint32_t a, uint32_t b) { return a > UINT32_MAX - b ? UINT32_MAX : a + b; }

// Takes up to points off the side; what the side cannot give carries on.
void TakeOff(uint32_t& side, uint32_t& points) {
  // With 30 on the side and 50 points, the side drops to 0 and 20 points remain for the caller's
  // next side.
  const uint32_t taken = std::min(side, points);
  side -= taken;
  points -= taken;
}

// The sum is 64 bits wide because six 32-bit sides can exceed 32 bits. A hull of 100 with 30 and
// 50 taken leaves 20; damage at or above the maximum leaves 0, never a wrapped value.
uint32_t HullLeft(uint32_t maxHull, const uint32_t sides[6]) {
  uint64_t sum = 0;
  for (int i = 0; i < 6; ++i) sum += sides[i];
  return sum >= maxHull ? 0 : static_cast<uint32_t>(maxHull - sum);
}

// Null for a null ship, a refused command or a pointer left unset. GiveDamage, Repair and Heal
// write through the result, so it must refer to the ship's own record.
ShipDamage* DamageOf(StdShip* ship) {
  ShipDamage* damage = nullptr;
  return ship && ship->Do(kShipGetDamage, &damage) ? damage : nullptr;
}

// The six sides of a ShipDamage in the item's order.
std::array<uint32_t*, 6> Sides(ShipDamage& d) { return {&d.negZ, &d.posZ, &d.posX, &d.negX, &d.negY, &d.posY}; }

}  // namespace

// Can still return null, when CreateShip fails to make a ship.
StdShip* ShipItem::EnsureShip() {
  if (!m_ship) CreateShip({}, {}, {}, {});
  return m_ship;
}

// Readies the existing ship again or makes a new one from the item's class. Both paths then push
// the item's damage into the ship, clear its target and recount its mass.
StdShip* ShipItem::CreateShip(const Float3& position, const Quat& orientation, const Float3& velocity,
                              const Float3& angularVelocity) {
  // Cleared first, so that a port query which yields nothing is caught by the null test further
  // down and no old list is used.
  m_aop_array = nullptr;
  if (m_ship) {
    // A ship already marked valid keeps its own position and motion; the arguments only place one
    // that is not.
    if (!m_ship->valid) {
      m_ship->position = position;
      m_ship->angularVelocity = angularVelocity;
      m_ship->orientation = orientation;
      m_ship->velocity = velocity;
    }
    m_ship->inertiaValid = 0;
    m_ship->rotationValid = 0;
    m_ship->Do(kShipGetPorts, &m_aop_array);
    if (m_aop_array) {
      int32_t reset = 0;
      for (ShipPort& port : *m_aop_array) {
        if (port.addOn) port.addOn->SetValue(ADDON_RESET, &reset);
      }
    }
  } else {
    ObjectDef* definition = ShipDef();
    _object record;
    record.position = position;
    record.velocity = velocity;
    record.orientation = orientation;
    record.angularVelocity = angularVelocity;
    record.time = 0;
    record.id = 0;
    // Without a definition the class is logged as 0 and no instance is made. Otherwise bit 0x8000
    // is set in the record's id: class 5 is passed as 32773.
    const uint32_t classId = definition ? definition->classId : 0;
    record.classId = static_cast<int32_t>(classId | 0x8000);
    Object* made = definition ? definition->CreateInstance(&record) : nullptr;
    // The definition may produce some other kind of object; that one is released below and counts
    // as a failure.
    auto* ship = dynamic_cast<StdShip*>(made);
    if (!ship) {
      if (made) made->Release();
      // The class comes from an item a server may send again and again: the
      // line and its report are held as the engine's other lines are.
      char text[64];
      std::snprintf(text, sizeof text, "cannot create ship %u\n", classId);
      static constexpr char kNoShip[] = "cannot create ship";
      GKLogRepeats* lines = HeldObjectLines();
      if (!lines || lines->First(kNoShip, text)) {
        LogPrintf(g_game_log, "%s", text);
        GKAssertReport("inventoryitems", 1164, "ship!=NULL");
      }
      return nullptr;
    }
    m_ship = ship;
    // The item's stored colour and overlay are applied only to a newly made ship, not to one being
    // reused.
    m_ship->Do(kShipSetColor, &m_colorIndex);
    m_ship->Do(kShipSkinCommand, &m_overlayIndex);
    m_ship->Do(kShipGetPorts, &m_aop_array);
    if (m_aop_array) {
      // Bounded by both lists, as the item and the ship's class may disagree on the number of
      // ports. An id that finds no add-on item leaves its port as the ship made it.
      for (size_t i = 0; i < m_portItems.size() && i < m_aop_array->size(); ++i) {
        InventoryItemHandle found = ClientQueries().findInventoryItem(m_portItems[i]);
        if (AddonItem* equipment = AsAddonItem(found.Get())) {
          ShipPort& port = (*m_aop_array)[i];
          port.addOn = equipment->GetAddOn();
          if (port.addOn) port.addOn->m_mountPosition = port.position;
        }
      }
    }
  }
  // The ship is still returned here, but without the damage sync, the target reset or the mass
  // count.
  if (!m_aop_array) {
    GKAssertReport("inventoryitems", 1222, "m_aop_array!=NULL");
    return m_ship;
  }
  SyncShipDamage();
  m_ship->Do(kShipSetTarget, nullptr);
  // m_ship is set by now, so UpdateMass does the sum and does not call back into CreateShip.
  UpdateMass();
  return m_ship;
}

// The item's six sides are the source. The maximum comes from the ship and the current hull is
// derived from the two, so it is never stored separately in the item.
void ShipItem::SyncShipDamage() {
  if (!m_ship) return;
  ShipDamage d;
  const auto sides = Sides(d);
  for (int i = 0; i < 6; ++i) *sides[i] = m_sideDamage[i];
  int32_t hitPoints = 0;
  m_ship->Do(kShipGetHitPoints, &hitPoints);
  d.maxHull = static_cast<uint32_t>(hitPoints);
  d.hull = HullLeft(d.maxHull, m_sideDamage);
  m_ship->Do(kShipSetDamage, &d);
}

void ShipItem::UpdateMass() {
  std::set<const ShipItem*> visited;
  UpdateMass(visited);
}

// Sums the ship's base mass, its contents and the ships nested in it. The visited set is shared
// down the recursion, so a containment loop ends.
void ShipItem::UpdateMass(std::set<const ShipItem*>& visited) {
  visited.insert(this);
  if (!m_ship) {
    // Making the ship counts the mass when it can.
    CreateShip({}, {}, {}, {});
    return;
  }
  double mass = m_ship->baseMass;
  // Nested ships are only noted during the walk and handled after it, because updating one can
  // create a ship and start further walks.
  std::vector<InventoryItemHandle> nested;
  ForEachContainedItem(itemId, [&](GenericInventoryItem& item) {
    // A quantity below 1 counts as one unit: 3 units of mass 2.5 add 7.5, and 0 units still add
    // 2.5.
    const double units = std::max(item.quantity, 1.0);
    mass = static_cast<float>(mass + std::fabs(units * static_cast<double>(item.mass)));
    if (item.kind == kItemShip) nested.push_back(ClientQueries().findInventoryItem(item.itemId));
  });
  for (const InventoryItemHandle& handle : nested) {
    auto* shipItem = dynamic_cast<ShipItem*>(handle.Get());
    if (!shipItem) continue;
    // A ship nested in itself is not counted again.
    if (!visited.count(shipItem)) shipItem->UpdateMass(visited);
    if (shipItem->m_ship) mass = static_cast<float>(mass + std::fabs(static_cast<double>(shipItem->m_ship->mass)));
  }
  m_ship->SetMass(static_cast<float>(mass));
}

// Presses or releases one of three triggers, firing every usable port of the weapon group assigned
// to it.
void ShipItem::FireWeaponGroup(int trigger, bool pressed, InventoryItemHandle handle) {
  if (trigger < 0 || trigger > 2 || !m_ship || !m_ship->valid) return;
  // A release counts only after a recorded press, so the add-ons get no stray release.
  if (!pressed && !m_triggerDown[trigger]) return;
  const uint32_t group = trigger == 0 ? m_primaryGroup : trigger == 1 ? m_secondaryGroup : m_tertiaryGroup;
  if (group >= m_weaponGroups.size()) return;
  // The group is copied: firing may change the groups.
  const std::vector<uint32_t> ports = m_weaponGroups[group];
  StdShip* ship = m_ship;
  // This reference keeps the ship alive through the calls to Fire, even if one of them makes the
  // item drop it. The local pointer is used for the same reason.
  ship->AddRef();
  for (uint32_t index : ports) {
    // Tested again for each port, since firing may also change the port list.
    if (!m_aop_array || index >= m_aop_array->size()) continue;
    ShipPort& port = (*m_aop_array)[index];
    if (!port.addOn || (port.type != 0 && port.type != 1)) continue;
    // The first argument is 0 for a press and 1 for a release.
    port.addOn->Fire(pressed ? 0 : 1, handle, ship);
  }
  m_triggerDown[trigger] = pressed ? 1 : 0;
  ship->Release();
}

// Passes the controls to the ship, then fires the engine. A null record or an exploded ship gets
// all-zero controls instead.
void ShipItem::SetControls(ShipControls* controls, InventoryItemHandle handle) {
  if (!m_ship) return;
  StdShip* ship = m_ship;
  ship->AddRef();
  ShipControls rest;
  ShipControls* record = controls;
  int32_t exploded = 0;
  ship->Do(kCmdGetExploded, &exploded);
  if (!record || exploded != 0) {
    record = &rest;
  } else {
    // Only the turns and thrusts, values 0 to 5, are limited, and this happens in the caller's own
    // record. Brake and turbo pass unchanged. NaN is handled separately because clamp would let it
    // through.
    for (int i = 0; i < 6; ++i) {
      float& v = record->value[i];
      v = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
    }
  }
  ship->Do(kShipSetControls, record);
  if (m_aop_array && !m_aop_array->empty()) {
    // Port 0 is the engine, as BuildShipPorts sorts it first.
    if (AddOn* engine = (*m_aop_array)[0].addOn) engine->Fire(0, handle, ship);
  }
  ship->Release();
}

// Side -1 turns the call into a repair: {3.7, -2.2, 0} repairs 3 + 2 = 5 points. For other values
// the side is not used; the signs of the vector choose the sides.
void ShipItem::GiveDamage(const float vector[3], int32_t side) {
  if (side == -1) {
    Repair(SaturatingAdd(SaturatingAdd(Magnitude(vector[0]), Magnitude(vector[1])), Magnitude(vector[2])));
    return;
  }
  ShipDamage* shipDamage = DamageOf(m_ship);
  if (!shipDamage && !ShipDef()) return;
  std::array<uint32_t*, 6> sides;
  if (shipDamage) {
    sides = Sides(*shipDamage);
  } else {
    for (int i = 0; i < 6; ++i) sides[i] = &m_sideDamage[i];
  }
  // Must match the order of Sides() and m_sideDamage, as the same index is used for both.
  enum { kNegZ, kPosZ, kPosX, kNegX, kNegY, kPosY };
  const float x = vector[0], y = vector[1], z = vector[2];
  const auto add = [&](int side, float v) { *sides[side] = SaturatingAdd(*sides[side], Magnitude(v)); };
  // A positive component damages the negative side: z = 12.8 adds 12 to negZ. Zero and NaN pass
  // none of these tests.
  if (z > 0) add(kNegZ, z);
  if (z < 0) add(kPosZ, z);
  if (x < 0) add(kPosX, x);
  if (x > 0) add(kNegX, x);
  if (y > 0) add(kNegY, y);
  if (y < 0) add(kPosY, y);
  // The ship's record was changed in place, so the item's copy and the hull are brought into line
  // with it.
  if (shipDamage) {
    for (int i = 0; i < 6; ++i) m_sideDamage[i] = *sides[i];
    shipDamage->hull = HullLeft(shipDamage->maxHull, m_sideDamage);
  }
}

// Points are spent side by side until they run out: 25 points against posZ 10 and posY 30 leave 0
// and 15. Points beyond the total damage are lost.
void ShipItem::Repair(uint32_t points) {
  if (ShipDamage* d = DamageOf(m_ship)) {
    for (uint32_t* side : {&d->posZ, &d->posY, &d->negZ, &d->posX, &d->negX, &d->negY}) TakeOff(*side, points);
    const auto sides = Sides(*d);
    for (int i = 0; i < 6; ++i) m_sideDamage[i] = *sides[i];
    SyncShipDamage();
    return;
  }
  if (!ShipDef()) return;
  for (uint32_t& side : m_sideDamage) TakeOff(side, points);
}

// The item's own sides are cleared even when there is no ship, so one made later starts undamaged.
void ShipItem::Heal() {
  if (ShipDamage* d = DamageOf(m_ship)) {
    for (uint32_t* side : Sides(*d)) *side = 0;
    d->hull = d->maxHull;
  }
  std::fill(std::begin(m_sideDamage), std::end(m_sideDamage), 0u);
}

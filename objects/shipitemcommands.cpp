// The ship item's commands, as the scripts and the equipment send them,
// and its extended description.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "gk/gamelog.h"
#include "objectengine/objectdef.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/addonmanager.h"
#include "objects/addonshared.h"
#include "objects/clientqueryhooks.h"
#include "objects/inventorywalk.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"
#include "platform/cnumbers.h"

namespace {

constexpr uint32_t kArmorMessage = 256;
constexpr uint32_t kCargoCapacityMessage = 257;
constexpr uint32_t kCargoMessage = 258;

void AppendFormat(std::string& text, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[512];
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // vsnprintf returns the full length even when it had to cut the text. A result of 600 appends
  // the 511 characters that fit, and a negative one, an error, appends nothing.
  if (n > 0) text.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// A message of the table, "(null)" for an entry it lacks.
const char* Message(uint32_t id) {
  const char* format = MessageText(id);
  return format ? format : "(null)";
}

}  // namespace

int32_t ShipItem::CargoInUse() {
  // The test picks out add-ons whose id stands at one of the ports, which tells connected
  // equipment from add-ons merely carried in the hold.
  return ContainedCargo(itemId, [this](const GenericInventoryItem& item) {
    return item.kind == kItemAddOn &&
           std::find(m_portItems.begin(), m_portItems.end(), item.itemId) != m_portItems.end();
  });
}

int ShipItem::Do(int command, ItemArg first, ItemArg second) {
  switch (command) {
    case ITEM_DRAIN_ENERGY: {
      float amount = static_cast<float>(first.AsDouble());
      // The ship decides whether the energy can be drained; without a ship object the answer is 0.
      return m_ship && m_ship->Do(kShipDrainEnergy, &amount) ? 1 : 0;
    }
    case ITEM_SYNC_AMMO: {
      const int32_t id = static_cast<int32_t>(first.AsInteger());
      InventoryItemHandle item = ClientQueries().findInventoryItem(id);
      if (item) item->Do(ITEM_SYNC_AMMO, id, {});
      return 0;
    }
    case ITEM_DETACH:
    case ITEM_DISCONNECT: {
      InventoryItemIF* item = first.AsPointer<InventoryItemIF>();
      // The class is checked here because DisconnectAddOn answers 1 for other generic items too.
      return AsAddonItem(item) ? DisconnectAddOn(item) : 0;
    }
    case ITEM_GET_MAX:
    case ITEM_GET_MAX_HP: {
      int32_t* out = first.AsPointer<int32_t>();
      int32_t hitPoints = 0;
      if (m_ship) {
        m_ship->Do(kShipGetHitPoints, &hitPoints);
      } else if (ObjectDef* definition = ShipDef()) {
        // Without a ship object the class's "HitPoints" stands in. With neither, the answer is 0
        // and the output is left untouched.
        hitPoints = definition->params.GetInt("HitPoints", 0);
      } else {
        return 0;
      }
      if (out) *out = hitPoints;
      return 1;
    }
    case ITEM_GET_CURRENT: {
      uint32_t current = 0;
      ShipDamage* damage = nullptr;
      // The ship's hull value counts when there is one; otherwise the figure comes from the class
      // and the damage recorded in the item.
      if (m_ship && m_ship->Do(kShipGetDamage, &damage) && damage) {
        current = damage->hull;
      } else if (ObjectDef* definition = ShipDef()) {
        const uint32_t hitPoints = definition->params.GetUInt("HitPoints", 0);
        uint64_t sum = 0;
        for (uint32_t side : m_sideDamage) sum += side;
        // With 500 hit points and side damages of 100 and 50 this gives 350; damage of 500 or more
        // gives 0. The sum is 64-bit so that six large sides cannot wrap round to a small number.
        current = sum >= hitPoints ? 0 : static_cast<uint32_t>(hitPoints - sum);
      }
      if (uint32_t* out = first.AsPointer<uint32_t>()) *out = current;
      return 1;
    }
    case ITEM_GET_EXTENDED_DESC:
      if (std::string* out = first.AsPointer<std::string>()) GetExtendedDesc(*out);
      return 1;
    case ITEM_REP_RELOAD: {
      const int64_t amount = first.AsInteger();
      // The amount is bounded before the cast, since -1 would otherwise become a repair of
      // 4294967295 points. The leftover is reported as 0 whatever the amount.
      Repair(amount <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(amount, UINT32_MAX)));
      if (int32_t* leftover = second.AsPointer<int32_t>()) *leftover = 0;
      return 1;
    }
    case ITEM_GET_SHIP_CONNECTIONS:
      return GetShipConnections(first.AsPointer<int32_t*>());
    case ITEM_GET_ENERGY_STATUS:
      if (ShipEnergyInfo* info = first.AsPointer<ShipEnergyInfo>()) GetEnergyStatus(*info);
      return 1;
    case ITEM_GIVE_DAMAGE:
      if (const float* vector = first.AsPointer<const float>()) {
        GiveDamage(vector, static_cast<int32_t>(second.AsInteger()));
      }
      return 1;
    case ITEM_HEAL:
      Heal();
      return 1;
    case ITEM_CONNECT_TO_DEF_LOC: {
      InventoryItemIF* item = first.AsPointer<InventoryItemIF>();
      AddonItem* equipment = AsAddonItem(item);
      const char* location = nullptr;
      if (!equipment || !equipment->Do(ITEM_GET_DEF_LOC, &location, {}) || !location) return 0;
      // The lookup also sizes an empty port list from the class, which ConnectAddOn needs when
      // there is no ship object.
      const uint32_t port = GetPortIDByName(location);
      return port == kNoPort ? 0 : ConnectAddOn(item, port);
    }
    case ITEM_CONNECT_TO_PORT: {
      InventoryItemIF* item = first.AsPointer<InventoryItemIF>();
      const int64_t port = second.AsInteger();
      // The range is tested in 64 bits, because a cast first would turn 4294967298 into port 2.
      // Whether the ship has such a port is left to ConnectAddOn.
      if (!AsAddonItem(item) || port < 0 || port > UINT32_MAX) return 0;
      return ConnectAddOn(item, static_cast<uint32_t>(port));
    }
    case ITEM_GET_MAX_CARGO:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_cargo;
      return 1;
    case ITEM_GET_CUR_CARGO:
      // An item with id 0 reports no cargo, as contents are found by their container's id.
      if (int32_t* out = first.AsPointer<int32_t>()) *out = itemId == 0 ? 0 : CargoInUse();
      return 1;
    case ITEM_ADD_CARGO:
      // This changes the capacity and not the contents. The sum is made in 64 bits and clamped to
      // the 32-bit range.
      m_cargo = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_cargo} + first.AsInteger(), INT32_MIN, INT32_MAX));
      return 0;
    case ITEM_REMOVE_CARGO:
      m_cargo = static_cast<int32_t>(std::clamp<int64_t>(int64_t{m_cargo} - first.AsInteger(), INT32_MIN, INT32_MAX));
      return 0;
    case ITEM_SET_COLOR:
      // The item keeps the colour whether or not a ship object exists to show it.
      m_colorIndex = static_cast<int32_t>(first.AsInteger());
      if (m_ship) m_ship->Do(kShipSetColor, &m_colorIndex);
      return 0;
    case ITEM_GET_COLOR:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_colorIndex;
      return 0;
    case ITEM_ATTACH_ADDON: {
      AddonItem* equipment = AsAddonItem(first.AsPointer<InventoryItemIF>());
      if (!equipment || !m_aop_array) return 0;
      for (size_t i = 0; i < m_portItems.size() && i < m_aop_array->size(); ++i) {
        ShipPort& port = (*m_aop_array)[i];
        // Connections are not changed here: a port is filled when it already records this item's
        // id and has no add-on yet. This completes a connection made while there was no port list.
        if (m_portItems[i] != equipment->itemId || port.addOn) continue;
        port.addOn = equipment->GetAddOn();
        if (port.addOn) port.addOn->m_mountPosition = port.position;
      }
      return 0;
    }
    case ITEM_GET_DAMAGE:
      // The caller must supply room for six values, in the order of m_sideDamage.
      if (uint32_t* out = first.AsPointer<uint32_t>()) std::copy(std::begin(m_sideDamage), std::end(m_sideDamage), out);
      return 1;
    case ITEM_SET_DAMAGE:
      if (const uint32_t* in = first.AsPointer<const uint32_t>()) {
        // Six values are read from the pointer. The item's record is set first and then carried to
        // the ship object, if there is one.
        std::copy(in, in + 6, m_sideDamage);
        if (m_ship) SyncShipDamage();
      }
      return 0;
    case ITEM_CONTENTS_CHANGED:
      // Contents weigh on the ship, so the mass is worked out again.
      UpdateMass();
      return 0;
    case ITEM_GET_GRID_POWER:
    case ITEM_GET_GRID_USAGE: {
      int32_t power = 0, usage = 0;
      // This may make the ship object, since the figures come from the add-ons on its ports.
      GetGridPowerAndUsage(power, usage);
      if (int32_t* out = first.AsPointer<int32_t>()) *out = command == ITEM_GET_GRID_POWER ? power : usage;
      return 1;
    }
    case ITEM_SET_OVERLAY_INDEX:
      m_overlayIndex = static_cast<int32_t>(first.AsInteger());
      if (m_ship) m_ship->Do(kShipSkinCommand, &m_overlayIndex);
      return 0;
    case ITEM_GET_OVERLAY_INDEX:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_overlayIndex;
      return 0;
    case ITEM_SET_PRIMARY_GROUP:
      // The three group commands store the index directly, without the tests in SelectGroup, so a
      // group can be set before any ship object or add-on is there.
      m_primaryGroup = static_cast<uint32_t>(first.AsInteger());
      return 0;
    case ITEM_SET_SECONDARY_GROUP:
      m_secondaryGroup = static_cast<uint32_t>(first.AsInteger());
      return 0;
    case ITEM_SET_TERTIARY_GROUP:
      m_tertiaryGroup = static_cast<uint32_t>(first.AsInteger());
      return 0;
    default:
      return GenericInventoryItem::Do(command, first, second);
  }
}

void ShipItem::GetExtendedDesc(std::string& text) {
  int32_t maximum = 0;
  uint32_t current = 0;
  // The figures come through Do, so the text agrees with what the commands answer. The armour line
  // is left out when there is neither a ship object nor a class definition.
  if (Do(ITEM_GET_MAX, &maximum, {}) && Do(ITEM_GET_CURRENT, &current, {})) {
    AppendFormat(text, Message(kArmorMessage), current, static_cast<uint32_t>(maximum));
  }
  int32_t capacity = 0, inUse = 0;
  if (Do(ITEM_GET_MAX_CARGO, &capacity, {}) && Do(ITEM_GET_CUR_CARGO, &inUse, {})) {
    text += "\n";
    if (inUse != 0) {
      // The message text serves as the format, so it must take two unsigned numbers, the cargo in
      // use before the capacity. The capacity message below takes one.
      AppendFormat(text, Message(kCargoMessage), static_cast<uint32_t>(inUse), static_cast<uint32_t>(capacity));
    } else {
      AppendFormat(text, Message(kCargoCapacityMessage), static_cast<uint32_t>(capacity));
    }
  }

  ObjectDef* definition = ShipDef();
  ShipPortList* ports = nullptr;
  // The weapon ports are counted on the class's prototype, so no ship object has to be made for a
  // description.
  if (Object* prototype = definition ? definition->GetPrototype() : nullptr) prototype->Do(kShipGetPorts, &ports);
  uint32_t small = 0, large = 0;
  if (ports) {
    for (const ShipPort& port : *ports) {
      // Type 0 counts as small and type 1 as large; ports of other types are not counted.
      if (port.type == 0) ++small;
      if (port.type == 1) ++large;
    }
  }
  if (small && large) {
    AppendFormat(text, "\nWeapons: %u Small, %u Large", small, large);
  } else if (small) {
    AppendFormat(text, "\nWeapons: %u Small", small);
  } else if (large) {
    AppendFormat(text, "\nWeapons: %u Large", large);
  } else {
    text += "\nWeapons: None";
  }

  const char* massText = definition ? definition->GetParameter("Mass") : nullptr;
  // The class gives the mass in units of 1000 kg: "12.5" becomes 12500 kg. A missing, unreadable
  // or below 1 kg value ends as 0 and is shown as unknown.
  const double kilograms = massText ? plat::CStrToD(massText, nullptr) * 1000.0 : 0.0;
  const uint32_t mass = kilograms >= 1.0 ? static_cast<uint32_t>(std::min(kilograms, 4294967295.0)) : 0;
  if (mass != 0) {
    AppendFormat(text, "\nMass: %u kg", mass);
  } else {
    text += "\nMass: Unknown";
  }
  if (m_length > 0) AppendFormat(text, "\nLength: %d m", m_length);
  if (volume != 0) AppendFormat(text, "\nVolume (as cargo): %u cu", volume);

  const char* engineName = definition ? definition->GetParameter("EngineObjectType") : nullptr;
  // The engine figures come from the prototype of the class's own engine type, not from the engine
  // connected to this ship.
  AddOn* engine = engineName && g_addon_manager ? g_addon_manager->GetPrototype(engineName) : nullptr;
  if (engine) {
    text += "\n";
    AppendFormat(text,
                 "Thrust: %d N\nMax Speed: %d m/s\nSpin torque: %.1f Nm\nTurbo Thrust: %d N\nTurbo max speed: %d "
                 "m/s\nTurbo energy: %d/sec",
                 TruncateToInt32(engine->GetValue(ADDON_THRUST_CONST)),
                 TruncateToInt32(engine->GetValue(ADDON_MAX_SPEED)),
                 static_cast<double>(engine->GetValue(ADDON_SPIN_CONST) / 1000.0f),
                 TruncateToInt32(engine->GetValue(ADDON_TURBO_THRUST_CONST)),
                 TruncateToInt32(engine->GetValue(ADDON_TURBO_MAX_SPEED)),
                 TruncateToInt32(engine->GetValue(ADDON_TURBO_ENERGY_USAGE)));
  }
  if (const char* description = longDesc.Get(); description && *description) {
    std::string lines(description);
    // A '|' in the description stands for a line break. The change is made in a copy, so the
    // stored text keeps its marks.
    std::replace(lines.begin(), lines.end(), '|', '\n');
    text += "\n\n" + lines;
  }
}

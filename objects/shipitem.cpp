// The ship item's making, copying and reloading, its weapon groups, and its
// ports: which equipment item sits at each and whose add-on is on it.
#include "objects/shipitem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "gk/gamelog.h"
#include "objectengine/objectdef.h"
#include "objectengine/objectmanager.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/addonshared.h"
#include "objects/clientqueryhooks.h"
#include "objects/parametermap.h"
#include "objects/stdship.h"
#include "platform/crt.h"

namespace {

// The ports of a ship object (or of a class's prototype), or null.
ShipPortList* PortsOf(Object* ship) {
  ShipPortList* ports = nullptr;
  // A ship whose Do leaves kShipGetPorts unanswered gives null just as a missing ship does, so
  // callers have one case to test.
  if (!ship || !ship->Do(kShipGetPorts, &ports)) return nullptr;
  return ports;
}

// The equipment item of the id, held while the caller uses it.
struct FoundAddonItem {
  InventoryItemHandle handle;
  AddonItem* item = nullptr;
};
FoundAddonItem FindAddonItem(int32_t id) {
  FoundAddonItem found;
  found.handle = ClientQueries().findInventoryItem(id);
  auto* item = dynamic_cast<AddonItem*>(found.handle.Get());
  // Both the class and the kind must fit. Otherwise item stays null even though handle may hold
  // something, so callers test item and not the handle.
  if (item && item->kind == kItemAddOn) found.item = item;
  return found;
}

// The port's position is copied onto the add-on here, because GetGunPortPosition later reads it
// from the add-on and not from the port. A null add-on empties the port.
void PlaceAddOn(ShipPort& port, AddOn* addOn) {
  port.addOn = addOn;
  if (addOn) addOn->m_mountPosition = port.position;
}

}  // namespace

ShipItem::ShipItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) {
  // The parameters come first: the weapon groups name their ports, and GetPortIDByName finds those
  // through the class named in m_shipDefName.
  ReadShipItemParameters(params);
  BuildWeaponGroups(params);
}

// A copy takes the class, groups, cargo, length and looks, but not the ship object, the connected
// equipment, the damage per side or the selected groups. Those start at their defaults.
ShipItem::ShipItem(const ShipItem& prototype)
    : GenericInventoryItem(prototype),
      m_shipDefName(prototype.m_shipDefName),
      m_weaponGroups(prototype.m_weaponGroups),
      m_cargo(prototype.m_cargo),
      m_length(prototype.m_length),
      m_colorIndex(prototype.m_colorIndex),
      m_overlayIndex(prototype.m_overlayIndex),
      m_turnResponse(prototype.m_turnResponse) {
  // The name was copied above, so the lookup already works. If the class gives no ports,
  // m_portItems stays empty until GetPortIDByName, GetShipConnections or ConnectAddOn sizes it.
  ObjectDef* definition = ShipDef();
  if (ShipPortList* ports = PortsOf(definition ? definition->GetPrototype() : nullptr)) ResetPortItems(ports->size());
}

ShipItem::~ShipItem() {
  if (!m_ship) return;
  // m_ship is null before the ship is taken down, so methods reached during the removal,
  // ForgetAddOn among them, see an item without a ship.
  StdShip* ship = std::exchange(m_ship, nullptr);
  if (ship->valid) ship->RemoveFromWorld();
  // Leaving the world relinks the engine to the ship: it lets go now.
  if (!ship->m_ports.empty() && ship->m_ports[0].addOn) ship->m_ports[0].addOn->Fire(0, {}, nullptr);
  // The equipment's add-ons belong to the equipment items, which may go
  // before anyone lets the ship object go.
  for (ShipPort& port : ship->m_ports) port.addOn = nullptr;
  // The list belongs to the ship object, which the Release below may destroy.
  m_aop_array = nullptr;
  ship->Release();
}

InventoryItemHandle CreateShipItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new ShipItem(type, params));
}

void ShipItem::Clone(InventoryItemHandle& out) { out.Reset(new ShipItem(*this)); }

ObjectDef* ShipItem::ShipDef() const {
  // The definition is looked up at every call and not kept, so a class name changed by
  // LoadParameters counts at once.
  return g_object_manager && !m_shipDefName.empty() ? g_object_manager->FindDefByName(m_shipDefName.c_str()) : nullptr;
}

// Port 0 is the engine port.
AddOn* ShipItem::EngineSlot() const { return m_aop_array && !m_aop_array->empty() ? (*m_aop_array)[0].addOn : nullptr; }

void ShipItem::ReadShipItemParameters(const ParameterMap& params) {
  const char* shipName = params.GetString("ship", nullptr);
  m_shipDefName = shipName ? shipName : "";
  m_cargo = params.GetInt("Cargo", 0);
  // Adding a half before the cut rounds positive lengths to the nearest metre: 12.4 becomes 12.9
  // and then 12, 12.5 becomes 13. NaN is tested apart because clamp would let it through, and
  // casting it to an integer is undefined.
  const double length = static_cast<double>(params.GetFloat("Length", 0.0f)) + 0.5;
  m_length = std::isnan(length) ? 0 : static_cast<int32_t>(std::clamp(length, -2147483648.0, 2147483647.0));
}

void ShipItem::LoadParameters(const ParameterMap& params) {
  GenericInventoryItem::LoadParameters(params);
  ReadShipItemParameters(params);
  // While a ship object exists the groups stay as they are. RefreshPortItems comes last because it
  // needs the class name just read.
  if (!m_ship) BuildWeaponGroups(params);
  RefreshPortItems();
}

void ShipItem::BuildWeaponGroups(const ParameterMap& params) {
  // ParseWeaponGroups appends, so the lists are emptied first; otherwise a reload would add the
  // ports a second time.
  m_weaponGroups.assign(kGroupCount, {});
  if (const char* text = params.GetString("DefaultWeaponGroups", nullptr)) {
    ParseWeaponGroups(
        text, [this](const char* name) { return GetPortIDByName(name); }, m_weaponGroups);
  } else {
    // Without a text, group k gets port k + 2, still in the legacy layout. After the remap below,
    // groups 0 and 1 hold ports 2 and 3, groups 6 to 8 hold ports 4 to 6, and groups 12 and 13
    // hold ports 7 and 8.
    for (uint32_t k = 0; k <= 6; ++k) m_weaponGroups[k].push_back(k + 2);
  }
  RemapLegacyWeaponGroups(m_weaponGroups);
}

void ParseWeaponGroups(const char* text, const std::function<uint32_t(const char*)>& portOf,
                       std::vector<std::vector<uint32_t>>& groups) {
  if (groups.size() < ShipItem::kGroupCount) groups.resize(ShipItem::kGroupCount);
  // Entries "index=name,name|"; the text is only read.
  const std::string all(text ? text : "");
  size_t at = 0;
  while (at < all.size()) {
    const size_t end = std::min(all.find('|', at), all.size());
    const std::string entry = all.substr(at, end - at);
    // For the last entry end is the size of the text, so at passes it and the loop stops.
    at = end + 1;
    const size_t equals = entry.find('=');
    // An entry without '=' ends the whole parse, and so does an empty one: "0=a||1=b" fills group
    // 0 and stops. An index out of range, below, skips just its own entry.
    if (equals == std::string::npos) break;
    const int32_t index = plat::StrToL32(entry.substr(0, equals).c_str(), nullptr, 10);
    if (index < 0 || static_cast<uint32_t>(index) >= ShipItem::kGroupCount) continue;
    size_t nameAt = equals + 1;
    // The bound includes the size itself, where substr is still valid and gives an empty name.
    // "0=" therefore asks portOf once for "", and a trailing comma does the same.
    while (nameAt <= entry.size()) {
      const size_t nameEnd = std::min(entry.find(',', nameAt), entry.size());
      const uint32_t port = portOf(entry.substr(nameAt, nameEnd - nameAt).c_str());
      if (port != ShipItem::kNoPort) groups[index].push_back(port);
      nameAt = nameEnd + 1;
    }
  }
}

void RemapLegacyWeaponGroups(std::vector<std::vector<uint32_t>>& groups) {
  if (groups.size() < ShipItem::kGroupCount) groups.resize(ShipItem::kGroupCount);
  // The order matters: group 6 must be copied to 13 before group 2 overwrites it, and groups 2 to
  // 5 are cleared after they have been copied. Run this once per list; a second run would copy the
  // emptied groups over the moved ones.
  groups[12] = groups[5];
  groups[13] = groups[6];
  groups[6] = groups[2];
  groups[7] = groups[3];
  groups[8] = groups[4];
  for (int k = 2; k <= 5; ++k) groups[k].clear();
}

// Ids already recorded are lost, so callers use this on an empty list or a new item.
void ShipItem::ResetPortItems(size_t count) { m_portItems.assign(count, 0); }

uint32_t ShipItem::GetPortIDByName(const char* name) {
  if (!name) return kNoPort;
  ShipPortList* ports = m_aop_array;
  if (!ports) {
    ObjectDef* definition = ShipDef();
    ports = PortsOf(definition ? definition->GetPrototype() : nullptr);
    if (!ports) return kNoPort;
    // Sizing the list here lets ConnectAddOn accept the port found, even when no ship object was
    // ever made. A list that already has entries is left alone, as it holds the connections.
    if (m_portItems.empty()) ResetPortItems(ports->size());
  }
  for (size_t i = 0; i < ports->size(); ++i) {
    const char* portName = (*ports)[i].name;
    // The comparison is case-sensitive, and the first port of that name wins.
    if (portName && std::strcmp(portName, name) == 0) return static_cast<uint32_t>(i);
  }
  return kNoPort;
}

void ShipItem::RefreshPortItems() {
  ObjectDef* definition = ShipDef();
  ShipPortList* prototypePorts = PortsOf(definition ? definition->GetPrototype() : nullptr);
  if (!prototypePorts) return;
  const size_t oldCount = m_portItems.size();
  // Ids at the ports that remain are kept, new ports start empty, and ids beyond a shorter list
  // are dropped.
  m_portItems.resize(prototypePorts->size(), 0);
  // This visits just the ports gained: going from 6 to 8, it looks at 6 and 7. No item is recorded
  // there, so an add-on found on one is taken off and given up by its owner.
  for (size_t i = oldCount; i < m_portItems.size(); ++i) {
    if (!m_aop_array || i >= m_aop_array->size()) continue;
    ShipPort& port = (*m_aop_array)[i];
    if (!port.addOn) continue;
    FoundAddonItem owner = FindAddonItem(port.addOn->m_itemId);
    if (owner.item) owner.item->ReleaseAddOn();
    port.addOn = nullptr;
  }
  if (!m_aop_array) return;
  for (size_t i = 0; i < m_aop_array->size() && i < m_portItems.size(); ++i) {
    ShipPort& port = (*m_aop_array)[i];
    // Ports that already carry an add-on are left alone; the others get the add-on of the item
    // recorded for them.
    if (port.addOn) continue;
    FoundAddonItem owner = FindAddonItem(m_portItems[i]);
    if (owner.item) PlaceAddOn(port, owner.item->GetAddOn());
  }
}

void ShipItem::ClearPortAddOns() {
  if (!m_aop_array) return;
  // The ids in m_portItems stay, so the same equipment can be put back later.
  for (ShipPort& port : *m_aop_array) port.addOn = nullptr;
}

void ShipItem::OnDetach() {
  ClearPortAddOns();
  m_aop_array = nullptr;
}

uint32_t ShipItem::Stack(InventoryItemHandle other, uint32_t) {
  other.Release();
  return 0;
}

InventoryItemHandle ShipItem::Unstack(uint32_t) { return {}; }

void ShipItem::ForgetAddOn(AddOn* addOn) {
  if (!addOn) return;
  for (const auto& [type, item] : LiveInventoryItems()) {
    auto* shipItem = dynamic_cast<ShipItem*>(item);
    if (!shipItem || !shipItem->m_ship) continue;
    // This goes through the ship's own ports and not m_aop_array, which OnDetach sets to null
    // while the ship object may remain.
    for (ShipPort& port : shipItem->m_ship->m_ports) {
      if (port.addOn == addOn) port.addOn = nullptr;
    }
  }
}

int ShipItem::ConnectAddOn(InventoryItemIF* item, uint32_t port) {
  auto* generic = dynamic_cast<GenericInventoryItem*>(item);
  // A null item gives id 0, the mark of an empty port, so the same call with no item clears a
  // port.
  const int32_t id = generic ? generic->itemId : 0;
  // Without a port list just the connection is recorded. The add-on reaches the port later, for
  // instance through ITEM_ATTACH_ADDON or RefreshPortItems.
  if (!m_aop_array) {
    if (port >= NumPorts()) return 0;
    m_portItems[port] = id;
    if (item) item->SetContainer(itemId);
    return 1;
  }
  // The list must be sized before the range check, or every port would be refused.
  if (m_portItems.empty()) ResetPortItems(m_aop_array->size());
  if (port >= NumPorts()) return 0;
  ShipPort* target = port < m_aop_array->size() ? &(*m_aop_array)[port] : nullptr;

  // Another item at this port is told it has no container any more. Connecting the same item again
  // skips this.
  if (m_portItems[port] != 0 && m_portItems[port] != id) {
    InventoryItemHandle previous = ClientQueries().findInventoryItem(m_portItems[port]);
    if (previous) previous->SetContainer(0);
  }
  if (!item) {
    m_portItems[port] = 0;
    if (target) target->addOn = nullptr;
    return 1;
  }
  // An item sits at one port at most.
  for (size_t i = 0; i < m_portItems.size(); ++i) {
    if (i == port || m_portItems[i] != id) continue;
    m_portItems[i] = 0;
    if (i < m_aop_array->size()) (*m_aop_array)[i].addOn = nullptr;
  }
  // The id is recorded before SetContainer, so code reached from that call already finds the item
  // at its port.
  m_portItems[port] = id;
  if (item->GetContainer() != itemId) item->SetContainer(itemId);
  AddonItem* equipment = AsAddonItem(item);
  if (target) PlaceAddOn(*target, equipment ? equipment->GetAddOn() : nullptr);
  return 1;
}

int ShipItem::DisconnectAddOn(InventoryItemIF* item) {
  auto* generic = dynamic_cast<GenericInventoryItem*>(item);
  if (!generic) return 0;
  AddonItem* equipment = AsAddonItem(item);
  for (size_t i = 0; i < m_portItems.size(); ++i) {
    if (m_portItems[i] != generic->itemId) continue;
    // The port lets go of the add-on before its owner releases it, so the port is not left
    // pointing at a released add-on. An item found at no port still gives 1.
    m_portItems[i] = 0;
    if (m_aop_array && i < m_aop_array->size()) (*m_aop_array)[i].addOn = nullptr;
    if (equipment) equipment->ReleaseAddOn();
  }
  return 1;
}

void ShipItem::SelectGroup(uint32_t& selection, uint32_t none, uint32_t index) {
  if (index == selection || !m_aop_array || index >= m_weaponGroups.size()) return;
  // The "none" group is accepted before its ports are looked at, since it may well be empty. Other
  // groups need an add-on at their first port; the rest of the group is not checked.
  if (index == none) {
    selection = index;
    return;
  }
  const std::vector<uint32_t>& group = m_weaponGroups[index];
  if (group.empty() || group[0] >= m_aop_array->size() || !(*m_aop_array)[group[0]].addOn) return;
  selection = index;
}

void ShipItem::SetPrimaryWeaponGroupID(uint32_t index) { SelectGroup(m_primaryGroup, kNoPrimaryGroup, index); }
void ShipItem::SetSecondaryWeaponGroupID(uint32_t index) { SelectGroup(m_secondaryGroup, kNoSecondaryGroup, index); }
void ShipItem::SetTertiaryWeaponGroupID(uint32_t index) { SelectGroup(m_tertiaryGroup, kNoTertiaryGroup, index); }

int ShipItem::GetShipConnections(int32_t** out) {
  if (!out) return 0;
  if (m_portItems.empty()) {
    // Asking for the connections can make the ship object, whose port list then gives the count.
    if (StdShip* ship = EnsureShip()) {
      m_aop_array = PortsOf(ship);
      if (m_aop_array) ResetPortItems(m_aop_array->size());
    }
  }
  *out = m_portItems.data();
  // The caller gets a pointer into m_portItems, good until that list is resized. With a count of 0
  // there is nothing to read.
  return static_cast<int>(m_portItems.size());
}

float ShipItem::GetAutoAimThreshhold(uint32_t port) {
  if (!m_aop_array || port >= m_aop_array->size() || !(*m_aop_array)[port].addOn) return 1.0f;
  return (*m_aop_array)[port].addOn->m_autoAimThreshhold;
}

void ShipItem::GetGunPortPosition(uint32_t port, float out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!m_ship || !m_aop_array || port >= m_aop_array->size() || !(*m_aop_array)[port].addOn) return;
  const Float3 mount = (*m_aop_array)[port].addOn->m_mountPosition;
  const Matrix3& r = m_ship->GetRotationMatrix();
  // The result is an offset: the ship's position is not added, and mount.x takes no part. With an
  // identity rotation, a mount of (1, 2, 3) gives (0, 2, 3).
  for (int i = 0; i < 3; ++i) out[i] = mount.y * r.m[1][i] + mount.z * r.m[2][i];
}

void ShipItem::GetGridPowerAndUsage(int32_t& power, int32_t& usage) {
  power = usage = 0;
  if (!EnsureShip() || !m_aop_array) return;
  // The sums are 64-bit, so adding many ports cannot overflow before the clamp to the 32-bit
  // results.
  int64_t powerSum = 0, usageSum = 0;
  for (const ShipPort& port : *m_aop_array) {
    if (!port.addOn) continue;
    powerSum += TruncateToInt32(port.addOn->GetValue(ADDON_GRID_POWER));
    usageSum += TruncateToInt32(port.addOn->GetValue(ADDON_GRID_USAGE));
  }
  power = static_cast<int32_t>(std::clamp<int64_t>(powerSum, INT32_MIN, INT32_MAX));
  usage = static_cast<int32_t>(std::clamp<int64_t>(usageSum, INT32_MIN, INT32_MAX));
}

bool ShipItem::GetEnergyStatus(ShipEnergyInfo& info) {
  if (!EnsureShip()) return false;
  m_ship->Do(kShipGetEnergyInfo, &info);
  // The ship fills its part first and the item then sets the group fields. The groups are passed
  // as a pointer to this item's own list, so info must not outlive the item.
  info.primaryGroup = m_primaryGroup;
  info.secondaryGroup = m_secondaryGroup;
  info.tertiaryGroup = m_tertiaryGroup;
  info.groups = &m_weaponGroups;
  return true;
}

// The ship item's state as the server and the scripts exchange it: damage,
// the equipment at each port, the weapon groups, colour and skin.
#include <algorithm>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/addonitem.h"
#include "objects/clientqueryhooks.h"
#include "objects/shipitem.h"
#include "objects/stdship.h"
#include "wgafnet/encbuf.h"
#include "wgafnet/fieldcoder.h"

namespace {

// A state a server sent, which may come again and again: its line is held
// as the engine's other lines are (the format is the site).
constexpr const char* kShipItemStateCut = "ShipItem::SetState(): truncated state\n";

constexpr int kContext = 0;
// The largest value a short can carry. In a received state it also marks a side whose real damage
// must come from the full block.
constexpr uint16_t kShortDamageLimit = 0xFFFF;
constexpr size_t kMaxGroupLength = 255;

// The owner is looked up while the add-on can still be read, and the port is emptied before the
// release, so it never points at an add-on that is gone.
void ReleaseAddOnOfPort(ShipPort& port) {
  if (!port.addOn) return;
  InventoryItemHandle owner = ClientQueries().findInventoryItem(port.addOn->m_itemId);
  port.addOn = nullptr;
  if (AddonItem* equipment = AsAddonItem(owner.Get())) equipment->ReleaseAddOn();
}

}  // namespace

// Reads the fields in the order GetState writes them. Everything up to the colour is required; the
// full damage and the overlay are optional, so a shorter state still counts as complete.
ShipStateRead ReadShipItemState(EncodeBuffer& reader, ShipItemState& state) {
  FieldReader in(reader);
  for (uint32_t& damage : state.shortDamage) {
    uint16_t value = 0;
    if (!in.Short(value, kContext)) return ShipStateRead::kTruncated;
    damage = value;
  }
  // Three filler bytes, which GetState writes as 0; they must be consumed to stay in step.
  for (int i = 0; i < 3; ++i) {
    uint8_t ignored = 0;
    if (!in.Byte(ignored, kContext)) return ShipStateRead::kTruncated;
  }
  if (!in.Int(state.connections, kContext)) return ShipStateRead::kTruncated;
  // Checked before the resize, so a count off the wire cannot demand a huge list. The short damage
  // is already filled in by then, and SetState uses it.
  if (state.connections > ShipItem::kMaxStateConnections) return ShipStateRead::kTooManyConnections;
  state.portItems.resize(state.connections);
  for (int32_t& id : state.portItems) {
    uint32_t value = 0;
    if (!in.Int(value, kContext)) return ShipStateRead::kTruncated;
    id = static_cast<int32_t>(value);
  }
  uint8_t groupCount = 0;
  if (!in.Byte(groupCount, kContext)) return ShipStateRead::kTruncated;
  // With a count of 0, SetState keeps the groups the item already has.
  state.hasGroups = groupCount != 0;
  state.groups.assign(groupCount, {});
  for (std::vector<uint32_t>& group : state.groups) {
    uint8_t length = 0;
    if (!in.Byte(length, kContext)) return ShipStateRead::kTruncated;
    group.resize(length);
    for (uint32_t& port : group) {
      uint8_t index = 0;
      if (!in.Byte(index, kContext)) return ShipStateRead::kTruncated;
      port = index;
    }
  }
  uint8_t color = 0;
  if (!in.Byte(color, kContext)) return ShipStateRead::kTruncated;
  state.colorIndex = color;
  if (in.BitsLeft() >= 8) {
    uint32_t full[6] = {};
    bool complete = true;
    // Reading stops at the first failure, and the values are copied only when all six arrived, so
    // a partial block is never applied.
    for (uint32_t& damage : full) complete = complete && in.Int(damage, kContext);
    if (complete) {
      state.hasFullDamage = true;
      std::copy(std::begin(full), std::end(full), state.fullDamage);
    }
  }
  if (in.BitsLeft() >= 1) {
    uint8_t overlay = 0;
    if (in.Byte(overlay, kContext)) {
      state.hasOverlay = true;
      state.overlayIndex = overlay;
    }
  }
  return ShipStateRead::kComplete;
}

// The state is parsed into a local first, so a truncated one leaves the item untouched.
void ShipItem::SetState(EncodeBuffer* reader) {
  if (!reader) return;
  ShipItemState state;
  const ShipStateRead read = ReadShipItemState(*reader, state);
  if (read == ShipStateRead::kTruncated) {
    LogPrintfHeld(HeldObjectLines(), g_game_log, kShipItemStateCut, "%s", kShipItemStateCut);
    return;
  }
  // Applied even when the connection count is refused; the ports, groups and colour are then left
  // alone.
  std::copy(std::begin(state.shortDamage), std::end(state.shortDamage), m_sideDamage);
  if (read == ShipStateRead::kTooManyConnections) {
    static constexpr const char* kConnections = "ShipItem::SetState(): %u addon port connections requested?!#!\n";
    LogPrintfHeld(HeldObjectLines(), g_game_log, kConnections, kConnections, state.connections);
    return;
  }

  for (size_t i = 0; i < state.portItems.size(); ++i) {
    const int32_t id = state.portItems[i];
    // An unchanged id keeps its mounted add-on, and ids beyond the item's own port count are
    // ignored.
    if (i >= m_portItems.size() || id == m_portItems[i]) continue;
    // Stored even without a port list, because CreateShip mounts equipment from these ids later.
    m_portItems[i] = id;
    if (!m_aop_array || i >= m_aop_array->size()) continue;
    ShipPort& port = (*m_aop_array)[i];
    InventoryItemHandle found = ClientQueries().findInventoryItem(id);
    if (!found) {
      port.addOn = nullptr;
      continue;
    }
    AddonItem* equipment = AsAddonItem(found.Get());
    if (!equipment) continue;
    // The port's old add-on is given back before the new one is fetched.
    ReleaseAddOnOfPort(port);
    port.addOn = equipment->GetAddOn();
    if (port.addOn) port.addOn->m_mountPosition = port.position;
  }
  // Ports the state does not mention are emptied: with 8 ports and 5 ids sent, ports 5 to 7 are
  // cleared.
  for (size_t i = state.portItems.size(); i < m_portItems.size(); ++i) {
    m_portItems[i] = 0;
    if (m_aop_array && i < m_aop_array->size()) ReleaseAddOnOfPort((*m_aop_array)[i]);
  }

  if (state.hasGroups) {
    // The size has to be read before the move empties state.groups. Fewer than kGroupCount groups
    // means the older layout, which is remapped.
    const bool legacy = state.groups.size() < kGroupCount;
    m_weaponGroups = std::move(state.groups);
    if (legacy) RemapLegacyWeaponGroups(m_weaponGroups);
  }
  m_colorIndex = state.colorIndex;
  if (state.hasFullDamage) {
    for (int i = 0; i < 6; ++i) {
      // Only a side at the short limit takes its full value: 70000 arrives as 65535 and is
      // restored here, while 300 is already exact.
      if (m_sideDamage[i] == kShortDamageLimit) m_sideDamage[i] = state.fullDamage[i];
    }
  }
  if (state.hasOverlay) m_overlayIndex = state.overlayIndex;
  // Without a ship nothing is lost, as CreateShip syncs the damage once it makes one.
  if (m_ship) SyncShipDamage();
}

// Any change to the order or width of a field here must be matched in ReadShipItemState.
void ShipItem::GetState(EncodeBuffer* writer) {
  if (!writer) return;
  FieldWriter out(*writer);
  for (uint32_t damage : m_sideDamage) out.Short(std::min<uint32_t>(damage, kShortDamageLimit), kContext);
  for (int i = 0; i < 3; ++i) out.Byte(0, kContext);
  out.Int(static_cast<uint32_t>(m_portItems.size()), kContext);
  for (int32_t id : m_portItems) out.Int(static_cast<uint32_t>(id), kContext);
  // The count and the loop share the limit of 255, so the reader never expects more groups than
  // follow.
  out.Byte(static_cast<uint32_t>(std::min<size_t>(m_weaponGroups.size(), 255)), kContext);
  for (size_t g = 0; g < m_weaponGroups.size() && g < 255; ++g) {
    // A group's length travels in one byte: longer groups send their first
    // 255 ports, so the reader stays in step.
    const std::vector<uint32_t>& group = m_weaponGroups[g];
    const size_t length = std::min(group.size(), kMaxGroupLength);
    out.Byte(static_cast<uint32_t>(length), kContext);
    for (size_t k = 0; k < length; ++k) out.Byte(group[k], kContext);
  }
  out.Byte(static_cast<uint32_t>(m_colorIndex), kContext);
  // The full values are sent for all six sides, whether or not the short form was cut. They must
  // precede the overlay, since the reader tries them first.
  for (uint32_t damage : m_sideDamage) out.Int(damage, kContext);
  out.Byte(static_cast<uint32_t>(m_overlayIndex), kContext);
}

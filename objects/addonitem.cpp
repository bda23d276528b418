/*
 * Keeps the ammunition count of an equipment item in step with the add-on that does its work. The
 * item's m_ammo and the add-on's count are two copies: reloads, ammunition taken out and received
 * states push the item's value through PassAmmoToAddOn, while ITEM_SYNC_AMMO, GetState and
 * ReleaseAddOn pull the add-on's value back through TakeAddOnAmmo. A negative m_ammo marks an item
 * without ammunition, and these paths leave that mark alone. GetAddOn clones the instance from the
 * manager's prototype; until then, limits and power figures come from the prototype.
 */
#include "objects/addonitem.h"

#include <algorithm>
#include <cmath>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/addon.h"
#include "objects/addonmanager.h"
#include "objects/addonshared.h"
#include "objects/clientqueryhooks.h"
#include "objects/parametermap.h"
#include "objects/shipitem.h"
#include "wgafnet/encbuf.h"

namespace {

// A state a server sent, which may come again and again: its line is held
// as the engine's other lines are (the format is the site).
constexpr const char* kAddonItemStateCut = "AddonItem::SetState(): truncated state\n";

constexpr int kAmmoContext = 0;

// A count held to the int32 range (NaN gives 0).
int32_t ToInt32(double value) {
  // Range and NaN are tested before the cast, since casting a double that int32 cannot hold is
  // undefined in C++. 3e9 gives INT32_MAX and 12.9 gives 12.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

AddonItem::AddonItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) {
  ReadAddonParameters(params);
  // Without "DefaultAmmoQuantity" the default is -1, so the new item starts as one without
  // ammunition.
  m_ammo = m_defaultAmmo;
}

// m_addOn is left out of the list and so starts null: the copy clones its own add-on on first use,
// and the one reference is not shared between two items.
AddonItem::AddonItem(const AddonItem& prototype)
    : GenericInventoryItem(prototype),
      m_addOnName(prototype.m_addOnName),
      m_defLoc(prototype.m_defLoc),
      m_defaultAmmo(prototype.m_defaultAmmo),
      m_ammo(prototype.m_ammo),
      m_ammoName(prototype.m_ammoName),
      m_ammoDesc(prototype.m_ammoDesc),
      m_ammoLongDesc(prototype.m_ammoLongDesc),
      m_ammoIcon(prototype.m_ammoIcon) {}

AddonItem::~AddonItem() {
  if (!m_addOn) return;
  // ForgetAddOn goes before Release, because the add-on may be gone once the item's reference is
  // dropped.
  ShipItem::ForgetAddOn(m_addOn);
  m_addOn->Release();
  m_addOn = nullptr;
}

AddonItem* AsAddonItem(InventoryItemIF* item) {
  auto* addonItem = dynamic_cast<AddonItem*>(item);
  // Both the class and the kind must match. A null item gives null, as dynamic_cast passes null
  // through.
  return addonItem && addonItem->kind == kItemAddOn ? addonItem : nullptr;
}

InventoryItemHandle CreateAddonItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new AddonItem(type, params));
}

void AddonItem::Clone(InventoryItemHandle& out) { out.Reset(new AddonItem(*this)); }

void AddonItem::ReadAddonParameters(const ParameterMap& params) {
  m_addOnName.Set(params.GetString("AddOn", nullptr));
  m_defLoc.Set(params.GetString("DefLoc", nullptr));
  m_defaultAmmo = params.GetInt("DefaultAmmoQuantity", -1);
  m_ammoName.Set(params.GetString("AmmoName", nullptr));
  m_ammoDesc.Set(params.GetString("AmmoDesc", nullptr));
  m_ammoLongDesc.Set(params.GetString("AmmoLongDesc", nullptr));
  m_ammoIcon.Set(params.GetString("AmmoIcon", nullptr));
}

void AddonItem::LoadParameters(const ParameterMap& params) {
  GenericInventoryItem::LoadParameters(params);
  ReadAddonParameters(params);
  // The cap uses the default just read. With quantity 2 and a default of 50, a count of 130 drops
  // to 100 and a count of 70 stays; a quantity of 0 takes the default outright.
  if (quantity != 0) {
    const int32_t limit = ToInt32(quantity * m_defaultAmmo);
    if (m_ammo > limit) m_ammo = limit;
  } else {
    m_ammo = m_defaultAmmo;
  }
}

AddOn* AddonItem::AnyAddOn() {
  // Does not clone, so asking for a limit or a power figure gives the item no instance of its own.
  if (m_addOn) return m_addOn;
  return g_addon_manager ? g_addon_manager->GetPrototype(m_addOnName.Get()) : nullptr;
}

int32_t AddonItem::MaxAmmo() {
  AddOn* addOn = AnyAddOn();
  if (!addOn) return 0;
  // The product is formed in double and then held to int32, so a large stack cannot overflow. 3
  // units of 20 give 60.
  return ToInt32(quantity * static_cast<double>(addOn->GetValue(ADDON_MAX_AMMO)));
}

AddOn* AddonItem::GetAddOn() {
  if (m_addOn) return m_addOn;
  AddOn* prototype = g_addon_manager ? g_addon_manager->GetPrototype(m_addOnName.Get()) : nullptr;
  if (!prototype) return nullptr;
  m_addOn = prototype->Clone();
  if (!m_addOn) return nullptr;
  // The instance gets the item's id and current count before it is handed out, so its first user
  // starts from the item's number. While m_addOn is set, calls return it and skip this.
  m_addOn->m_itemId = itemId;
  m_addOn->SetValue(ADDON_AMMO, &m_ammo);
  return m_addOn;
}

void AddonItem::TakeAddOnAmmo() {
  // Types without ammunition answer -1 or 0; taking that would turn an item
  // without ammunition into one with, and change the state it sends.
  if (m_addOn && m_ammo >= 0) m_ammo = std::max(TruncateToInt32(m_addOn->GetValue(ADDON_AMMO)), 0);
}

void AddonItem::PassAmmoToAddOn() {
  if (m_addOn) m_addOn->SetValue(ADDON_AMMO, &m_ammo);
}

void AddonItem::ReleaseAddOn() {
  if (!m_addOn) return;
  // The count is read while m_addOn is still set, since TakeAddOnAmmo does nothing without it. The
  // member is cleared before the calls below, so code reached from them sees no instance. The next
  // GetAddOn clones a new one with the saved count.
  TakeAddOnAmmo();
  AddOn* addOn = m_addOn;
  m_addOn = nullptr;
  ShipItem::ForgetAddOn(addOn);
  addOn->Release();
}

int AddonItem::Do(int command, ItemArg first, ItemArg second) {
  const ItemText* text = nullptr;
  switch (command) {
    case 1:
    case 2:
      return 0;
    case ITEM_SYNC_AMMO:
      TakeAddOnAmmo();
      return 0;
    case ITEM_RELOAD:
    case ITEM_REP_RELOAD: {
      // Worked in 64 bits so that a sum past the int32 range still compares correctly. With 30
      // held, a limit of 100 and an amount of 90, the item keeps 100 and 20 goes to leftover. An
      // item without ammunition hands the whole amount back.
      const int64_t amount = first.AsInteger();
      int32_t* leftover = second.AsPointer<int32_t>();
      int64_t rest = amount;
      if (HasAmmo()) {
        // A negative amount empties the item at most: it never turns into
        // one without ammunition.
        int64_t held = std::max<int64_t>(int64_t{m_ammo} + amount, 0);
        const int64_t limit = MaxAmmo();
        rest = 0;
        if (held > limit) {
          rest = held - limit;
          held = std::max<int64_t>(limit, 0);
        }
        m_ammo = static_cast<int32_t>(std::min<int64_t>(held, INT32_MAX));
        PassAmmoToAddOn();
      }
      if (leftover) *leftover = static_cast<int32_t>(std::clamp<int64_t>(rest, INT32_MIN, INT32_MAX));
      return 1;
    }
    case ITEM_TAKE_AMMO:
      if (HasAmmo()) {
        // The floor of 0 keeps an emptied item one with ammunition: taking 10 from 4 leaves 0, not
        // -6, which HasAmmo would read as none.
        m_ammo = static_cast<int32_t>(std::max<int64_t>(int64_t{m_ammo} - first.AsInteger(), 0));
        PassAmmoToAddOn();
      }
      return 0;
    case ITEM_GET_MAX:
    case ITEM_GET_MAX_CARGO: {
      int32_t* out = first.AsPointer<int32_t>();
      // -1 tells an item without ammunition from one whose maximum is 0. The return value answers
      // another question: whether an instance or prototype exists.
      if (out) *out = HasAmmo() ? MaxAmmo() : -1;
      return AnyAddOn() ? 1 : 0;
    }
    case ITEM_GET_CURRENT:
    case ITEM_GET_CUR_CARGO:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_ammo;
      return 1;
    case ITEM_GET_AMMO_NAME:
      text = &m_ammoName;
      break;
    case ITEM_GET_AMMO_DESC:
      text = &m_ammoDesc;
      break;
    case ITEM_GET_AMMO_LONG_DESC:
      text = &m_ammoLongDesc;
      break;
    case ITEM_GET_AMMO_ICON:
      text = &m_ammoIcon;
      break;
    case ITEM_GET_DEF_LOC:
      if (const char** out = first.AsPointer<const char*>()) *out = m_defLoc.Get();
      return 1;
    case ITEM_GET_GRID_POWER:
    case ITEM_GET_GRID_USAGE: {
      AddOn* addOn = AnyAddOn();
      const int code = command == ITEM_GET_GRID_POWER ? ADDON_GRID_POWER : ADDON_GRID_USAGE;
      if (int32_t* out = first.AsPointer<int32_t>()) *out = addOn ? TruncateToInt32(addOn->GetValue(code)) : 0;
      return 1;
    }
    default:
      return GenericInventoryItem::Do(command, first, second);
  }
  // Only the four ammunition text commands get here, each with text set; the other cases return. 0
  // means no place to write to, or no text.
  const char** out = first.AsPointer<const char*>();
  if (!out) return 0;
  *out = text->Get();
  return *out ? 1 : 0;
}

void AddonItem::OnAttach() {
  InventoryItemHandle container = ClientQueries().findInventoryItem(containerId);
  auto* holder = dynamic_cast<GenericInventoryItem*>(container.Get());
  // Only a ship holder gets the add-on. The attach command goes first, so the contents are counted
  // with the add-on already handed over.
  if (!holder || holder->kind != kItemShip) return;
  holder->Do(ITEM_ATTACH_ADDON, static_cast<InventoryItemIF*>(this), {});
  holder->Do(ITEM_CONTENTS_CHANGED, {}, {});
}

void AddonItem::OnDetach() {
  InventoryItemHandle container = ClientQueries().findInventoryItem(containerId);
  // Unlike OnAttach there is no test of the kind: whatever container is found gets both commands.
  if (!container) return;
  container->Do(ITEM_DETACH, static_cast<InventoryItemIF*>(this), {});
  container->Do(ITEM_CONTENTS_CHANGED, {}, {});
}

void AddonItem::SetState(EncodeBuffer* reader) {
  // Reads nothing for an item without ammunition, just as GetState writes nothing for it. Both
  // ends must agree on this, or what follows in the buffer is read out of place.
  if (!HasAmmo() || !reader) return;
  uint32_t received = 0;
  if (!reader->GetInt(received, kAmmoContext)) {
    LogPrintfHeld(HeldObjectLines(), g_game_log, kAddonItemStateCut, "%s", kAddonItemStateCut);
    return;
  }
  const int32_t limit = MaxAmmo();
  int32_t ammo = static_cast<int32_t>(received);
  // A count that is negative or above the limit is taken as full: with a limit of 60, both 75 and
  // 0xFFFFFFFF (-1 as int32) become 60.
  if (ammo > limit || ammo < 0) ammo = limit;
  m_ammo = std::max(ammo, 0);
  PassAmmoToAddOn();
}

void AddonItem::GetState(EncodeBuffer* writer) {
  if (!HasAmmo() || !writer) return;
  // Pulls in the add-on's count first, so that the state includes ammunition the add-on has
  // already used.
  TakeAddOnAmmo();
  AddOn* addOn = AnyAddOn();
  // A quantity of 0 counts as one unit here, otherwise the limit would be 0 and the count would be
  // wiped.
  const double units = quantity == 0 ? 1.0 : quantity;
  const int32_t limit = addOn ? ToInt32(units * static_cast<double>(addOn->GetValue(ADDON_MAX_AMMO))) : 0;
  m_ammo = std::max(std::min(m_ammo, limit), 0);
  writer->PutInt(static_cast<uint32_t>(m_ammo), kAmmoContext);
}

uint32_t AddonItem::Stack(InventoryItemHandle other, uint32_t n) {
  auto* source = dynamic_cast<AddonItem*>(other.Get());
  // Read before the base call, because the handle is moved into it and source may not outlive it.
  // The -1 of a source without ammunition becomes 0 and adds nothing.
  const int32_t otherAmmo = source ? std::max(source->m_ammo, 0) : 0;
  const uint32_t stacked = GenericInventoryItem::Stack(std::move(other), n);
  if (stacked == 0) return 0;
  if (HasAmmo()) {
    const int64_t held = int64_t{m_ammo} + int64_t{stacked} * otherAmmo;
    m_ammo = static_cast<int32_t>(std::min<int64_t>(held, INT32_MAX));
  }
  return stacked;
}

InventoryItemHandle AddonItem::Unstack(uint32_t n) {
  InventoryItemHandle split = GenericInventoryItem::Unstack(n);
  auto* item = dynamic_cast<AddonItem*>(split.Get());
  if (!item || !HasAmmo()) return split;
  AddOn* prototype = g_addon_manager ? g_addon_manager->GetPrototype(m_addOnName.Get()) : nullptr;
  const int64_t perUnit = prototype ? TruncateToInt32(prototype->GetValue(ADDON_MAX_AMMO)) : 0;
  // The split part takes full loads as far as the count goes: with 25 held, 10 per unit and n of
  // 2, 20 move and 5 stay; with 15 held, all 15 move. The HasAmmo test above keeps the upper bound
  // from falling below 0, which clamp requires.
  const int64_t moved = std::clamp<int64_t>(int64_t{n} * perUnit, 0, m_ammo);
  m_ammo -= static_cast<int32_t>(moved);
  item->m_ammo = static_cast<int32_t>(moved);
  return split;
}

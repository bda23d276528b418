/*
 * Keeps an item's quantity, container and definition texts, and a table of living items by type.
 * Construction enters an item in the table and destruction takes it out, so ReloadLiveItems can
 * reach items without holding references to them. Changes of quantity or container are announced
 * to the container, which is looked up by id through the client queries. Stack and Unstack change
 * amounts through the same quantity methods, so they are announced as well, but a direct write to
 * a public field is not.
 */
#include "objects/genericinventoryitem.h"

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "objects/clientqueryhooks.h"
#include "objects/parametermap.h"

namespace {

// Items live on the game thread only; the registry needs no lock. It is
// never destroyed, so items released during the process's exit still find it.
LiveItemRegistry& Registry() {
  static LiveItemRegistry* registry = new LiveItemRegistry;
  return *registry;
}

bool IsRegistered(int32_t type, const GenericInventoryItem* item) {
  auto [first, last] = Registry().equal_range(type);
  for (auto it = first; it != last; ++it) {
    // Only addresses are compared and the item is never touched, so this may be asked about one
    // that is already freed.
    if (it->second == item) return true;
  }
  return false;
}

// Far larger than any inventory: a chain this long is taken to be broken.
constexpr int kMaxContainerDepth = 4096;

}  // namespace

const LiveItemRegistry& LiveInventoryItems() { return Registry(); }

void ReloadLiveItems(int32_t type, const ParameterMap& params) {
  // A reload may make or free items; each listed item is asked only while
  // it is still alive.
  std::vector<GenericInventoryItem*> items;
  auto [first, last] = Registry().equal_range(type);
  for (auto it = first; it != last; ++it) items.push_back(it->second);
  for (GenericInventoryItem* item : items) {
    if (IsRegistered(type, item)) item->LoadParameters(params);
  }
}

GenericInventoryItem::GenericInventoryItem(int32_t type, const ParameterMap& params)
    : typeId(type), m_registeredType(type) {
  // Derived overrides do not run during base construction, so a derived class has to read its own
  // parameters in its own constructor.
  GenericInventoryItem::LoadParameters(params);
  Registry().emplace(m_registeredType, this);
}

GenericInventoryItem::GenericInventoryItem(const GenericInventoryItem& prototype)
    : InventoryItemIF(),
      quantity(1.0),
      ownerId(prototype.ownerId),
      itemId(0),
      typeId(prototype.typeId),
      kind(prototype.kind),
      definitionNumber(prototype.definitionNumber),
      containerId(0),
      volume(prototype.volume),
      mass(prototype.mass),
      name(prototype.name),
      desc(prototype.desc),
      longDesc(prototype.longDesc),
      icon(prototype.icon),
      m_registeredType(prototype.typeId) {
  Registry().emplace(m_registeredType, this);
}

GenericInventoryItem::~GenericInventoryItem() {
  // typeId is public and may have changed since, so the search uses the key stored at
  // registration; searching by typeId could miss the entry and leave a dangling pointer in the
  // table.
  auto [first, last] = Registry().equal_range(m_registeredType);
  for (auto it = first; it != last; ++it) {
    if (it->second == this) {
      Registry().erase(it);
      break;
    }
  }
}

InventoryItemHandle CreateGenericInventoryItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new GenericInventoryItem(type, params));
}

void GenericInventoryItem::Clone(InventoryItemHandle& out) { out.Reset(new GenericInventoryItem(*this)); }

// Also runs on living items when their type is redefined. A field missing from the new parameters
// falls back to its default (no text, volume 1, mass 0) and does not keep its old value.
void GenericInventoryItem::LoadParameters(const ParameterMap& params) {
  name.Set(params.GetString("Name", nullptr));
  desc.Set(params.GetString("Desc", nullptr));
  longDesc.Set(params.GetString("LongDesc", nullptr));
  icon.Set(params.GetString("Icon", nullptr));
  volume = params.GetUInt("Volume", 1);
  mass = params.GetFloat("Mass", 0);
}

int GenericInventoryItem::Do(int command, ItemArg first, ItemArg) {
  const ItemText* text = nullptr;
  switch (command) {
    case ITEM_GET_NAME:
      text = &name;
      break;
    case ITEM_GET_DESC:
      text = &desc;
      break;
    case ITEM_GET_LONG_DESC:
      text = &longDesc;
      break;
    case ITEM_GET_ICON:
      text = &icon;
      break;
    case ITEM_GET_EXTENDED_DESC: {
      std::string* out = first.AsPointer<std::string>();
      if (!out || !longDesc.Get()) return 0;
      // Appended, so text the caller already gathered in the string stays in front.
      out->append(longDesc.Get());
      return 1;
    }
    default:
      return 0;
  }
  const char** out = first.AsPointer<const char*>();
  if (!out) return 0;
  *out = text->Get();
  // The pointer leads into the item's own text and is good only until that text is set again or
  // the item dies. For an absent text null is written and the answer is 0.
  return *out ? 1 : 0;
}

void GenericInventoryItem::OnAttach() { NotifyContainer(); }
void GenericInventoryItem::OnDetach() { NotifyContainer(); }

void GenericInventoryItem::IncrementQuantity(uint32_t n) {
  quantity += n;
  NotifyContainer();
}

void GenericInventoryItem::DecrementQuantity(uint32_t n) {
  // Stops at zero: taking 5 from 3 leaves 0. The item itself stays alive.
  quantity = quantity < n ? 0 : quantity - n;
  NotifyContainer();
}

int GenericInventoryItem::GetQuantity() {
  // Truncated toward zero; a quantity beyond int's range (the scripts can
  // set any number) answers the nearest limit, NaN answers 0.
  if (std::isnan(quantity)) return 0;
  // Converting a double outside int's range is undefined, so both limits are settled before the
  // cast.
  if (quantity >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (quantity <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(quantity);
}

void GenericInventoryItem::SetContainer(int32_t id) {
  // Must come before the new id is stored, because the old container is found through containerId.
  NotifyContainer();
  containerId = id;
  // Up the chain of containers; a chain that leads back to a container
  // already told ends there.
  std::set<int32_t> told;
  int32_t next = id;
  // For an item put into 7, which lies in 3, both 7 and 3 are told. If 3 in turn names 7 as its
  // container, the insert fails and the walk ends.
  for (int depth = 0; depth < kMaxContainerDepth && told.insert(next).second; ++depth) {
    InventoryItemHandle container = ClientQueries().findInventoryItem(next);
    if (!container) break;
    container->Do(ITEM_CONTENTS_CHANGED, {}, {});
    next = container->GetContainer();
  }
}

int32_t GenericInventoryItem::GetContainer() { return containerId; }

void GenericInventoryItem::SetState(EncodeBuffer*) {}
void GenericInventoryItem::GetState(EncodeBuffer*) {}

uint32_t GenericInventoryItem::Stack(InventoryItemHandle other, uint32_t n) {
  auto* item = dynamic_cast<GenericInventoryItem*>(other.Get());
  // Stacking an item onto itself is refused, since it would add its own quantity to itself.
  if (!item || item == this || item->typeId != typeId || item->kind != kind ||
      item->definitionNumber != definitionNumber || item->containerId != containerId) {
    other.Release();
    return 0;
  }
  // n of the other's whole quantity, held to what a count can take.
  const double added = std::trunc(static_cast<double>(n) * item->quantity);
  uint32_t count = 0;
  if (added >= static_cast<double>(UINT32_MAX)) {
    count = UINT32_MAX;
  } else if (added > 0) {
    count = static_cast<uint32_t>(added);
  }
  IncrementQuantity(count);
  other.Release();
  // The answer is the n passed in, not the amount added: n = 1 with a quantity of 20 adds 20 and
  // answers 1.
  return n;
}

InventoryItemHandle GenericInventoryItem::Unstack(uint32_t n) {
  // The whole quantity cannot be split off: of 10, n may be 1 to 9. Comparing as int64_t keeps a
  // huge n from turning negative and lets a negative quantity refuse every n.
  if (n == 0 || static_cast<int64_t>(n) >= GetQuantity()) return {};
  InventoryItemHandle split;
  // Virtual, so a derived class that overrides Clone splits into its own kind.
  Clone(split);
  if (!split) return {};
  // The copy starts at quantity 1, so n - 1 is added: splitting 4 from 10 gives 1 + 3 = 4 and
  // leaves 6 here.
  split->IncrementQuantity(n - 1);
  DecrementQuantity(n);
  return split;
}

void GenericInventoryItem::NotifyContainer() {
  InventoryItemHandle container = ClientQueries().findInventoryItem(containerId);
  if (container) container->Do(ITEM_CONTENTS_CHANGED, {}, {});
}

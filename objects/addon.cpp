/*
 * Implements the part add-ons share and the multimap that ties live ones to their definition's
 * key. Constructors enter an add-on and the destructor removes it, so the raw pointers in the map
 * stay valid without holding references. Reloading and detaching walk one key's range; key 0 means
 * no definition and is kept out of the map.
 */
#include "objects/addon.h"

#include <vector>

namespace {

// Definition identity to add-on; entries hold no reference.
std::multimap<uint64_t, AddOn*>& Registry() {
  static std::multimap<uint64_t, AddOn*> live;
  return live;
}

void Enter(uint64_t key, AddOn* addOn) {
  if (key != 0) Registry().emplace(key, addOn);
}

void Leave(uint64_t key, AddOn* addOn) {
  // Add-ons of one definition share the key, so the entry is found by pointer; erasing by key
  // would drop the others too.
  auto [first, last] = Registry().equal_range(key);
  for (auto it = first; it != last; ++it) {
    if (it->second == addOn) {
      Registry().erase(it);
      return;
    }
  }
}

}  // namespace

AddOn::AddOn(const AddOnDefIdentity& definition, const ParameterMap& params)
    : m_defName(definition.name), m_defKey(definition.key) {
  // During construction a virtual call would not reach the derived type, so only the base keys are
  // read here.
  ReadBaseParameters(params);
  Enter(m_defKey, this);
}

// The reference count and item id are left out of the list and so take their defaults, 1 and 0. A
// copy of a detached add-on has key 0 and stays unregistered.
AddOn::AddOn(const AddOn& other)
    : m_defName(other.m_defName),
      m_icon(other.m_icon),
      m_gridPower(other.m_gridPower),
      m_gridUsage(other.m_gridUsage),
      m_mountPosition(other.m_mountPosition),
      m_shotLife(other.m_shotLife),
      m_autoAimThreshhold(other.m_autoAimThreshhold),
      m_shotSpeed(other.m_shotSpeed),
      m_mountOrientation(other.m_mountOrientation),
      m_defKey(other.m_defKey) {
  Enter(m_defKey, this);
}

AddOn::~AddOn() {
  if (m_defKey != 0) Leave(m_defKey, this);
}

void AddOn::Release() {
  if (--m_refCount < 1) delete this;
}

void AddOn::LoadParameters(const ParameterMap& params) { ReadBaseParameters(params); }

void AddOn::ReadBaseParameters(const ParameterMap& params) {
  m_gridPower = params.GetInt("GridPower", 0);
  m_gridUsage = params.GetInt("GridUsage", 0);
  const char* icon = params.GetString("Icon", nullptr);
  // The add-on's own copy: the definition's table may be replaced or freed
  // while the add-on lives.
  if (icon) {
    m_icon = icon;
  } else {
    m_icon.reset();
  }
}

uint64_t NewAddOnDefKey() {
  static uint64_t last = 0;
  // Incremented before returning, so the first key is 1 and 0 stays free.
  return ++last;
}

void ReloadLiveAddOns(uint64_t key, const ParameterMap& params) {
  if (key == 0) return;
  // A reload may make or destroy add-ons: work on held copies.
  std::vector<AddOn*> held;
  auto [first, last] = Registry().equal_range(key);
  for (auto it = first; it != last; ++it) {
    it->second->AddRef();
    held.push_back(it->second);
  }
  for (AddOn* addOn : held) {
    addOn->LoadParameters(params);
    // May delete the add-on if the load dropped its other references; its destructor then edits
    // the registry, which this loop no longer walks.
    addOn->Release();
  }
}

void DetachLiveAddOns(uint64_t key) {
  if (key == 0) return;
  auto [first, last] = Registry().equal_range(key);
  // With the key zeroed, the destructor skips the registry, and a later reload of the old key
  // misses these add-ons.
  for (auto it = first; it != last; ++it) it->second->m_defKey = 0;
  Registry().erase(first, last);
}

size_t LiveAddOnCount(uint64_t key) { return key == 0 ? 0 : Registry().count(key); }

bool AddOn::GetStoreValue(int code, const StoreValues& store, float* value) const {
  switch (code) {
    case ADDON_AMMO:
      *value = static_cast<float>(store.ammo);
      return true;
    case ADDON_MAX_AMMO:
      *value = static_cast<float>(store.maxAmmo);
      return true;
    case ADDON_DELAY:
      *value = store.delay;
      return true;
    case ADDON_REFIRE_TIME:
      *value = store.refireTime;
      return true;
    case ADDON_GRID_POWER:
      *value = static_cast<float>(m_gridPower);
      return true;
    case ADDON_GRID_USAGE:
      *value = static_cast<float>(m_gridUsage);
      return true;
    default:
      // The caller's value is left untouched, so a launcher can go on to its own codes.
      return false;
  }
}

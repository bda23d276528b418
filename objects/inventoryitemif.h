#pragma once
// The interface every inventory item type implements: ships, equipment,
// cargo containers, mission items, general items and flags. Items are held
// in counted handles; operations that make an item return a new handle with
// one reference.
//
// Header only: the script layer, which links below this folder, hands items
// across in handles of this type.
#include <cstddef>
#include <cstdint>

#include "gk/gkhandle.h"

class EncodeBuffer;
class ParameterMap;
class InventoryItemIF;

// The name the script layer gives the same thing.
using InventoryItem = InventoryItemIF;
using InventoryItemHandle = GKHandle<InventoryItemIF>;

// Item commands, the numbers of InventoryItemIF::Do. The script layer passes
// them as plain numbers, so they never change.
enum ItemCommand : int {
  ITEM_DRAIN_ENERGY = 3,
  ITEM_SYNC_AMMO = 4,
  ITEM_DETACH = 5,
  ITEM_RELOAD = 6,
  ITEM_TAKE_AMMO = 7,
  ITEM_GET_MAX = 8,
  ITEM_GET_CURRENT = 9,
  ITEM_GET_NAME = 10,
  ITEM_GET_DESC = 11,
  ITEM_GET_LONG_DESC = 12,
  ITEM_GET_EXTENDED_DESC = 13,
  ITEM_GET_ICON = 14,
  ITEM_GET_AMMO_NAME = 15,
  ITEM_GET_AMMO_DESC = 16,
  ITEM_GET_AMMO_LONG_DESC = 17,
  ITEM_GET_AMMO_ICON = 18,
  ITEM_GET_DEF_LOC = 19,
  ITEM_REP_RELOAD = 20,
  ITEM_GET_MAX_HP = 21,
  ITEM_GET_SHIP_CONNECTIONS = 22,
  ITEM_GET_ENERGY_STATUS = 23,
  ITEM_GIVE_DAMAGE = 24,
  ITEM_HEAL = 25,
  ITEM_CONNECT_TO_DEF_LOC = 26,
  ITEM_CONNECT_TO_PORT = 27,
  ITEM_DISCONNECT = 28,
  ITEM_GET_MAX_CARGO = 29,
  ITEM_GET_CUR_CARGO = 30,
  ITEM_ADD_CARGO = 31,
  ITEM_REMOVE_CARGO = 32,
  ITEM_GET_STORAGE_LOCATION = 33,
  ITEM_SET_STORAGE_LOCATION = 34,
  ITEM_GET_DATA = 35,
  ITEM_SET_DATA = 36,
  ITEM_SET_NAME = 37,
  ITEM_SET_DESC = 38,
  ITEM_SET_LONG_DESC = 39,
  ITEM_SET_ICON = 40,
  ITEM_GET_PRICE = 41,
  ITEM_SET_PRICE = 42,
  ITEM_SET_COLOR = 43,
  ITEM_GET_COLOR = 44,
  ITEM_ATTACH_ADDON = 45,
  ITEM_GET_DAMAGE = 46,
  ITEM_SET_DAMAGE = 47,
  ITEM_CONTENTS_CHANGED = 48,
  ITEM_GET_GRID_POWER = 49,
  ITEM_GET_GRID_USAGE = 50,
  ITEM_SET_OVERLAY_INDEX = 51,
  ITEM_GET_OVERLAY_INDEX = 52,
  ITEM_SET_PRIMARY_GROUP = 53,
  ITEM_SET_SECONDARY_GROUP = 54,
  ITEM_SET_TERTIARY_GROUP = 55,
};

// One argument of an item command: nothing, an integer, a double (a float
// travels as one) or a pointer (texts, out-values). Reading it as another
// kind gives that kind's empty value, so a command handed the wrong kind
// fails instead of misreading.
class ItemArg {
 public:
  enum class Kind : uint8_t { kNone, kInteger, kDouble, kPointer };

  ItemArg() = default;
  ItemArg(int value) : m_kind(Kind::kInteger), m_integer(value) {}
  ItemArg(unsigned value) : m_kind(Kind::kInteger), m_integer(value) {}
  ItemArg(long value) : m_kind(Kind::kInteger), m_integer(value) {}
  ItemArg(unsigned long value) : m_kind(Kind::kInteger), m_integer(static_cast<int64_t>(value)) {}
  ItemArg(long long value) : m_kind(Kind::kInteger), m_integer(value) {}
  ItemArg(double value) : m_kind(Kind::kDouble), m_double(value) {}
  ItemArg(float value) : m_kind(Kind::kDouble), m_double(value) {}
  template <class T>
  ItemArg(T* pointer) : m_kind(Kind::kPointer), m_pointer(const_cast<void*>(static_cast<const void*>(pointer))) {}
  ItemArg(std::nullptr_t) : m_kind(Kind::kPointer), m_pointer(nullptr) {}

  Kind GetKind() const { return m_kind; }
  // An integer, or a double truncated toward zero (0 beyond the 64-bit
  // range or NaN); 0 for anything else.
  int64_t AsInteger() const {
    if (m_kind == Kind::kInteger) return m_integer;
    if (m_kind == Kind::kDouble && m_double > -9.2e18 && m_double < 9.2e18) return static_cast<int64_t>(m_double);
    return 0;
  }
  // A double, or an integer widened; 0 for anything else.
  double AsDouble() const {
    if (m_kind == Kind::kDouble) return m_double;
    if (m_kind == Kind::kInteger) return static_cast<double>(m_integer);
    return 0;
  }
  // The pointer as the command's type; null when this is no pointer.
  template <class T>
  T* AsPointer() const {
    return m_kind == Kind::kPointer ? static_cast<T*>(m_pointer) : nullptr;
  }

 private:
  Kind m_kind = Kind::kNone;
  union {
    int64_t m_integer = 0;
    double m_double;
    void* m_pointer;
  };
};

class InventoryItemIF {
 public:
  // The command interface: 0 for a command the item does not know or that
  // failed.
  virtual int Do(int command, ItemArg first, ItemArg second) = 0;
  virtual ~InventoryItemIF() = default;
  // A new item of the same type in a new handle.
  virtual void Clone(InventoryItemHandle& out) = 0;
  // Reads the type's definition again.
  virtual void LoadParameters(const ParameterMap& params) = 0;
  // The item was put into, and taken out of, its container.
  virtual void OnAttach() = 0;
  virtual void OnDetach() = 0;
  virtual void IncrementQuantity(uint32_t n) = 0;
  virtual void DecrementQuantity(uint32_t n) = 0;
  virtual int GetQuantity() = 0;
  virtual void SetContainer(int32_t containerId) = 0;
  virtual int32_t GetContainer() = 0;
  // Read and write the item's own state.
  virtual void SetState(EncodeBuffer* reader) = 0;
  virtual void GetState(EncodeBuffer* writer) = 0;
  // Merges the other item into this one (the handle is released) and
  // answers how many were merged.
  virtual uint32_t Stack(InventoryItemHandle other, uint32_t n) = 0;
  // Splits n off into a new item; empty when nothing was split.
  virtual InventoryItemHandle Unstack(uint32_t n) = 0;

  // The command on the item, or 0 without one.
  static int DoCommand(InventoryItemIF* item, int command, ItemArg first = {}, ItemArg second = {}) {
    return item ? item->Do(command, first, second) : 0;
  }
};

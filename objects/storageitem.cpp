/*
 * An inventory item that holds cargo and remembers a location and a piece of text. Its capacity
 * comes from class parameters and grows with the quantity owned. Other code reaches these values
 * through Do, whose pointer arguments may be null. Only the location travels in the item's state.
 */
#include "objects/storageitem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gk/gamelog.h"
#include "gk/logrepeats.h"
#include "objectengine/oe.h"
#include "objects/inventorywalk.h"
#include "objects/parametermap.h"
#include "wgafnet/encbuf.h"

namespace {

// A state a server sent, which may come again and again: its line is held
// as the engine's other lines are (the format is the site).
constexpr const char* kStorageItemStateCut = "StorageItem::SetState(): truncated state\n";

// Shared by GetState and SetState, which must use the same context for the value to decode.
constexpr int kLocationContext = 0;

}  // namespace

StorageItem::StorageItem(int32_t type, const ParameterMap& params) : GenericInventoryItem(type, params) {
  ReadStorageParameters(params);
}

// Only the two class parameters are listed for copying; the location and the stored text are not.
StorageItem::StorageItem(const StorageItem& prototype)
    : GenericInventoryItem(prototype), m_cargo(prototype.m_cargo), m_purchaseAmount(prototype.m_purchaseAmount) {}

InventoryItemHandle CreateStorageItem(int32_t type, const ParameterMap& params) {
  return InventoryItemHandle(new StorageItem(type, params));
}

void StorageItem::Clone(InventoryItemHandle& out) { out.Reset(new StorageItem(*this)); }

void StorageItem::ReadStorageParameters(const ParameterMap& params) {
  m_cargo = params.GetInt("Cargo", -1);
  m_purchaseAmount = params.GetInt("PurchaseAmount", 0);
}

void StorageItem::LoadParameters(const ParameterMap& params) {
  GenericInventoryItem::LoadParameters(params);
  ReadStorageParameters(params);
}

int32_t StorageItem::Capacity() const {
  // The first unit is covered by m_cargo and each further one adds m_purchaseAmount: a cargo of
  // 50, a purchase amount of 10 and a quantity of 3 give 70. A quantity below 1 leaves the base
  // cargo alone.
  const double bought = quantity >= 1 ? (quantity - 1) * static_cast<double>(m_purchaseAmount) : 0.0;
  const double capacity = static_cast<double>(m_cargo) + bought;
  if (std::isnan(capacity)) return 0;
  // Working in double and clamping first matters because converting an out-of-range value to
  // int32_t is undefined; the NaN check above is there for the same reason, as clamp would let NaN
  // through.
  return static_cast<int32_t>(std::clamp(capacity, -2147483648.0, 2147483647.0));
}

int StorageItem::Do(int command, ItemArg first, ItemArg second) {
  switch (command) {
    case ITEM_GET_MAX_CARGO:
      // A null pointer skips the write, yet the command still counts as handled.
      if (int32_t* out = first.AsPointer<int32_t>()) *out = Capacity();
      return 1;
    case ITEM_GET_CUR_CARGO:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = ContainedCargo(itemId);
      return 1;
    case ITEM_GET_STORAGE_LOCATION:
      if (int32_t* out = first.AsPointer<int32_t>()) *out = m_location;
      return 1;
    case ITEM_SET_STORAGE_LOCATION:
      m_location = static_cast<int32_t>(first.AsInteger());
      return 1;
    case ITEM_GET_DATA:
      if (const char** out = first.AsPointer<const char*>()) *out = m_storagedata.Get();
      return 1;
    case ITEM_SET_DATA: {
      const char* text = first.AsPointer<const char>();
      const char* held = m_storagedata.Get();
      // Text equal to what is held is not set again, which also covers a caller passing back the
      // very pointer ITEM_GET_DATA gave it.
      if (text && !(held && std::strcmp(held, text) == 0)) m_storagedata.Set(text);
      return 1;
    }
    default:
      return GenericInventoryItem::Do(command, first, second);
  }
}

void StorageItem::SetState(EncodeBuffer* reader) {
  if (!reader) return;
  uint32_t location = 0;
  if (!reader->GetInt(location, kLocationContext)) {
    LogPrintfHeld(HeldObjectLines(), g_game_log, kStorageItemStateCut, "%s", kStorageItemStateCut);
    // A cut state leaves the earlier location in place.
    return;
  }
  m_location = static_cast<int32_t>(location);
}

void StorageItem::GetState(EncodeBuffer* writer) {
  if (writer) writer->PutInt(static_cast<uint32_t>(m_location), kLocationContext);
}

// Storage items do not merge: the offered handle is released and 0 returned, whatever count was
// asked for.
uint32_t StorageItem::Stack(InventoryItemHandle other, uint32_t) {
  other.Release();
  return 0;
}

// The empty handle tells the caller that nothing was split off.
InventoryItemHandle StorageItem::Unstack(uint32_t) { return {}; }

#pragma once
// Stand-in for the inventory item manager: it holds no definitions yet. The
// inventory item base replaces this header.
#include "gk/standins.h"

class InventoryItemManager {
 public:
  // Frees every definition, prototype and map.
  void Destroy() { NoteStandInCall("InventoryItemManager::Destroy"); }
};

// The one manager while the global engine objects live; null otherwise.
inline InventoryItemManager* g_inventory_item_manager = nullptr;

#pragma once
// What the object model asks of the scripts: which inventory item has an
// id, the first and next items of an inventory walk, whether a player is in
// this player's group or two players are teammates, and the skin name and
// colour of a ship index. The script layer answers them (lua/clientqueries.h)
// and fills this table when it starts (InitLua), since it links above the
// object model.
//
// The table is one registration slot beside the other program-wide objects.
// Until it is filled, every question gets the answer the scripts give when
// there is no Lua state: no item, not in the group, not a teammate, no skin,
// white. Game thread only.
#include <cstdint>

#include "gk/gkvector.h"
#include "objects/inventoryitemif.h"

struct ClientQueryHooks {
  InventoryItemHandle (*findInventoryItem)(int32_t itemId);
  // The scripts receive the id only when it is not 0.
  InventoryItemHandle (*getFirstInventoryItem)(int32_t id);
  InventoryItemHandle (*getNextInventoryItem)();
  bool (*isInMyGroup)(uint16_t owner);
  bool (*isTeammate)(uint16_t owner, uint16_t otherOwner);
  // Null when the index has no skin.
  const char* (*getShipSkinName)(uint32_t index);
  const Float4* (*getShipPaletteColor)(uint32_t index);
};

// Installs the answers (they must outlive every question); null puts back
// the answers without scripts.
void SetClientQueryHooks(const ClientQueryHooks* hooks);

// The answers installed, else those without scripts; never null.
const ClientQueryHooks& ClientQueries();

#pragma once
// What the engine asks the scripts: which inventory item has an id, the
// first and next items of an inventory walk, whether two players are
// teammates or a player is in this player's group, and the skin name and
// colour of a ship index.
//
// Until these ask the scripts' functions of the same names, each answers as
// a script without the function would (an empty handle, false, no skin
// name, white), unless a test has installed answers of its own.
#include <cstdint>
#include <functional>

#include "gk/gkvector.h"
#include "objects/inventoryitemif.h"

GKHandle<InventoryItem> CallFindInventoryItem(int32_t itemId);
// The scripts receive the id only when it is not 0.
GKHandle<InventoryItem> CallGetFirstInventoryItem(int32_t id);
GKHandle<InventoryItem> CallGetNextInventoryItem();
bool CallIsTeammate(uint16_t owner, uint16_t otherOwner);
bool CallIsInMyGroup(uint16_t owner);
// The skin name of the low 8 bits of the index, or null.
const char* GetShipSkinName(uint32_t index);
// The RGBA colour of the low 8 bits of the index.
const Float4* GetShipPaletteColor(uint32_t index);

// Answers a test gives in place of the scripts; an unset member answers as
// a missing function.
struct ClientQueryAnswers {
  std::function<GKHandle<InventoryItem>(int32_t)> findInventoryItem;
  std::function<GKHandle<InventoryItem>(int32_t)> getFirstInventoryItem;
  std::function<GKHandle<InventoryItem>()> getNextInventoryItem;
  std::function<bool(uint16_t, uint16_t)> isTeammate;
  std::function<bool(uint16_t)> isInMyGroup;
  std::function<const Float4*(uint32_t)> shipPaletteColor;
};
// Installs the answers (null: none) and returns those installed before.
// The caller keeps them alive while installed.
const ClientQueryAnswers* SetClientQueryAnswers(const ClientQueryAnswers* answers);

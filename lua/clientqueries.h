#pragma once
// What the engine asks the scripts: which inventory item has an id, the
// first and next items of an inventory walk, what a touch region press
// means, whether two players are teammates or a player is in this player's
// group, how friendly a player is, and the skin name and colour of a ship
// index.
//
// Each wrapper calls the script's global function of the same name in
// LuaState. A name that holds no function, or no Lua state at all, gives the
// wrapper's answer for a missing function without a word. Errors in the
// inventory and touch functions end the process with the "lua ERROR" box;
// errors in the others are reported and give the missing-function answer.
// The stack is as it was when a wrapper returns. Game thread only.
#include <cstdint>

#include "gk/gkvector.h"
#include "objects/inventoryitemif.h"

// Empty when the script answers nil; any other answer must be an
// InventoryItem (else the class's argument error is raised).
GKHandle<InventoryItem> CallFindInventoryItem(int32_t itemId);
// The scripts receive the id only when it is not 0.
GKHandle<InventoryItem> CallGetFirstInventoryItem(int32_t id);
GKHandle<InventoryItem> CallGetNextInventoryItem();
void CallOnTouchPress(int32_t regionId, float x, float y);
void CallOnTouchRelease(int32_t regionId, float x, float y);
// True exactly when the script's first answer is neither nil nor false.
bool CallIsInMyGroup(uint16_t owner);
bool CallIsCharInMyGroup(int32_t charId);
bool CallIsTeammate(uint16_t owner, uint16_t otherOwner);
bool CallIsCharTeammate(int32_t charId, uint16_t owner);
// The first of the script's three answers as an integer; 0 for nil.
int32_t CallGetFriendlyStatus(uint16_t owner);

// The skin name of the low 8 bits of the index from the script table
// ShipSkins, read once; null when that entry is empty (entry 0 always is).
const char* GetShipSkinName(uint32_t index);
// The RGBA colour of the low 8 bits of the index (modulo the palette's
// length when past it) from ShipPalette, which "lua/dat/shippalette.lua"
// defines and which is read once; white when there is none.
const Float4* GetShipPaletteColor(uint32_t index);

// Hands the object model its answers from these wrappers
// (objects/clientqueryhooks.h). InitLua does it first thing; a test or tool
// that installs a Lua state of its own without InitLua does it itself.
void RegisterClientQueryHooks();

// Forgets the skin names and the palette so that the next request reads the
// scripts again. The run never does; tests that give their own tables do.
void ForgetShipTables();

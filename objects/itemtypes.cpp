/*
 * Ties the type names used in item definitions to the kind and creator of their items, for the
 * manager to look up when it builds a prototype.
 */
#include "objects/itemtypes.h"

#include "objects/addonitem.h"
#include "objects/generalitem.h"
#include "objects/genericinventoryitem.h"
#include "objects/inventoryitemmanager.h"
#include "objects/missionitem.h"
#include "objects/shipitem.h"
#include "objects/storageitem.h"

void RegisterItemTypeCreators(InventoryItemManager& manager) {
  manager.RegisterTypeCreator("ship", kItemShip, CreateShipItem);
  manager.RegisterTypeCreator("addon", kItemAddOn, CreateAddonItem);
  // Flags are built by the generic creator; the kind sets them apart.
  manager.RegisterTypeCreator("flag", kItemFlag, CreateGenericInventoryItem);
  manager.RegisterTypeCreator("storage", kItemStorage, CreateStorageItem);
  manager.RegisterTypeCreator("mission", kItemMission, CreateMissionItem);
  manager.RegisterTypeCreator("generalitem", kItemGeneric, CreateGeneralItem);
}

#pragma once
// The item types the inventory knows, by the type name of their
// definitions: "ship", "addon", "flag", "storage", "mission" and
// "generalitem". The start-up registers them with the item manager.
class InventoryItemManager;

void RegisterItemTypeCreators(InventoryItemManager& manager);

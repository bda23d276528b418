#pragma once
// Walks the items the scripts keep in one container: the scripts' first and
// next inventory items, the ones whose container is the given item.
#include <cstdint>
#include <functional>

class GenericInventoryItem;

// Calls visit for each item of the walk whose container is containerId;
// nothing for the id 0. A walk that does not end stops after a bound far
// beyond any inventory.
void ForEachContainedItem(int32_t containerId, const std::function<void(GenericInventoryItem&)>& visit);

// Σ quantity × volume over the contained items, except the ones skip
// refuses; held to the int32 range.
int32_t ContainedCargo(int32_t containerId, const std::function<bool(const GenericInventoryItem&)>& skip = {});

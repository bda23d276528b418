/*
 * Walks the scripts' items through the client query hooks and sums the cargo of one container. The
 * next-item query takes no argument, so the walk's position is kept behind the hooks.
 */
#include "objects/inventorywalk.h"

#include <algorithm>
#include <cmath>

#include "objects/clientqueryhooks.h"
#include "objects/genericinventoryitem.h"

namespace {

constexpr int kMaxWalk = 1 << 20;

}  // namespace

void ForEachContainedItem(int32_t containerId, const std::function<void(GenericInventoryItem&)>& visit) {
  if (containerId == 0) return;
  InventoryItemHandle item = ClientQueries().getFirstInventoryItem(containerId);
  for (int steps = 0; item && steps < kMaxWalk; ++steps) {
    auto* generic = dynamic_cast<GenericInventoryItem*>(item.Get());
    // Items of another class or container are passed over without ending the walk.
    if (generic && generic->containerId == containerId) visit(*generic);
    item = ClientQueries().getNextInventoryItem();
  }
}

int32_t ContainedCargo(int32_t containerId, const std::function<bool(const GenericInventoryItem&)>& skip) {
  double sum = 0;
  ForEachContainedItem(containerId, [&](GenericInventoryItem& item) {
    if (skip && skip(item)) return;
    sum += item.quantity * static_cast<double>(item.volume);
  });
  // std::clamp lets NaN through, and converting that to an integer is undefined.
  if (std::isnan(sum)) return 0;
  return static_cast<int32_t>(std::clamp(sum, -2147483648.0, 2147483647.0));
}

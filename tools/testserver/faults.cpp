/*
 * Turns a seed and fault rates into a callable that picks one fault per datagram.
 */
#include "tools/testserver/faults.h"

#include <memory>
#include <random>

namespace testserver {

FaultScript RandomFaults(uint32_t seed, double loss, double duplicate, int maxReorder) {
  // Shared, so that copies of the returned function advance one generator instead of each
  // repeating the same draws.
  auto rng = std::make_shared<std::mt19937>(seed);
  return [rng, loss, duplicate, maxReorder](const PacketView&) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double roll = unit(*rng);
    Fault fault;
    if (roll < loss) {
      fault.action = FaultAction::kDrop;
    } else if (roll < loss + duplicate) {
      // With loss 0.1 and duplicate 0.05, a roll of 0.12 lands here.
      fault.action = FaultAction::kDuplicate;
    } else if (maxReorder > 0 && unit(*rng) < 0.1) {
      fault.action = FaultAction::kReorder;
      fault.reorderBy = std::uniform_int_distribution<int>(1, maxReorder)(*rng);
    }
    return fault;
  };
}

}  // namespace testserver

/*
 * Counts the machine's processors and deals out cores in turn. CountProcessors has to run first:
 * it fills the counts and masks and sets the starting core, from which NextCpuCore steps on at
 * each call. RaiseAndPinCurrentThread checks the core it is given against the same process mask.
 */
#include "gk/cputopology.h"

#include <bit>
#include <vector>

#include "gk/namedlog.h"
#include "platform/sysinfo.h"
#include "platform/threads.h"

uint64_t g_process_affinity_mask = 0;
uint64_t g_system_affinity_mask = 0;
int g_next_core = 0;
ProcessorCounts g_processor_counts;

namespace {

constexpr const char* kLog = "sysinfo.log";

}  // namespace

void CountProcessors() {
  // Cleared first, so a failed query leaves a logical count of 0 and NextCpuCore stays on one
  // core.
  g_processor_counts = ProcessorCounts();
  std::vector<plat::ProcessorRelation> relations;
  if (plat::QueryProcessorRelations(&relations)) {
    ProcessorCounts& n = g_processor_counts;
    for (const plat::ProcessorRelation& r : relations) {
      switch (r.relationship) {
        case plat::ProcessorRelation::kCore:
          ++n.cores;
          // The mask has one bit per logical processor of the core, so a core with two hardware
          // threads adds 2.
          n.logical += std::popcount(r.mask);
          break;
        case plat::ProcessorRelation::kNumaNode:
          ++n.numaNodes;
          break;
        case plat::ProcessorRelation::kCache:
          if (r.cacheLevel == 1) ++n.l1Caches;
          if (r.cacheLevel == 2) ++n.l2Caches;
          if (r.cacheLevel == 3) ++n.l3Caches;
          break;
        case plat::ProcessorRelation::kPackage:
          ++n.packages;
          break;
        default:
          NamedLogAppendf(kLog, "\nError: Unsupported LOGICAL_PROCESSOR_RELATIONSHIP value.\n");
          break;
      }
    }
    NamedLogAppendf(kLog, "\nGetLogicalProcessorInformation results:\n");
    NamedLogAppendf(kLog, "Number of NUMA nodes: %d\n", n.numaNodes);
    NamedLogAppendf(kLog, "Number of physical processor packages: %d\n", n.packages);
    NamedLogAppendf(kLog, "Number of processor cores: %d\n", n.cores);
    NamedLogAppendf(kLog, "Number of logical processors: %d\n", n.logical);
    NamedLogAppendf(kLog, "Number of processor L1/L2/L3 caches: %d/%d/%d\n", n.l1Caches, n.l2Caches, n.l3Caches);
  }
  plat::QueryAffinityMasks(&g_process_affinity_mask, &g_system_affinity_mask);
  g_next_core = g_process_affinity_mask ? std::countr_zero(g_process_affinity_mask) : 0;
}

int NextCpuCore() {
  const int result = g_next_core;
  const int n = g_processor_counts.logical;
  if (n <= 0) return result;
  // Finds the core for the following call. With 4 processors and a mask of binary 1011 the calls
  // give 0, 1, 3, 0. The step limit ends the search when no bit matches.
  for (int step = 0; step < n; ++step) {
    g_next_core = (g_next_core + 1) % n;
    if (g_next_core < 64 && (g_process_affinity_mask >> g_next_core & 1)) break;
  }
  return result;
}

void RaiseAndPinCurrentThread(int core) {
  plat::RaiseCurrentThreadPriority();
  // The range is tested before the shift, as shifting a 64-bit value by 64 or more is undefined.
  if (core >= 0 && core < 64 && (g_process_affinity_mask >> core & 1)) plat::SetCurrentThreadAffinity(core);
}

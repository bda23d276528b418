#pragma once
// The processor topology counted at start-up, and the round robin that hands
// each long-lived thread (the first thread, the game thread, the physics
// workers) a core of its own.
#include <cstdint>

// The process's and the system's processor masks, bits 0-63 (0 when they
// could not be read).
extern uint64_t g_process_affinity_mask;
extern uint64_t g_system_affinity_mask;
// The core NextCpuCore hands out next.
extern int g_next_core;
// Counts of the last CountProcessors; the core and logical counts drive
// NextCpuCore, the others are only reported.
struct ProcessorCounts {
  int cores = 0;
  int logical = 0;
  int numaNodes = 0;
  int packages = 0;
  int l1Caches = 0;
  int l2Caches = 0;
  int l3Caches = 0;
};
extern ProcessorCounts g_processor_counts;

// Counts the topology (appending the counts to "sysinfo.log" when it could be
// read), reads the affinity masks and starts the round robin at the lowest
// allowed processor.
void CountProcessors();

// The core to pin the next thread to. Successive calls give the processors
// of the process mask in rising order, wrapping around; the same core every
// time when nothing was counted.
int NextCpuCore();

// Best effort: the calling thread one step above normal priority and pinned
// to the core. A refusal, or a core the system does not allow, changes
// nothing and is not an error.
void RaiseAndPinCurrentThread(int core);

#pragma once
// The physics workers: worker threads that run the narrow-phase tests of the
// collision pass while the game thread waits for them. The game thread deals
// each worker its pairs through the input ring, sets the step length, signals
// and waits; the worker leaves each item in its output ring with its record
// filled, and the game thread applies the responses.
#include <cstdint>

#include "gk/gkworkerthread.h"
#include "objectengine/collisionrecord.h"

class octree;

// One pair to test: its record and the pair's key in the octree's pair set.
struct workerdata {
  CollisionRecord* record = nullptr;
  uint64_t pair = 0;
};
static_assert(sizeof(workerdata) == 16, "a work item is a record and a pair");

void ProcessPhysicsItem(const octree& tree, float stepSeconds, const workerdata& item);

// The ring size is a parameter so that a small ring can be made to overflow.
template <uint32_t RingSize>
class GKPhysicsWorkerThreadOf : public GKWorkerThread<workerdata, workerdata, RingSize> {
 public:
  ~GKPhysicsWorkerThreadOf() { this->Stop(); }

  bool Process(const workerdata& in, workerdata& out) override {
    ProcessPhysicsItem(*m_Octree, m_StepSeconds, in);
    out = in;
    return true;
  }

  // Set by the game thread before each pass, read by the worker during it.
  float m_StepSeconds = 0;
  const octree* m_Octree = nullptr;
};

using GKPhysicsWorkerThread = GKPhysicsWorkerThreadOf<8192>;

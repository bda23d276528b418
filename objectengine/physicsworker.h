#pragma once
// The physics workers: worker threads that run the narrow-phase tests of the
// collision pass while the game thread waits for them. The game thread deals
// each worker its pairs through the input ring, sets the step length, signals
// and waits; the worker leaves each item in its output ring with its record
// filled, and the game thread applies the responses.
#include <cstdint>
#include <vector>

#include "gk/gkworkerthread.h"
#include "objectengine/collisionrecord.h"

class Object;

// One pair to test: its record and the pair's place in the worker's list of
// the pairs dealt to it in this pass.
struct workerdata {
  CollisionRecord* record = nullptr;
  uint64_t pair = 0;
};
static_assert(sizeof(workerdata) == 16, "a work item is a record and a pair");

// The two objects of a candidate pair as they were dealt. They stay in
// memory until the pass ends, whatever the responses' callbacks do to the
// octree's pairs.
struct DealtPair {
  Object* a = nullptr;
  Object* b = nullptr;
};

void ProcessPhysicsItem(const std::vector<DealtPair>& pairs, float stepSeconds, const workerdata& item);

// The ring size is a parameter so that a small ring can be made to overflow.
template <uint32_t RingSize>
class GKPhysicsWorkerThreadOf : public GKWorkerThread<workerdata, workerdata, RingSize> {
 public:
  // Room for a full ring: dealing allocates nothing.
  GKPhysicsWorkerThreadOf() { m_Pairs.reserve(RingSize); }
  ~GKPhysicsWorkerThreadOf() { this->Stop(); }

  bool Process(const workerdata& in, workerdata& out) override {
    ProcessPhysicsItem(m_Pairs, m_StepSeconds, in);
    out = in;
    return true;
  }

  // Written by the game thread before each pass, read by the worker during
  // it: the step length and the pairs dealt.
  float m_StepSeconds = 0;
  std::vector<DealtPair> m_Pairs;
};

using GKPhysicsWorkerThread = GKPhysicsWorkerThreadOf<8192>;

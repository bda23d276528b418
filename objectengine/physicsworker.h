#pragma once
// The physics workers: worker threads that run the narrow-phase tests of the
// collision pass, and the steps of objects that step alone, beside the game
// thread. The game thread deals each worker its items through the input
// ring, signalling as it goes, so that a worker starts while the pass is
// still finding pairs; it then waits until every item dealt in the batch
// has come back through the output ring.
//
// A worker never reads an object during the collision pass: the game thread
// copies what a test needs into the pair's record when it deals the pair
// (collidepair.h, dealtobjects.h). During a batch of steps it steps only the objects dealt
// to it, each of which reads and writes itself alone, while the game thread
// waits for the batch.
#include <cstdint>
#include <vector>

#include "gk/gkworkerthread.h"
#include "objectengine/collisionrecord.h"

class Object;

// One item: a pair to test (its record, and the pair's place in the
// worker's list of the pairs dealt to it in this pass), or, without a
// record, the objects [first, end) of the worker's step batch, packed as
// first + (end << 32).
struct workerdata {
  CollisionRecord* record = nullptr;
  uint64_t pair = 0;
};
static_assert(sizeof(workerdata) == 16, "a work item is a record and a pair");

// The two objects of a candidate pair as they were dealt, and the pair's
// record. Only the game thread reads these: they stay in memory until the
// pass ends, whatever the responses' callbacks do to the octree's pairs.
// A pair whose copies fail the bounding test is passed over: it keeps its
// turn among the worker's pairs, without a record, and is tested only if
// one of its objects changed after it was copied.
struct DealtPair {
  Object* a = nullptr;
  Object* b = nullptr;
  CollisionRecord* record = nullptr;  // null: passed over
  const DealtObject* dealt[2] = {};
};

// Objects that step alone, dealt to the workers in ranges: remote objects
// are predicted, local ones simulated, and each is given the step's time.
// What a step leaves to the game thread is noted in the object's flag:
// kStepMoved, the object left its octree cells; kStepHuge, it stands at a
// huge position.
struct StepBatch {
  Object* const* objects = nullptr;
  uint8_t* flags = nullptr;
  int32_t now = 0;
  bool local = false;
};
constexpr uint8_t kStepMoved = 1;
constexpr uint8_t kStepHuge = 2;

inline workerdata StepRange(uint32_t first, uint32_t end) {
  return {nullptr, static_cast<uint64_t>(first) | static_cast<uint64_t>(end) << 32};
}
void ProcessPhysicsItem(const StepBatch* batch, const workerdata& item);

// The ring size is a parameter so that a small ring can be made to overflow.
template <uint32_t RingSize>
class GKPhysicsWorkerThreadOf : public GKWorkerThread<workerdata, workerdata, RingSize> {
 public:
  // Items one batch may hold: what the ring holds when nothing is taken
  // out meanwhile, so that whether a pair goes to the worker or is tested
  // at once does not depend on how fast the worker is.
  static constexpr uint32_t kBatchCapacity = RingSize - 1;
  // A worker that has run out of items is woken again after this many new
  // ones (and at the end of the batch), not for each.
  static constexpr uint32_t kSignalEvery = 128;

  // Room for a full ring: dealing allocates nothing.
  GKPhysicsWorkerThreadOf() { m_Pairs.reserve(kBatchCapacity); }
  ~GKPhysicsWorkerThreadOf() { this->Stop(); }

  bool Process(const workerdata& in, workerdata& out) override {
    ProcessPhysicsItem(m_Batch, in);
    out = in;
    return true;
  }

  // ---- game thread ----
  // Starts a batch; the output ring of the one before has been emptied.
  void BeginBatch() {
    m_Dealt = 0;
    m_PassedOver = 0;
    m_Signalled = 0;
  }
  // Queues the item and wakes the worker when it is due; false, with
  // nothing queued, once the batch holds kBatchCapacity items.
  bool Deal(const workerdata& item) {
    if (m_Dealt >= kBatchCapacity || !this->PushInput(item)) return false;
    ++m_Dealt;
    if (m_Dealt == 1 || m_Dealt - m_Signalled >= kSignalEvery) Signal();
    return true;
  }
  uint32_t Dealt() const { return m_Dealt; }
  // A pair of the worker's turn that needs no test: it counts toward the
  // batch's capacity as a dealt one does, so that which pairs are tested
  // at once when a batch is full does not depend on the bounding tests.
  void PassOver() { ++m_PassedOver; }
  uint32_t Taken() const { return m_Dealt + m_PassedOver; }
  // The last items dealt are woken for.
  void EndBatch() {
    if (m_Signalled != m_Dealt) Signal();
  }
  // Waits without a time limit until every item dealt in the batch is in
  // the output ring. The done event only says that the worker ran out of
  // items at some point, perhaps before the last were dealt: the count of
  // outputs decides, and the event is waited for again while it is short.
  void WaitBatch() {
    while (Outputs() < m_Dealt) {
      this->doneEvent.Wait();
      this->doneEvent.Reset();
    }
  }

  // Written by the game thread before the items that use it are dealt, read
  // by the worker for them: the step length (kept for the callers that ask)
  // and the current step batch.
  float m_StepSeconds = 0;
  const StepBatch* m_Batch = nullptr;
  // The pairs dealt in this pass, in the order dealt; the game thread's own.
  std::vector<DealtPair> m_Pairs;

 private:
  void Signal() {
    m_Signalled = m_Dealt;
    this->SignalWork();
  }
  uint32_t Outputs() const {
    return (this->outWrite.load(std::memory_order_acquire) - this->outRead.load(std::memory_order_relaxed)) &
           this->outMask;
  }
  uint32_t m_Dealt = 0;
  uint32_t m_PassedOver = 0;
  uint32_t m_Signalled = 0;
};

using GKPhysicsWorkerThread = GKPhysicsWorkerThreadOf<8192>;

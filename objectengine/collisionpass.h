#pragma once
// The collision pass, the first half of every engine step: the octree's
// candidate pairs in pair order, each through the pair filter, then tested
// and answered inline, or dealt round robin to the physics workers, which
// test while the game thread waits; their responses are applied afterwards,
// worker by worker. A template over the worker type so that workers with a
// small ring can show what a full ring does.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "objectengine/collidepair.h"
#include "objectengine/collisionfilter.h"
#include "objectengine/collisionresponse.h"
#include "objectengine/oe.h"
#include "objectengine/physicsworker.h"
#include "objects/object.h"

// The core to pin the next physics worker to, or -1 when the processor
// rotation has none the process may use.
int NextPhysicsCore();

// Starts count workers (count ≥ 1), each pinned best effort.
template <class Worker>
std::unique_ptr<Worker[]> StartPhysicsWorkers(int count, float stepSeconds) {
  std::unique_ptr<Worker[]> workers(new Worker[count]);
  for (int i = 0; i < count; ++i) {
    workers[i].m_StepSeconds = stepSeconds;
    workers[i].Start(NextPhysicsCore());
  }
  return workers;
}

namespace collisionpass {

inline CollisionRecord* TakeRecord(ObjectEngine& engine) {
  if (engine.m_SpareRecords.empty()) return CollisionRecord::Allocate();
  CollisionRecord* record = engine.m_SpareRecords.back();
  engine.m_SpareRecords.pop_back();
  return record;
}

}  // namespace collisionpass

// One collision pass; workers may be null when count is below 1.
template <class Worker>
void RunCollisionPass(ObjectEngine& engine, Worker* workers, int count) {
  engine.m_DeferRemoves = 1;
  engine.m_DeferAdds = 1;
  octree& tree = engine.m_Octree;
  const float dt = engine.m_StepSeconds;
  if (!workers) count = 0;
  for (int i = 0; i < count; ++i) workers[i].m_Pairs.clear();

  // The pairs in key order: those there at the start, sorted once, merged
  // with those added while the pass runs (an object that left the world
  // loses its pairs; a callback may move something) that come after the
  // pair in hand. A pair is taken as it stands when its turn comes, and
  // skipped when it is gone by then.
  std::vector<uint64_t>& order = engine.m_PassOrder;
  order.clear();
  tree.pairs.AppendKeys(order);
  std::sort(order.begin(), order.end());
  std::vector<uint64_t> added;
  std::set<uint64_t> later;
  tree.pairs.m_AddedKeys = &added;
  struct StopTracking {
    OctreePairTable& pairs;
    ~StopTracking() { pairs.m_AddedKeys = nullptr; }
  } stopTracking{tree.pairs};
  int next = 0;
  size_t at = 0;
  bool started = false;
  uint64_t key = 0;
  for (;;) {
    for (uint64_t k : added) {
      if (!started || k > key) later.insert(k);
    }
    added.clear();
    while (at < order.size() && started && order[at] <= key) ++at;
    const bool fromOrder = at < order.size();
    const bool fromLater = !later.empty();
    if (!fromOrder && !fromLater) break;
    if (fromOrder && (!fromLater || order[at] <= *later.begin())) {
      key = order[at++];
    } else {
      key = *later.begin();
    }
    while (!later.empty() && *later.begin() <= key) later.erase(later.begin());
    started = true;
    const OctreePair* found = tree.pairs.Find(key);
    if (!found) continue;
    const OctreePair pair = *found;
    Object* a = pair.first->object;
    Object* b = pair.second->object;
    if (!a->valid) {
      tree.Remove(pair.first);
    } else if (!b->valid) {
      tree.Remove(pair.second);
    } else if (ShouldCollide(a, b)) {
      if (count < 1) {
        CollidePairInline(a, b, dt);
      } else {
        // Workers only read objects: the caches they need are made here.
        a->GetRotationMatrix();
        b->GetRotationMatrix();
        Worker& worker = workers[next];
        CollisionRecord* record = collisionpass::TakeRecord(engine);
        if (worker.PushInput({record, worker.m_Pairs.size()})) {
          worker.m_Pairs.push_back({a, b});
        } else {
          engine.m_SpareRecords.push_back(record);
          CollidePairInline(a, b, dt);
        }
        next = next + 1 < count ? next + 1 : 0;
      }
    }
  }

  if (count > 0) {
    for (int i = 0; i < count; ++i) {
      workers[i].m_StepSeconds = dt;
      workers[i].SignalWork();
    }
    for (int i = 0; i < count; ++i) workers[i].WaitDone();
    for (int i = 0; i < count; ++i) {
      workerdata item;
      while (workers[i].PopOutput(item)) {
        CollisionRecord* record = item.record;
        if (item.pair < workers[i].m_Pairs.size() && record->timeOfImpact < 1.0f && !record->contacts.Empty()) {
          const DealtPair& pair = workers[i].m_Pairs[item.pair];
          ApplyCollisionResponse(pair.a, pair.b, dt, *record);
        }
        engine.m_SpareRecords.push_back(record);
      }
    }
  }

  engine.ProcessDeferredAdds();
  engine.ProcessDeferredRemoves(true);
}

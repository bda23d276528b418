#pragma once
// The collision pass, the first half of every engine step: the octree's
// candidate pairs in pair order, each through the pair filter, then tested
// and answered inline, or dealt round robin to the physics workers, which
// test while the game thread goes on finding pairs; their responses are
// applied once every test is in, worker by worker. A template over the
// worker type so that workers with a small ring can show what a full ring
// does.
//
// The workers' tests give what tests of the objects as the pass left them
// would give (the state after every callback of the pass, before any
// response from a worker): a worker reads only copies of the objects made
// when a pair of each was first dealt, and the pairs of an object that a
// later callback changed are tested again on the game thread before the
// responses. A pair whose copies fail the bounding test that the narrow
// phase starts with (most candidate pairs are far apart) is dealt to no
// worker: it keeps its turn, and is tested with the other pairs of an
// object that changed.
#include <algorithm>
#include <cstdint>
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

// The entry's object as the workers see it in this pass, copied at its
// first deal. (The slot is checked too: another engine's pass may have
// stamped the entry with the same number.)
inline const DealtObject* Dealt(ObjectEngine& engine, OctreeEntry* entry, float dt) {
  DealtObjectStore& store = engine.m_DealtObjects;
  if (entry->dealtStamp != engine.m_PassStamp || entry->dealtSlot >= store.Size() ||
      store[entry->dealtSlot].object != entry->object) {
    entry->dealtStamp = engine.m_PassStamp;
    entry->dealtSlot = static_cast<uint32_t>(store.Size());
    DealObject(entry->object, dt, store.Add());
  }
  return &store[entry->dealtSlot];
}

// Asks for what the pass reads of an object before it tests a pair of it
// (its place and motion, whether it is in the world, its line of parents,
// its category and shape, its rotation), which the object keeps together.
inline void PrefetchObject(const Object* object) {
  __builtin_prefetch(&object->position);
  __builtin_prefetch(&object->valid);
  __builtin_prefetch(&object->parent);
  __builtin_prefetch(&object->rotation);
}

inline CollisionRecord* TakeRecord(ObjectEngine& engine) {
  if (engine.m_SpareRecords.empty()) return CollisionRecord::Allocate();
  CollisionRecord* record = engine.m_SpareRecords.back();
  engine.m_SpareRecords.pop_back();
  return record;
}

// The pass's inline test in the engine's own record, so that no pair
// allocates a contact array of its own.
inline bool CollideInline(ObjectEngine& engine, Object* a, Object* b, float dt) {
  if (engine.m_InlineRecordBusy) return CollidePairInline(a, b, dt);
  engine.m_InlineRecordBusy = true;
  struct Hold {
    bool& busy;
    ~Hold() { busy = false; }
  } hold{engine.m_InlineRecordBusy};
  return CollidePairInline(a, b, dt, engine.m_InlineRecord);
}

// Waits until every worker has handed back what was dealt to it and
// empties the output rings.
template <class Worker>
void CollectDealt(Worker* workers, int count) {
  for (int i = 0; i < count; ++i) workers[i].EndBatch();
  for (int i = 0; i < count; ++i) {
    workers[i].WaitBatch();
    workerdata item;
    while (workers[i].PopOutput(item)) {
    }
  }
}

// Files the records of the pass's pairs as spares once the responses are
// in (their results stay in them until the next pass takes them).
template <class Worker>
void FileRecords(ObjectEngine& engine, Worker* workers, int count) {
  for (int i = 0; i < count; ++i) {
    for (const DealtPair& pair : workers[i].m_Pairs) {
      if (pair.record) engine.m_SpareRecords.push_back(pair.record);
    }
  }
}

// Collects the workers' items and files the records when a callback leaves
// the pass by an exception: no worker may still be testing once the pass
// is gone.
template <class Worker>
struct CollectOnUnwind {
  ObjectEngine& engine;
  Worker* workers;
  int count;
  bool collected = false;
  ~CollectOnUnwind() {
    if (!workers) return;
    if (!collected) CollectDealt(workers, count);
    FileRecords(engine, workers, count);
    for (int i = 0; i < count; ++i) workers[i].m_Pairs.clear();
  }
};

}  // namespace collisionpass

// One collision pass; workers may be null when count is below 1.
template <class Worker>
void RunCollisionPass(ObjectEngine& engine, Worker* workers, int count) {
  engine.m_DeferRemoves = 1;
  engine.m_DeferAdds = 1;
  octree& tree = engine.m_Octree;
  const float dt = engine.m_StepSeconds;
  if (!workers) count = 0;
  for (int i = 0; i < count; ++i) {
    workers[i].m_Pairs.clear();
    workers[i].m_StepSeconds = dt;
    workers[i].BeginBatch();
  }
  // Every pass copies its objects afresh (0 is no pass's number).
  engine.m_PassStamp = engine.m_PassStamp == INT32_MAX ? 1 : engine.m_PassStamp + 1;
  engine.m_DealtObjects.Clear();

  // The pairs in key order, with their entries: those there at the start
  // (the last pass's, with those changed since merged in), merged with
  // those added while the pass runs (an object that left the world loses
  // its pairs; a callback may move something) that come after the pair in
  // hand. A pair is taken as it stands when its turn comes, and skipped
  // when it is gone by then: the copy in the order tells, unless the pair
  // was erased or given other entries since the pass began.
  using KeyedPair = OctreePairTable::KeyedPair;
  std::vector<KeyedPair>& order = engine.m_PassOrder;
  std::vector<KeyedPair>& walked = engine.m_PassWalked;
  tree.pairs.TakeOrder(order);
  walked.clear();
  std::vector<uint64_t> added, changedKeys;
  std::set<uint64_t> later, changed;
  tree.pairs.m_AddedKeys = &added;
  tree.pairs.m_ChangedKeys = &changedKeys;
  struct StopTracking {
    OctreePairTable& pairs;
    ~StopTracking() {
      pairs.m_AddedKeys = nullptr;
      pairs.m_ChangedKeys = nullptr;
    }
  } stopTracking{tree.pairs};
  collisionpass::CollectOnUnwind<Worker> stopWorkers{engine, count > 0 ? workers : nullptr, count};
  // How many pairs ahead of the walk their entries are asked for, then
  // what the pass reads of their objects: each step needs the memory the
  // one before asked for.
  constexpr size_t kEntriesAhead = 12;
  constexpr size_t kObjectsAhead = 6;
  int next = 0;
  size_t at = 0;
  bool started = false;
  uint64_t key = 0;
  for (;;) {
    for (uint64_t k : added) {
      if (!started || k > key) later.insert(k);
    }
    added.clear();
    for (uint64_t k : changedKeys) {
      if (!started || k > key) changed.insert(k);
    }
    changedKeys.clear();
    while (at < order.size() && started && order[at].first <= key) ++at;
    const bool fromOrder = at < order.size();
    const bool fromLater = !later.empty();
    if (!fromOrder && !fromLater) break;
    const bool inOrder = fromOrder && (!fromLater || order[at].first <= *later.begin());
    const OctreePair* copy = inOrder ? &order[at].second : nullptr;
    key = inOrder ? order[at++].first : *later.begin();
    if (at + kEntriesAhead < order.size()) {
      __builtin_prefetch(order[at + kEntriesAhead].second.first);
      __builtin_prefetch(order[at + kEntriesAhead].second.second);
    }
    if (at + kObjectsAhead < order.size()) {
      // A copy of a pair changed since may name an entry that is gone.
      const KeyedPair& ahead = order[at + kObjectsAhead];
      const OctreePair* pair = changed.empty() ? &ahead.second : tree.pairs.Find(ahead.first);
      if (pair) {
        collisionpass::PrefetchObject(pair->first->object);
        collisionpass::PrefetchObject(pair->second->object);
      }
    }
    while (!later.empty() && *later.begin() <= key) later.erase(later.begin());
    bool lookUp = !copy;
    while (!changed.empty() && *changed.begin() <= key) {
      lookUp = lookUp || *changed.begin() == key;
      changed.erase(changed.begin());
    }
    started = true;
    const OctreePair* found = lookUp ? tree.pairs.Find(key) : copy;
    if (!found) continue;
    if (inOrder) walked.emplace_back(key, *found);
    const OctreePair pair = *found;
    Object* a = pair.first->object;
    Object* b = pair.second->object;
    if (!a->valid) {
      tree.Remove(pair.first);
    } else if (!b->valid) {
      tree.Remove(pair.second);
    } else if (ShouldCollide(a, b)) {
      if (count < 1) {
        collisionpass::CollideInline(engine, a, b, dt);
      } else {
        // The caches are made here, as a test on the game thread would.
        a->GetRotationMatrix();
        b->GetRotationMatrix();
        Worker& worker = workers[next];
        if (worker.Taken() < Worker::kBatchCapacity) {
          const DealtObject* first = collisionpass::Dealt(engine, pair.first, dt);
          const DealtObject* second = collisionpass::Dealt(engine, pair.second, dt);
          if (DealtPairMayMeet(*first, *second)) {
            CollisionRecord* record = collisionpass::TakeRecord(engine);
            record->dealt[0] = first;
            record->dealt[1] = second;
            worker.m_Pairs.push_back({a, b, record, {first, second}});
            worker.Deal({record, worker.m_Pairs.size() - 1});
          } else {
            worker.m_Pairs.push_back({a, b, nullptr, {first, second}});
            worker.PassOver();
          }
        } else {
          // The record a dealt pair would have taken waits among the
          // spares for the next pass.
          engine.m_SpareRecords.push_back(collisionpass::TakeRecord(engine));
          collisionpass::CollideInline(engine, a, b, dt);
        }
        next = next + 1 < count ? next + 1 : 0;
      }
    }
  }

  tree.pairs.KeepOrder(walked);

  if (count > 0) {
    collisionpass::CollectDealt(workers, count);
    stopWorkers.collected = true;
    // Every callback of the dealing is over: a pair of an object that
    // changed after it was dealt is tested again as it stands now.
    DealtObjectStore& dealt = engine.m_DealtObjects;
    for (size_t i = 0; i < dealt.Size(); ++i) dealt[i].stale = !DealtObjectIsCurrent(dt, dealt[i]);
    for (int i = 0; i < count; ++i) {
      for (DealtPair& pair : workers[i].m_Pairs) {
        if (!pair.dealt[0]->stale && !pair.dealt[1]->stale) continue;
        // None of the pass's records is a spare yet.
        if (!pair.record) pair.record = collisionpass::TakeRecord(engine);
        CollidePairReadOnly(pair.a, pair.b, dt, *pair.record);
      }
    }
    for (int i = 0; i < count; ++i) {
      for (const DealtPair& pair : workers[i].m_Pairs) {
        if (!pair.record) continue;
        const CollisionRecord& record = *pair.record;
        if (record.timeOfImpact < 1.0f && !record.contacts.Empty()) ApplyCollisionResponse(pair.a, pair.b, dt, record);
      }
    }
    collisionpass::FileRecords(engine, workers, count);
    stopWorkers.workers = nullptr;
  }

  engine.ProcessDeferredAdds();
  engine.ProcessDeferredRemoves(true);
}

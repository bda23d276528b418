// The object engine's collision pass and its physics workers, and the pool
// of collision records.
#include <algorithm>
#include <new>
#include <vector>

#include "gk/cputopology.h"
#include "gk/gamelog.h"
#include "gk/gkfreelist.h"
#include "objectengine/collisionpass.h"
#include "objects/object.h"

CollisionRecord* CollisionRecord::Allocate() { return new (GKFreeList<CollisionRecord>::Allocate()) CollisionRecord; }

void CollisionRecord::Free(CollisionRecord* record) {
  if (!record) return;
  record->~CollisionRecord();
  GKFreeList<CollisionRecord>::Release(record);
}

void ProcessPhysicsItem(const StepBatch* batch, const workerdata& item) {
  if (item.record) {
    TestDealtPair(*item.record);
    return;
  }
  if (!batch) return;
  const auto first = static_cast<uint32_t>(item.pair);
  const auto end = static_cast<uint32_t>(item.pair >> 32);
  for (uint32_t i = first; i < end; ++i) {
    Object* object = batch->objects[i];
    // The octree is the game thread's: the step only notes a move, and the
    // game thread makes it when the object left its cells.
    object->octreeMoveHeld = 1;
    if (batch->local) {
      object->Simulate();
    } else {
      object->Predict();
    }
    object->octreeMoveHeld = 0;
    uint8_t flags = 0;
    if (object->octreeMovePending) {
      object->octreeMovePending = 0;
      if (!octree::StillFits(object->octreeNode)) flags |= kStepMoved;
    }
    object->time = batch->now;
    if (IsHugePosition(object->position)) flags |= kStepHuge;
    batch->flags[i] = flags;
  }
}

void ObjectEngine::StepRun(bool local, int32_t now) {
  std::vector<Object*>& run = m_StepRun;
  const size_t n = run.size();
  const size_t threads = std::min(static_cast<size_t>(m_NumWorkers) + 1, n / kStepsPerThread);
  if (threads < 2) {
    for (Object* object : run) StepObject(object, local, now);
    run.clear();
    return;
  }
  m_StepFlags.assign(n, 0);
  const StepBatch batch{run.data(), m_StepFlags.data(), now, local};
  auto range = [&](size_t part) {
    return StepRange(static_cast<uint32_t>(n * part / threads), static_cast<uint32_t>(n * (part + 1) / threads));
  };
  // The workers take the first parts, the game thread the last.
  const int helpers = static_cast<int>(threads - 1);
  for (int i = 0; i < helpers; ++i) {
    GKPhysicsWorkerThread& worker = m_Workers[i];
    worker.m_Batch = &batch;
    worker.BeginBatch();
    worker.Deal(range(static_cast<size_t>(i)));
    worker.EndBatch();
  }
  ProcessPhysicsItem(&batch, range(threads - 1));
  for (int i = 0; i < helpers; ++i) {
    GKPhysicsWorkerThread& worker = m_Workers[i];
    worker.WaitBatch();
    workerdata item;
    while (worker.PopOutput(item)) {
    }
    worker.m_Batch = nullptr;
  }
  // In step order, what each step left to this thread; objects that stayed
  // in their cells at a sane position are not touched again. The next
  // object to move is asked for while one moves.
  size_t nextMove = 0;
  auto askAhead = [&](size_t after) {
    nextMove = std::max(nextMove, after + 1);
    while (nextMove < n && !(m_StepFlags[nextMove] & kStepMoved)) ++nextMove;
    if (nextMove < n) octree::PrefetchMove(run[nextMove]->octreeNode);
  };
  for (size_t i = 0; i < n; ++i) {
    const uint8_t flags = m_StepFlags[i];
    if (!flags) continue;
    Object* object = run[i];
    if ((flags & kStepMoved) && nextMove <= i) askAhead(i);
    if ((flags & kStepMoved) && g_object_engine) g_object_engine->m_Octree.UpdateObject(&object->octreeNode);
    if (flags & kStepHuge) RemoveIfHuge(object);
  }
  run.clear();
}

int NextPhysicsCore() {
  const int core = NextCpuCore();
  if (core < 0 || core >= 64 || !(g_process_affinity_mask >> core & 1)) return -1;
  return core;
}

void ObjectEngine::Interact() {
  m_InCollisionPass = true;
  RunCollisionPass(*this, m_Workers.get(), m_NumWorkers);
  m_InCollisionPass = false;
  if (m_WorkerCountPending) {
    m_WorkerCountPending = false;
    SetNumWorkerThreads(m_PendingWorkerCount);
  }
}

void ObjectEngine::SetNumWorkerThreads(int count) {
  if (m_InCollisionPass) {
    // The pass still holds the workers it dealt to.
    m_WorkerCountPending = true;
    m_PendingWorkerCount = count;
    return;
  }
  // The old workers' threads end before their memory goes.
  m_Workers.reset();
  m_NumWorkers = 0;
  if (count < 1) return;
  if (count > kMaxPhysicsWorkers) {
    LogPrintf(g_game_log, "SetNumWorkerThreads: %d physics workers asked for, %d started\n", count, kMaxPhysicsWorkers);
    count = kMaxPhysicsWorkers;
  }
  m_Workers = StartPhysicsWorkers<GKPhysicsWorkerThread>(count, m_StepSeconds);
  m_NumWorkers = count;
}

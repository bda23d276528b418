// The object engine's collision pass and its physics workers, and the pool
// of collision records.
#include <new>

#include "gk/cputopology.h"
#include "gk/gamelog.h"
#include "gk/gkfreelist.h"
#include "objectengine/collisionpass.h"

CollisionRecord* CollisionRecord::Allocate() { return new (GKFreeList<CollisionRecord>::Allocate()) CollisionRecord; }

void CollisionRecord::Free(CollisionRecord* record) {
  if (!record) return;
  record->~CollisionRecord();
  GKFreeList<CollisionRecord>::Release(record);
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

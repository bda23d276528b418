/*
 * Runs shadow recording on worker threads. The first worker records the whole pass into the
 * secondary proxy, and from within that pass RecordShadowCascades hands cascades 1 to 3 to the
 * second group, each recording into its own proxy.
 */
#include "gk/supervisor/shadowworkers.h"

#include <cstdio>

#include "gk/cputopology.h"
#include "gk/supervisor/gkgl_proxy.h"
#include "gk/supervisor/supervisor.h"
#include "gk/wincore.h"

void GKShadowMapWorkerThread::OnStart() { SetThreadName("Shadow Thread"); }

bool GKShadowMapWorkerThread::Process(const shadowdata& item, int32_t& /*result*/) {
  Supervisor* supervisor = item.supervisor;
  GKGL_Proxy* proxy = supervisor ? supervisor->SecondaryProxy() : nullptr;
  if (!proxy) return false;
  proxy->EnterRecordLock();
  Float3 eye, forward, up;
  // The camera comes from the proxy, not from the supervisor, whose game thread is already
  // recording the rest of the frame.
  proxy->GetLookAt(0, &eye, &forward, &up);
  RecordShadowCascades(supervisor, proxy, eye, forward);
  proxy->Flush();
  return false;
}

void GKShadowMapWorker2Thread::OnStart() {
  const int32_t number = nameCounter ? nameCounter->fetch_add(1) : 0;
  char name[32];
  std::snprintf(name, sizeof name, "Shadow Thread %d", number);
  SetThreadName(name);
}

bool GKShadowMapWorker2Thread::Process(const shadowdata& item, int32_t& /*result*/) {
  Supervisor* supervisor = item.supervisor;
  const int32_t cascade = job.cascade;
  // Cascade 0 is never handed on, and the index below needs 1 to 3.
  if (!supervisor || cascade < 1 || cascade > 3) return false;
  GKGL_Proxy* proxy = supervisor->ShadowProxy(cascade - 1);
  if (!proxy) return false;
  proxy->EnterRecordLock();
  RenderCascadeInViewport(supervisor, proxy, job.light, cascade, job.eye, job.forward, job.distances, job.radii);
  proxy->Flush();
  return false;
}

ShadowWorkers::ShadowWorkers() {
  // Set before any thread starts, because OnStart reads it.
  for (GKShadowMapWorker2Thread& worker : second) worker.nameCounter = &m_nameCounter;
}

void ShadowWorkers::Start() {
  if (m_started) return;
  m_started = true;
  // The cascade workers start first, as the first worker may give them jobs at once.
  for (GKShadowMapWorker2Thread& worker : second) worker.Start(-1);
  first.Start(NextCpuCore());
}

void ShadowWorkers::Stop() {
  first.Stop();
  for (GKShadowMapWorker2Thread& worker : second) worker.Stop();
  m_started = false;
}

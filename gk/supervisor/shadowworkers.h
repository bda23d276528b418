#pragma once
// The shadow worker threads. The first ("Shadow Thread", pinned to a core)
// records cascade 0 into the supervisor's secondary proxy and hands cascades
// 1-3 to the three others ("Shadow Thread 0" to "2"), each recording into its
// own shadow proxy, and waits for them before it ends its recording. The
// main stream replays the secondary proxy, which replays the shadow proxies,
// in place.
#include <atomic>
#include <cstdint>

#include "gk/gkworkerthread.h"
#include "gk/supervisor/shadowmaps.h"

class GKGL_Proxy;
class Supervisor;

struct shadowdata {
  Supervisor* supervisor = nullptr;
};

using ShadowWorkerBase = GKWorkerThread<shadowdata, int32_t, 4096>;

class GKShadowMapWorkerThread : public ShadowWorkerBase {
 public:
  ~GKShadowMapWorkerThread() { Stop(); }
  void OnStart() override;
  bool Process(const shadowdata& item, int32_t& result) override;
};

class GKShadowMapWorker2Thread : public ShadowWorkerBase {
 public:
  ~GKShadowMapWorker2Thread() { Stop(); }
  void OnStart() override;
  bool Process(const shadowdata& item, int32_t& result) override;

  // Set by the first worker before it signals this one.
  CascadeJob job;
  // Numbers the three threads' names in the order they start.
  std::atomic<int32_t>* nameCounter = nullptr;
};

// The four workers of one supervisor.
class ShadowWorkers {
 public:
  ShadowWorkers();
  ~ShadowWorkers() { Stop(); }
  ShadowWorkers(const ShadowWorkers&) = delete;
  ShadowWorkers& operator=(const ShadowWorkers&) = delete;

  // Starts the three second-kind threads, then the first, pinned to the
  // core NextCpuCore hands out; once only.
  void Start();
  // The first worker before the three it waits for; each joined.
  void Stop();
  bool Started() const { return m_started; }

  GKShadowMapWorkerThread first;
  GKShadowMapWorker2Thread second[3];

 private:
  std::atomic<int32_t> m_nameCounter{0};
  bool m_started = false;
};

// Stand-ins for the collision pass and its physics workers, which are built
// with the octree: the pass finds no pairs and only applies what the step
// queued, and no worker thread is started.
#include "objectengine/oe.h"

void ObjectEngine::Interact() {
  m_DeferRemoves = 1;
  m_DeferAdds = 1;
  ProcessDeferredAdds();
  ProcessDeferredRemoves(true);
}

void ObjectEngine::SetNumWorkerThreads(int count) { m_NumWorkers = count; }

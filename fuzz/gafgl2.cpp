// The gafgl2 mesh reader: any input gives meshes whose every index names a
// vertex of its part, or nothing; no read leaves the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/meshcheck.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/supervisor/supervisor.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so no textures or buffers
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadGKMeshesFromMemory("a", "fuzz.dfs", data, size, kesfuzz::CheckAndReleaseMesh);
  return 0;
}

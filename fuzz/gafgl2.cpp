// The gafgl2 mesh reader: any input gives meshes whose every index names a
// vertex of its part, or nothing; no read leaves the input.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/supervisor/supervisor.h"

namespace {

void Check(const MeshPartList& parts) {
  for (const MeshPart& part : parts) {
    const GKPrimitive* p = part.prim;
    if (!p->IsIndexed()) continue;
    for (int32_t i = 0; i < p->indexCount; ++i)
      if (p->indices[i] >= p->count) {
        std::fprintf(stderr, "index %d past %d vertices\n", p->indices[i], p->count);
        std::abort();
      }
  }
}

void Take(GKMesh* mesh, const char*) {
  Check(mesh->m_opaqueparts);
  Check(mesh->m_translucentparts);
  mesh->Release();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so no textures or buffers
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadGKMeshesFromMemory("a", "fuzz.dfs", data, size, Take);
  return 0;
}

// The gafgl2 mesh reader: any input gives meshes whose every index names a
// vertex of its part, or nothing; no read leaves the input; and the meshes
// hold at most one primitive's worth of vertices beyond what the file holds.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/meshcheck.h"
#include "gk/scene/gaflimits.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/loadgafgl2.h"
#include "gk/supervisor/supervisor.h"

namespace {

// The vertices of the meshes the input's file gave.
size_t g_vertices = 0;

void CountCheckAndRelease(GKMesh* mesh, const char* name) {
  for (const MeshPartList* parts : {&mesh->m_opaqueparts, &mesh->m_translucentparts})
    for (const MeshPart& part : *parts) g_vertices += part.prim->count > 0 ? static_cast<size_t>(part.prim->count) : 0;
  kesfuzz::CheckAndReleaseMesh(mesh, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  new Supervisor;  // published as g_supervisor; no driver, so no textures or buffers
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_vertices = 0;
  LoadGKMeshesFromMemory("a", "fuzz.dfs", data, size, CountCheckAndRelease);
  if (g_vertices > kGafMaxVertices + size / 4)
    kesfuzz::Fault("gafgl2: %zu vertices made from a file of %zu bytes", g_vertices, size);
  return 0;
}

#pragma once
// What the mesh readers' targets check of every mesh they are handed: each
// index names a vertex of its part. The mesh is released afterwards.
#include <cstdio>
#include <cstdlib>

#include "gk/scene/gkmesh.h"

namespace kesfuzz {

inline void CheckMeshParts(const MeshPartList& parts) {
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

// A loader callback: checks the mesh and gives its reference back.
inline void CheckAndReleaseMesh(GKMesh* mesh, const char*) {
  CheckMeshParts(mesh->m_opaqueparts);
  CheckMeshParts(mesh->m_translucentparts);
  mesh->Release();
}

}  // namespace kesfuzz

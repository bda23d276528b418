#pragma once
// What the mesh readers' targets check of every mesh they are handed: each
// index names a vertex of its part. The mesh is released afterwards.
#include <cstdio>
#include <cstdlib>

#include "fuzz/support/fuzzsupport.h"
#include "gk/scene/gkmesh.h"

namespace kesfuzz {

inline void CheckMeshParts(const MeshPartList& parts) {
  for (const MeshPart& part : parts) {
    const GKPrimitive* p = part.prim;
    if (!p->IsIndexed()) continue;
    for (int32_t i = 0; i < p->indexCount; ++i)
      if (p->indices[i] >= p->count) {
        Fault("mesh: index %d past %d vertices", p->indices[i], p->count);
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

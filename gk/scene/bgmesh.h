#pragma once
// A mesh of the mesh registry shown as part of a sector background ("Mesh"
// elements). Without a mesh it draws nothing.
#include "gk/scene/bgbody.h"

class GKMesh;

class BGMesh : public BGBody {
 public:
  // Takes over one reference of mesh, which may be null.
  explicit BGMesh(GKMesh* mesh) : m_mesh(mesh) {}
  ~BGMesh() override;

  // Both passes; culled by the mesh's bounding radius.
  void Render(GKGL* gl, int pass) override;

  GKMesh* m_mesh = nullptr;
};

#pragma once
// A drawable mesh: parts of geometry, each with a material, and the named
// sub-objects (nodes) its file places. Stand-in until the scene objects are
// built: the part lists, the first-level nodes, the bounding radius and the
// reference count.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkprimitive.h"

// A sub-object of a mesh: a named place with a description text, such as
// the marker of an effect to run there.
struct GKMeshNode {
  std::string name;
  Float3 position;
  Quat orientation;
  uint32_t flags = 0;
  std::string description;
};

struct GKMeshPart {
  SuperMaterial* material = nullptr;
  GKPrimitive* primitive = nullptr;
  // The driver buffers a vertex program's effect builds for the part; null
  // until built.
  GKGLVB* vb = nullptr;
  GKGLIB* ib = nullptr;
};

class GKMesh {
 public:
  GKMesh() = default;
  GKMesh(const GKMesh&) = delete;
  GKMesh& operator=(const GKMesh&) = delete;

  // The mesh owns the part's primitive and one reference on its material.
  void AddPart(const GKMeshPart& part) {
    if (part.material && (part.material->flags & 1))
      m_translucent.push_back(part);
    else
      m_opaque.push_back(part);
  }
  void AddRef() { ++m_references; }
  void Release() {
    if (--m_references < 1) delete this;
  }

  const std::vector<GKMeshPart>& Opaque() const { return m_opaque; }
  const std::vector<GKMeshPart>& Translucent() const { return m_translucent; }

  float m_radius = 0;
  float m_radiusSquared = 0;
  // The first-level nodes, in file order.
  std::vector<GKMeshNode> m_nodes;

 private:
  ~GKMesh() {
    for (auto* list : {&m_opaque, &m_translucent})
      for (GKMeshPart& p : *list) {
        if (p.primitive) p.primitive->FreeData();
        delete p.primitive;
        if (!p.material) continue;
        if (g_supervisor)
          g_supervisor->ReleaseMaterial(p.material);
        else if (--p.material->references < 1)
          delete p.material;
      }
  }

  int32_t m_references = 1;
  std::vector<GKMeshPart> m_opaque, m_translucent;
};

#pragma once
// The shared, reference-counted geometry of a model: its parts (a triangle
// primitive each, with its material, effect material and driver buffers),
// its bounding radius and the attachment points its file defines.
//
// An instance is a per-model copy made for a material suffix: its parts
// copy the base parts' primitive headers (the arrays stay the base's) and
// draw with the base parts' buffers; only the effect materials differ.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "include/gkprimitive.h"

class GKGL;
class GKGLVB;
class GKGLIB;
class FXMaterial;
struct SuperMaterial;

// A named place on a mesh: a sub-mesh (type 1), an effect (type 4), or a
// point other readers give meaning to.
struct MeshAttachment {
  std::string name;
  Float3 position;
  Quat orientation;  // (0, 0, 0, 1) unless the file gives one
  int32_t type = 0;
  std::string properties;  // empty when the file gives none
};

// Attachment records are shared between a mesh and its instances.
using MeshAttachmentList = std::vector<std::shared_ptr<MeshAttachment>>;

constexpr int32_t kMeshAttachmentSubMesh = 1;
constexpr int32_t kMeshAttachmentEffect = 4;

// Whether the readers of node descriptions (mesh effects, a ship's ports, a
// station's damage effects) take the node: a plain node (type 0) or an
// effect node (type 4). A sub-mesh is placed by the mesh object itself, and
// other types belong to other readers.
inline bool IsDescribedNode(const MeshAttachment& node) { return node.type == 0 || node.type == kMeshAttachmentEffect; }

struct MeshPart {
  GKPrimitive* prim = nullptr;  // its material is the part's material
  GKGLVB* vb = nullptr;         // null until built
  GKGLIB* ib = nullptr;
  MeshPart* source = nullptr;  // an instance part's base part, whose buffers are drawn
  FXMaterial* fxmat = nullptr;  // not owned: effect materials are shared by name
};

// Parts keep their addresses while more are added (render nodes point at them).
using MeshPartList = std::deque<MeshPart>;

class GKMesh {
 public:
  GKMesh() = default;
  GKMesh(const GKMesh&) = delete;
  GKMesh& operator=(const GKMesh&) = delete;

  // Adds a reference and returns the mesh.
  virtual GKMesh* AddRef();
  // A private copy whose effect materials carry the suffix; request is the
  // suffix, optionally followed by ';' and key="value" overrides separated
  // by ';'. Instances are shared through the mesh registry; the caller gets
  // a reference.
  virtual GKMesh* Instance(const char* request);
  // Draws the translucent parts for a pass other than 0, else the opaque ones.
  virtual void Render(GKGL* gl, int32_t pass);
  // Builds every part's driver buffers (an instance has none of its own).
  virtual void CreateBuffers();
  // Frees every part's driver buffers on the render core's current driver.
  virtual void FreeBuffers();
  // Files a part by its material's translucency; with an effect material
  // the primitive takes that material's SuperMaterial. The mesh owns the
  // primitive.
  virtual MeshPart* AddPart(GKPrimitive* prim, GKGLVB* vb, GKGLIB* ib, MeshPart* source, FXMaterial* fxmat);

  // Drops a reference; the last one deletes the mesh.
  void Release();
  int32_t References() const { return m_refcount; }
  bool IsInstance() const { return m_source != nullptr; }

  GKMesh* m_source = nullptr;  // for an instance: the mesh it was made from (one reference held)
  float m_radius = 0;
  float m_radiusSquared = 0;  // kept and copied with the radius
  MeshAttachmentList m_attachments;
  int32_t m_progressive = 0;
  MeshPartList m_opaqueparts;
  MeshPartList m_translucentparts;

 protected:
  virtual ~GKMesh();
  // Builds one part's vertex and index buffers on the current driver.
  void CreatePartBuffers(MeshPart& part);

 private:
  int32_t m_refcount = 1;
};

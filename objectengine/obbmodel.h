#pragma once
// Oriented-box trees over the triangles of a mesh, read from ".obb" files and
// shared by every object of that mesh for the whole run.
#include <cstdint>

#include "gk/gkmatrix.h"
#include "gk/gkvector.h"

struct VfsFile;

struct OBBFace {
  const Float3* v[3];
  Float3 normal;  // unit, or zero for a degenerate face
};

struct OBBNode {
  Float3 axis[3];  // unit axes in model space
  Float3 centre;
  float half[3];              // half-extent along each axis
  OBBNode* first = nullptr;   // null for a leaf
  OBBNode* second = nullptr;  // the other child of an inner node
  OBBFace* face = nullptr;    // the one triangle of a leaf
  float size = 0;             // product of the half-extents

  bool IsLeaf() const { return first == nullptr; }
};

// One block: this header, then the nodes, the faces and the vertices.
struct alignas(16) OBBModel {
  uint32_t numnodes = 0;
  uint32_t numfaces = 0;
  uint32_t numverts = 0;
  OBBNode* nodes = nullptr;  // nodes[0] is the root; null when there are none
  OBBFace* faces = nullptr;
  Float3* verts = nullptr;
  float radiusSquared = 0;
  float radius = 0;
  float volume = -1;  // -1: no mass data
  Float3 centre;
  Float3 moments;   // integrals of x², y², z² over the volume
  Float3 products;  // integrals of xy, yz, xz

  const OBBNode* Root() const { return numnodes ? nodes : nullptr; }

  // Whether any triangle of the model, placed at the pose (rotation rows
  // are the object's axes in world space), comes within radius of the segment.
  static bool IntersectSegment(const OBBModel* model, const Float3& position, const Matrix3& rotation,
                               const Float3& scale, const Float3& start, const Float3& end, float radius);
};

// The cached model for a mesh name (read on first request), the "default"
// model when the mesh has no file, or null.
OBBModel* LoadOBBModel(const char* name);
// One model from an open file; null when the file is not a valid model.
OBBModel* ReadOBBModel(VfsFile* file);
void FreeOBBModel(OBBModel* model);
// Frees every cached model; the next load starts a new cache.
void ClearOBBModelCache();

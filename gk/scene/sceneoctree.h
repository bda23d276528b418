#pragma once
// A loose, growable octree of cubic cells that answers which lights or mesh
// objects may touch a sphere. Each object is linked into the eight cells of
// the 2 x 2 x 2 block, of the smallest cell size that still holds its box,
// that begins at the cell of its box's minimum corner. Nodes and links come
// from per-thread pools, so the steady state allocates nothing.
//
// Game thread only: the result array is shared by every tree.
#include <cstdint>
#include <vector>

#include "gk/gkvector.h"
#include "gk/scene/octreeentry.h"

struct SceneOctreeLink {
  SceneOctreeLink* prev;
  SceneOctreeLink* next;
  SceneOctreeEntry* entry;  // null for a node's own list head
};

struct SceneOctreeNode {
  SceneOctreeNode* child[8];  // index = x bit + 2 y bit + 4 z bit
  SceneOctreeNode* parent;
  SceneOctreeLink links;  // the head of the node's circular list of links
  int32_t childcount;

  bool HasLinks() const { return links.next != &links; }
};

// The shared query result: every QuerySphere appends to it; callers empty it
// before a query.
std::vector<SceneOctreeEntry*>& OctreeResults();
// Makes the shared result array with room for 256 entries.
void InitOctreeResults();

class SceneOctree {
 public:
  static constexpr float kMaxCoordinate = 1e8f;

  SceneOctree();
  ~SceneOctree();
  SceneOctree(const SceneOctree&) = delete;
  SceneOctree& operator=(const SceneOctree&) = delete;

  // Files the entry's object (its position and radius): 1, or 0 when its box
  // lies beyond +-1e8 (logged; the entry then has no cells).
  int Insert(SceneOctreeEntry* entry);
  // Unlinks the entry from its cells and prunes the cells left empty.
  void Remove(SceneOctreeEntry* entry);
  // Refiles the entry when its object's box corner left the first cell;
  // true when it was refiled.
  bool Update(SceneOctreeEntry* entry);
  // Appends to OctreeResults every filed entry whose object sphere meets the
  // sphere (centre, radius), each once; maxDistance > 0 also drops objects
  // whose centre is farther than it. Returns how many were appended.
  int QuerySphere(const Float3& centre, float radius, float maxDistance = 0);
  // Returns every node below node, with their links, to the pools. Entries
  // linked in them lose those cells.
  void FreeChildren(SceneOctreeNode* node);
  // Empties the tree for good: the children and then the root itself.
  void Clear();

  SceneOctreeNode* Root() const { return m_root; }
  float Size() const { return m_size; }
  float Origin() const { return m_origin; }
  int32_t NodeCount() const { return m_nodecount; }
  int32_t InsertCount() const { return m_insertcount; }
  int32_t RemoveCount() const { return m_removecount; }

  // The pooled allocation of nodes and links (exposed for the pool checks).
  static SceneOctreeNode* NewNode(SceneOctreeNode* parent);
  static void FreeNode(SceneOctreeNode* node);

 private:
  void Fit(const Float3& point);
  SceneOctreeNode* Locate(const Float3& point, float entrySize, double* cellCorner, double* cellEdge);
  void Link(SceneOctreeNode* cell, SceneOctreeEntry* entry, int index);
  void FreeLinks(SceneOctreeNode* node);
  void FreeSubtree(SceneOctreeNode* node);
  int Visit(const SceneOctreeNode* node, const double* corner, double size, const Float3& centre, float radius,
            float maxDistance);

  SceneOctreeNode* m_root = nullptr;
  float m_size = 62.625f;
  float m_origin = 0;
  float m_mincellsize = 7.7f;
  int32_t m_nodecount = 1;
  int32_t m_stamp = 0;
  int32_t m_insertcount = 0;
  int32_t m_removecount = 0;
};

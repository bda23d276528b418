#pragma once
// Stand-in for the octree of world objects: it keeps which entries it holds
// and counts what it is asked to do, and builds no tree, finds no pairs and
// answers no queries. The octree's own work replaces this header and its
// source in place.
#include <cstdint>
#include <set>

#include "gk/gkvector.h"

class Object;
struct OctreeNode;

// One object's place in the tree; the object keeps it.
struct OctreeEntry {
  Object* object = nullptr;
  OctreeNode* nodes[8] = {};
  float extent = 0;
  Float3 cellMin;
  float cellSize = 0;
  int32_t queryStamp = 0;
  uint8_t isLocal = 0;
};

class octree {
 public:
  octree() = default;
  octree(const octree&) = delete;
  octree& operator=(const octree&) = delete;

  bool Insert(OctreeEntry* entry);
  int Remove(OctreeEntry* entry);
  void UpdateObject(OctreeEntry* entry);

  bool Contains(const OctreeEntry* entry) const { return m_entries.count(const_cast<OctreeEntry*>(entry)) != 0; }
  size_t EntryCount() const { return m_entries.size(); }

  int32_t inserts = 0;
  int32_t removals = 0;
  int32_t updates = 0;

 private:
  std::set<OctreeEntry*> m_entries;
};

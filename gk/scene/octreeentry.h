#pragma once
// The record by which a light or a mesh object is filed in a scene octree. It
// lives inside the object it files, so filing and moving cost no allocation.
#include <cstdint>

class GK3DObject;
struct SceneOctreeNode;
struct SceneOctreeLink;

struct SceneOctreeEntry {
  GK3DObject* object = nullptr;  // null while not filed
  SceneOctreeNode* cells[8] = {};
  SceneOctreeLink* links[8] = {};  // link i joins cell i's list
  float size = 0;                  // twice the object's radius at filing
  float corner[3] = {};            // minimum corner of the first cell
  float edge = 0;                  // edge length of the first cell
  int32_t stamp = 0;               // the last query that reported the entry

  // Forgets every cell: for a copy, or once the cells are gone.
  void ClearCells() {
    for (int i = 0; i < 8; ++i) cells[i] = nullptr, links[i] = nullptr;
  }
};

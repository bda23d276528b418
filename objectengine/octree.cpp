#include "objectengine/octree.h"

bool octree::Insert(OctreeEntry* entry) {
  ++inserts;
  if (entry) m_entries.insert(entry);
  return true;
}

int octree::Remove(OctreeEntry* entry) {
  ++removals;
  m_entries.erase(entry);
  return 1;
}

void octree::UpdateObject(OctreeEntry*) { ++updates; }

// The range queries of the octree of world objects.
#include "gk/scene/sweptsphere.h"
#include "objectengine/collisionprims.h"
#include "objectengine/octree.h"
#include "objects/object.h"

namespace {

// The -1 test has to come first, because -1 also has bit 15 set and would otherwise be read as a
// class filter. For example, 0x8003 takes objects of generic type 3 whose class id has bit 15,
// while 3 takes that type whatever the class id.
bool PassesFilters(const Object* object, int32_t typeFilter, int32_t categoryFilter) {
  if (typeFilter != -1) {
    if (object->genericType != (typeFilter & ~0x8000)) return false;
    if ((typeFilter & 0x8000) && !(object->classId & 0x8000)) return false;
  }
  return categoryFilter == -1 || object->category == categoryFilter;
}

// Whether [lo, lo + edge] meets [centre - r, centre + r] on every axis.
bool CubeMeetsBox(const Float3& lo, float edge, const Float3& centre, float r) {
  // Touching counts as meeting: on one axis, a cube from 0 to 4 meets a range from 4 to 6.
  return lo.x <= centre.x + r && lo.x + edge >= centre.x - r && lo.y <= centre.y + r && lo.y + edge >= centre.y - r &&
         lo.z <= centre.z + r && lo.z + edge >= centre.z - r;
}

SweptSphere Cylinder(const SweptSphereQuery& query) {
  return {query.midpoint, query.direction, query.length, query.radius};
}

}  // namespace

// Nodes do not store their cube, so lower and edge are worked out on the way down. The caller
// holds the lock and has advanced the stamp.
int octree::Collect(OctreeNode* node, const Float3& lower, float edge, std::vector<Object*>& list, const Float3& centre,
                    float radius, int32_t typeFilter) {
  int count = 0;
  for (const OctreeLink& link : node->links) {
    OctreeEntry* entry = link.entry;
    if (!entry || entry->queryStamp == stamp) continue;
    // An entry is listed in up to eight nodes. Marking it before the filters means a rejected
    // object is not tested again either.
    entry->queryStamp = stamp;
    Object* object = entry->object;
    if (!PassesFilters(object, typeFilter, -1)) continue;
    const float reach = object->radius + radius;
    // Squares are compared to spare a root: radii 2 and 3 reach 5, so a squared distance up to 25
    // is a hit.
    if (LengthSquared(centre - object->position) <= reach * reach) {
      list.push_back(object);
      ++count;
    }
  }
  const float half = edge / 2;
  for (int i = 0; i < 8; ++i) {
    OctreeNode* child = node->children[i];
    if (!child) continue;
    // Child 5 has bits 0 and 2 set, so in a cube at 0 with edge 8 it starts at (4, 0, 4).
    const Float3 at{lower.x + ((i & 1) ? half : 0), lower.y + ((i & 2) ? half : 0), lower.z + ((i & 4) ? half : 0)};
    // This tests the sphere's bounding box, so a visited cell may still miss the sphere; the
    // distance test on each entry decides.
    if (CubeMeetsBox(at, half, centre, radius)) count += Collect(child, at, half, list, centre, radius, typeFilter);
  }
  return count;
}

int octree::QuerySphere(std::vector<Object*>& list, const Float3& centre, float radius, int32_t typeFilter) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Without a new stamp, entries seen by the previous query would be skipped.
  NextStamp();
  const Float3 lower{origin, origin, origin};
  if (!CubeMeetsBox(lower, size, centre, radius)) return 0;
  return Collect(root, lower, size, list, centre, radius, typeFilter);
}

int octree::QueryCylinder(OctreeNode* node, std::vector<Object*>& list, const SweptSphereQuery& cylinder,
                          const OctreeBox& box, int32_t typeFilter, int32_t categoryFilter) {
  int count = 0;
  for (const OctreeLink& link : node->links) {
    OctreeEntry* entry = link.entry;
    if (!entry || entry->queryStamp == stamp) continue;
    entry->queryStamp = stamp;
    Object* object = entry->object;
    if (!PassesFilters(object, typeFilter, categoryFilter)) continue;
    float t;
    const float reach = object->radius + cylinder.radius;
    // The distance is to the segment itself, so the ends are round. The value left in t is not
    // used.
    if (PointSegmentSqrDistance(object->position, cylinder.start, cylinder.end, t) <= reach * reach) {
      list.push_back(object);
      ++count;
    }
  }
  if (cylinder.length == 0) return count;
  const SweptSphere swept = Cylinder(cylinder);
  // The node's edge is twice the box's half edge; a child's is half of it.
  const float quarter = box.halfEdge / 2;
  for (int i = 0; i < 8; ++i) {
    OctreeNode* child = node->children[i];
    if (!child) continue;
    // With centre 8 and half edge 8, the children's centres lie at 4 or 12 on each axis, with half
    // edge 4.
    const OctreeBox childBox{
        {box.centre.x + ((i & 1) ? quarter : -quarter), box.centre.y + ((i & 2) ? quarter : -quarter),
         box.centre.z + ((i & 4) ? quarter : -quarter)},
        quarter};
    if (BoxOverlapsSphere(swept, {childBox.centre, childBox.halfEdge})) {
      count += QueryCylinder(child, list, cylinder, childBox, typeFilter, categoryFilter);
    }
  }
  return count;
}

int octree::QuerySegment(std::vector<Object*>& list, const Float3& start, const Float3& end, float radius,
                         int32_t typeFilter, int32_t categoryFilter) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  NextStamp();
  SweptSphereQuery cylinder;
  MakeSweptSphere(cylinder, start, end, radius);
  const OctreeBox box = RootBox();
  // The root's box is tested here because QueryCylinder tests only the boxes of children, not that
  // of the node it is given.
  if (cylinder.length == 0 || !BoxOverlapsSphere(Cylinder(cylinder), {box.centre, box.halfEdge})) return 0;
  return QueryCylinder(root, list, cylinder, box, typeFilter, categoryFilter);
}

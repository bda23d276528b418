#include "objectengine/modelqueries.h"

#include <cmath>

#include "objectengine/collisionprims.h"
#include "objectengine/collisionshape.h"
#include "objectengine/nodetransform.h"

namespace {

PoseBlock Pose(const Float3& position, const Matrix3& rotation, const Float3& scale) {
  PoseBlock p;
  p.position = position;
  p.rotation = rotation;
  p.scale = scale;
  return p;
}

Triangle WorldTriangle(const OBBFace& f, const PoseBlock& pose) {
  return {{PosePoint(pose, *f.v[0]), PosePoint(pose, *f.v[1]), PosePoint(pose, *f.v[2])}};
}

// Rows: two unit axes square to d, then d itself, so that +z turns into d.
Matrix3 TurnZTo(const Float3& d) {
  Float3 helper = std::fabs(d.x) < 0.9f ? Float3{1, 0, 0} : Float3{0, 1, 0};
  Float3 x = Cross(helper, d);
  NormalizeVector3(x);
  Float3 y = Cross(d, x);
  return {{{x.x, x.y, x.z}, {y.x, y.y, y.z}, {d.x, d.y, d.z}}};
}

bool SegmentNearNode(const OBBNode& node, const PoseBlock& pose, const Float3& start, const Float3& end, float radius) {
  NodeTransform xf;
  StaticNodeTransform(xf, node, pose);
  if (BoxCapsuleApart(node, xf, start, end - start, radius)) return false;
  if (node.IsLeaf()) {
    float u, s, t;
    return SegmentTriangleSqrDistance(start, end, WorldTriangle(*node.face, pose), u, s, t) <= radius * radius;
  }
  return SegmentNearNode(*node.first, pose, start, end, radius) ||
         SegmentNearNode(*node.second, pose, start, end, radius);
}

struct PointSearch {
  const PoseBlock& pose;
  Float3 point;
  float best;
  Float3* closest;
  Float3* normal;

  void Leaf(const OBBNode& node) {
    Float3 c;
    float s, t;
    float d = PointTriangleSqrDistance(point, WorldTriangle(*node.face, pose), c, s, t);
    if (!(d < best)) return;
    best = d;
    if (closest) *closest = c;
    if (normal) *normal = node.face->normal;
  }

  void Visit(const OBBNode& node) {
    if (node.IsLeaf()) return Leaf(node);
    NodeTransform x1, x2;
    StaticNodeTransform(x1, *node.first, pose);
    StaticNodeTransform(x2, *node.second, pose);
    float d1 = PointBoxSqrDistance(point, *node.first, x1), d2 = PointBoxSqrDistance(point, *node.second, x2);
    const OBBNode* near = node.first;
    const OBBNode* other = node.second;
    float dNear = d1, dOther = d2;
    if (d2 <= d1) std::swap(near, other), std::swap(dNear, dOther);
    if (dNear < best) Visit(*near);
    if (dOther < best) Visit(*other);
  }
};

struct PairSearch {
  const PoseBlock& a;
  const PoseBlock& b;
  float best = kNoDistance;
  Float3 pa, pb;

  void Visit(const OBBNode& na, const OBBNode& nb, const NodeTransform& xa, const NodeTransform& xb) {
    if (!(BoxBoxDistanceBound(na, nb, xa, xb) < best)) return;
    if (na.IsLeaf() && nb.IsLeaf()) {
      Triangle ta = WorldTriangle(*na.face, a), tb = WorldTriangle(*nb.face, b);
      TrianglePairParams pp;
      float d = TriangleTriangleSqrDistance(ta, tb, pp);
      if (d < best) {
        best = d;
        pa = TrianglePoint(ta, pp.sA, pp.tA);
        pb = TrianglePoint(tb, pp.sB, pp.tB);
      }
      return;
    }
    NodeTransform x;
    if (nb.IsLeaf() || (!na.IsLeaf() && na.size >= nb.size)) {
      StaticNodeTransform(x, *na.first, a);
      Visit(*na.first, nb, x, xb);
      StaticNodeTransform(x, *na.second, a);
      Visit(*na.second, nb, x, xb);
    } else {
      StaticNodeTransform(x, *nb.first, b);
      Visit(na, *nb.first, xa, x);
      StaticNodeTransform(x, *nb.second, b);
      Visit(na, *nb.second, xa, x);
    }
  }
};

}  // namespace

float RayCastObject(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                    const Float3& start, const Float3& end, RayCastCallback callback, void* user) {
  float length = std::sqrt(LengthSquared(end - start));
  if (!model || !(length > 0)) return 1.0f;
  Float3 d = (end - start) * (1 / length);

  // A one-node model holding the segment as a line triangle along +z.
  Float3 verts[2] = {{0, 0, 0}, {0, 0, length}};
  OBBFace face{{&verts[0], &verts[1], &verts[0]}, {}};
  OBBNode node;
  node.axis[0] = {1, 0, 0}, node.axis[1] = {0, 1, 0}, node.axis[2] = {0, 0, 1};
  node.centre = {0, 0, length / 2};
  node.half[0] = node.half[1] = 0.01f;
  node.half[2] = length;
  node.size = node.half[0] * node.half[1] * node.half[2];
  node.face = &face;
  OBBModel ray;
  ray.numnodes = ray.numfaces = 1;
  ray.numverts = 2;
  ray.nodes = &node;
  ray.faces = &face;
  ray.verts = verts;
  ray.radius = length;
  ray.radiusSquared = length * length;

  CollisionRecord record;
  record.pose[0] = Pose(position, rotation, scale);
  record.pose[1] = Pose(start, TurnZTo(d), {1, 1, 1});
  CollideTreesStatic(*model, ray, record);
  for (const Contact& c : record.contacts)
    if (callback) callback(c, &c.normal, user);
  return record.contacts.Empty() ? 1.0f : 0.0f;
}

bool OBBModel::IntersectSegment(const OBBModel* model, const Float3& position, const Matrix3& rotation,
                                const Float3& scale, const Float3& start, const Float3& end, float radius) {
  if (!model || !model->Root()) return false;
  return SegmentNearNode(*model->Root(), Pose(position, rotation, scale), start, end, radius);
}

float DistanceToObjectModel(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                            const Float3& point, Float3* closest, Float3* normal, float limit) {
  if (!model) {
    if (closest) *closest = position;
    if (normal) {
      Float3 n = point - position;
      *normal = LengthSquared(n) > 0 ? NormalizeVector3(n) : n;
    }
    return LengthSquared(point - position);
  }
  PoseBlock pose = Pose(position, rotation, scale);
  PointSearch search{pose, point, limit, closest, normal};
  if (model->Root()) search.Visit(*model->Root());
  return search.best < 0 ? 0 : search.best;
}

float ModelDistance(const OBBModel* a, const OBBModel* b, const PoseBlock& poseA, const PoseBlock& poseB,
                    Float3* closestA, Float3* closestB) {
  if (!a || !b || !a->Root() || !b->Root()) {
    if (closestA) *closestA = poseA.position;
    if (closestB) *closestB = poseB.position;
    return LengthSquared(poseA.position - poseB.position);
  }
  PairSearch search{poseA, poseB, kNoDistance, {}, {}};
  NodeTransform xa, xb;
  StaticNodeTransform(xa, *a->Root(), poseA);
  StaticNodeTransform(xb, *b->Root(), poseB);
  search.Visit(*a->Root(), *b->Root(), xa, xb);
  if (search.best < kNoDistance) {
    if (closestA) *closestA = search.pa;
    if (closestB) *closestB = search.pb;
  }
  return search.best < 0 ? 0 : search.best;
}

/*
 * Answers ray, capsule, point and model-to-model queries by walking box trees from the root,
 * dropping subtrees whose boxes cannot matter and running exact triangle tests in double precision
 * at the leaves. Ray casts carry the segment into model space, while the other searches place each
 * visited box with StaticNodeTransform. Those searches work relative to an object's position, and
 * the leaf tests shift again to a triangle's first vertex, so that large world coordinates cancel
 * before the arithmetic; the shifts are added back when closest points are written out.
 */
#include "objectengine/modelqueries.h"

#include <algorithm>
#include <cmath>

#include "objectengine/collisionprims.h"
#include "objectengine/collisionshape.h"
#include "objectengine/doubleprims.h"
#include "objectengine/nodetransform.h"
#include "objectengine/placedpose.h"

namespace {

bool SameValue(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Compares coordinates rather than pointers, since two separate vertices may hold the same
// position. Distinct corners on one line still pass here.
bool RealTriangle(const OBBFace& f) {
  return !SameValue(*f.v[0], *f.v[1]) && !SameValue(*f.v[1], *f.v[2]) && !SameValue(*f.v[0], *f.v[2]);
}

PoseBlock Pose(const Float3& position, const Matrix3& rotation, const Float3& scale) {
  PoseBlock p;
  p.position = position;
  p.rotation = rotation;
  p.scale = scale;
  return p;
}

// The triangle with its first vertex as the origin; `frame` receives that vertex.
DoubleTriangle Framed(const PlacedPose& placed, const OBBFace& face, Double3& frame) {
  DoubleTriangle tri = placed.Triangle(face);
  frame = tri.v[0];
  // The loop also turns v[0] into zero, which is why frame has to be a copy taken beforehand.
  for (Double3& v : tri.v) v = v - frame;
  return tri;
}

// Rows: two unit axes square to d, then d itself, so that +z turns into d.
Matrix3 TurnZTo(const Float3& d) {
  // The helper must not be nearly parallel to d, or the cross product would vanish: d = (1, 0, 0)
  // takes the y axis instead.
  Float3 helper = std::fabs(d.x) < 0.9f ? Float3{1, 0, 0} : Float3{0, 1, 0};
  Float3 x = Cross(helper, d);
  NormalizeVector3(x);
  // Needs no normalising, because d and x are already unit length and square to each other.
  Float3 y = Cross(d, x);
  return {{{x.x, x.y, x.z}, {y.x, y.y, y.z}, {d.x, d.y, d.z}}};
}

// The segment as a one-node model of a line triangle along +z, run through
// the collision test of trees: the general form, kept for a scale with a
// zero component, which has no model space to work in.
float RayCastAsModel(const OBBModel& model, const PoseBlock& pose, const Float3& start, const Float3& end,
                     RayCastCallback callback, void* user) {
  float length = std::sqrt(LengthSquared(end - start));
  Float3 d = (end - start) * (1 / length);
  Float3 verts[2] = {{0, 0, 0}, {0, 0, length}};
  // The third corner repeats the first, which flattens the triangle into the segment itself.
  OBBFace face{{&verts[0], &verts[1], &verts[0]}, {}};
  OBBNode node;
  node.axis[0] = {1, 0, 0}, node.axis[1] = {0, 1, 0}, node.axis[2] = {0, 0, 1};
  // The box is longer than the segment: for length 4 it is centred at 2 with half-extent 4, so it
  // spans -2 to 6 along z.
  node.centre = {0, 0, length / 2};
  node.half[0] = node.half[1] = 0.01f;
  node.half[2] = length;
  node.size = node.half[0] * node.half[1] * node.half[2];
  node.face = &face;
  OBBModel ray;
  // The ray model only borrows the node, face and vertices on this stack frame, so it must not
  // outlive the call.
  ray.numnodes = ray.numfaces = 1;
  ray.numverts = 2;
  ray.nodes = &node;
  ray.faces = &face;
  ray.verts = verts;
  ray.radius = length;
  ray.radiusSquared = length * length;
  CollisionRecord record;
  record.pose[0] = pose;
  record.pose[1] = Pose(start, TurnZTo(d), {1, 1, 1});
  CollideTreesStatic(model, ray, record);
  for (const Contact& c : record.contacts)
    if (callback) callback(c, &c.normal, user);
  return record.contacts.Empty() ? 1.0f : 0.0f;
}

// The segment carried into model space (the inverse of the pose), where the
// tree's boxes are tested as they are stored: a slab test in each node's
// own frame, without placing any node in the world.
struct RaySearch {
  const PlacedPose& placed;
  Double3 a, b;  // the segment in model space
  Float3 position;
  RayCastCallback callback;
  void* user;
  int found = 0;

  // Clips the parameter range 0 to 1 of the segment against the box's three pairs of planes; the
  // box is reached as long as some of the range remains.
  bool Reaches(const OBBNode& node) const {
    Double3 c(node.centre);
    // Boxes stored in floats may miss their triangles by rounding.
    double slack =
        1e-6 * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + node.half[0] + node.half[1] + node.half[2]);
    double lo = 0, hi = 1;
    for (int k = 0; k < 3; ++k) {
      Double3 u(node.axis[k]);
      double s = Dot(u, a - c), d = Dot(u, b - a);
      double h = node.half[k] + slack;
      // A segment parallel to this pair of planes is either between them all the way or misses the
      // box, and dividing by d must be avoided.
      if (d == 0) {
        if (std::fabs(s) > h) return false;
        continue;
      }
      // With s = -5, d = 10 and h = 1 the segment is between the planes from 0.4 to 0.6. A
      // negative d gives the two in reverse order, hence the swap.
      double t0 = (-h - s) / d, t1 = (h - s) / d;
      if (t0 > t1) std::swap(t0, t1);
      lo = std::max(lo, t0);
      hi = std::min(hi, t1);
      if (lo > hi) return false;
    }
    return true;
  }

  void Leaf(const OBBFace& face) {
    if (!RealTriangle(face)) return;
    DoubleTriangle tri{{Double3(*face.v[0]), Double3(*face.v[1]), Double3(*face.v[2])}};
    double u, s, t;
    if (!SegmentCrossesTriangle(a, b, tri, u, s, t)) return;
    Double3 x = tri.v[0] + (tri.v[1] - tri.v[0]) * s + (tri.v[2] - tri.v[0]) * t;
    const Float3& sc = placed.pose.scale;
    // Undoes toModel in the opposite order: scale first, then turn, then shift by the position.
    Double3 world = Double3(position) + placed.Turn({x.x * sc.x, x.y * sc.y, x.z * sc.z});
    Contact contact{world.ToFloat(), placed.Normal(face.normal).ToFloat()};
    ++found;
    // The normal pointer refers to the local contact, so a callback must copy what it wants to
    // keep.
    if (callback) callback(contact, &contact.normal, user);
  }

  void Visit(const OBBNode& node) {
    if (!Reaches(node)) return;
    if (node.IsLeaf()) return Leaf(*node.face);
    // Both children are visited even after a hit, because the callback is owed every crossing.
    Visit(*node.first);
    Visit(*node.second);
  }
};

bool SegmentNearNode(const OBBNode& node, const PlacedPose& placed, const Float3& start, const Float3& end,
                     float radius) {
  NodeTransform xf;
  StaticNodeTransform(xf, node, placed.pose);
  if (BoxCapsuleApart(node, xf, start, end - start, radius)) return false;
  if (node.IsLeaf()) {
    Double3 frame;
    DoubleTriangle tri = Framed(placed, *node.face, frame);
    double u, s, t;
    double d = SegmentTriangleSqrDistance(Double3(start) - frame, Double3(end) - frame, tri, u, s, t);
    // Compared as squares, and a triangle at exactly the radius counts as near.
    return d <= double(radius) * radius;
  }
  return SegmentNearNode(*node.first, placed, start, end, radius) ||
         SegmentNearNode(*node.second, placed, start, end, radius);
}

struct PointSearch {
  const PlacedPose& placed;
  Float3 point;  // relative to the object's position
  // The squared distance to beat: it starts at the caller's limit and shrinks with each nearer
  // triangle.
  float best;
  Float3 position;
  Float3* closest;
  Float3* normal;

  void Leaf(const OBBNode& node) {
    Double3 frame, c;
    DoubleTriangle tri = Framed(placed, *node.face, frame);
    double s, t;
    float d = float(PointTriangleSqrDistance(Double3(point) - frame, tri, c, s, t));
    if (!(d < best)) return;
    best = d;
    // c is relative to the triangle's first vertex and frame to the object's position, so both
    // shifts are added back before rounding to float.
    if (closest) *closest = (Double3(position) + frame + c).ToFloat();
    if (normal) *normal = node.face->normal;
  }

  void Visit(const OBBNode& node) {
    if (node.IsLeaf()) return Leaf(node);
    NodeTransform x1, x2;
    StaticNodeTransform(x1, *node.first, placed.pose);
    StaticNodeTransform(x2, *node.second, placed.pose);
    float d1 = PointBoxSqrDistance(point, *node.first, x1), d2 = PointBoxSqrDistance(point, *node.second, x2);
    const OBBNode* near = node.first;
    const OBBNode* other = node.second;
    float dNear = d1, dOther = d2;
    // The nearer box goes first so that best shrinks early. With boxes at 4 and 25, a triangle
    // found at 9 means the second one is never opened.
    if (d2 <= d1) std::swap(near, other), std::swap(dNear, dOther);
    if (dNear < best) Visit(*near);
    if (dOther < best) Visit(*other);
  }
};

struct PairSearch {
  const PlacedPose& a;
  const PlacedPose& b;
  float best = kNoDistance;
  Double3 pa, pb;

  void Visit(const OBBNode& na, const OBBNode& nb, const NodeTransform& xa, const NodeTransform& xb) {
    // The bound must not exceed the true squared distance of anything in the two boxes, or the
    // nearest pair could be dropped here.
    if (!(BoxBoxDistanceBound(na, nb, xa, xb) < best)) return;
    if (na.IsLeaf() && nb.IsLeaf()) {
      Double3 frame;
      DoubleTriangle ta = Framed(a, *na.face, frame), tb = b.Triangle(*nb.face);
      // Both triangles have to share the frame of A's first vertex before they can be measured
      // against each other.
      for (Double3& v : tb.v) v = v - frame;
      double p[4];
      float d = float(TriangleTriangleSqrDistance(ta, tb, p));
      if (d < best) {
        best = d;
        pa = frame + ta.v[0] + (ta.v[1] - ta.v[0]) * p[0] + (ta.v[2] - ta.v[0]) * p[1];
        pb = frame + tb.v[0] + (tb.v[1] - tb.v[0]) * p[2] + (tb.v[2] - tb.v[0]) * p[3];
      }
      return;
    }
    NodeTransform x;
    // Opens the box with the larger stored size, or the only one that is not a leaf. Sizes 8 and 3
    // split na; a leaf na always leaves nb to be split.
    if (nb.IsLeaf() || (!na.IsLeaf() && na.size >= nb.size)) {
      StaticNodeTransform(x, *na.first, a.pose);
      Visit(*na.first, nb, x, xb);
      // Reusing x is fine, since the visit to the first child has finished with it.
      StaticNodeTransform(x, *na.second, a.pose);
      Visit(*na.second, nb, x, xb);
    } else {
      StaticNodeTransform(x, *nb.first, b.pose);
      Visit(na, *nb.first, xa, x);
      StaticNodeTransform(x, *nb.second, b.pose);
      Visit(na, *nb.second, xa, x);
    }
  }
};

}  // namespace

float RayCastObject(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                    const Float3& start, const Float3& end, RayCastCallback callback, void* user) {
  float length = std::sqrt(LengthSquared(end - start));
  // The negated comparison turns away a NaN length as well as zero, which RayCastAsModel would
  // otherwise divide by.
  if (!model || !model->Root() || !(length > 0)) return 1.0f;
  PoseBlock pose = Pose(position, rotation, scale);
  // toModel divides by each scale component, so a zero in one has to leave by the other route.
  if (scale.x == 0 || scale.y == 0 || scale.z == 0) return RayCastAsModel(*model, pose, start, end, callback, user);
  PlacedPose placed(pose, position);
  // Model space: S⁻¹ R (p - position); the rotation's rows are the object's axes.
  auto toModel = [&](const Float3& p) {
    Double3 w = Double3(p) - Double3(position);
    const auto& m = rotation.m;
    return Double3((m[0][0] * w.x + m[0][1] * w.y + m[0][2] * w.z) / scale.x,
                   (m[1][0] * w.x + m[1][1] * w.y + m[1][2] * w.z) / scale.y,
                   (m[2][0] * w.x + m[2][1] * w.y + m[2][2] * w.z) / scale.z);
  };
  // With no zero in the scale the mapping is invertible and keeps lines straight, so the segment
  // crosses the same triangles in model space as in the world.
  RaySearch search{placed, toModel(start), toModel(end), position, callback, user};
  search.Visit(*model->Root());
  return search.found ? 0.0f : 1.0f;
}

bool OBBModel::IntersectSegment(const OBBModel* model, const Float3& position, const Matrix3& rotation,
                                const Float3& scale, const Float3& start, const Float3& end, float radius) {
  if (!model || !model->Root()) return false;
  PlacedPose placed(Pose(position, rotation, scale), position);
  return SegmentNearNode(*model->Root(), placed, start - position, end - position, radius);
}

float DistanceToObjectModel(const OBBModel* model, const Float3& position, const Matrix3& rotation, const Float3& scale,
                            const Float3& point, Float3* closest, Float3* normal, float limit) {
  // Without a model the object counts as a point at its position, and limit is not applied. The
  // normal then points from the object to the point, or is zero when they coincide.
  if (!model) {
    if (closest) *closest = position;
    if (normal) {
      Float3 n = point - position;
      *normal = LengthSquared(n) > 0 ? NormalizeVector3(n) : n;
    }
    return LengthSquared(point - position);
  }
  PlacedPose placed(Pose(position, rotation, scale), position);
  PointSearch search{placed, point - position, limit, position, closest, normal};
  if (model->Root()) search.Visit(*model->Root());
  // A model without nodes returns limit itself, and a negative limit comes back as 0.
  return search.best < 0 ? 0 : search.best;
}

float ModelDistance(const OBBModel* a, const OBBModel* b, const PoseBlock& poseA, const PoseBlock& poseB,
                    Float3* closestA, Float3* closestB) {
  if (!a || !b || !a->Root() || !b->Root()) {
    if (closestA) *closestA = poseA.position;
    if (closestB) *closestB = poseB.position;
    return LengthSquared(poseA.position - poseB.position);
  }
  // Both poses are taken relative to A's position, giving the two trees one common origin; that
  // same origin is added back to the closest points below.
  PlacedPose placedA(poseA, poseA.position), placedB(poseB, poseA.position);
  PairSearch search{placedA, placedB, kNoDistance, {}, {}};
  NodeTransform xa, xb;
  StaticNodeTransform(xa, *a->Root(), placedA.pose);
  StaticNodeTransform(xb, *b->Root(), placedB.pose);
  search.Visit(*a->Root(), *b->Root(), xa, xb);
  if (search.best < kNoDistance) {
    Double3 origin(poseA.position);
    if (closestA) *closestA = (origin + search.pa).ToFloat();
    if (closestB) *closestB = (origin + search.pb).ToFloat();
  }
  return search.best < 0 ? 0 : search.best;
}

#include <cmath>

#include "objectengine/collisionprims.h"
#include "objectengine/collisionshape.h"

namespace {

constexpr float kAntiparallel = -0.999999f;

bool SameValue(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool RealTriangle(const OBBFace& f) {
  return !SameValue(*f.v[0], *f.v[1]) && !SameValue(*f.v[1], *f.v[2]) && !SameValue(*f.v[0], *f.v[2]);
}

Triangle WorldTriangle(const OBBFace& f, const PoseBlock& pose) {
  return {{PosePoint(pose, *f.v[0]), PosePoint(pose, *f.v[1]), PosePoint(pose, *f.v[2])}};
}

bool SpheresApart(float ra, float rb, const CollisionRecord& record) {
  float sum = ra + rb;
  return !(sum * sum > LengthSquared(record.pose[0].position - record.pose[1].position));
}

// The edges of `edges` that cross the plane of `face`, in the order (third,
// first), (second, third), (first, second); only (first, second) for a
// segment. The first crossing inside the face gives the one contact.
bool EdgesThroughFace(const OBBFace& edgesFace, const Triangle& edges, const Triangle& face, const Float3& normal,
                      bool flip, ContactList& list) {
  static constexpr int kOrder[3][2] = {{2, 0}, {1, 2}, {0, 1}};
  bool segment = SameValue(*edgesFace.v[0], *edgesFace.v[2]);
  float offset = Dot(normal, face.v[0]);
  for (int e = segment ? 2 : 0; e < 3; ++e) {
    const Float3& p0 = edges.v[kOrder[e][0]];
    const Float3& p1 = edges.v[kOrder[e][1]];
    float d0 = Dot(normal, p0) - offset, d1 = Dot(normal, p1) - offset;
    if ((d0 < 0) == (d1 < 0)) continue;
    float u = d0 / (d0 - d1);
    Float3 x = p0 + (p1 - p0) * u;
    if (!PointInTriangle(x, face, normal)) continue;
    list.Append({x, flip ? -normal : normal});
    return true;
  }
  return false;
}

struct Pair {
  const PoseBlock& a;
  const PoseBlock& b;
  CollisionRecord& record;
  Matrix3 endA, endB;  // swept pairs only
};

void TriTriStatic(const OBBFace& fa, const OBBFace& fb, Pair& pair) {
  Triangle a = WorldTriangle(fa, pair.a), b = WorldTriangle(fb, pair.b);
  if (RealTriangle(fb)) {
    Float3 nb = PoseDirection(pair.b.rotation, fb.normal);
    if (EdgesThroughFace(fa, a, b, nb, true, pair.record.contacts)) return;
  }
  if (RealTriangle(fa)) {
    Float3 na = PoseDirection(pair.a.rotation, fa.normal);
    EdgesThroughFace(fb, b, a, na, false, pair.record.contacts);
  }
}

void TriTriSwept(const OBBFace& fa, const OBBFace& fb, Pair& pair) {
  Triangle a = WorldTriangle(fa, pair.a), b = WorldTriangle(fb, pair.b);
  Float3 na = PoseDirection(pair.a.rotation, fa.normal), nb = PoseDirection(pair.b.rotation, fb.normal);
  float facing = Dot(na, nb);
  if (facing > 0) return;
  Float3 moveA[3], moveB[3];
  for (int i = 0; i < 3; ++i) {
    moveA[i] = PoseMotion(pair.a, a.v[i]);
    moveB[i] = PoseMotion(pair.b, b.v[i]);
  }
  Float3 edgeA[3] = {a.v[1] - a.v[0], a.v[2] - a.v[1], a.v[0] - a.v[2]};
  Float3 edgeB[3] = {b.v[1] - b.v[0], b.v[2] - b.v[1], b.v[0] - b.v[2]};
  Float3 axes[13];
  int count = 0;
  axes[count++] = na;
  if (facing <= kAntiparallel) {
    for (const Float3& e : edgeA) axes[count++] = Cross(na, e);
    for (const Float3& e : edgeB) axes[count++] = Cross(na, e);
  } else {
    axes[count++] = nb;
    for (const Float3& eb : edgeB)
      for (const Float3& ea : edgeA) axes[count++] = Cross(ea, eb);
  }
  SweptAxisState state;
  Float3 keptAxis;
  for (int k = 0; k < count; ++k) {
    const Float3& axis = axes[k];
    if (LengthSquared(axis) < 1e-12f) continue;  // parallel edges span no axis
    float pa[3], pb[3], ma[3], mb[3];
    for (int i = 0; i < 3; ++i) {
      pa[i] = Dot(a.v[i], axis);
      pb[i] = Dot(b.v[i], axis);
      ma[i] = Dot(moveA[i], axis);
      mb[i] = Dot(moveB[i], axis);
    }
    ProjectionInterval ia = ClassifyProjection(pa[0], pa[1], pa[2]);
    ProjectionInterval ib = ClassifyProjection(pb[0], pb[1], pb[2]);
    if (!AxisEntryTime(ia, ib, ma, mb, state)) return;
    if (state.kept) keptAxis = axis;
  }
  CollisionRecord& record = pair.record;
  float t = state.t;
  if (!(t >= 0 && t <= record.timeOfImpact)) return;
  if (t < record.timeOfImpact) {
    record.timeOfImpact = t;
    record.contacts.Clear();
  }
  for (int i = 0; i < 3; ++i) {
    a.v[i] = a.v[i] + moveA[i] * t;
    b.v[i] = b.v[i] + moveB[i] * t;
  }
  ProjectionInterval ia, ib;
  if (state.side != SweptSide::kOverlapping) {
    ia = ClassifyProjection(Dot(a.v[0], keptAxis), Dot(a.v[1], keptAxis), Dot(a.v[2], keptAxis));
    ib = ClassifyProjection(Dot(b.v[0], keptAxis), Dot(b.v[1], keptAxis), Dot(b.v[2], keptAxis));
  }
  SweptContacts(a, na, ia, b, nb, ib, state.side, record.contacts);
}

bool TriSphere(const OBBFace& face, const Float3& centre, float radius, const PoseBlock& pose, ContactList& list) {
  Triangle tri = WorldTriangle(face, pose);
  Float3 closest;
  float s, t;
  if (!(PointTriangleSqrDistance(centre, tri, closest, s, t) < radius * radius)) return false;
  list.Append({closest, -PoseDirection(pose.rotation, face.normal)});
  return true;
}

bool DescendSphere(const OBBNode& node, const Float3& centre, float radius, const PoseBlock& pose, ContactList& list) {
  NodeTransform xf;
  StaticNodeTransform(xf, node, pose);
  if (BoxSphereApart(node, centre, radius, xf)) return false;
  if (node.IsLeaf()) return TriSphere(*node.face, centre, radius, pose, list);
  return DescendSphere(*node.first, centre, radius, pose, list) ||
         DescendSphere(*node.second, centre, radius, pose, list);
}

template <bool kSwept>
void Transform(NodeTransform& out, const OBBNode& node, const PoseBlock& pose, const Matrix3& end) {
  if constexpr (kSwept)
    SweptNodeTransform(out, node, pose, end);
  else
    StaticNodeTransform(out, node, pose);
}

template <bool kSwept>
void Descend(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb, Pair& pair) {
  if (kSwept ? BoxBoxSwept(a, b, xa, xb) : BoxBoxStatic(a, b, xa, xb)) return;
  if (a.IsLeaf() && b.IsLeaf()) {
    if constexpr (kSwept)
      TriTriSwept(*a.face, *b.face, pair);
    else
      TriTriStatic(*a.face, *b.face, pair);
    return;
  }
  NodeTransform x;
  if (b.IsLeaf() || (!a.IsLeaf() && a.size >= b.size)) {
    Transform<kSwept>(x, *a.first, pair.a, pair.endA);
    Descend<kSwept>(*a.first, b, x, xb, pair);
    Transform<kSwept>(x, *a.second, pair.a, pair.endA);
    Descend<kSwept>(*a.second, b, x, xb, pair);
  } else {
    Transform<kSwept>(x, *b.first, pair.b, pair.endB);
    Descend<kSwept>(a, *b.first, xa, x, pair);
    Transform<kSwept>(x, *b.second, pair.b, pair.endB);
    Descend<kSwept>(a, *b.second, xa, x, pair);
  }
}

template <bool kSwept>
void CollideTrees(const OBBModel& a, const OBBModel& b, CollisionRecord& record) {
  if (!a.Root() || !b.Root() || SpheresApart(a.radius, b.radius, record)) return;
  Pair pair{record.pose[0], record.pose[1], record, record.pose[0].rotation, record.pose[1].rotation};
  if constexpr (kSwept) {
    EndRotation(pair.endA, pair.a);
    EndRotation(pair.endB, pair.b);
  }
  NodeTransform xa, xb;
  Transform<kSwept>(xa, *a.Root(), pair.a, pair.endA);
  Transform<kSwept>(xb, *b.Root(), pair.b, pair.endB);
  Descend<kSwept>(*a.Root(), *b.Root(), xa, xb, pair);
}

BoxFrame Frame(const OBBNode& node, const NodeTransform& xf, const Float3* axes, const Float3& centre) {
  return {axes, centre, {xf.Half(node, 0), xf.Half(node, 1), xf.Half(node, 2)}};
}

}  // namespace

bool BoxBoxStatic(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb) {
  BoxFrame fa = Frame(a, xa, xa.axis, xa.centre), fb = Frame(b, xb, xb.axis, xb.centre);
  Rotation3 r = RelativeRotation(xa.axis, xb.axis), absR = AbsRotation(r);
  for (int k = 0; k < 15; ++k) {
    float d, radii;
    BoxAxisTerms(fa, fb, r, absR, k, d, radii);
    if (std::fabs(d) > radii) return true;
  }
  return false;
}

bool BoxBoxSwept(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb) {
  BoxFrame sa = Frame(a, xa, xa.axis, xa.centre), sb = Frame(b, xb, xb.axis, xb.centre);
  BoxFrame ea = Frame(a, xa, xa.endAxis, xa.centre + xa.move), eb = Frame(b, xb, xb.endAxis, xb.centre + xb.move);
  Rotation3 r0 = RelativeRotation(xa.axis, xb.axis), abs0 = AbsRotation(r0);
  Rotation3 r1 = RelativeRotation(xa.endAxis, xb.endAxis), abs1 = AbsRotation(r1);
  for (int k = 0; k < 15; ++k) {
    float d0, radii0, d1, radii1;
    BoxAxisTerms(sa, sb, r0, abs0, k, d0, radii0);
    BoxAxisTerms(ea, eb, r1, abs1, k, d1, radii1);
    if ((d0 > radii0 && d1 > radii1) || (d0 < -radii0 && d1 < -radii1)) return true;
  }
  return false;
}

bool BoxSphereApart(const OBBNode& node, const Float3& centre, float radius, const NodeTransform& xf) {
  Float3 d = centre - xf.centre;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(Dot(d, xf.axis[i])) > xf.Half(node, i) + radius) return true;
  float len2 = LengthSquared(d);
  if (len2 <= 0) return false;
  float len = std::sqrt(len2);
  Float3 u = d * (1 / len);
  float projected = 0;
  for (int i = 0; i < 3; ++i) projected += xf.Half(node, i) * std::fabs(Dot(u, xf.axis[i]));
  return len > projected + radius;
}

void CollideTreesSwept(const OBBModel& a, const OBBModel& b, CollisionRecord& record) {
  CollideTrees<true>(a, b, record);
}

void CollideTreesStatic(const OBBModel& a, const OBBModel& b, CollisionRecord& record) {
  CollideTrees<false>(a, b, record);
  if (!record.contacts.Empty()) record.timeOfImpact = 0;
}

void CollideTreeSphere(const OBBModel& model, float radius, CollisionRecord& record) {
  const OBBNode* root = model.Root();
  if (!root || SpheresApart(model.radius, radius, record)) return;
  const PoseBlock& pose = record.pose[0];
  const Float3 centre = record.pose[1].position;
  DescendSphere(*root, centre, radius, pose, record.contacts);
  if (!record.contacts.Empty()) record.timeOfImpact = 0;
}

void CollideShapes(const CollisionShape& a, const CollisionShape& b, CollisionRecord& record) {
  bool treeA = a.kind == kShapeTree && a.model, treeB = b.kind == kShapeTree && b.model;
  if (treeA && treeB) return CollideTreesSwept(*a.model, *b.model, record);
  if (treeA && b.kind == kShapeLine && b.model) return CollideTreesStatic(*a.model, *b.model, record);
  if (a.kind == kShapeLine && a.model && treeB) return CollideTreesStatic(*a.model, *b.model, record);
  if (treeA && b.kind == kShapeSphere) return CollideTreeSphere(*a.model, b.radius, record);
  if (a.kind == kShapeSphere && treeB) {
    std::swap(record.pose[0], record.pose[1]);
    CollideTreeSphere(*b.model, a.radius, record);
  }
}

#include <algorithm>
#include <cmath>

#include "objectengine/collisionprims.h"
#include "objectengine/collisionshape.h"
#include "objectengine/doubleprims.h"
#include "objectengine/placedpose.h"
#include "objectengine/spheretouch.h"

namespace {

constexpr double kAntiparallel = -0.999999;
// While either object turns, the swept triangle test re-derives its axes
// from the triangles as they stand at the time found, at most this many
// times, and settles once a round advances the time by less than kSettled.
constexpr int kTurningRounds = 64;
constexpr double kSettled = 1e-7;
// Tolerance of equal projections, relative to the triangle's size.
constexpr double kEqualProjection = 0.001;
// Edge directions closer than this (squared sine) span no axis of their own.
constexpr double kParallelEdges = 1e-12;

bool SameValue(const Float3& a, const Float3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

bool RealTriangle(const OBBFace& f) {
  return !SameValue(*f.v[0], *f.v[1]) && !SameValue(*f.v[1], *f.v[2]) && !SameValue(*f.v[0], *f.v[2]);
}

// One object of a pair, placed relative to the pair's origin (the first
// object's position).
struct Side : PlacedPose {
  StepEnd end;
  float turn = 0;  // the angle turned over the step
  using PlacedPose::PlacedPose;
};

struct Pair {
  Float3 origin;  // world position of the pair's frame
  Side a, b;
  CollisionRecord& record;
  bool turning = false;

  Pair(CollisionRecord& r)
      : origin(r.pose[0].position), a(r.pose[0], r.pose[0].position), b(r.pose[1], r.pose[0].position), record(r) {}

  Float3 World(const Double3& local) const { return (Double3(origin) + local).ToFloat(); }
};

// The world placement of a contact found in a frame offset from the pair's.
void AppendContact(Pair& pair, const Double3& frame, const Double3& point, const Double3& normal) {
  pair.record.contacts.Append({pair.World(frame + point), normal.ToFloat()});
}

// Each edge of `edges` that crosses the plane of `face`, in the order (third,
// first), (second, third), (first, second); only (first, second) for a
// segment. The first crossing inside the face gives the one contact.
bool EdgesThroughFace(const OBBFace& edgesFace, const DoubleTriangle& edges, const DoubleTriangle& face,
                      const Double3& normal, const Double3& frame, Pair& pair) {
  static constexpr int kOrder[3][2] = {{2, 0}, {1, 2}, {0, 1}};
  bool segment = SameValue(*edgesFace.v[0], *edgesFace.v[2]);
  for (int e = segment ? 2 : 0; e < 3; ++e) {
    double u, s, t;
    if (!SegmentCrossesTriangle(edges.v[kOrder[e][0]], edges.v[kOrder[e][1]], face, u, s, t)) continue;
    Double3 x = face.v[0] + (face.v[1] - face.v[0]) * s + (face.v[2] - face.v[0]) * t;
    AppendContact(pair, frame, x, normal);
    return true;
  }
  return false;
}

// Both triangles with the first vertex of A as their origin.
void ToFrame(DoubleTriangle& a, DoubleTriangle& b, Double3& frame) {
  frame = a.v[0];
  for (Double3& v : a.v) v = v - frame;
  for (Double3& v : b.v) v = v - frame;
}

void TriTriStatic(const OBBFace& fa, const OBBFace& fb, Pair& pair) {
  DoubleTriangle a = pair.a.Triangle(fa), b = pair.b.Triangle(fb);
  Double3 frame;
  ToFrame(a, b, frame);
  if (RealTriangle(fb) && EdgesThroughFace(fa, a, b, -pair.b.Normal(fb.normal), frame, pair)) return;
  if (RealTriangle(fa)) EdgesThroughFace(fb, b, a, pair.a.Normal(fa.normal), frame, pair);
}

// The candidate axes of the swept test for the two triangles as they stand,
// in order, each handed to `test` as soon as it is made (not normalised;
// degenerate ones are left out) until one says the triangles never meet.
template <class Test>
bool ForEachSweptAxis(const DoubleTriangle& a, const Double3& na, const DoubleTriangle& b, const Double3& nb,
                      Test&& test) {
  auto offer = [&](const Double3& axis) { return !(LengthSquared(axis) > 0) || test(axis); };
  Double3 ea[3] = {a.v[1] - a.v[0], a.v[2] - a.v[1], a.v[0] - a.v[2]};
  Double3 eb[3] = {b.v[1] - b.v[0], b.v[2] - b.v[1], b.v[0] - b.v[2]};
  if (!offer(na)) return false;
  bool antiparallel = Dot(na, nb) <= kAntiparallel;
  if (antiparallel) {
    for (const Double3& e : ea)
      if (!offer(Cross(na, e))) return false;
    for (const Double3& e : eb)
      if (!offer(Cross(na, e))) return false;
  }
  // Faces only nearly antiparallel (one tilted by a little) are separated
  // along their own normals and edges too: without those the pair would
  // meet early by up to the tilt's height.
  if (!offer(nb)) return false;
  bool parallelEdges = false;
  for (const Double3& e2 : eb)
    for (const Double3& e1 : ea) {
      Double3 c = Cross(e1, e2);
      if (LengthSquared(c) <= kParallelEdges * LengthSquared(e1) * LengthSquared(e2)) {
        parallelEdges = true;
        continue;
      }
      if (!offer(c)) return false;
    }
  // A pair of parallel edges leaves a direction uncovered: the faces' own
  // in-plane edge normals cover it.
  if (parallelEdges && !antiparallel)
    for (int i = 0; i < 3; ++i)
      if (!offer(Cross(na, ea[i])) || !offer(Cross(nb, eb[i]))) return false;
  return true;
}

ProjectionInterval Project(const DoubleTriangle& tri, const Double3& axis, double tolerance) {
  return ClassifyProjection(Dot(tri.v[0], axis), Dot(tri.v[1], axis), Dot(tri.v[2], axis), tolerance);
}

DoubleTriangle At(const DoubleTriangle& tri, const Double3 (&move)[3], double t) {
  return {{tri.v[0] + move[0] * t, tri.v[1] + move[1] * t, tri.v[2] + move[2] * t}};
}

// The face normal of a triangle as it stands, facing the way `like` does;
// `like` itself when the triangle has no area.
Double3 FaceNormal(const DoubleTriangle& tri, const Double3& like) {
  Double3 n = Unit(Cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]));
  if (!(LengthSquared(n) > 0)) return like;
  return Dot(n, like) < 0 ? -n : n;
}

Triangle ToFloat(const DoubleTriangle& tri) { return {{tri.v[0].ToFloat(), tri.v[1].ToFloat(), tri.v[2].ToFloat()}}; }

void TriTriSwept(const OBBFace& fa, const OBBFace& fb, Pair& pair) {
  DoubleTriangle a = pair.a.Triangle(fa), b = pair.b.Triangle(fb);
  Double3 na = pair.a.Normal(fa.normal), nb = pair.b.Normal(fb.normal);
  if (Dot(na, nb) > 0) return;  // the faces look the same way
  Double3 moveA[3], moveB[3];
  for (int i = 0; i < 3; ++i) {
    moveA[i] = pair.a.Motion(a.v[i]);
    moveB[i] = pair.b.Motion(b.v[i]);
  }
  Double3 frame;
  ToFrame(a, b, frame);
  double tolA = kEqualProjection * a.Size(), tolB = kEqualProjection * b.Size();
  // Rounding of the projections: relative to the lengths involved.
  double extent = 0;
  for (int i = 0; i < 3; ++i)
    extent = std::max({extent, Length(b.v[i]), Length(a.v[i]), Length(moveA[i]), Length(moveB[i])});
  const double slack = 1e-12 * extent;
  const bool rigid = !pair.turning;
  // A meeting after this time rounds to a time of impact later than the
  // record's and is not kept: a pair apart until then is done with, as is
  // one whose search has passed it (a turning pair's time only grows from
  // round to round).
  const float kept = pair.record.timeOfImpact;
  const double limit = kept < 1 ? double(std::nextafter(kept, 2.0f)) : HUGE_VAL;

  // The first time no candidate axis separates the triangles. Without
  // turning the axes stay put and that time is exact; a turning pair's
  // axes are taken afresh from the triangles at the time found until the
  // triangles standing there are not apart on any of their own.
  double t = 0;
  SweptSide side = SweptSide::kOverlapping;
  Double3 keptAxis;
  for (int round = 0; round < kTurningRounds; ++round) {
    DoubleTriangle sa = a, sb = b;
    Double3 ra = na, rb = nb;
    if (round > 0) {
      sa = At(a, moveA, t);
      sb = At(b, moveB, t);
      ra = FaceNormal(sa, na - Cross(Double3(pair.a.pose.angularDisplacement), na) * t);
      rb = FaceNormal(sb, nb - Cross(Double3(pair.b.pose.angularDisplacement), nb) * t);
    }
    Double3 axes[SweptAxisState::kMaxGaps / 2];
    SweptAxisState state;
    state.from = t;
    bool meet = ForEachSweptAxis(sa, ra, sb, rb, [&](const Double3& axis) {
      if (state.axes < SweptAxisState::kMaxGaps / 2) axes[state.axes] = axis;
      double pa[3], pb[3], ma[3], mb[3];
      for (int i = 0; i < 3; ++i) {
        pa[i] = Dot(a.v[i], axis);
        pb[i] = Dot(b.v[i], axis);
      }
      if (rigid) {
        ma[0] = ma[1] = ma[2] = Dot(moveA[0], axis);
        mb[0] = mb[1] = mb[2] = Dot(moveB[0], axis);
      } else {
        for (int i = 0; i < 3; ++i) {
          ma[i] = Dot(moveA[i], axis);
          mb[i] = Dot(moveB[i], axis);
        }
      }
      // The axis is not unit length: the rounding allowance grows with it.
      double reach = slack * (std::fabs(axis.x) + std::fabs(axis.y) + std::fabs(axis.z));
      const int before = state.gapCount;
      if (!AxisSpans(pa, pb, ma, mb, rigid, reach, state)) return false;
      for (int g = before; g < state.gapCount; ++g)
        if (state.gaps[g].lo < state.from && state.gaps[g].hi > limit) return false;
      return true;
    });
    if (!meet) return;
    if (!FirstMeeting(state) || state.t > limit) return;
    if (state.keptAxis < 0 && round > 0) break;  // touching where the last round closed
    bool settled = round > 0 && state.t - t < kSettled;
    t = state.t;
    side = state.side;
    if (state.keptAxis >= 0) keptAxis = Unit(axes[state.keptAxis]);
    if (!pair.turning || state.keptAxis < 0 || settled) break;
  }

  CollisionRecord& record = pair.record;
  float when = float(t);
  if (!(when <= record.timeOfImpact)) return;
  DoubleTriangle ta = At(a, moveA, t), tb = At(b, moveB, t);
  Triangle fta = ToFloat(ta), ftb = ToFloat(tb);
  ProjectionInterval ia, ib;
  if (side != SweptSide::kOverlapping) {
    ia = Project(ta, keptAxis, tolA);
    ib = Project(tb, keptAxis, tolB);
  }
  ContactList& list = record.contacts;
  size_t before = list.Size();
  SweptContacts(fta, na.ToFloat(), ia, ftb, nb.ToFloat(), ib, side, list);
  for (size_t i = before; i < list.Size(); ++i) list[i].point = pair.World(frame + Double3(list[i].point));
  if (list.Size() == before) {
    // Touching, but no feature pair reported it within rounding: the
    // closest points of the two stand in.
    double p[4];
    TriangleTriangleSqrDistance(ta, tb, p);
    Double3 pa = ta.v[0] + (ta.v[1] - ta.v[0]) * p[0] + (ta.v[2] - ta.v[0]) * p[1];
    Double3 pb = tb.v[0] + (tb.v[1] - tb.v[0]) * p[2] + (tb.v[2] - tb.v[0]) * p[3];
    Double3 normal = side == SweptSide::kOverlapping ? na : (side == SweptSide::kBAbove ? keptAxis : -keptAxis);
    AppendContact(pair, frame, (pa + pb) * 0.5, normal);
  }
  if (when < record.timeOfImpact) {
    record.timeOfImpact = when;
    list.DropFront(before);
  }
}

bool TriSphere(const OBBFace& face, const Double3& centre, float radius, const Side& side, Pair& pair) {
  DoubleTriangle tri = side.Triangle(face);
  Double3 frame = tri.v[0];
  for (Double3& v : tri.v) v = v - frame;
  Double3 closest;
  double s, t;
  if (!(PointTriangleSqrDistance(centre - frame, tri, closest, s, t) < double(radius) * radius)) return false;
  AppendContact(pair, frame, closest, -side.Normal(face.normal));
  return true;
}

bool DescendSphere(const OBBNode& node, const Float3& centre, float radius, Pair& pair) {
  NodeTransform xf;
  StaticNodeTransform(xf, node, pair.a.pose);
  if (BoxSphereApart(node, centre, radius, xf)) return false;
  if (node.IsLeaf()) return TriSphere(*node.face, Double3(centre), radius, pair.a, pair);
  return DescendSphere(*node.first, centre, radius, pair) || DescendSphere(*node.second, centre, radius, pair);
}

bool IsZero(const Float3& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// A sphere moving against the tree over the step: its centre's path, tested
// against the boxes as they stand at the start, each box standing in for
// its triangles' paths. The earliest touch of any leaf is kept, the first
// found of equal ones.
struct SphereSweep {
  SphereSweep(Pair& p, const Double3& c, const Double3& m, float r, double t)
      : pair(p), centre(c), move(m), radius(r), turn(t) {}

  Pair& pair;
  Double3 centre;  // at the start, in the pair's frame
  Double3 move;    // over the step
  float radius;
  // While the tree turns by Θ, a point at u from a box's centre strays at
  // most |Θ| |u| from where the centre's motion takes it.
  double turn;
  double best = 1;
  bool found = false;
  SphereTouch touch;
  const OBBFace* face = nullptr;

  void Visit(const OBBNode& node) {
    NodeTransform xf;
    StaticNodeTransform(xf, node, pair.a.pose);
    // The centre's path up to the earliest touch so far, relative to the box.
    const Double3 path = (move - Double3(PoseMotion(pair.a.pose, xf.centre))) * best;
    const double spread = turn * std::sqrt(double(xf.half[0]) * xf.half[0] + double(xf.half[1]) * xf.half[1] +
                                           double(xf.half[2]) * xf.half[2]);
    const double rounding = 1e-6 * (Length(centre) + Length(path));
    if (BoxCapsuleApart(node, xf, centre.ToFloat(), path.ToFloat(), float(radius + spread + rounding))) return;
    if (!node.IsLeaf()) {
      Visit(*node.first);
      Visit(*node.second);
      return;
    }
    DoubleTriangle tri = pair.a.Triangle(*node.face);
    Double3 corners[3];
    for (int i = 0; i < 3; ++i) corners[i] = pair.a.Motion(tri.v[i]);
    const Double3 frame = tri.v[0];
    for (Double3& v : tri.v) v = v - frame;
    SphereTouch t;
    if (!FirstSphereTouch(tri, corners, centre - frame, move, radius, best, t)) return;
    if (found && !(t.time < best)) return;
    t.point = t.point + frame;
    touch = t;
    best = t.time;
    found = true;
    face = node.face;
  }
};

template <bool kSwept>
void Transform(NodeTransform& out, const OBBNode& node, const Side& side) {
  if constexpr (kSwept)
    SweptNodeTransform(out, node, side.pose, side.end);
  else
    StaticNodeTransform(out, node, side.pose);
}

bool Apart(float d0, float r0, float d1, float r1) { return (d0 > r0 && d1 > r1) || (d0 < -r0 && d1 < -r1); }

// Whether two boxes are apart from the start of the step until `until`: on
// one of the 15 axes of their start, at both times and on the same side (at
// the start alone when `until` is 0). Their centres move on straight lines,
// so the projected distance is linear in time; a box's projected radius
// grows by at most `growth` over the step while the boxes turn (0 when
// they do not). Axis by axis, stopping at the first that separates.
bool MovingBoxesApart(const NodeTransform& xa, const NodeTransform& xb, float until, float growth) {
  const Rotation3 r = RelativeRotation(xa.axis, xb.axis);
  const Rotation3 absR = AbsRotation(r);
  const Float3 d = xb.centre - xa.centre;
  const Float3 m = (xb.move - xa.move) * until;
  const float slack = xa.slack + xb.slack;
  const float* ha = xa.half;
  const float* hb = xb.half;
  const bool still = until <= 0;
  float t0[3], t1[3];
  for (int i = 0; i < 3; ++i) {
    t0[i] = Dot(d, xa.axis[i]);
    t1[i] = t0[i] + Dot(m, xa.axis[i]);
  }
  const float grown = until * growth;
  auto apart = [&](float d0, float d1, float reach) {
    reach += slack;
    return still ? std::fabs(d0) > reach : Apart(d0, reach, d1, reach + grown);
  };
  for (int i = 0; i < 3; ++i)
    if (apart(t0[i], t1[i], ha[i] + hb[0] * absR.m[i][0] + hb[1] * absR.m[i][1] + hb[2] * absR.m[i][2]))
      return true;
  for (int j = 0; j < 3; ++j) {
    const float d0 = t0[0] * r.m[0][j] + t0[1] * r.m[1][j] + t0[2] * r.m[2][j];
    const float d1 = t1[0] * r.m[0][j] + t1[1] * r.m[1][j] + t1[2] * r.m[2][j];
    if (apart(d0, d1, ha[0] * absR.m[0][j] + ha[1] * absR.m[1][j] + ha[2] * absR.m[2][j] + hb[j])) return true;
  }
  for (int i = 0; i < 3; ++i) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      const float d0 = t0[i2] * r.m[i1][j] - t0[i1] * r.m[i2][j];
      const float d1 = t1[i2] * r.m[i1][j] - t1[i1] * r.m[i2][j];
      if (apart(d0, d1,
                ha[i1] * absR.m[i2][j] + ha[i2] * absR.m[i1][j] + hb[j1] * absR.m[i][j2] + hb[j2] * absR.m[i][j1]))
        return true;
    }
  }
  return false;
}

// The swept descent's prune. Leaves that first touch after the time of
// impact found so far add nothing, so a pair of boxes need only be apart
// until then: once the record holds contacts at the start, boxes apart at
// the start are pruned however they move.
bool SweptPairApart(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb,
                    const Pair& pair) {
  const float timeOfImpact = pair.record.timeOfImpact;
  if (timeOfImpact <= 0) return MovingBoxesApart(xa, xb, 0, 0);
  // A little past the time, for a leaf time that rounds down to it.
  const float until = std::min(1.0f, timeOfImpact + 1e-6f);
  if (!xa.turning && !xb.turning) return MovingBoxesApart(xa, xb, until, 0);
  // A point at u from a box's centre moves by -Θ × u relative to it, which
  // changes its projection on a unit axis by at most |Θ| |u|: cheap and
  // good until the time found; the end boxes of BoxBoxSwept are closer at
  // the end of the step.
  const float growth = (pair.a.turn * xa.reach + pair.b.turn * xb.reach) * (1 + 1e-5f);
  return MovingBoxesApart(xa, xb, until, growth) || BoxBoxSwept(a, b, xa, xb);
}

template <bool kSwept>
void Descend(const OBBNode& a, const OBBNode& b, const NodeTransform& xa, const NodeTransform& xb, Pair& pair) {
  if (kSwept ? SweptPairApart(a, b, xa, xb, pair) : BoxBoxStatic(a, b, xa, xb)) return;
  if (a.IsLeaf() && b.IsLeaf()) {
    if constexpr (kSwept)
      TriTriSwept(*a.face, *b.face, pair);
    else
      TriTriStatic(*a.face, *b.face, pair);
    return;
  }
  NodeTransform x;
  if (b.IsLeaf() || (!a.IsLeaf() && a.size >= b.size)) {
    Transform<kSwept>(x, *a.first, pair.a);
    Descend<kSwept>(*a.first, b, x, xb, pair);
    Transform<kSwept>(x, *a.second, pair.a);
    Descend<kSwept>(*a.second, b, x, xb, pair);
  } else {
    Transform<kSwept>(x, *b.first, pair.b);
    Descend<kSwept>(a, *b.first, xa, x, pair);
    Transform<kSwept>(x, *b.second, pair.b);
    Descend<kSwept>(a, *b.second, xa, x, pair);
  }
}

// The reach of a model from its object's position over the step: its radius
// under the largest scale, and while the object turns by Θ a point at
// distance r moves out to r √(1 + |Θ|²) on its straight line.
double Reach(const OBBModel& model, const PoseBlock& pose, bool swept) {
  double r = double(model.radius) * LargestScale(pose);
  if (!swept) return r;
  const Float3& w = pose.angularDisplacement;
  return r * std::sqrt(1 + (double(w.x) * w.x + double(w.y) * w.y + double(w.z) * w.z));
}

// Whether the bounding spheres meet: at the start, or for a swept pair
// anywhere along the two straight paths over the step.
bool SpheresMeet(double reachA, double reachB, const PoseBlock& first, const PoseBlock& second, bool swept) {
  Double3 p = Double3(second.position) - Double3(first.position);
  if (swept) {
    Double3 d = Double3(second.displacement) - Double3(first.displacement);
    double dd = LengthSquared(d);
    if (dd > 0) {
      double t = std::clamp(-Dot(p, d) / dd, 0.0, 1.0);
      p = p + d * t;
    }
  }
  double sum = reachA + reachB;
  return sum * sum > LengthSquared(p);
}

bool TreesMayMeet(const OBBModel& a, const OBBModel& b, const PoseBlock& poseA, const PoseBlock& poseB, bool swept) {
  return a.Root() && b.Root() && SpheresMeet(Reach(a, poseA, swept), Reach(b, poseB, swept), poseA, poseB, swept);
}

// The sphere test moves the sphere against the tree while either moves
// apart from the other or the tree turns.
bool SphereMoves(const PoseBlock& tree, const PoseBlock& sphere) {
  return !IsZero(tree.angularDisplacement) || !IsZero(sphere.displacement - tree.displacement);
}

bool TreeSphereMayMeet(const OBBModel& model, float radius, const PoseBlock& tree, const PoseBlock& sphere) {
  const bool moving = SphereMoves(tree, sphere);
  return model.Root() && SpheresMeet(Reach(model, tree, moving), radius, tree, sphere, moving);
}

template <bool kSwept>
void CollideTrees(const OBBModel& a, const OBBModel& b, CollisionRecord& record) {
  if (!TreesMayMeet(a, b, record.pose[0], record.pose[1], kSwept)) return;
  Pair pair(record);
  if constexpr (kSwept) {
    pair.a.end = EndOfStep(pair.a.pose);
    pair.b.end = EndOfStep(pair.b.pose);
    pair.turning = pair.a.end.turning || pair.b.end.turning;
    pair.a.turn = float(Length(Double3(pair.a.pose.angularDisplacement)));
    pair.b.turn = float(Length(Double3(pair.b.pose.angularDisplacement)));
  }
  NodeTransform xa, xb;
  Transform<kSwept>(xa, *a.Root(), pair.a);
  Transform<kSwept>(xb, *b.Root(), pair.b);
  Descend<kSwept>(*a.Root(), *b.Root(), xa, xb, pair);
}

}  // namespace

void TriTriSwept(const OBBFace& a, const OBBFace& b, CollisionRecord& record) {
  Pair pair(record);
  pair.a.end = EndOfStep(pair.a.pose);
  pair.b.end = EndOfStep(pair.b.pose);
  pair.turning = pair.a.end.turning || pair.b.end.turning;
  TriTriSwept(a, b, pair);
}

void TriTriStatic(const OBBFace& a, const OBBFace& b, CollisionRecord& record) {
  Pair pair(record);
  TriTriStatic(a, b, pair);
}

bool BoxBoxStatic(const OBBNode& /*a*/, const OBBNode& /*b*/, const NodeTransform& xa, const NodeTransform& xb) {
  BoxPairTerms p(xa, xb);
  float d[15];
  p.Distances(p.t, d);
  float slack = xa.slack + xb.slack;
  bool apart = false;
  for (int k = 0; k < 15; ++k) apart |= std::fabs(d[k]) > p.radii[k] + slack;
  return apart;
}

bool BoxBoxSwept(const OBBNode& /*a*/, const OBBNode& /*b*/, const NodeTransform& xa, const NodeTransform& xb) {
  // Every axis is one of the boxes' at the start of the step. The vertices
  // move on straight lines, so their projections on a fixed axis do too: a
  // pair apart on one axis at both ends of the step, on the same side, is
  // apart throughout.
  BoxPairTerms p(xa, xb);
  float slack = xa.slack + xb.slack;
  Float3 m = xb.move - xa.move;
  float t1[3];
  for (int i = 0; i < 3; ++i) t1[i] = p.t[i] + Dot(m, xa.axis[i]);
  float d0[15], d1[15];
  p.Distances(p.t, d0);
  p.Distances(t1, d1);
  if (!xa.turning && !xb.turning) {
    bool apart = false;
    for (int k = 0; k < 15; ++k) apart |= Apart(d0[k], p.radii[k] + slack, d1[k], p.radii[k] + slack);
    return apart;
  }
  // The boxes at the end of the step: turned, moved and widened by the
  // straight-line paths' spread, measured on the start axes.
  constexpr float kTerm = 1e-6f;
  const float* ha = xa.half;
  const float* hb = xb.half;
  const Rotation3& r = p.r;
  float ma[3][3], mb[3][3], x[3][3], y[3][3];  // A_i·A'_k, B_j·B'_k, A_i·B'_k, B_j·A'_k
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      ma[i][k] = Dot(xa.axis[i], xa.endAxis[k]);
      mb[i][k] = Dot(xb.axis[i], xb.endAxis[k]);
      x[i][k] = Dot(xa.axis[i], xb.endAxis[k]);
      y[i][k] = Dot(xb.axis[i], xa.endAxis[k]);
    }
  float endSlack = slack + xa.endSlack + xb.endSlack;
  auto reach = [&](const float* h, const float* terms) {
    return h[0] * (std::fabs(terms[0]) + kTerm) + h[1] * (std::fabs(terms[1]) + kTerm) +
           h[2] * (std::fabs(terms[2]) + kTerm);
  };
  for (int k = 0; k < 15; ++k) {
    float r1;
    if (k < 3) {
      r1 = reach(ha, ma[k]) + reach(hb, x[k]);
    } else if (k < 6) {
      r1 = reach(ha, y[k - 3]) + reach(hb, mb[k - 3]);
    } else {
      int i = (k - 6) / 3, j = (k - 6) % 3;
      int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ta[3], tb[3];
      for (int c = 0; c < 3; ++c) {
        ta[c] = ma[i2][c] * r.m[i1][j] - ma[i1][c] * r.m[i2][j];  // A'_c · (A_i × B_j)
        tb[c] = mb[j1][c] * r.m[i][j2] - mb[j2][c] * r.m[i][j1];  // B'_c · (A_i × B_j)
      }
      r1 = reach(ha, ta) + reach(hb, tb);
    }
    if (Apart(d0[k], p.radii[k] + slack, d1[k], r1 + endSlack)) return true;
  }
  return false;
}

bool BoxSphereApart(const OBBNode& /*node*/, const Float3& centre, float radius, const NodeTransform& xf) {
  Float3 d = centre - xf.centre;
  float reach = radius + xf.slack;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(Dot(d, xf.axis[i])) > xf.half[i] + reach) return true;
  float len2 = LengthSquared(d);
  if (len2 <= 0) return false;
  float len = std::sqrt(len2);
  Float3 u = d * (1 / len);
  float projected = 0;
  for (int i = 0; i < 3; ++i) projected += xf.half[i] * std::fabs(Dot(u, xf.axis[i]));
  return len > projected + reach;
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
  const PoseBlock& tree = record.pose[0];
  const PoseBlock& sphere = record.pose[1];
  const Float3& spin = tree.angularDisplacement;
  const bool moving = SphereMoves(tree, sphere);
  if (!TreeSphereMayMeet(model, radius, tree, sphere)) return;
  Pair pair(record);
  // Touching at the start: the contact a sphere at rest gets.
  DescendSphere(*root, pair.b.pose.position, radius, pair);
  if (!record.contacts.Empty()) {
    record.timeOfImpact = 0;
    return;
  }
  if (!moving) return;
  // A fast sphere may meet the tree and leave it again within the step.
  SphereSweep sweep(pair, Double3(pair.b.pose.position), Double3(sphere.displacement), radius,
                    Length(Double3(spin)));
  sweep.Visit(*root);
  if (!sweep.found) return;
  AppendContact(pair, {}, sweep.touch.point, -pair.a.Normal(sweep.face->normal));
  record.timeOfImpact = float(sweep.touch.time);
}

void CollideShapes(const CollisionShape& a, const CollisionShape& b, CollisionRecord& record) {
  bool treeA = a.kind == kShapeTree && a.model, treeB = b.kind == kShapeTree && b.model;
  if (treeA && treeB) return CollideTreesSwept(*a.model, *b.model, record);
  if (treeA && b.kind == kShapeLine && b.model) return CollideTreesStatic(*a.model, *b.model, record);
  if (a.kind == kShapeLine && a.model && treeB) return CollideTreesStatic(*a.model, *b.model, record);
  if (treeA && b.kind == kShapeSphere) {
    // The sphere test's normals point into the tree; the response reads
    // every normal as pointing from the first shape to the second.
    CollideTreeSphere(*a.model, b.radius, record);
    for (size_t i = 0; i < record.contacts.Size(); ++i) record.contacts[i].normal = -record.contacts[i].normal;
    return;
  }
  if (a.kind == kShapeSphere && treeB) {
    std::swap(record.pose[0], record.pose[1]);
    CollideTreeSphere(*b.model, a.radius, record);
  }
}

bool ShapesMayMeet(const CollisionShape& a, const CollisionShape& b, const PoseBlock& poseA, const PoseBlock& poseB) {
  // The same cases as CollideShapes, each with the bounding test it starts
  // with.
  const bool treeA = a.kind == kShapeTree && a.model, treeB = b.kind == kShapeTree && b.model;
  if (treeA && treeB) return TreesMayMeet(*a.model, *b.model, poseA, poseB, true);
  if (treeA && b.kind == kShapeLine && b.model) return TreesMayMeet(*a.model, *b.model, poseA, poseB, false);
  if (a.kind == kShapeLine && a.model && treeB) return TreesMayMeet(*a.model, *b.model, poseA, poseB, false);
  if (treeA && b.kind == kShapeSphere) return TreeSphereMayMeet(*a.model, b.radius, poseA, poseB);
  if (a.kind == kShapeSphere && treeB) return TreeSphereMayMeet(*b.model, a.radius, poseB, poseA);
  return false;
}

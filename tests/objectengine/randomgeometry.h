#pragma once
// Seeded random triangles and poses for the reference tests of the collision
// code: each generator makes one pair of single-triangle models with their
// poses over a step, in roughly even shares of meetings and misses.
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "objectengine/collisionrecord.h"
#include "objectengine/nodetransform.h"
#include "tests/objectengine/obbfixture.h"

namespace randomgeometry {

struct PairCase {
  Float3 a[3], b[3];  // model space
  PoseBlock pa, pb;
  bool Rigid() const {
    auto zero = [](const Float3& w) { return w.x == 0 && w.y == 0 && w.z == 0; };
    return zero(pa.angularDisplacement) && zero(pb.angularDisplacement);
  }
};

inline float U(std::mt19937& g, float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }

inline Float3 Cube(std::mt19937& g, float half) { return {U(g, -half, half), U(g, -half, half), U(g, -half, half)}; }

inline Float3 Direction(std::mt19937& g) {
  std::normal_distribution<float> n;
  for (;;) {
    Float3 d{n(g), n(g), n(g)};
    float len2 = LengthSquared(d);
    if (len2 > 1e-4f) return d * (1 / std::sqrt(len2));
  }
}

inline Matrix3 Rotation(std::mt19937& g) {
  std::normal_distribution<float> n;
  Quat q{n(g), n(g), n(g), n(g)};
  NormalizeQuaternion(q);
  Matrix3 m;
  QuatToMatrix3(m, q);
  return m;
}

// Three vertices about the origin, within `size`, not too thin.
inline void Triangle(std::mt19937& g, float size, Float3 (&v)[3]) {
  for (;;) {
    for (Float3& p : v) p = Direction(g) * (size * U(g, 0.4f, 1));
    Float3 n = Cross(v[1] - v[0], v[2] - v[0]);
    if (LengthSquared(n) > 0.05f * size * size * size * size) return;
  }
}

// A thin one: the third vertex within 1e-3 of the size from the first edge.
inline void Sliver(std::mt19937& g, float size, Float3 (&v)[3]) {
  v[0] = Direction(g) * size * 0.5f;
  v[1] = -v[0];
  Float3 side = Cross(v[1] - v[0], Direction(g));
  side = side * (1 / std::sqrt(LengthSquared(side)));
  v[2] = v[0] + (v[1] - v[0]) * U(g, 0.1f, 0.9f) + side * (size * U(g, 1e-4f, 1e-3f));
}

// Mostly, B's face is turned to look against A's: faces looking the same
// way never meet.
inline void MostlyFacing(std::mt19937& g, PairCase& c) {
  Float3 na = PoseDirection(c.pa.rotation, Cross(c.a[1] - c.a[0], c.a[2] - c.a[1]));
  Float3 nb = PoseDirection(c.pb.rotation, Cross(c.b[1] - c.b[0], c.b[2] - c.b[1]));
  if (Dot(na, nb) > 0 && U(g, 0, 1) < 0.85f) std::swap(c.b[1], c.b[2]);
}

// B heads for a point near A from a few sizes away; A drifts.
inline PairCase Approach(std::mt19937& g) {
  PairCase c;
  Triangle(g, U(g, 0.5f, 2), c.a);
  Triangle(g, U(g, 0.5f, 2), c.b);
  c.pa.position = Cube(g, 2);
  c.pa.rotation = Rotation(g);
  c.pa.displacement = Cube(g, 0.3f);
  c.pb.position = c.pa.position + Direction(g) * U(g, 2.5f, 4.5f);
  c.pb.rotation = Rotation(g);
  Float3 target = c.pa.position + Cube(g, 0.6f);
  c.pb.displacement = (target - c.pb.position) * U(g, 0.5f, 1.4f);
  MostlyFacing(g, c);
  return c;
}

// The same pair with A at rest.
inline PairCase AtRest(PairCase c) {
  c.pa.displacement = {};
  return c;
}

// An approach on A at rest.
inline PairCase Resting(std::mt19937& g) { return AtRest(Approach(g)); }

// B crosses A's neighbourhood fast, passing at up to 1.5 from its position.
inline PairCase PassingBy(std::mt19937& g) {
  PairCase c;
  Triangle(g, U(g, 0.5f, 1.5f), c.a);
  Triangle(g, U(g, 0.5f, 1.5f), c.b);
  c.pa.position = Cube(g, 2);
  c.pa.rotation = Rotation(g);
  c.pa.displacement = Cube(g, 0.5f);
  Float3 o = Direction(g) * U(g, 3, 6);
  Float3 side = Cross(o, Direction(g));
  side = side * (U(g, 0, 3) / std::sqrt(LengthSquared(side)));
  c.pb.position = c.pa.position + o;
  c.pb.rotation = Rotation(g);
  c.pb.displacement = o * -2 + side;
  MostlyFacing(g, c);
  return c;
}

// Two flat triangles facing each other, B coming down on A along their
// normals; now and then B is tilted by a milliradian.
inline PairCase FaceToFace(std::mt19937& g) {
  PairCase c;
  auto flat = [&](Float3(&v)[3], bool up) {
    Triangle(g, U(g, 0.5f, 1.5f), v);
    for (Float3& p : v) p.z = 0;
    float nz = Cross(v[1] - v[0], v[2] - v[1]).z;
    if ((nz > 0) != up) std::swap(v[1], v[2]);
  };
  flat(c.a, true);
  flat(c.b, false);
  Matrix3 r = Rotation(g);
  c.pa.position = Cube(g, 2);
  c.pa.rotation = c.pb.rotation = r;
  float h = U(g, 0.3f, 1.5f);
  auto world = [&](const Float3& v) {
    return Float3{v.x * r.m[0][0] + v.y * r.m[1][0] + v.z * r.m[2][0],
                  v.x * r.m[0][1] + v.y * r.m[1][1] + v.z * r.m[2][1],
                  v.x * r.m[0][2] + v.y * r.m[1][2] + v.z * r.m[2][2]};
  };
  c.pb.position = c.pa.position + world({U(g, -0.8f, 0.8f), U(g, -0.8f, 0.8f), h});
  c.pb.displacement = world({U(g, -0.2f, 0.2f), U(g, -0.2f, 0.2f), -h * U(g, 0.5f, 1.5f)});
  if (U(g, 0, 1) < 0.3f) {
    Matrix3 tilt;
    QuatToMatrix3(tilt, Quat{std::sin(5e-4f), 0, 0, std::cos(5e-4f)});
    tilt.Multiply(c.pb.rotation, r);
  }
  return c;
}

// B already close to A, often through it, moving a little.
inline PairCase OverlappingAtStart(std::mt19937& g) {
  PairCase c;
  Triangle(g, U(g, 0.5f, 1.5f), c.a);
  Triangle(g, U(g, 0.5f, 1.5f), c.b);
  c.pa.position = Cube(g, 2);
  c.pa.rotation = Rotation(g);
  c.pb.position = c.pa.position + Cube(g, 0.6f);
  c.pb.rotation = Rotation(g);
  c.pa.displacement = Cube(g, 0.2f);
  c.pb.displacement = Cube(g, 0.2f);
  MostlyFacing(g, c);
  return c;
}

// An approach while one or both turn by up to 0.4 radian over the step.
inline PairCase Spinning(std::mt19937& g) {
  PairCase c = Approach(g);
  if (U(g, 0, 1) < 0.7f) c.pa.angularDisplacement = Direction(g) * U(g, 0, 0.4f);
  c.pb.angularDisplacement = Direction(g) * U(g, 0.05f, 0.4f);
  return c;
}

// An approach of the same world triangles through scaled models; a
// uniform scale lies between lo and hi.
inline PairCase Scaled(std::mt19937& g, bool uniform, float lo = 0.2f, float hi = 5) {
  PairCase c = Approach(g);
  auto scale = [&](PoseBlock& pose, Float3(&v)[3]) {
    float k = U(g, lo, hi);
    pose.scale = uniform ? Float3{k, k, k} : Float3{U(g, 0.3f, 3), U(g, 0.3f, 3), U(g, 0.3f, 3)};
    for (Float3& p : v) p = {p.x / pose.scale.x, p.y / pose.scale.y, p.z / pose.scale.z};
  };
  scale(c.pa, c.a);
  scale(c.pb, c.b);
  return c;
}

// An approach with both objects far from the world's origin.
inline PairCase FarAway(std::mt19937& g, float distance) {
  PairCase c = Approach(g);
  Float3 base = Direction(g) * distance;
  c.pa.position = base + c.pa.position;
  c.pb.position = base + c.pb.position;
  return c;
}

// An approach shrunk to a thousandth or a ten-thousandth, near the origin.
inline PairCase Tiny(std::mt19937& g) {
  PairCase c = Approach(g);
  float k = U(g, 0, 1) < 0.5f ? 1e-3f : 1e-4f;
  Float3 base = Cube(g, 2);
  for (Float3& p : c.a) p = p * k;
  for (Float3& p : c.b) p = p * k;
  Float3 rel = c.pb.position - c.pa.position;
  c.pa.position = base;
  c.pb.position = base + rel * k;
  c.pa.displacement = c.pa.displacement * k;
  c.pb.displacement = c.pb.displacement * k;
  return c;
}

// An approach of slivers.
inline PairCase Slivers(std::mt19937& g) {
  PairCase c = Approach(g);
  Sliver(g, U(g, 1, 2.5f), c.a);
  Sliver(g, U(g, 1, 2.5f), c.b);
  return c;
}

// An icosahedron (20 faces, outward), split once into 80 unless `coarse`,
// its corners pushed in or out by up to a fifth.
inline obbtest::Fixture Blob(std::mt19937& g, bool coarse = false) {
  const float p = (1 + std::sqrt(5.0f)) / 2;
  std::vector<Float3> v = {{-1, p, 0},  {1, p, 0},  {-1, -p, 0}, {1, -p, 0}, {0, -1, p},  {0, 1, p},
                           {0, -1, -p}, {0, 1, -p}, {p, 0, -1},  {p, 0, 1},  {-p, 0, -1}, {-p, 0, 1}};
  std::vector<std::array<uint16_t, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                            {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                            {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                            {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
  if (!coarse) {
    std::vector<std::array<uint16_t, 3>> split;
    std::map<std::pair<uint16_t, uint16_t>, uint16_t> mids;
    auto mid = [&](uint16_t a, uint16_t b) {
      auto key = std::minmax(a, b);
      auto it = mids.find(key);
      if (it != mids.end()) return it->second;
      v.push_back((v[a] + v[b]) * 0.5f);
      return mids[key] = uint16_t(v.size() - 1);
    };
    for (const auto& t : f) {
      uint16_t ab = mid(t[0], t[1]), bc = mid(t[1], t[2]), ca = mid(t[2], t[0]);
      split.push_back({t[0], ab, ca});
      split.push_back({t[1], bc, ab});
      split.push_back({t[2], ca, bc});
      split.push_back({ab, bc, ca});
    }
    f = split;
  }
  std::uniform_real_distribution<float> bump(0.8f, 1.2f);
  for (Float3& x : v) x = x * (bump(g) / std::sqrt(LengthSquared(x)));
  return obbtest::SpatialTreeOver(v, f);
}

}  // namespace randomgeometry

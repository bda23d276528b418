/*
 * Builds planes, view volumes, aiming solutions and points on spheres from plain vector
 * arithmetic, keeping no state of its own. Planes get their side from the winding of their points.
 * The two random variants only draw fractions and leave the mapping to SphereZonePoint; each call
 * advances its generator by two draws.
 */
#include "gk/gkgeometry.h"

#include <cmath>
#include <numbers>

#include "gk/gkmatrix.h"
#include "gk/random.h"
#include "platform/crt.h"

void PlaneFromPoints(Plane& out, const Float3& p0, const Float3& p1, const Float3& p2) {
  Float3 n = Cross(p1 - p0, p2 - p0);
  NormalizeVector3(n);
  out.normal = n;
  out.d = -Dot(n, p0);
}

namespace {

Plane SidePlane(const Float3& through, const Float3& u, const Float3& v) {
  Float3 n = Cross(u - through, v - through);
  NormalizeVector3(n);
  return {n, -Dot(n, through)};
}

}  // namespace

void BuildFrustumPlanes(FrustumPlanes& out, const Float3& a, const Float3& b, const Float3& eye, const Float3& forward,
                        const Float3& right, const Float3& up) {
  // Corners named by distance (n, f), right extent (a, b), up extent (a, b).
  Float3 nearCentre = eye + forward * a.z;
  Float3 farCentre = eye + forward * b.z;
  auto corner = [&](const Float3& centre, float r, float u) { return centre + right * r + up * u; };
  Float3 naa = corner(nearCentre, a.x, a.y), nab = corner(nearCentre, a.x, b.y);
  Float3 nba = corner(nearCentre, b.x, a.y), nbb = corner(nearCentre, b.x, b.y);
  Float3 faa = corner(farCentre, a.x, a.y), fab = corner(farCentre, a.x, b.y);
  Float3 fba = corner(farCentre, b.x, a.y), fbb = corner(farCentre, b.x, b.y);
  // The order of the corners decides the normal's side. With right, up and forward along x, y and
  // z, plane 0 crosses an edge along up with one leaning forward, which points along right, into
  // the volume. This needs A below B in each extent; swapping two corners would turn a plane
  // outwards.
  out.plane[0] = SidePlane(naa, nab, fab);
  out.plane[1] = SidePlane(nba, fba, fbb);
  out.plane[2] = SidePlane(naa, faa, fba);
  out.plane[3] = SidePlane(nab, nbb, fbb);
  out.plane[4] = {-forward, Dot(forward, farCentre)};
  out.plane[5] = {forward, -Dot(forward, nearCentre)};
}

float SolveIntercept(const Float3& p, const Float3& v, float speed, float offset, Float3& direction) {
  // Squaring |p + v t| = speed t + offset gives a t² + b t + c = 0, with this constant term; c <=
  // 0 means the target is already within the offset.
  float c = LengthSquared(p) - offset * offset;
  if (c <= 0) {
    direction = p;
    NormalizeVector3(direction);
    return 0;
  }
  float a = LengthSquared(v) - speed * speed;
  float b = 2 * (Dot(v, p) - speed * offset);
  float disc = b * b - 4 * a * c;
  // With c > 0, positive a and b make both roots negative, so no meeting lies ahead; a is also a
  // divisor below.
  if (a == 0 || (a > 0 && b > 0) || disc < 0) return -1;
  // For p = (10, 0, 0), a still target, speed 5 and offset 0: a = -25, b = 0, c = 100, so t = 100
  // / 50 = 2.
  float t = (std::sqrt(disc) + b) / (-2 * a);
  if (t > 0) {
    Float3 hit = p + v * t;
    float reach = speed * t + offset;
    // At the root, reach equals the length of hit, so this division normalises.
    direction = {hit.x / reach, hit.y / reach, hit.z / reach};
    return t;
  }
  direction = p;
  NormalizeVector3(direction);
  return 0;
}

void RotateAroundAxis(Float3& out, const Float3& v, const Float3& axis, float angle) {
  float s = std::sin(angle / 2);
  Matrix3 m;
  QuatToMatrix3(m, Quat{axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)});
  out = m.Transform(v);
}

void ArcballPoint(Float3& out, float x, float y) {
  constexpr float kRim = 0.95f, kRim2 = 0.9025f;
  float r2 = x * x + y * y;
  // Both branches give z = 0 at the rim, so the point does not jump there, and the root below
  // never sees a negative number.
  if (r2 > kRim2) {
    float r = std::sqrt(r2);
    out = {kRim * x / r, kRim * y / r, 0};
  } else {
    out = {x, y, std::sqrt(kRim2 - r2)};
  }
}

void SphereZonePoint(Float3& out, float length, float lo, float hi, float fa, float fe) {
  float azimuth = 2 * std::numbers::pi_v<float> * fa;
  // lo and hi are sines of elevation within -1..1. Even steps in the sine cover equal areas, so
  // even fractions do not crowd the poles.
  float elevation = std::asin(lo + (hi - lo) * fe);
  float ce = std::cos(elevation);
  out = {length * ce * std::cos(azimuth), length * ce * std::sin(azimuth), length * std::sin(elevation)};
}

void RandomPointOnSphereZone(Float3& out, float length, float lo, float hi) {
  // Separate statements fix the order of the draws; as call arguments their order would be
  // unspecified.
  float r1 = static_cast<float>(plat::CrtRand());
  float r2 = static_cast<float>(plat::CrtRand());
  SphereZonePoint(out, length, lo, hi, r1 / plat::kCrtRandMax, r2 / plat::kCrtRandMax);
}

void RandomPointOnSphereZoneMT(Float3& out, float length, float lo, float hi) {
  constexpr double kMax = 4294967295.0;
  double r1 = RandomU32();
  double r2 = RandomU32();
  SphereZonePoint(out, length, lo, hi, static_cast<float>(r1 / kMax), static_cast<float>(r2 / kMax));
}

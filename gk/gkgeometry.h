#pragma once
// Planes, view volumes and the small geometric helpers built on the vectors,
// quaternions and matrices.
#include "gk/gkquat.h"
#include "gk/gkvector.h"

// The points p with normal . p + d = 0.
struct Plane {
  Float3 normal;
  float d = 0;

  float Distance(const Float3& p) const { return Dot(normal, p) + d; }
};

// The six planes of a view volume, normals pointing inwards, in this order:
// the sides at A.x, B.x, A.y, B.y, then the far and the near plane.
struct FrustumPlanes {
  Plane plane[6];
};

// normal = normalised (p1 - p0) x (p2 - p0), d = -(normal . p0).
void PlaneFromPoints(Plane& out, const Float3& p0, const Float3& p1, const Float3& p2);

// The box-shaped volume along `forward` whose lateral extents are A.x..B.x
// along `right` and A.y..B.y along `up`, from the near distance A.z to the far
// distance B.z. With right x up = forward, a point inside is on the positive
// side of all six planes.
void BuildFrustumPlanes(FrustumPlanes& out, const Float3& a, const Float3& b, const Float3& eye, const Float3& forward,
                        const Float3& right, const Float3& up);

// The time at which a projectile leaving at `speed`, already `offset` ahead
// of the shooter, meets a target at relative position p moving with relative
// velocity v, and the direction to aim in. -1 when there is no solution (the
// direction is then untouched); 0 with the direction of p when the target is
// within the offset or the meeting lies in the past.
float SolveIntercept(const Float3& p, const Float3& v, float speed, float offset, Float3& direction);

// v turned by `angle` radians about the unit axis.
void RotateAroundAxis(Float3& out, const Float3& v, const Float3& axis, float angle);

// The point on the unit sphere (scaled by 0.95 at the rim) under the screen
// point (x, y) of a virtual trackball.
void ArcballPoint(Float3& out, float x, float y);

// length x (cos e cos a, cos e sin a, sin e) with azimuth a = 2 pi fa and
// elevation e = asin(lo + (hi - lo) fe), for fractions fa and fe in 0..1.
void SphereZonePoint(Float3& out, float length, float lo, float hi, float fa, float fe);
// The same with two draws of the C runtime's generator (azimuth first).
void RandomPointOnSphereZone(Float3& out, float length, float lo, float hi);
// The same with two draws of the program's Mersenne twister.
void RandomPointOnSphereZoneMT(Float3& out, float length, float lo, float hi);

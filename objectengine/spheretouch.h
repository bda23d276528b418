#pragma once
// When a sphere whose centre moves on a straight line over the step first
// touches a triangle whose corners move on straight lines too (a tree that
// turns carries its corners that way over a step). Double precision, in
// coordinates the caller has made relative to a nearby origin.
#include "objectengine/double3.h"

struct SphereTouch {
  double time = 0;  // fraction of the step
  Double3 point;    // the nearest point of the triangle then
};

// The centre starts at `centre` and moves by `move`; corner i of the
// triangle moves by corners[i]. Only times in [0, before] (before <= 1) are
// looked for; false when the two stay farther apart than the radius.
// Translating pairs are solved exactly; a triangle that deforms is walked
// through, never by more than the gap allows, and a touch shorter than
// 1/4096 of the step may be passed over.
bool FirstSphereTouch(const DoubleTriangle& tri, const Double3 (&corners)[3], const Double3& centre,
                      const Double3& move, double radius, double before, SphereTouch& touch);

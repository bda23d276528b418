#pragma once
// The first object along a segment: what a beam hits, what the lightning
// gun finds ahead of a ship without a target, and what the player picks on
// the screen. Game thread only.
#include <vector>

#include "gk/gkvector.h"

class Object;

// Of the objects the engine's octree holds within radius of the segment
// from `from` to `to`, every one other than skip whose shape kind is 1 or 2
// and that has a collision model is tested against its placed model; the
// one with the nearest crossing is returned (null when none), and
// *distanceSquared (when given) gets the squared distance from `from` to
// that crossing, or the squared length of the segment when nothing is hit.
Object* RayCastNearestObject(Object* skip, const Float3& from, const Float3& to, float radius, float* distanceSquared);

// The query's candidate list; it is empty between queries.
const std::vector<Object*>& RayCastCandidates();

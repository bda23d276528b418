#pragma once
// A sphere swept along a segment: the query record of the octrees' segment
// and cylinder searches and of the radar.
#include "gk/gkvector.h"

struct SweptSphereQuery {
  Float3 start;
  Float3 end;
  float radius = 0;
  float length = 0;  // 0 for a segment too short to have a direction
  Float3 direction;  // unit; end - start when the length is 0
  Float3 midpoint;
};

// Fills the record for the segment start..end with the given radius and
// returns it. Below a squared length of 1e-8 the length is 0 and the
// direction is left as end - start.
SweptSphereQuery& MakeSweptSphere(SweptSphereQuery& out, const Float3& start, const Float3& end, float radius);

#pragma once
// A sphere swept along a segment: the query record of the octrees' segment
// and cylinder searches and of the radar.
#include "gk/gkvector.h"

struct SweptSphereQuery {
  Float3 start;
  Float3 end;
  float radius = 0;
  float length = 0;  // 0 for a segment too short to have a direction
  Float3 direction;  // unit; end − start when the length is 0
  Float3 midpoint;
};

inline SweptSphereQuery& MakeSweptSphere(SweptSphereQuery& out, const Float3& start, const Float3& end, float radius) {
  const Float3 d = end - start;
  const float lengthSquared = LengthSquared(d);
  out.start = start, out.end = end, out.radius = radius, out.midpoint = (start + end) * 0.5f;
  out.length = lengthSquared < 1e-8f ? 0.0f : std::sqrt(lengthSquared);
  out.direction = out.length == 0 ? d : Float3{d.x / out.length, d.y / out.length, d.z / out.length};
  return out;
}

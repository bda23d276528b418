/*
 * Precomputes midpoint, length and direction of a segment for the searches that use the record.
 */
#include "gk/scene/sweptsphere.h"

#include <cmath>

SweptSphereQuery& MakeSweptSphere(SweptSphereQuery& out, const Float3& start, const Float3& end, float radius) {
  const Float3 d = end - start;
  const float lengthSquared = LengthSquared(d);
  out.start = start;
  out.end = end;
  out.radius = radius;
  out.midpoint = (start + end) * 0.5f;
  // Start equal to end lands here too, which keeps a zero length out of the divisions below.
  if (lengthSquared < 1e-8f) {
    out.length = 0;
    out.direction = d;
    return out;
  }
  out.length = std::sqrt(lengthSquared);
  out.direction = {d.x / out.length, d.y / out.length, d.z / out.length};
  return out;
}

#pragma once
// Vectors and orientations in object states: every component a float of the
// state's context, x, y, z (and w) in order; and the orientation term of the
// prediction error that decides whether a received state is sent again.
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "wgafnet/fieldcoder.h"

inline void PutFloats(FieldWriter& out, const Float3& v, int context) {
  out.Float(v.x, context);
  out.Float(v.y, context);
  out.Float(v.z, context);
}

inline void PutFloats(FieldWriter& out, const Quat& q, int context) {
  out.Float(q.x, context);
  out.Float(q.y, context);
  out.Float(q.z, context);
  out.Float(q.w, context);
}

inline Float3 GetFloats(FieldReader& in, int context) {
  Float3 v;
  v.x = in.Float(context);
  v.y = in.Float(context);
  v.z = in.Float(context);
  return v;
}

inline Quat GetQuatFloats(FieldReader& in, int context) {
  Quat q;
  q.x = in.Float(context);
  q.y = in.Float(context);
  q.z = in.Float(context);
  q.w = in.Float(context);
  return q;
}

// The squared component-wise distance of two orientations.
inline float OrientationDistanceSquared(const Quat& a, const Quat& b) {
  const Quat d{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  return Dot(d, d);
}

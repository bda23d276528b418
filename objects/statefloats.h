#pragma once
// Vectors and orientations in object states: every component a float of the
// state's context, x, y, z (and w) in order; and the orientation term of the
// prediction error that decides whether a received state is sent again.
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "wgafnet/encbuf.h"

inline void PutFloats(EncodeBuffer* buffer, const Float3& v, int context) {
  buffer->PutFloat(v.x, context);
  buffer->PutFloat(v.y, context);
  buffer->PutFloat(v.z, context);
}

inline void PutFloats(EncodeBuffer* buffer, const Quat& q, int context) {
  buffer->PutFloat(q.x, context);
  buffer->PutFloat(q.y, context);
  buffer->PutFloat(q.z, context);
  buffer->PutFloat(q.w, context);
}

inline Float3 GetFloats(EncodeBuffer* buffer, int context) {
  Float3 v;
  v.x = buffer->GetFloat(context);
  v.y = buffer->GetFloat(context);
  v.z = buffer->GetFloat(context);
  return v;
}

inline Quat GetQuatFloats(EncodeBuffer* buffer, int context) {
  Quat q;
  q.x = buffer->GetFloat(context);
  q.y = buffer->GetFloat(context);
  q.z = buffer->GetFloat(context);
  q.w = buffer->GetFloat(context);
  return q;
}

// The squared component-wise distance of two orientations.
inline float OrientationDistanceSquared(const Quat& a, const Quat& b) {
  const Quat d{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  return Dot(d, d);
}

#pragma once
// The matrix and handle helpers the vertex- and fragment-program effects
// share when they set their parameters.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"
#include "include/gkglbuffers.h"

namespace effectmath {

inline bool ValidHandle(const GKGLEffectHandle& h) { return h.index >= 0 || h.fogIndex >= 0; }

// The transpose of the inverse; only its first three rows carry meaning,
// the fourth is (0, 0, 0, 1). A singular matrix gives the identity.
inline Matrix4 InverseTranspose(const Matrix4& m) {
  Matrix4 inverse = Matrix4::Identity();
  Matrix4Invert(inverse, m);
  Matrix4 result;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) result.m[r][c] = inverse.m[c][r];
  result.m[3][3] = 1.0f;
  return result;
}

// The transposed upper 3x3 of m applied to v.
inline Float3 TransposedRotate(const Matrix4& m, const Float3& v) {
  return {m.m[0][0] * v.x + m.m[1][0] * v.y + m.m[2][0] * v.z, m.m[0][1] * v.x + m.m[1][1] * v.y + m.m[2][1] * v.z,
          m.m[0][2] * v.x + m.m[1][2] * v.y + m.m[2][2] * v.z};
}

// The upper 3x3 of m applied to v.
inline Float3 Rotate(const Matrix4& m, const Float3& v) {
  return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z, m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
          m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

}  // namespace effectmath

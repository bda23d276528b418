#pragma once
// A row of an orientation frame (right, up, forward) set from a vector
// (MatrixRow in gk/gkmatrix.h reads one), and the normalised copy of a
// vector: what the cameras and the flight code share.
#include "gk/gkmatrix.h"
#include "gk/gkvector.h"

inline void SetRow(Matrix3& m, int row, const Float3& v) {
  m.m[row][0] = v.x;
  m.m[row][1] = v.y;
  m.m[row][2] = v.z;
}

inline Float3 Normalised(Float3 v) { return NormalizeVector3(v); }

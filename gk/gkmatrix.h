#pragma once
// 3x3 and 4x4 matrices: row-major (m[row][column]), acting on column vectors
// (v' = M v), so a 4x4 matrix keeps its translation in the last column and
// its projective row last.
#include "gk/gkquat.h"
#include "gk/gkvector.h"

struct Matrix3 {
  float m[3][3] = {};

  static Matrix3 Identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

  // Inverse by cofactors in place; a matrix with |det| <= 1e-4 is left as it
  // is and gives false.
  bool Invert();
  // result = this x m; result may be either operand.
  Matrix3& Multiply(Matrix3& result, const Matrix3& other) const;
  // M v.
  Float3 Transform(const Float3& v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
};

// Row r as a vector: of an orientation frame, its right (0), up (1) and
// forward (2) axes.
inline Float3 MatrixRow(const Matrix3& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

struct Matrix4 {
  float m[4][4] = {};

  static Matrix4 Identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}; }

  // (x', y', z', w) = M (p, 1), divided by w only when w > 0.
  void ProjectPoint(const Float3& point, Float3& result) const;
  // this = this x T(t).
  void Translate(float tx, float ty, float tz);
  // this = this x R(q), the quaternion's scalar part passed first.
  void RotateByQuat(float w, float x, float y, float z);
};

void QuatToMatrix3(Matrix3& out, const Quat& q);
void Matrix3ToQuat(Quat& out, const Matrix3& m);

// result = a x b; result may be either operand.
void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& result);
void Matrix4FromAxisAngle(Matrix4& out, float x, float y, float z, float angle);
// Inverse by cofactors; a determinant of exactly 0 leaves the result as it
// was and gives false.
bool Matrix4Invert(Matrix4& result, const Matrix4& m);

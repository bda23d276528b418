/*
 * Inverts, multiplies and composes 3x3 and 4x4 matrices and converts between rotations and
 * quaternions. Elements are m[row][column], and ProjectPoint multiplies a column point, so the
 * translation sits in column 3 and Translate and RotateByQuat act on a point before the transform
 * already there. RotateByQuat and Matrix4FromAxisAngle use the transposed rotation of
 * QuatToMatrix3, so their results cannot be swapped for each other. Quaternions and axes are taken
 * as unit length and are not normalised here.
 */
#include "gk/gkmatrix.h"

#include <cmath>

bool Matrix3::Invert() {
  const auto& a = m;
  float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
  float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
  // The limit is absolute, so it also turns away small scales: a uniform scale of 0.04 has
  // determinant 0.000064 and is refused, while 0.05 passes. The matrix is unchanged on false.
  if (std::fabs(det) <= 1e-4f) return false;
  float inv = 1.0f / det;
  // a refers to this matrix itself, so the inverse is gathered apart; writing in place would spoil
  // the elements later cofactors read.
  Matrix3 r;
  r.m[0][0] = c00 * inv;
  r.m[1][0] = c01 * inv;
  r.m[2][0] = c02 * inv;
  r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
  r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
  r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
  r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
  r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
  r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
  *this = r;
  return true;
}

Matrix3& Matrix3::Multiply(Matrix3& result, const Matrix3& other) const {
  // The local copy lets result be this matrix or other.
  Matrix3 r;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * other.m[0][j] + m[i][1] * other.m[1][j] + m[i][2] * other.m[2][j];
  result = r;
  return result;
}

void Matrix4::ProjectPoint(const Float3& p, Float3& result) const {
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = m[i][0] * p.x + m[i][1] * p.y + m[i][2] * p.z + m[i][3];
  // Divides only for positive v[3]; otherwise the undivided values are returned, which also avoids
  // a division by zero. The result does not tell which case applied, so a caller that cares must
  // check for itself.
  if (v[3] > 0)
    result = {v[0] / v[3], v[1] / v[3], v[2] / v[3]};
  else
    result = {v[0], v[1], v[2]};
}

void Matrix4::Translate(float tx, float ty, float tz) {
  // Equals a multiplication by a translation on the right, so the offset is measured in the
  // matrix's own axes: a row (2, 0, 0, 1) with tx = 3 ends in 1 + 6 = 7.
  for (auto& row : m) row[3] += row[0] * tx + row[1] * ty + row[2] * tz;
}

void Matrix4::RotateByQuat(float w, float x, float y, float z) {
  float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                   {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                   {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}};
  for (auto& row : m) {
    // The old values are saved because each new element needs all three. Column 3 is not touched,
    // so the translation stays.
    float a = row[0], b = row[1], c = row[2];
    for (int j = 0; j < 3; ++j) row[j] = a * r[0][j] + b * r[1][j] + c * r[2][j];
  }
}

// For a quarter turn about z, w and z are both the root of 0.5, and the first column becomes (0,
// 1, 0).
void QuatToMatrix3(Matrix3& out, const Quat& q) {
  float x = q.x, y = q.y, z = q.z, w = q.w;
  out.m[0][0] = 1 - 2 * (y * y + z * z);
  out.m[0][1] = 2 * (x * y - w * z);
  out.m[0][2] = 2 * (x * z + w * y);
  out.m[1][0] = 2 * (x * y + w * z);
  out.m[1][1] = 1 - 2 * (x * x + z * z);
  out.m[1][2] = 2 * (y * z - w * x);
  out.m[2][0] = 2 * (x * z - w * y);
  out.m[2][1] = 2 * (y * z + w * x);
  out.m[2][2] = 1 - 2 * (x * x + y * y);
}

// Expects a pure rotation. Each branch takes the root for a component that is large enough to
// divide by: w when the trace is not negative, otherwise the one with the largest diagonal
// element. A half turn about x has diagonal (1, -1, -1) and trace -1, so s = 2 and the result is
// (1, 0, 0, 0).
void Matrix3ToQuat(Quat& out, const Matrix3& mat) {
  const auto& m = mat.m;
  float trace = m[0][0] + m[1][1] + m[2][2];
  float biggerXY = m[0][0] > m[1][1] ? m[0][0] : m[1][1];
  if (trace >= 0) {
    float s = std::sqrt(trace + 1);
    float f = 0.5f / s;
    out = {(m[2][1] - m[1][2]) * f, (m[0][2] - m[2][0]) * f, (m[1][0] - m[0][1]) * f, s / 2};
  } else if (m[0][0] >= m[1][1] && m[2][2] <= biggerXY) {
    float s = std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1);
    float f = 0.5f / s;
    out = {s / 2, (m[1][0] + m[0][1]) * f, (m[2][0] + m[0][2]) * f, (m[2][1] - m[1][2]) * f};
  } else if (m[0][0] < m[1][1] && m[2][2] <= biggerXY) {
    float s = std::sqrt(m[1][1] - m[2][2] - m[0][0] + 1);
    float f = 0.5f / s;
    out = {(m[1][0] + m[0][1]) * f, s / 2, (m[2][1] + m[1][2]) * f, (m[0][2] - m[2][0]) * f};
  } else {
    float s = std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1);
    float f = 0.5f / s;
    out = {(m[2][0] + m[0][2]) * f, (m[2][1] + m[1][2]) * f, s / 2, (m[1][0] - m[0][1]) * f};
  }
}

void Matrix4Multiply(const Matrix4& a, const Matrix4& b, Matrix4& result) {
  // Built apart so that result may be a or b. Applied to a column point, the product lets b act
  // first.
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  result = r;
}

// For a quarter turn about z, m[0][1] is 1 and m[1][0] is -1. An axis that is not of unit length
// would add scale and skew.
void Matrix4FromAxisAngle(Matrix4& out, float x, float y, float z, float angle) {
  float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  out = Matrix4::Identity();
  out.m[0][0] = c + x * x * t;
  out.m[0][1] = x * y * t + z * s;
  out.m[0][2] = x * z * t - y * s;
  out.m[1][0] = x * y * t - z * s;
  out.m[1][1] = c + y * y * t;
  out.m[1][2] = y * z * t + x * s;
  out.m[2][0] = x * z * t + y * s;
  out.m[2][1] = y * z * t - x * s;
  out.m[2][2] = c + z * z * t;
}

bool Matrix4Invert(Matrix4& result, const Matrix4& mat) {
  // Cofactors from the 2x2 minors of the top and bottom row pairs.
  const auto& m = mat.m;
  float s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  float s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  float s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  float s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  float s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  float s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  float c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  float c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  float c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  float c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  float c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  float c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  // Each minor of the top two rows is paired with the minor of the bottom rows in the other two
  // columns.
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  // Only an exact zero is refused, unlike the limit in Matrix3::Invert, so a nearly singular
  // matrix still yields a result, with very large elements. On false, result is left as it was.
  if (det == 0) return false;
  // In double, because the reciprocal of a tiny determinant can exceed the float range: 1e-40
  // gives 1e40.
  double inv = 1.0 / static_cast<double>(det);
  // Complete before result is written, so result may be the input matrix.
  float adj[4][4] = {{m[1][1] * c5 - m[1][2] * c4 + m[1][3] * c3, -m[0][1] * c5 + m[0][2] * c4 - m[0][3] * c3,
                      m[3][1] * s5 - m[3][2] * s4 + m[3][3] * s3, -m[2][1] * s5 + m[2][2] * s4 - m[2][3] * s3},
                     {-m[1][0] * c5 + m[1][2] * c2 - m[1][3] * c1, m[0][0] * c5 - m[0][2] * c2 + m[0][3] * c1,
                      -m[3][0] * s5 + m[3][2] * s2 - m[3][3] * s1, m[2][0] * s5 - m[2][2] * s2 + m[2][3] * s1},
                     {m[1][0] * c4 - m[1][1] * c2 + m[1][3] * c0, -m[0][0] * c4 + m[0][1] * c2 - m[0][3] * c0,
                      m[3][0] * s4 - m[3][1] * s2 + m[3][3] * s0, -m[2][0] * s4 + m[2][1] * s2 - m[2][3] * s0},
                     {-m[1][0] * c3 + m[1][1] * c1 - m[1][2] * c0, m[0][0] * c3 - m[0][1] * c1 + m[0][2] * c0,
                      -m[3][0] * s3 + m[3][1] * s1 - m[3][2] * s0, m[2][0] * s3 - m[2][1] * s1 + m[2][2] * s0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) result.m[i][j] = static_cast<float>(adj[i][j] * inv);
  return true;
}

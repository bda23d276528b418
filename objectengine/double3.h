#pragma once
// Double-precision 3-vectors for the collision arithmetic that must not lose
// small triangles, slivers or points far from the origin to float rounding.
// Inputs and results stay in the engine's floats.
#include <cmath>

#include "gk/gkvector.h"

struct Double3 {
  double x = 0, y = 0, z = 0;

  Double3() = default;
  constexpr Double3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
  explicit constexpr Double3(const Float3& v) : x(v.x), y(v.y), z(v.z) {}

  Float3 ToFloat() const { return {float(x), float(y), float(z)}; }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

inline Double3 operator+(const Double3& a, const Double3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Double3 operator-(const Double3& a, const Double3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Double3 operator-(const Double3& a) { return {-a.x, -a.y, -a.z}; }
inline Double3 operator*(const Double3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline double Dot(const Double3& a, const Double3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Double3 Cross(const Double3& a, const Double3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double LengthSquared(const Double3& a) { return Dot(a, a); }
inline double Length(const Double3& a) { return std::sqrt(Dot(a, a)); }
// Unit length, or the zero vector when there is no direction.
inline Double3 Unit(const Double3& a) {
  double len2 = Dot(a, a);
  return len2 > 0 ? a * (1 / std::sqrt(len2)) : Double3{};
}

struct DoubleTriangle {
  Double3 v[3];
  // The longest edge: the scale every tolerance of a triangle is taken against.
  double Size() const {
    return std::sqrt(
        std::fmax(std::fmax(LengthSquared(v[1] - v[0]), LengthSquared(v[2] - v[1])), LengthSquared(v[0] - v[2])));
  }
};

#pragma once
// 3- and 4-vectors of the engine's math, single precision.
#include <cmath>

struct Float3 {
  float x = 0, y = 0, z = 0;
};

struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
};

inline Float3 operator+(const Float3& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Float3 operator-(const Float3& a, const Float3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Float3 operator-(const Float3& a) { return {-a.x, -a.y, -a.z}; }
inline Float3 operator*(const Float3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Float3 operator*(float s, const Float3& a) { return a * s; }
inline float Dot(const Float3& a, const Float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Float3 Cross(const Float3& a, const Float3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float LengthSquared(const Float3& a) { return Dot(a, a); }

// A vector shorter than 1e-3 becomes the zero vector; else unit length.
Float3& NormalizeVector3(Float3& v);

// Blank-separated numbers: the first from the start of the text, each next
// one from the character after the next blank. A missing blank ends the read
// and leaves the remaining components as they were. Returns how many were
// read (0 for a null text).
int ParseFloatList(float* out, int count, const char* text);
void ParseVec3(Float3& out, const char* text);
void ParseVec4(Float4& out, const char* text);

/*
 * Normalises vectors and reads them from text, with the fixed-size parsers sharing one list
 * reader.
 */
#include "gk/gkvector.h"

#include <cstdlib>
#include <cstring>

#include "platform/cnumbers.h"

Float3& NormalizeVector3(Float3& v) {
  float len2 = LengthSquared(v);
  if (len2 < 1e-6f) {
    v = Float3{};
    return v;
  }
  float inv = 1.0f / std::sqrt(len2);
  v.x *= inv;
  v.y *= inv;
  v.z *= inv;
  return v;
}

int ParseFloatList(float* out, int count, const char* text) {
  if (!text || count <= 0) return 0;
  const char* p = text;
  for (int i = 0;; ++i) {
    // A point before the fraction whatever locale a script has set.
    out[i] = static_cast<float>(plat::CStrToD(p, nullptr));
    if (i + 1 == count) return count;
    // Only a space separates numbers; a text without one still counts as one number read.
    const char* blank = std::strchr(p, ' ');
    if (!blank) return i + 1;
    p = blank + 1;
  }
}

void ParseVec3(Float3& out, const char* text) {
  // Starting from the old components keeps those the text omits: "5 6" read into (1, 2, 3) gives
  // (5, 6, 3).
  float v[3] = {out.x, out.y, out.z};
  ParseFloatList(v, 3, text);
  out = {v[0], v[1], v[2]};
}

void ParseVec4(Float4& out, const char* text) {
  float v[4] = {out.x, out.y, out.z, out.w};
  ParseFloatList(v, 4, text);
  out = {v[0], v[1], v[2], v[3]};
}

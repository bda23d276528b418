/*
 * Turns a zone's size text into half extents, with a default cube when there is none, and picks a
 * vector's largest component.
 */
#include "objects/zonesize.h"

#include <algorithm>
#include <cstdlib>

#include "objects/parametermap.h"
#include "platform/cnumbers.h"

namespace {
constexpr float kDefaultZoneSize = 5.0f;
}  // namespace

Float3 ReadZoneHalfSize(const ParameterMap& params) {
  const char* text = params.GetString("size", nullptr);
  if (!text) return Float3{kDefaultZoneSize, kDefaultZoneSize, kDefaultZoneSize} * 0.5f;
  float size[3] = {};
  const char* at = text;
  for (float& value : size) {
    char* end = nullptr;
    value = plat::CStrToF(at, &end);
    // For "10 4" the third parse consumes nothing, leaving 10, 4, 0 and half sizes 5, 2, 0.
    if (end == at) break;  // this and the following numbers read as 0
    at = end;
  }
  return Float3{size[0], size[1], size[2]} * 0.5f;
}

float LargestOf(const Float3& v) { return std::max({v.x, v.y, v.z}); }

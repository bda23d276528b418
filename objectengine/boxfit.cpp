// Box fitting of the local objects: the principal axes of their positions
// and the extent of the positions along each.
#include <cmath>
#include <utility>

#include "objectengine/jacobieigen.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

// Double precision for the axes and projections, to keep rounding low.
struct D3 {
  double x = 0, y = 0, z = 0;
};

// For a unit axis, the signed distance of p along it, measured from the world origin and not from
// the mean.
double Dot(const D3& a, const Float3& p) { return a.x * p.x + a.y * p.y + a.z * p.z; }

Float3 ToFloat(const D3& v, double s) {
  return {static_cast<float>(v.x * s), static_cast<float>(v.y * s), static_cast<float>(v.z * s)};
}

}  // namespace

// Takes the eigenvectors of the positions' covariance matrix as box axes, then measures the
// positions along each. The three sorted outputs are half extents, from the centre to a face; the
// result is the unit direction of the longest. Any output pointer may be null.
Float3 ObjectEngine::FindMajorWorldAxis(Float3* majorAxis, Float3* longest, Float3* middle, Float3* shortest,
                                        Float3* centre) {
  auto write = [](Float3* out, const Float3& value) {
    if (out) *out = value;
  };
  // Leaves before the division by n, which would be zero.
  if (local_objects.Size() == 0) {
    const Float3 result{0, 0, 1};
    write(longest, {1, 0, 0});
    write(middle, {0, 1, 0});
    write(shortest, {0, 0, 1});
    write(centre, {0, 0, 0});
    write(majorAxis, result);
    return result;
  }

  Float3 sum;
  uint32_t n = 0;
  for (ObjectNode* node = local_objects.First(); node; node = node->next, ++n) sum = sum + node->value->position;
  const Float3 mean = sum * (1.0f / static_cast<float>(n));

  // Covariance about the mean. Objects at x = 0 and x = 4 have mean 2 and offsets -2 and 2, so
  // c[0][0] is 8 / 2 = 4.
  double c[3][3] = {};
  for (ObjectNode* node = local_objects.First(); node; node = node->next) {
    const Float3& p = node->value->position;
    const double d[3] = {double(p.x) - mean.x, double(p.y) - mean.y, double(p.z) - mean.z};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) c[i][j] += d[i] * d[j];
    }
  }
  for (auto& row : c) {
    for (double& value : row) value /= n;
  }

  // A solver that gives up (positions that are not numbers) leaves the
  // world's axes.
  double vectors[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Not read afterwards: the axes are ranked by measured extent, which can differ from their order
  // by variance.
  double values[3];
  JacobiEigen3(c, vectors, values);

  D3 axes[3];
  double lo[3], hi[3];
  for (int k = 0; k < 3; ++k) {
    // Each eigenvector is a column of the matrix, hence the fixed second index.
    axes[k] = {vectors[0][k], vectors[1][k], vectors[2][k]};
    // Reversed limits, so that the first projection between them replaces both.
    lo[k] = 1e7;
    hi[k] = -1e7;
  }
  for (ObjectNode* node = local_objects.First(); node; node = node->next) {
    for (int k = 0; k < 3; ++k) {
      const double along = Dot(axes[k], node->value->position);
      if (along < lo[k]) lo[k] = along;
      if (along > hi[k]) hi[k] = along;
    }
  }

  Float3 boxCentre;
  Float3 half[3];
  for (int k = 0; k < 3; ++k) {
    D3& e = axes[k];
    const double length = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    if (length > 0) e = {e.x / length, e.y / length, e.z / length};
    // Projections start at the world origin, so the midpoints along the three axes add up to the
    // centre in world coordinates. A range of 0 to 4 gives midpoint 2 and half extent 2.
    boxCentre = boxCentre + ToFloat(e, (hi[k] + lo[k]) / 2);
    half[k] = ToFloat(e, (hi[k] - lo[k]) / 2);
  }
  // Bubble sort, longest first: lengths 1, 2, 3 become 2, 3, 1, then 3, 2, 1. The strict
  // comparison matters, as swapping equal lengths would never end.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int k = 0; k < 2; ++k) {
      if (LengthSquared(half[k]) < LengthSquared(half[k + 1])) {
        std::swap(half[k], half[k + 1]);
        swapped = true;
      }
    }
  }

  const float longestLength = std::sqrt(LengthSquared(half[0]));
  // All positions at one point: the first axis stands for the direction.
  const Float3 result = longestLength > 0
                            ? Float3{half[0].x / longestLength, half[0].y / longestLength, half[0].z / longestLength}
                            : ToFloat(axes[0], 1);
  write(longest, half[0]);
  write(middle, half[1]);
  write(shortest, half[2]);
  write(centre, boxCentre);
  write(majorAxis, result);
  return result;
}

/*
 * Diagonalises the matrix by sweeps of plane rotations, each chosen to zero one off-diagonal entry
 * and applied to both the working matrix and the accumulated eigenvectors. Sweeps repeat until the
 * three upper off-diagonal entries are exactly zero.
 */
#include "objectengine/jacobieigen.h"

#include <cmath>
#include <cstdio>

namespace {

// With tau = s / (1 + c) this equals c g - s h and s g + c h, written as corrections to the old
// values to limit rounding.
void Rotate(double m[3][3], int i, int j, int k, int l, double s, double tau) {
  const double g = m[i][j], h = m[k][l];
  m[i][j] = g - s * (h + g * tau);
  m[k][l] = h + s * (g - h * tau);
}

}  // namespace

int JacobiEigen3(double a[3][3], double vectors[3][3], double values[3]) {
  constexpr int n = 3;
  double v[n][n] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double d[n], b[n], z[n] = {0, 0, 0};
  for (int i = 0; i < n; ++i) b[i] = d[i] = a[i][i];

  for (int sweep = 1; sweep <= kJacobiMaxSweeps; ++sweep) {
    const double sum = std::fabs(a[0][1]) + std::fabs(a[0][2]) + std::fabs(a[1][2]);
    if (sum == 0.0) {
      for (int i = 0; i < n; ++i) {
        values[i] = d[i];
        for (int j = 0; j < n; ++j) vectors[i][j] = v[i][j];
      }
      return sweep - 1;
    }
    // The first three sweeps leave small entries for later: with sum 9 only those above 0.2 are
    // rotated away.
    const double threshold = sweep < 4 ? 0.2 * sum / (n * n) : 0.0;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(a[p][q]);
        if (sweep > 4 && std::fabs(d[p]) + g == std::fabs(d[p]) && std::fabs(d[q]) + g == std::fabs(d[q])) {
          a[p][q] = 0.0;
        } else if (std::fabs(a[p][q]) > threshold) {
          double h = d[q] - d[p];
          double t;
          if (std::fabs(h) + g == std::fabs(h)) {
            t = a[p][q] / h;
          } else {
            const double theta = 0.5 * h / a[p][q];
            // The smaller root of t² + 2 theta t - 1 = 0 keeps the turn within 45 degrees; equal
            // diagonals of 2 with off-diagonal 1 give t = 1 and eigenvalues 1 and 3.
            t = 1.0 / (std::fabs(theta) + std::sqrt(1.0 + theta * theta));
            if (theta < 0.0) t = -t;
          }
          const double c = 1.0 / std::sqrt(1 + t * t);
          const double s = t * c;
          const double tau = s / (1.0 + c);
          h = t * a[p][q];
          z[p] -= h;
          z[q] += h;
          d[p] -= h;
          d[q] += h;
          a[p][q] = 0.0;
          for (int j = 0; j < p; ++j) Rotate(a, j, p, j, q, s, tau);
          for (int j = p + 1; j < q; ++j) Rotate(a, p, j, j, q, s, tau);
          for (int j = q + 1; j < n; ++j) Rotate(a, p, j, q, j, s, tau);
          for (int j = 0; j < n; ++j) Rotate(v, j, p, j, q, s, tau);
        }
      }
    }
    // Rebuilding d from the sweep's summed changes keeps rounding from piling up.
    for (int p = 0; p < n; ++p) {
      b[p] += z[p];
      d[p] = b[p];
      z[p] = 0.0;
    }
  }
  std::fprintf(stderr, "eigen: too many iterations in Jacobi transform (%d).\n", kJacobiMaxSweeps);
  return kJacobiMaxSweeps;
}

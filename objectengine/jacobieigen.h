#pragma once
// The eigen-decomposition of a symmetric 3 × 3 matrix by the cyclic Jacobi
// method.

// The most sweeps the solver makes before it gives up.
constexpr int kJacobiMaxSweeps = 50;

// Uses the upper triangle of a (its off-diagonal entries are destroyed);
// writes the eigenvectors as the columns of vectors and the eigenvalues, both
// unsorted, and returns the number of sweeps done. Without convergence after
// kJacobiMaxSweeps sweeps it says so on standard error, writes nothing and
// returns kJacobiMaxSweeps.
int JacobiEigen3(double a[3][3], double vectors[3][3], double values[3]);

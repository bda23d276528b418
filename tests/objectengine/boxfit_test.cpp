/*
 * Checks the box fitted around one owner's object positions, and the Jacobi eigenvalue solver on
 * its own. A fixture fills the world with positions, calls the engine and gathers the five outputs
 * and the returned direction in one struct for comparison. Objects have to be placed before the
 * fit runs; without any, the fit reports its default unit box. Half-axes are mostly compared by
 * length and by direction up to sign, since an axis may point either way.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objectengine/jacobieigen.h"
#include "tests/objectengine/worldfixture.h"

namespace {

void ExpectVec(const Float3& v, const Float3& expected, float tolerance) {
  EXPECT_NEAR(v.x, expected.x, tolerance);
  EXPECT_NEAR(v.y, expected.y, tolerance);
  EXPECT_NEAR(v.z, expected.z, tolerance);
}

float Length(const Float3& v) { return std::sqrt(LengthSquared(v)); }

// Parallel or opposite.
void ExpectAlong(const Float3& v, const Float3& direction, float tolerance) {
  // The size of the dot product reaches the product of the lengths only for parallel vectors. A
  // zero vector passes as well, so the tests check lengths separately.
  EXPECT_NEAR(std::fabs(Dot(v, direction)), Length(v) * Length(direction), tolerance);
}

struct Fit {
  Float3 major, longest, middle, shortest, centre, result;
};

class BoxFitTest : public worldtest::WorldTest {
 protected:
  BoxFitTest() {
    setUp = [](worldtest::WorldObject& o) { o.inOctree = 0; };
  }
  void Place(const std::vector<Float3>& positions) {
    uint16_t serial = 1;
    for (const Float3& p : positions) Add(1, serial++, 0, p);
    // Another owner's objects are left out.
    Add(2, 1, 0, {1000, 1000, 1000});
  }
  Fit Run() {
    Fit f;
    f.result = engine.FindMajorWorldAxis(&f.major, &f.longest, &f.middle, &f.shortest, &f.centre);
    return f;
  }
};

TEST_F(BoxFitTest, NoObjectsGiveTheUnitBox) {
  const Fit f = Run();
  ExpectVec(f.longest, {1, 0, 0}, 0);
  ExpectVec(f.middle, {0, 1, 0}, 0);
  ExpectVec(f.shortest, {0, 0, 1}, 0);
  ExpectVec(f.centre, {0, 0, 0}, 0);
  ExpectVec(f.result, {0, 0, 1}, 0);
  ExpectVec(f.major, {0, 0, 1}, 0);
  // Every output may be left out.
  ExpectVec(engine.FindMajorWorldAxis(nullptr, nullptr, nullptr, nullptr, nullptr), {0, 0, 1}, 0);
}

TEST_F(BoxFitTest, OneObjectIsAPoint) {
  Place({{3, -4, 5}});
  const Fit f = Run();
  ExpectVec(f.longest, {0, 0, 0}, 0);
  ExpectVec(f.middle, {0, 0, 0}, 0);
  ExpectVec(f.shortest, {0, 0, 0}, 0);
  ExpectVec(f.centre, {3, -4, 5}, 0);
  // No length to divide by: the first axis stands for the direction.
  ExpectVec(f.result, {1, 0, 0}, 0);
}

TEST_F(BoxFitTest, ObjectsOnALineGiveOneHalfAxis) {
  const Float3 dir{0.48f, 0.6f, 0.64f};  // unit
  // The points span -3 to 5 along dir, so the half-axis is 4 and the centre lies at 1, the middle
  // of the span. The mean would be 1.25, which tells the two apart.
  Place({dir * -3, dir * 1, dir * 5, dir * 2});
  const Fit f = Run();
  EXPECT_NEAR(Length(f.longest), 4, 1e-4f);
  EXPECT_NEAR(Length(f.middle), 0, 1e-4f);
  EXPECT_NEAR(Length(f.shortest), 0, 1e-4f);
  ExpectAlong(f.longest, dir, 1e-4f);
  ExpectAlong(f.result, dir, 1e-5f);
  EXPECT_NEAR(Length(f.result), 1, 1e-6f);
  ExpectVec(f.major, f.result, 0);
  ExpectVec(f.centre, dir * 1, 1e-4f);
}

TEST_F(BoxFitTest, ARotatedBoxIsFoundAlongItsAxes) {
  // Points ±3, ±2 and ±1 along three turned axes, about a centre: the
  // half-axes come out 3, 2, 1 along those axes, longest first.
  Quat turn{0.3f, -0.5f, 0.2f, 0.78f};
  NormalizeQuaternion(turn);
  const Float3 u = turn.Rotate({1, 0, 0}), v = turn.Rotate({0, 1, 0}), w = turn.Rotate({0, 0, 1});
  const Float3 c{10, -20, 7};
  // The squared offsets sum to 18, 8 and 2 along u, v and w, so the three axes differ clearly and
  // their order is fixed.
  Place({c + u * 3, c - u * 3, c + v * 2, c - v * 2, c + w * 1, c - w * 1});
  const Fit f = Run();
  EXPECT_NEAR(Length(f.longest), 3, 1e-4f);
  EXPECT_NEAR(Length(f.middle), 2, 1e-4f);
  EXPECT_NEAR(Length(f.shortest), 1, 1e-4f);
  ExpectAlong(f.longest, u, 1e-4f);
  ExpectAlong(f.middle, v, 1e-4f);
  ExpectAlong(f.shortest, w, 1e-4f);
  ExpectAlong(f.result, u, 1e-5f);
  // Placed symmetrically about their mean: the centre is the mean.
  ExpectVec(f.centre, c, 1e-4f);
}

TEST_F(BoxFitTest, PositionsThatAreNoNumbersFallBackToTheWorldAxes) {
  testing::internal::CaptureStderr();
  // The longest half-axis is 2, from the positions 0 and 4 alone: the NaN does not spread into the
  // extent.
  Place({{0, 0, 0}, {4, 0, 0}, {std::nanf(""), 0, 0}});
  const Fit f = Run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "eigen: too many iterations in Jacobi transform (50).\n");
  ExpectVec(f.longest, {2, 0, 0}, 0);
  ExpectVec(f.result, {1, 0, 0}, 0);
  ExpectVec(f.middle, {0, 0, 0}, 0);
}

TEST(JacobiEigen3, DecomposesSymmetricMatrices) {
  // Diagonal already: no sweep, the unit vectors.
  double a[3][3] = {{2, 0, 0}, {0, 5, 0}, {0, 0, -1}};
  double vectors[3][3], values[3];
  // Zero sweeps are reported, and the values stay in diagonal order, unsorted: 5 remains at index
  // 1.
  EXPECT_EQ(JacobiEigen3(a, vectors, values), 0);
  EXPECT_EQ(values[1], 5);
  EXPECT_EQ(vectors[2][2], 1);

  // A full one: A v = λ v for each column, and the columns orthonormal.
  const double m[3][3] = {{4, 1, -2}, {1, 3, 0.5}, {-2, 0.5, 6}};
  double work[3][3];
  // The solver gets a writable copy, so m stays intact for the A v check below.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) work[i][j] = m[i][j];
  const int sweeps = JacobiEigen3(work, vectors, values);
  EXPECT_GT(sweeps, 0);
  EXPECT_LT(sweeps, kJacobiMaxSweeps);
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      double av = 0;
      // Column k of vectors belongs to values[k], hence the row index j in the product.
      for (int j = 0; j < 3; ++j) av += m[i][j] * vectors[j][k];
      EXPECT_NEAR(av, values[k] * vectors[i][k], 1e-12);
    }
    for (int l = 0; l < 3; ++l) {
      double dot = 0;
      for (int i = 0; i < 3; ++i) dot += vectors[i][k] * vectors[i][l];
      EXPECT_NEAR(dot, k == l ? 1 : 0, 1e-12);
    }
  }
  EXPECT_NEAR(values[0] + values[1] + values[2], 13, 1e-12);  // the trace
}

}  // namespace

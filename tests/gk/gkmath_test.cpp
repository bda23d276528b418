/*
 * Checks the vector, quaternion, matrix, plane and random-point routines against values worked out
 * by hand or reached by a second route, such as a quaternion product against the product of the
 * two matrices. The ExpectNear overloads compare element by element, and a tolerance of 0 demands
 * equal values. AxisAngle builds expected rotations from the standard sine and cosine, while Rng
 * gives repeatable random input. The library's own generators keep state between calls, so the
 * test that predicts their points seeds them, draws, and seeds them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "gk/gkgeometry.h"
#include "gk/gkmatrix.h"
#include "gk/gkquat.h"
#include "gk/gkvector.h"
#include "gk/random.h"
#include "platform/crt.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const Float3& a, const Float3& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

void ExpectNear(const Quat& a, const Quat& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

// Takes the size from the number of rows and uses it for the columns too, so M must be square.
// Float3 and Quat have no m array, but the plain overloads above win for them and this body is not
// instantiated.
template <class M>
void ExpectNear(const M& a, const M& b, float tol = 1e-5f) {
  constexpr int n = sizeof(a.m) / sizeof(a.m[0]);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "element " << i << "," << j;
}

// The axis is a copy, so normalising it leaves the caller's vector alone. The half angle goes into
// the quaternion: 30 degrees about z gives (0, 0, sin 15, cos 15).
Quat AxisAngle(Float3 axis, float angle) {
  NormalizeVector3(axis);
  float s = std::sin(angle / 2);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2)};
}

// Seeded, so a failure repeats; the seed shows in the failure message.
struct Rng {
  // The trace lasts as long as the object, so an Rng must stay in scope during the checks it is to
  // label.
  explicit Rng(uint32_t seed) : gen(seed), trace(__FILE__, __LINE__, testing::Message() << "seed " << seed) {}
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(gen); }
  Quat UnitQuat() {
    // A braced list is evaluated left to right, which fixes the draw each component gets; function
    // arguments would not promise that order.
    Quat q{Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
    NormalizeQuaternion(q);
    return q;
  }
  std::mt19937 gen;
  testing::ScopedTrace trace;
};

TEST(GKMath, NormalizeVector3ZeroesBelowTheThreshold) {
  struct Case {
    Float3 in, out;
  };
  // The second and third cases bracket the cut-off at a length of about 0.001. Above it the vector
  // is divided by its length: (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
  const Case cases[] = {{{0.0005f, 0, 0}, {0, 0, 0}}, {{0.000999f, 0, 0}, {0, 0, 0}}, {{0.0011f, 0, 0}, {1, 0, 0}},
                        {{3, 0, 4}, {0.6f, 0, 0.8f}}, {{0, -2, 0}, {0, -1, 0}},       {{0, 0, 0}, {0, 0, 0}}};
  for (const Case& c : cases) {
    Float3 v = c.in;
    EXPECT_EQ(&NormalizeVector3(v), &v);
    ExpectNear(v, c.out, 1e-6f);
  }
}

TEST(GKMath, ParseReadsFromAfterEachNextBlank) {
  struct Case {
    const char* text;
    Float3 expected;  // starting from (7, 8, 9)
  };
  // In "1  2 3" the text after the first blank is " 2 3", which reads as 2; the next blank is the
  // second of the pair, so 2 is read again and 3 is not reached. A tab does not count as a blank,
  // so "1\t2 3" puts 3 in y. Components with no blank left before them keep their old values,
  // while text that is not a number gives 0.
  const Case cases[] = {
      {"1 2 3", {1, 2, 3}}, {"1 2", {1, 2, 9}}, {"1  2 3", {1, 2, 2}}, {"-1.5e2 .25 4 5", {-150, 0.25f, 4}},
      {"5", {5, 8, 9}},     {"", {0, 8, 9}},    {"x 2 3", {0, 2, 3}},  {"1\t2 3", {1, 3, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Float3 v{7, 8, 9};
    ParseVec3(v, c.text);
    ExpectNear(v, c.expected, 0);
  }
  Float3 untouched{7, 8, 9};
  ParseVec3(untouched, nullptr);
  ExpectNear(untouched, {7, 8, 9}, 0);

  Float4 v4{9, 9, 9, 9};
  ParseVec4(v4, "1 2 3 4 5");
  EXPECT_EQ(v4.w, 4);
  // The vector still holds 1 2 3 4 here, so the z of 3 shows that a short text leaves the rest
  // alone.
  ParseVec4(v4, "6 7");
  EXPECT_EQ(v4.y, 7);
  EXPECT_EQ(v4.z, 3);

  Quat q;
  ParseQuatNormalized(q, "0 0 3 4");
  ExpectNear(q, {0, 0, 0.6f, 0.8f}, 1e-6f);
  Quat partial{0, 0, 0, 2};
  ParseQuatNormalized(partial, "0 3 4");  // no fourth number: not normalised
  ExpectNear(partial, {0, 3, 4, 2}, 0);
}

TEST(GKMath, QuaternionProductMatchesTheMatrixProduct) {
  Quat i{1, 0, 0, 0}, j{0, 1, 0, 0};
  // The operands are copied first, so i and j stay as they are for the next line. The two orders
  // give k and -k, which pins down the order of the product.
  ExpectNear(Quat(i).Multiply(j), {0, 0, 1, 0}, 0);
  ExpectNear(Quat(j).Multiply(i), {0, 0, -1, 0}, 0);
  Rng rng(20240611);
  for (int n = 0; n < 20; ++n) {
    Quat a = rng.UnitQuat(), b = rng.UnitQuat();
    Matrix3 ma, mb, mab, product;
    QuatToMatrix3(ma, a);
    QuatToMatrix3(mb, b);
    QuatToMatrix3(mab, Quat(a).Multiply(b));
    // Rotations do not commute in general, so this fails if the matrix and quaternion products
    // disagree about which operand comes first.
    ma.Multiply(product, mb);
    ExpectNear(product, mab);
    Float3 v{rng.Uniform(-5, 5), rng.Uniform(-5, 5), rng.Uniform(-5, 5)};
    // Components reach 5 in size, and rounding errors grow with them, hence the wider tolerance.
    ExpectNear(a.Rotate(v), ma.Transform(v), 1e-4f);
    // The product may be written over either operand.
    Matrix3 aliased = ma;
    aliased.Multiply(aliased, mb);
    ExpectNear(aliased, product, 0);
  }
}

TEST(GKMath, SlerpIsLinearUnlessNearlyOpposite) {
  // A Quat without values is the identity. Half-way to b the linear blend has z = 0.2588 / 2 =
  // 0.1294 and a length of 0.9914; a normalised blend would have z = 0.1305 and fail the tight
  // tolerance.
  Quat a{}, b = AxisAngle({0, 0, 1}, kPi / 6);  // 30 degrees apart
  Quat out;
  EXPECT_EQ(&a.Slerp(out, b, 0.5f), &out);
  ExpectNear(out, {0, 0, b.z / 2, (1 + b.w) / 2}, 1e-7f);
  // The shorter arc: a negated end gives the same blend.
  a.Slerp(out, Quat{-b.x, -b.y, -b.z, -b.w}, 0.5f);
  ExpectNear(out, {0, 0, b.z / 2, (1 + b.w) / 2}, 1e-7f);
  // 178 degrees apart takes the spherical weights: unit length half-way.
  Quat far = AxisAngle({0, 0, 1}, kPi * 178 / 180);
  a.Slerp(out, far, 0.5f);
  ExpectNear(out, AxisAngle({0, 0, 1}, kPi * 89 / 180), 1e-5f);
  // 170 degrees apart is still a linear blend (not unit length).
  Quat wide = AxisAngle({0, 0, 1}, kPi * 170 / 180);
  // Quaternions lie half the rotation angle apart, so the dot product is cos 85 = 0.087 here and
  // cos 89 = 0.017 for the case above. The switch to spherical weights falls between the two.
  a.Slerp(out, wide, 0.5f);
  ExpectNear(out, {0, 0, wide.z / 2, (1 + wide.w) / 2}, 1e-7f);
}

TEST(GKMath, MatrixToQuaternionRoundTripsThroughEveryBranch) {
  // The trace is 1 + 2 cos(angle): 0.7 radians gives 2.53, but 170 degrees gives -0.97, which
  // forces the choice by largest diagonal element. The turns by pi have w near 0 and three
  // non-zero vector components, so the off-diagonal sums matter too.
  const Quat cases[] = {
      AxisAngle({1, 2, 3}, 0.7f),             // trace >= 0
      AxisAngle({1, 0, 0}, kPi * 170 / 180),  // m00 the largest
      AxisAngle({0, 1, 0}, kPi * 170 / 180),  // m11 the largest
      AxisAngle({0, 0, 1}, kPi * 170 / 180),  // m22 the largest
      AxisAngle({1, 0.2f, 0.1f}, kPi),
      AxisAngle({0.1f, 1, 0.3f}, kPi),
      AxisAngle({0.2f, 0.1f, 1}, kPi),
  };
  for (const Quat& q : cases) {
    Matrix3 m;
    QuatToMatrix3(m, q);
    Quat back;
    Matrix3ToQuat(back, m);
    // q and -q are the same rotation, and the conversion may return either, so the sign is matched
    // before comparing.
    if (Dot(back, q) < 0) back = {-back.x, -back.y, -back.z, -back.w};
    ExpectNear(back, q, 1e-5f);
  }
}

TEST(GKMath, Matrix3InvertLeavesNearSingularMatricesAlone) {
  Matrix3 small{{{0.05f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.1f}}};  // det 0.00005
  Matrix3 copy = small;
  EXPECT_FALSE(small.Invert());
  ExpectNear(small, copy, 0);
  // The determinant is 0.1 * 0.1 * 0.0102 = 0.000102, so with the refused 0.00005 above it
  // brackets the limit.
  Matrix3 justAbove{{{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.0102f}}};
  EXPECT_TRUE(justAbove.Invert());
  EXPECT_NEAR(justAbove.m[2][2], 1 / 0.0102f, 1e-2f);

  Matrix3 general{{{2, -1, 0.5f}, {0.3f, 4, 1}, {-1, 0.2f, 3}}};
  Matrix3 inverse = general, product;
  ASSERT_TRUE(inverse.Invert());
  general.Multiply(product, inverse);
  ExpectNear(product, Matrix3::Identity());
}

TEST(GKMath, IntegratingAngularVelocityTurnsAboutItsAxis) {
  Quat q;
  q.IntegrateAngularVelocity({0, 0, 0.1f});
  EXPECT_NEAR(NormalizeQuaternion(q), 1.0f, 1e-6f);
  // The step adds half the velocity to the identity, giving (0, 0, 0.05, 1) before scaling. The
  // tangent of the half angle is therefore 0.05, and the turn is slightly less than 0.1.
  ExpectNear(q, AxisAngle({0, 0, 1}, 2 * std::atan(0.05f)), 1e-6f);
  // A zero quaternion has to stay exactly zero through both calls; a division by its length would
  // give NaN, which fails the comparison.
  Quat zero{0, 0, 0, 0};
  EXPECT_EQ(NormalizeQuaternion(zero), 0);
  ExpectNear(zero, {0, 0, 0, 0}, 0);
  zero.IntegrateAngularVelocity({1, 2, 3});
  ExpectNear(zero, {0, 0, 0, 0}, 0);
}

TEST(GKMath, QuatFromToStoresTheScalarNegated) {
  Quat out;
  // Opposite vectors have no unique turning axis; for this pair the result is a half turn about y.
  // The next call has an input too short to normalise and gets the identity with a return of 0.
  EXPECT_FLOAT_EQ(QuatFromTo(out, {1, 0, 0}, {-1, 0, 0}), 1e-8f);
  ExpectNear(out, {0, 1, 0, 0}, 0);
  EXPECT_EQ(QuatFromTo(out, {0.0001f, 0, 0}, {0, 1, 0}), 0);
  ExpectNear(out, Quat{}, 0);

  EXPECT_NEAR(QuatFromTo(out, {2, 0, 0}, {0, 3, 0}), std::sqrt(2.0f), 1e-6f);
  ExpectNear(out, {0, 0, std::sqrt(0.5f), -std::sqrt(0.5f)}, 1e-6f);
  Rng rng(77);
  for (int n = 0; n < 10; ++n) {
    Float3 from{rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
    Float3 to{rng.Uniform(-1, 1), rng.Uniform(-1, 1), rng.Uniform(-1, 1)};
    QuatFromTo(out, from, to);
    // With the scalar restored, the quaternion turns `from` onto `to`.
    Quat turn{out.x, out.y, out.z, -out.w};
    // QuatFromTo received the vectors at their random lengths. They are normalised in place only
    // now, because a rotation keeps length and could not otherwise carry one onto the other.
    ExpectNear(turn.Rotate(NormalizeVector3(from)), NormalizeVector3(to), 1e-4f);
  }
}

TEST(GKMath, ArcsDeltasAndAxisRotations) {
  Quat arc;
  QuatArc(arc, {1, 0, 0}, {2, 0, 0});
  ExpectNear(arc, Quat{}, 0);
  QuatArc(arc, {1, 0, 0}, {0, 2, 0});
  // The 2 is the length of the cross product of the inputs, so the result is not a unit
  // quaternion.
  ExpectNear(arc, {0, 0, 2, 0}, 0);

  struct Delta {
    Quat q1, q2;
    Float3 expected;
  };
  Quat tilt = AxisAngle({1, 0, 0}, 0.3f);
  // The second turn is multiplied on the right, so it is about the tilted z axis. The expected (0,
  // 0, 0.4) shows that the delta is given in the frame of q1; in the outer frame it would be (0,
  // -0.118, 0.382).
  Quat turned = Quat(tilt).Multiply(AxisAngle({0, 0, 1}, 0.4f));
  const Delta deltas[] = {
      {Quat{}, AxisAngle({0, 1, 0}, 0.5f), {0, 0.5f, 0}},
      {tilt, turned, {0, 0, 0.4f}},
      {tilt, {-turned.x, -turned.y, -turned.z, -turned.w}, {0, 0, 0.4f}},  // the same rotation
      {tilt, tilt, {0, 0, 0}},
  };
  for (const Delta& d : deltas) {
    // Starts with stale values so that the case without rotation must write its zeros.
    Float3 out{9, 9, 9};
    ExpectNear(QuatDeltaToRotationVector(d.q1, out, d.q2), d.expected, 1e-5f);
  }

  Float3 r;
  RotateAroundAxis(r, {1, 0, 0}, {0, 0, 1}, kPi / 2);
  ExpectNear(r, {0, 1, 0}, 1e-6f);
  RotateAroundAxis(r, {0, 0, 5}, {1, 0, 0}, kPi / 2);
  ExpectNear(r, {0, -5, 0}, 1e-5f);
}

TEST(GKMath, SphereZoneAndArcballPoints) {
  plat::CrtSrand(4242);
  // Draws the two numbers the function will use, then the same seed replays them. The first sets
  // the azimuth and the second the height, so an extra draw or a swap inside the function would
  // fail.
  int r1 = plat::CrtRand(), r2 = plat::CrtRand();
  plat::CrtSrand(4242);
  Float3 p;
  RandomPointOnSphereZone(p, 2, -0.5f, 0.25f);
  // The sine of the elevation is interpolated, not the angle, which spreads points evenly over the
  // zone's area. The bounds are fractions of the radius: r2 = 0 gives -0.5 and r2 = 32767 gives
  // 0.25.
  float az = 2 * kPi * r1 / 32767, el = std::asin(-0.5f + 0.75f * r2 / 32767);
  ExpectNear(p, {2 * std::cos(el) * std::cos(az), 2 * std::cos(el) * std::sin(az), 2 * std::sin(el)}, 1e-5f);
  for (int n = 0; n < 200; ++n) {
    RandomPointOnSphereZone(p, 3, 0.5f, 1);
    EXPECT_NEAR(std::sqrt(LengthSquared(p)), 3, 1e-5f);
    EXPECT_GE(p.z / 3, 0.5f - 1e-6f);
  }
  RandomSeed(5489);
  double u1 = RandomU32() / 4294967295.0, u2 = RandomU32() / 4294967295.0;
  RandomSeed(5489);
  RandomPointOnSphereZoneMT(p, 1, -1, 1);
  az = static_cast<float>(2 * kPi * u1), el = static_cast<float>(std::asin(-1 + 2 * u2));
  ExpectNear(p, {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)}, 1e-5f);
  // The last argument of 1 selects the upper bound, the pole, where the azimuth has no effect.
  SphereZonePoint(p, 1, -1, 1, 0.25f, 1);
  ExpectNear(p, {0, 0, 1}, 1e-6f);

  ArcballPoint(p, 0.3f, 0.4f);
  // The sphere has radius 0.95, whose square is 0.9025. Points outside it are pulled back to its
  // rim with z = 0: (3, 4) has length 5 and becomes (0.57, 0.76).
  ExpectNear(p, {0.3f, 0.4f, std::sqrt(0.9025f - 0.25f)}, 1e-6f);
  ArcballPoint(p, 3, 4);
  ExpectNear(p, {0.57f, 0.76f, 0}, 1e-6f);
}

TEST(GKMath, SolveIntercept) {
  struct Case {
    const char* name;
    Float3 p, v;
    float speed, offset;
    float time;
    Float3 direction;  // starting from (9, 9, 9)
  };
  // A hit needs |p + v t| = speed * t + offset. For the crossing target, 100 + 9 t^2 = 25 t^2
  // gives t = 2.5, with the target at (10, 7.5) and the aim along (0.8, 0.6). An offset of 2
  // leaves 8 units to cover, so t = 1.6. Without a solution the time is -1 and the direction is
  // left as it was.
  const Case cases[] = {
      {"standing target", {10, 0, 0}, {0, 0, 0}, 5, 0, 2, {1, 0, 0}},
      {"crossing target", {10, 0, 0}, {0, 3, 0}, 5, 0, 2.5f, {0.8f, 0.6f, 0}},
      {"offset start", {10, 0, 0}, {0, 0, 0}, 5, 2, 1.6f, {1, 0, 0}},
      {"within the offset", {0, 3, 4}, {1, 0, 0}, 5, 5, 0, {0, 0.6f, 0.8f}},
      {"receding faster", {5, 0, 0}, {10, 0, 0}, 5, 0, -1, {9, 9, 9}},
      {"as fast as the shot", {5, 0, 0}, {0, 5, 0}, 5, 0, -1, {9, 9, 9}},
      {"approaching faster, passing wide", {10, 10, 0}, {-8, 0, 0}, 1, 0, -1, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Float3 dir{9, 9, 9};
    EXPECT_NEAR(SolveIntercept(c.p, c.v, c.speed, c.offset, dir), c.time, 1e-5f);
    ExpectNear(dir, c.direction, 1e-5f);
  }
}

TEST(GKMath, FrustumPlanesClassifyEachFace) {
  // A turned, offset view box: right x up = forward.
  Quat turn = AxisAngle({0.3f, 1, 0.2f}, 0.8f);
  Float3 right = turn.Rotate({1, 0, 0}), up = turn.Rotate({0, 1, 0}), forward = turn.Rotate({0, 0, 1});
  Float3 eye{5, -3, 2};
  // The corners are in view coordinates: x along right, y along up and z along forward, so the
  // near face is at 0.5 and the far one at 50.
  Float3 a{-2, -1, 0.5f}, b{3, 4, 50};
  FrustumPlanes f;
  BuildFrustumPlanes(f, a, b, eye, forward, right, up);
  auto at = [&](float r, float u, float d) { return eye + right * r + up * u + forward * d; };
  for (const Plane& pl : f.plane) EXPECT_NEAR(LengthSquared(pl.normal), 1, 1e-5f);
  Float3 centre = at(0.5f, 1.5f, 25);
  for (int i = 0; i < 6; ++i) EXPECT_GT(f.plane[i].Distance(centre), 0) << "plane " << i;
  // Just beyond each face, in plane order: sides at A.x, B.x, A.y, B.y, far, near.
  const Float3 beyond[6] = {at(a.x - 0.01f, 1.5f, 25), at(b.x + 0.01f, 1.5f, 25),   at(0.5f, a.y - 0.01f, 25),
                            at(0.5f, b.y + 0.01f, 25), at(0.5f, 1.5f, b.z + 0.01f), at(0.5f, 1.5f, a.z - 0.01f)};
  // Normals point inwards, so a point just past one face must be on the negative side of that
  // plane and the positive side of the other five.
  for (int face = 0; face < 6; ++face)
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(f.plane[i].Distance(beyond[face]) > 0, i != face) << "point beyond face " << face << ", plane " << i;
  EXPECT_NEAR(f.plane[4].Distance(at(0, 0, b.z)), 0, 1e-4f);
  EXPECT_NEAR(f.plane[5].Distance(at(0, 0, a.z)), 0, 1e-5f);

  Plane pl;
  // The normal is (second - first) x (third - first), so the order of the points sets its sign.
  // Distance is the dot product with the normal plus d, hence -1 for the plane z = 1.
  PlaneFromPoints(pl, {0, 0, 1}, {1, 0, 1}, {0, 1, 1});
  ExpectNear(pl.normal, {0, 0, 1}, 0);
  EXPECT_EQ(pl.d, -1);
}

TEST(GKMath, Matrix4ProjectionTranslationAndRotation) {
  Matrix4 persp = Matrix4::Identity();
  persp.m[3][2] = 1;  // w = z
  persp.m[3][3] = 0;
  struct Case {
    Float3 point, expected;
  };
  // The divide happens only for a positive w, which equals z here: (2, 4, 2) is halved, while z =
  // 0 and z = -2 come back unchanged.
  const Case cases[] = {{{2, 4, 2}, {1, 2, 1}}, {{2, 4, 0}, {2, 4, 0}}, {{2, 4, -2}, {2, 4, -2}}};
  for (const Case& c : cases) {
    Float3 out;
    persp.ProjectPoint(c.point, out);
    ExpectNear(out, c.expected, 0);
  }

  Rng rng(9001);
  Matrix4 base;
  for (auto& row : base.m)
    for (float& e : row) e = rng.Uniform(-2, 2);
  Matrix4 translated = base, t = Matrix4::Identity(), expected;
  t.m[0][3] = 1, t.m[1][3] = -2, t.m[2][3] = 3;
  translated.Translate(1, -2, 3);
  // The translation is in the last column and multiplied on the right, so it acts on a column
  // vector before base does. The output is the last argument.
  Matrix4Multiply(base, t, expected);
  ExpectNear(translated, expected, 1e-5f);

  // RotateByQuat and Matrix4FromAxisAngle build the same rotation, the
  // transpose of the quaternion's own matrix.
  Quat q = AxisAngle({1, -2, 0.5f}, 1.1f);
  Float3 axis{1, -2, 0.5f};
  NormalizeVector3(axis);
  Matrix4 fromAxis, rotated = base, product;
  Matrix4FromAxisAngle(fromAxis, axis.x, axis.y, axis.z, 1.1f);
  Matrix3 m3;
  QuatToMatrix3(m3, q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(fromAxis.m[i][j], m3.m[j][i], 1e-6f);
  EXPECT_EQ(fromAxis.m[3][3], 1);
  // The scalar goes first here, although Quat stores it last.
  rotated.RotateByQuat(q.w, q.x, q.y, q.z);
  Matrix4Multiply(base, fromAxis, product);
  ExpectNear(rotated, product, 1e-5f);
}

TEST(GKMath, Matrix4InvertTimesOriginalIsIdentity) {
  Rng rng(31337);
  for (int n = 0; n < 20; ++n) {
    Matrix4 m;
    for (auto& row : m.m)
      for (float& e : row) e = rng.Uniform(-1, 1);
    // Each diagonal element is now at least 3, while the other three in its row add up to at most
    // 3 in size.
    for (int i = 0; i < 4; ++i) m.m[i][i] += 4;  // well conditioned
    Matrix4 inv, product;
    ASSERT_TRUE(Matrix4Invert(inv, m));
    // Matrix4Invert takes its output first and Matrix4Multiply takes it last.
    Matrix4Multiply(m, inv, product);
    ExpectNear(product, Matrix4::Identity(), 1e-5f);
    Matrix4Multiply(inv, m, product);
    ExpectNear(product, Matrix4::Identity(), 1e-5f);
  }
  Matrix4 singular = Matrix4::Identity();
  singular.m[2][0] = 1, singular.m[2][1] = 0, singular.m[2][2] = 0, singular.m[2][3] = 0;  // row 2 = row 0
  Matrix4 result = Matrix4::Identity();
  // The odd 7 makes an untouched result distinguishable from one overwritten with the identity.
  result.m[1][2] = 7;
  Matrix4 before = result;
  EXPECT_FALSE(Matrix4Invert(result, singular));
  ExpectNear(result, before, 0);
}

}  // namespace

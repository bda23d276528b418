// The math3d and bit script libraries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "platform/crt.h"
#include "tests/lua/valuescript.h"

namespace {

using luatest::Eval;

using Math3d = luatest::ValueScriptTest;

// MakeQuatFromGVectors looks only at directions: lengths 5 and 2 still give a pure turn from x to
// y. For opposite vectors the cross product is zero and names no axis, so one fixed half turn is
// expected.
TEST_F(Math3d, VectorAndRotationFunctions) {
  // MapToSphere works with a radius of 0.95. A point outside is scaled back to the rim: (3, 4) has
  // length 5, and 0.95 / 5 makes it (0.57, 0.76, 0). A point inside gets the height of the sphere
  // above it: for (0, 0.5) that is the root of 0.9025 - 0.25, about 0.80777. The text 'left'
  // counts as 0.
  luatest::ExpectEvals(
      L, {
             {"math3d.BitAnd(-1, 0x1ff, 0xf0) .. ' ' .. bit.band(-1, 0x1ff, 0xf0)", "240 240"},
             {"Vr(math3d.addvector(G(1, 2, 3), G(1, 1, 1)))", "2 3 4"},
             {"Vr(math3d.subtractvector(G(1, 2, 3), G(1, 1, 1)))", "0 1 2"},
             {"Vr(math3d.crossvector(G(1, 0, 0), G(0, 1, 0)))", "0 0 1"},
             {"Vr(math3d.RotateGVector(G(1, 2, 3), quaternion(1, 0, 0, 0)))", "1 2 3"},
             // v times the transposed matrix: the rows of the matrix below are 001, 100, 010.
             {"Vr(math3d.RotateGVector(G(1, 0, 0), quaternion(1, 1, 1, 1)))", "0 0 1"},
             // The rotation made from two directions turns the first onto the second.
             {"Vr(math3d.RotateGVector(G(1, 0, 0), math3d.MakeQuatFromGVectors(G(5, 0, 0), G(0, 2, 0))))", "0 1 0"},
             {"Vr(math3d.RotateGVector(G(0, 0, 1), math3d.MakeQuatFromGVectors(G(0, 0, 1), G(0, -1, 0))))", "0 -1 0"},
             {"Q(math3d.MakeQuatFromGVectors(G(1, 0, 0), G(-1, 0, 0)))", "0 1 0 0"},
             {"select('#', math3d.MakeQuatFromGVectors(nil, G(1, 0, 0)))", "0"},
             {"select('#', math3d.MakeQuatFromGVectors(G(1, 0, 0), nil))", "0"},
             {"M(math3d.QuatToMatrix(quaternion(1, 0, 0, 0)))", "1 0 0|0 1 0|0 0 1"},
             {"(function() local q = quaternion(1, 0, 0, 0) q:set(0.5, 0.5, 0.5, 0.5) return M(math3d.QuatToMatrix(q)) "
              "end)()",
              "0 0 1|1 0 0|0 1 0"},
             // An unnormalised quaternion is taken as it is: the zero one gives the identity.
             {"(function() local q = quaternion(1, 0, 0, 0) q:set(0, 0, 0, 0) return M(math3d.QuatToMatrix(q)) end)()",
              "1 0 0|0 1 0|0 0 1"},
             {"Vr(math3d.MapToSphere(0, 0))", "0 0 0.95"},
             {"Vr(math3d.MapToSphere(1, 0))", "0.95 0 0"},
             {"Vr(math3d.MapToSphere(3, '4'))", "0.57 0.76 0"},
             {"Vr(math3d.MapToSphere('left', 0.5))", "0 0.5 0.80777"},
         });
  // An explicit nil above returns nothing, but leaving the second argument out raises an error, so
  // the two cases must be kept apart.
  luatest::ExpectErrors(
      L, {
             {"math3d.MakeQuatFromGVectors(G(1, 0, 0))",
              "bad argument #2 to 'MakeQuatFromGVectors' (gvector expected, got no value)"},
             {"math3d.RotateGVector(quaternion(1, 0, 0, 0), G(1, 0, 0))",
              "bad argument #1 to 'RotateGVector' (gvector expected, got userdata)"},
             {"math3d.QuatToMatrix()", "bad argument #1 to 'QuatToMatrix' (quaternion expected, got no value)"},
             {"math3d.addvector(G(1, 0, 0), 3)", "bad argument #2 to 'addvector' (gvector expected, got number)"},
         });
}

// PointSegSqrDist gives the squared distance and the place on the segment, held between 0 and 1.
// The point (3, 0, 0) lies beyond the end at x = 1: distance 2, squared 4, place 1. A segment
// whose ends coincide reports place 0.
TEST_F(Math3d, SegmentDistanceAndCollisionTime) {
  // The collision time is the first moment at which the distance falls to r: 10 apart, closing at
  // 1, r = 2 gives 8. A missing r counts as 0, so the last case takes the full 10. When there is
  // no collision the result is one nil, not an empty result list.
  luatest::ExpectEvals(
      L, {
             {"table.concat({math3d.PointSegSqrDist(G(0, 1, 0), G(-1, 0, 0), G(1, 0, 0))}, ' ')", "1 0.5"},
             {"table.concat({math3d.PointSegSqrDist(G(3, 0, 0), G(-1, 0, 0), G(1, 0, 0))}, ' ')", "4 1"},
             {"table.concat({math3d.PointSegSqrDist(G(-2, 1, 0), G(-1, 0, 0), G(1, 0, 0))}, ' ')", "2 0"},
             {"table.concat({math3d.PointSegSqrDist(G(1, 1, 3), G(1, 1, 1), G(1, 1, 1))}, ' ')", "4 0"},
             // Already within r; closing head-on from 10 apart at 1 per unit with r = 2.
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(5, 0, 0), G(1, 0, 0), G(0, 9, 0), 2)", "0"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(0, 0, 0), G(10, 0, 0), G(-1, 0, 0), 2)", "8"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(1, 0, 0), G(10, 0, 0), G(0, 0, 0), '2')", "8"},
             // Equal velocities, moving apart, passing wide: never.
             {"select('#', math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(1, 1, 1), G(10, 0, 0), G(1, 1, 1), 2))", "1"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(1, 1, 1), G(10, 0, 0), G(1, 1, 1), 2)", "nil"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(-1, 0, 0), G(10, 0, 0), G(1, 0, 0), 2)", "nil"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(0, 0, 0), G(10, 5, 0), G(-1, 0, 0), 2)", "nil"},
             {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(0, 0, 0), G(10, 0, 0), G(-1, 0, 0))", "10"},
         });
  luatest::ExpectErrors(L, {
                               {"math3d.PointSegSqrDist(G(0, 0, 0), G(1, 0, 0))",
                                "bad argument #3 to 'PointSegSqrDist' (gvector expected, got no value)"},
                               {"math3d.ShipTorpedoCollisionCheck(G(0, 0, 0), G(0, 0, 0), 5, G(0, 0, 0), 1)",
                                "bad argument #3 to 'ShipTorpedoCollisionCheck' (gvector expected, got number)"},
                           });
}

TEST_F(Math3d, RandomGVectorDrawsAzimuthThenElevation) {
  const unsigned seed = 20261212;
  SCOPED_TRACE(seed);
  // The two draws are taken here first, and the generator gets the same seed again before the
  // script call, so both sides work with the same numbers.
  plat::CrtSrand(seed);
  const int first = plat::CrtRand(), second = plat::CrtRand();
  const double azimuth = first * 6.28318530718 / 32767;
  // The draw is spread evenly over the sine, not over the angle: 0 gives asin(-0.5), or -30
  // degrees, and 32767 gives asin(1), or 90 degrees. That spreads the directions evenly over the
  // band of the sphere.
  const double elevation = std::asin(second * (1 - -0.5) / 32767 + -0.5);
  char expected[96];
  // The products are worked out in double and cut to float last; %g prints up to six digits, which
  // must match the script's text.
  std::snprintf(expected, sizeof expected, "%g %g %g", static_cast<float>(10 * std::cos(elevation) * std::cos(azimuth)),
                static_cast<float>(10 * std::cos(elevation) * std::sin(azimuth)),
                static_cast<float>(10 * std::sin(elevation)));
  plat::CrtSrand(seed);
  EXPECT_EQ(Eval(L, "V(math3d.RandomGVector(10, -0.5, 1))"), expected);
  // Loose arguments: a flat band at distance 3, and nothing at all.
  EXPECT_EQ(Eval(L,
                 "(function(v) return v:z() .. ' ' .. string.format('%.4f', v:length()) end)"
                 "(math3d.RandomGVector('3', 0, 0))"),
            "0 3.0000");
  // With no arguments the length counts as 0, so the draws do not show in the result.
  EXPECT_EQ(Eval(L, "Vr(math3d.RandomGVector())"), "0 0 0");
}

// Arguments are cut towards zero and taken modulo 2^32: -1.5 becomes -1 and so 4294967295, and
// 2^32 + 5 becomes 5. NaN and infinity give 0. Shift counts use their low five bits, so 32 shifts
// by 0 and -1 by 31.
TEST(BitLibrary, ThirtyTwoBitOperations) {
  luatest::ScriptState state;
  // arshift differs from the others: its result is signed, and a value beyond the signed 32-bit
  // range, or NaN, turns into -2147483648 first. So 4294967295 shifted by 4 gives -134217728, not
  // -1.
  luatest::ExpectEvals(state.get(), {
                                        {"bit.band(-1)", "4294967295"},
                                        {"bit.band(2^32 + 5)", "5"},
                                        {"bit.band(1.9)", "1"},
                                        {"bit.band(-1.5)", "4294967295"},
                                        {"bit.band('12')", "12"},
                                        {"bit.band(0/0)", "0"},
                                        {"bit.band(1/0)", "0"},
                                        {"bit.band(2^64 + 2^12)", "4096"},
                                        {"bit.band(255, 15, 6)", "6"},
                                        {"bit.bor(1)", "1"},
                                        {"bit.bor(1, 2, 4)", "7"},
                                        {"bit.bxor(5, 3)", "6"},
                                        {"bit.bxor(-1, 1)", "4294967294"},
                                        {"bit.bnot(0)", "4294967295"},
                                        {"bit.bnot(-1)", "0"},
                                        {"bit.lshift(1, 32)", "1"},
                                        {"bit.lshift(1, 31)", "2147483648"},
                                        {"bit.lshift(1, -1)", "2147483648"},
                                        {"bit.lshift(4294967295, 4)", "4294967280"},
                                        {"bit.rshift(2147483648, 31)", "1"},
                                        {"bit.rshift(-1, 28)", "15"},
                                        {"bit.arshift(-8, 1)", "-4"},
                                        {"bit.arshift(256, 4)", "16"},
                                        {"bit.arshift(4294967295, 4)", "-134217728"},
                                        {"bit.arshift(0/0, 0)", "-2147483648"},
                                        {"bit.arshift(-2147483648, 33)", "-1073741824"},
                                    });
  // A numeric string such as '12' passes as a number, while 'x' does not.
  luatest::ExpectErrors(state.get(),
                        {
                            {"bit.band(1, 'x')", "bad argument #2 to 'band' (number expected, got string)"},
                            {"bit.band()", "bad argument #1 to 'band' (number expected, got no value)"},
                            {"bit.bnot({})", "bad argument #1 to 'bnot' (number expected, got table)"},
                            {"bit.lshift(1)", "bad argument #2 to 'lshift' (number expected, got no value)"},
                            {"math3d.BitAnd(1, nil)", "bad argument #2 to 'BitAnd' (number expected, got nil)"},
                        });
}

}  // namespace

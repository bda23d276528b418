// The gvector and quaternion script classes.
#include <gtest/gtest.h>

#include "tests/lua/valuescript.h"

namespace {

using ValueTypes = luatest::ValueScriptTest;

// Each row pairs a Lua expression with the text its result must give. Rows built on After print
// the number of results first, so the leading 0 shows that a mutator returned nothing. After picks
// V here because v.w is nil on a gvector.
TEST_F(ValueTypes, GVectorMethods) {
  // The equal row with 0/0 compares an instance with itself and still gets false, so equal goes by
  // components, not identity. Normalizing (3, 0, 4) divides by 5, while a length of 0.0001 is
  // treated as too short and becomes zero. The multiplier 'much' counts as 0 and raises nothing,
  // and a divisor of 0 gives infinities. The last row shows that == and ~= don't compare
  // components: two equal vectors are still different values.
  luatest::ExpectEvals(
      L, {
             {"V(gvector(1, '2', 3.5))", "1 2 3.5"},
             {"gvector(3, 4, 0):length()", "5"},
             {"gvector(3, 4, 0):lengthsqr()", "25"},
             {"gvector(1, 1, 1):dist(gvector(4, 5, 1))", "5"},
             {"gvector(1, 1, 1):distsqr(gvector(4, 5, 1))", "25"},
             {"gvector(1, 2, 3):dot(gvector(4, 5, 6))", "32"},
             {"gvector(1, 2, 3):equal(gvector(1, 2, 3))", "true"},
             {"gvector(1, 2, 3):equal(gvector(1, 2, 4))", "false"},
             {"(function() local n = gvector(0/0, 0, 0) return n:equal(n) end)()", "false"},
             // Mutators change the instance and return nothing.
             {"After(gvector(1, 2, 3), gvector.SetX, 7)", "0:7 2 3"},
             {"After(gvector(1, 2, 3), gvector.SetZ, '8')", "0:1 2 8"},
             {"After(gvector(1, 2, 3), gvector.set, 4, 5, 6)", "0:4 5 6"},
             {"After(gvector(3, 0, 4), gvector.normalize)", "0:0.6 0 0.8"},
             {"After(gvector(0.0001, 0, 0), gvector.normalize)", "0:0 0 0"},
             {"After(gvector(1, 2, 3), gvector.zero)", "0:0 0 0"},
             {"After(gvector(1, 2, 3), gvector.copy, gvector(7, 8, 9))", "0:7 8 9"},
             {"After(gvector(1, 2, 3), gvector.add, gvector(1, 1, 1))", "0:2 3 4"},
             {"After(gvector(1, 2, 3), gvector.subtract, gvector(1, 1, 1))", "0:0 1 2"},
             {"After(gvector(1, 0, 0), gvector.cross, gvector(0, 1, 0))", "0:0 0 1"},
             {"After(gvector(2, 4, 6), gvector.div, 2)", "0:1 2 3"},
             {"After(gvector(1, 2, 3), gvector.div, 0)", "0:inf inf inf"},
             {"After(gvector(1, 2, 3), gvector.mul, '2')", "0:2 4 6"},
             {"After(gvector(1, 2, 3), gvector.mul, 'much')", "0:0 0 0"},
             {"After(gvector(1, 2, 3), gvector.mul3, gvector(2, 3, 4))", "0:2 6 12"},
             {"After(gvector(1, 2, 3), gvector.mul3, 2, 3, 4)", "0:2 6 12"},
             {"After(gvector(0, 1, 0), gvector.negate)", "0:-0 -1 -0"},
             // A clone is a new value.
             {"(function() local v = gvector(1, 2, 3) local c = v:clone() c:SetX(9) return V(v) .. '|' .. V(c) end)()",
              "1 2 3|9 2 3"},
             {"gvector(1, 2, 3):clone() ~= gvector(1, 2, 3)", "true"},
         });
}

// The type of the right operand picks the operation. A gvector after * gives the dot product, 4 +
// 10 + 18 = 32, and after / the cross product, while a number scales or divides. With + and - a
// number is applied to each component.
TEST_F(ValueTypes, GVectorOperatorsTakeTheInstanceOnTheLeft) {
  // Dividing 1 by the negated zero tells -0 from 0: only a true sign flip gives -inf, whereas
  // computing 0 - x would leave +0 and give inf.
  luatest::ExpectEvals(L, {
                              {"gvector(1, 2, 3) * gvector(4, 5, 6)", "32"},
                              {"V(gvector(1, 0, 0) / gvector(0, 1, 0))", "0 0 1"},
                              {"V(gvector(1, 2, 3) + 1)", "2 3 4"},
                              {"V(gvector(1, 2, 3) + '1')", "2 3 4"},
                              {"V(gvector(1, 2, 3) + gvector(1, 1, 1))", "2 3 4"},
                              {"V(gvector(1, 2, 3) - 1)", "0 1 2"},
                              {"V(gvector(1, 2, 3) - gvector(1, 1, 1))", "0 1 2"},
                              {"V(gvector(1, 2, 3) * 2)", "2 4 6"},
                              {"V(gvector(2, 4, 6) / 2)", "1 2 3"},
                              {"V(-gvector(1, -2, 3))", "-1 2 -3"},
                              {"1 / (-gvector(0, 1, 0)):x()", "-inf"},
                              // The operands keep their values.
                              {"(function() local v = gvector(1, 2, 3) local w = v + 1 return V(v) end)()", "1 2 3"},
                          });
  // With a number on the left, Lua still finds the gvector's metamethod but passes the operands in
  // written order, so the check on the first one fails. In the last row == with a number is simply
  // false, which lets evaluation reach the < that raises. An operator expression is no statement
  // in Lua, hence the return in front.
  luatest::ExpectErrors(L, {
                               {"return 2 * gvector(1, 2, 3)", "gvector expected, got number"},
                               {"return 1 + gvector(1, 2, 3)", "gvector expected, got number"},
                               {"return gvector(1, 2, 3) + {}", "gvector expected, got table"},
                               {"return gvector(1, 2, 3) * quaternion(1, 0, 0, 0)", "gvector expected, got userdata"},
                               {"return gvector(1, 2, 3) == 5 or gvector(1, 2, 3) < gvector(1, 2, 3)",
                                "attempt to compare two userdata values"},
                           });
}

TEST_F(ValueTypes, FieldsReadMethodsAndWriteComponents) {
  // The first letter of the key chooses the component, so xyz writes x and yak writes y. Keys that
  // start with no component letter, and keys such as 1, '' and true, are ignored without an error.
  // A value that is no number stores 0, as zed = 'no' shows. As a float 0.1 is off by about
  // 1.5e-9, which explains both the failed equality and the 1e-8 bound.
  luatest::ExpectEvals(
      L,
      {
          {"type(gvector(1, 2, 3).x)", "function"},
          {"getmetatable(gvector(1, 2, 3)) == gvector and getmetatable(quaternion(1, 0, 0, 0)) == quaternion", "true"},
          {"tostring(gvector(1, 2, 3)):match('^gvector %(0x%x+%)$') ~= nil", "true"},
          {"tostring(quaternion(1, 2, 3, 4)):match('^quaternion %(0x%x+%)$') ~= nil", "true"},
          {"gvector.new", "nil"},
          {"(function() local v = gvector(1, 2, 3) v.x = 5 return V(v) end)()", "5 2 3"},
          {"(function() local v = gvector(1, 2, 3) v.xyz = 7 v.yak = '2.5' v.zed = 'no' return V(v) end)()", "7 2.5 0"},
          {"(function() local v = gvector(1, 2, 3) v.w = 9 v[1] = 9 v[''] = 9 v[true] = 9 return V(v) end)()", "1 2 3"},
          {"(function() local q = quaternion(1, 0, 0, 0) q.w = 3 q.xx = 1 q.y = '2' q.a = 5 return Q(q) end)()",
           "1 2 0 3"},
          // The stored floats widen to Lua numbers.
          {"gvector(0.1, 0, 0):x() == 0.1", "false"},
          {"math.abs(gvector(0.1, 0, 0):x() - 0.1) < 1e-8", "true"},
      });
}

// The constructor and set take w first, while Q prints w last: quaternion(2, 0, 0, 0) reads 0 0 0
// 1. The constructor normalizes and set does not, so rows that need another length go through set,
// as with (0, 3, 0, 4), whose norm is 5.
TEST_F(ValueTypes, QuaternionMethods) {
  // Unary minus flips w alone, and zero gives the identity. The product of (1, 0, 0, 1) and (1, 1,
  // 0, 0) pins the order of rotate, since swapping the factors would turn y into -0.5. In
  // q:rotate(q) both operands are one object, so the old components must all be read before the
  // first is overwritten. For angvel, half of (0, 0, 2) added to the identity gives z = 1 and w =
  // 1, which normalizes to 0.707107 each.
  luatest::ExpectEvals(
      L,
      {
          {"Q(quaternion(2, 0, 0, 0))", "0 0 0 1"},
          {"Q(quaternion(1, 1, 1, 1))", "0.5 0.5 0.5 0.5"},
          {"After(quaternion(0.5, 0.5, 0.5, 0.5), quaternion.zero)", "0:0 0 0 1"},
          {"After(quaternion(1, 0, 0, 0), quaternion.set, 1, 0, 0, 0)", "0:0 0 0 1"},
          {"After(quaternion(1, 0, 0, 0), quaternion.set, 2, 0, 0, 0)", "0:0 0 0 2"},
          {"After(quaternion(1, 0, 0, 0), quaternion.SetW, 3)", "0:0 0 0 3"},
          {"After(quaternion(1, 0, 0, 0), quaternion.SetX, 3)", "0:3 0 0 1"},
          {"After(quaternion(1, 0, 0, 0), quaternion.SetZ, 3)", "0:0 0 3 1"},
          {"(function() local q = quaternion(1, 0, 0, 0) q:set(0, 3, 0, 4) return q:norm() .. ' ' .. q:normsqr() "
           "end)()",
           "5 25"},
          {"(function() local q = quaternion(1, 0, 0, 0) q:set(0, 3, 0, 4) q:normalize() return Q(q) end)()",
           "0.6 0 0.8 0"},
          {"quaternion(1, 2, 3, 4):equal(quaternion(1, 2, 3, 4))", "true"},
          {"quaternion(1, 2, 3, 4):equal(quaternion(1, 2, 3, 5))", "false"},
          {"quaternion(1, 0, 0, 0):dot(quaternion(1, 1, 1, 1))", "0.5"},
          {"Q(-quaternion(1, 1, 1, 1))", "0.5 0.5 0.5 -0.5"},
          {"After(quaternion(1, 1, 1, 1), quaternion.mul, 2)", "0:1 1 1 1"},
          {"After(quaternion(1, 1, 1, 1), quaternion.mul, {})", "0:0 0 0 0"},
          {"After(quaternion(1, 0, 0, 0), quaternion.copy, quaternion(1, 1, 1, 1))", "0:0.5 0.5 0.5 0.5"},
          {"(function() local q = quaternion(1, 0, 0, 0) local c = q:clone() c:SetW(5) return Q(q) end)()", "0 0 0 1"},
          // make: opposite directions, and the engine's convention for a quarter turn.
          {"After(quaternion(1, 0, 0, 0), quaternion.make, gvector(1, 0, 0), gvector(-1, 0, 0))", "0:0 1 0 0"},
          {"After(quaternion(1, 0, 0, 0), quaternion.make, gvector(2, 0, 0), gvector(0, 3, 0))",
           "0:0 0 0.707107 -0.707107"},
          {"After(quaternion(1, 0, 0, 0), quaternion.make, gvector(0, 0, 0), gvector(0, 3, 0))", "0:0 0 0 1"},
          // rotate: a = a (x) q; a quarter turn about z applied to itself is a half turn.
          {"After(quaternion(1, 0, 0, 0), quaternion.rotate, quaternion(1, 0, 0, 1))", "0:0 0 0.707107 0.707107"},
          {"(function() local q = quaternion(1, 0, 0, 1) q:rotate(q) return Q(q) end)()", "0 0 1 0"},
          {"After(quaternion(1, 0, 0, 1), quaternion.rotate, quaternion(1, 1, 0, 0))", "0:0.5 0.5 0.5 0.5"},
          // angvel: a + a (x) (v, 0) / 2, renormalised.
          {"After(quaternion(1, 0, 0, 0), quaternion.angvel, gvector(0, 0, 2))", "0:0 0 0.707107 0.707107"},
          {"After(quaternion(1, 0, 0, 0), quaternion.angvel, gvector(0, 0, 0))", "0:0 0 0 1"},
      });
}

// Normalising the zero quaternion leaves it zero instead of filling it with
// non-numbers, as the engine's normalisation does.
TEST_F(ValueTypes, ZeroQuaternionStaysZero) {
  // The first row covers the normalization inside the constructor, the second the method on a
  // value that is already zero. The w of 0 matters: the result is not the identity that
  // quaternion.zero would give.
  luatest::ExpectEvals(L, {
                              {"Q(quaternion(0, 0, 0, 0))", "0 0 0 0"},
                              {"After(quaternion(0, 0, 0, 0), quaternion.normalize)", "0:0 0 0 0"},
                          });
}

// Constructors and set are strict where field writes and mul are lenient: a string that is no
// number raises here instead of counting as 0. The instance is checked too, so calling
// gvector.length on a quaternion raises.
TEST_F(ValueTypes, BadArgumentsRaiseArgumentErrors) {
  // The argument count picks the form of mul3: one argument must be a gvector, while two already
  // mean the number form and fail on the missing third. Class mismatches name only the Lua type,
  // userdata. The sum with a quaternion fails with Lua's own arithmetic error, as the class has no
  // + operator.
  luatest::ExpectErrors(L,
                        {
                            {"gvector(1, 2)", "bad argument #3 to 'gvector' (number expected, got no value)"},
                            {"gvector(1, 'two', 3)", "bad argument #2 to 'gvector' (number expected, got string)"},
                            {"quaternion(1, 2, 3)", "bad argument #4 to 'quaternion' (number expected, got no value)"},
                            {"quaternion({}, 2, 3, 4)", "bad argument #1 to 'quaternion' (number expected, got table)"},
                            {"gvector(1, 2, 3):SetX('a')", "number expected, got string"},
                            {"gvector(1, 2, 3):set(1, 2)", "number expected, got no value"},
                            {"gvector(1, 2, 3):mul3(1, 2)", "number expected, got no value"},
                            {"gvector(1, 2, 3):mul3(1)", "gvector expected, got number"},
                            {"gvector(1, 2, 3):dot(quaternion(1, 0, 0, 0))", "gvector expected, got userdata"},
                            {"gvector(1, 2, 3):dist()", "gvector expected, got no value"},
                            {"gvector.length(quaternion(1, 0, 0, 0))", "gvector expected, got userdata"},
                            {"quaternion(1, 0, 0, 0):rotate(gvector(1, 2, 3))", "quaternion expected, got userdata"},
                            {"quaternion(1, 0, 0, 0):make(gvector(1, 0, 0))", "gvector expected, got no value"},
                            {"quaternion(1, 0, 0, 0):angvel(5)", "gvector expected, got number"},
                            {"quaternion.x(gvector(1, 2, 3))", "quaternion expected, got userdata"},
                            {"return quaternion(1, 0, 0, 0) + 1", "attempt to perform arithmetic on a userdata value"},
                        });
}

}  // namespace

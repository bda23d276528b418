#pragma once
// A script state for the tests of gvector, quaternion and the libraries over
// them, with helpers:
//   V(v), Q(q): the components (x y z, then w) with %g;
//   Vr(v), M(m): the same rounded to 1e-5, so float noise and -0 read as 0
//   (M prints the three rows of a matrix table);
//   G(x, y, z): gvector(x, y, z);
//   After(v, f, ...): "<number of results of f(v, ...)>:<v's components after>".
#include <gtest/gtest.h>

#include "tests/lua/luatest.h"

namespace luatest {

class ValueScriptTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunChunk(L,
                       "function V(v) return string.format('%g %g %g', v:x(), v:y(), v:z()) end\n"
                       "function Q(q) return string.format('%g %g %g %g', q:x(), q:y(), q:z(), q:w()) end\n"
                       "function R(c) c = math.floor(c * 1e5 + 0.5) / 1e5 return c == 0 and 0 or c end\n"
                       "function Vr(v) return string.format('%g %g %g', R(v:x()), R(v:y()), R(v:z())) end\n"
                       "function M(m) return Vr(m.x) .. '|' .. Vr(m.y) .. '|' .. Vr(m.z) end\n"
                       "function G(x, y, z) return gvector(x, y, z) end\n"
                       "function After(v, f, ...)\n"
                       "  local n = select('#', f(v, ...))\n"
                       "  return n .. ':' .. (v.w and Q(v) or V(v))\n"
                       "end\n"),
              "");
  }
  ScriptState state;
  lua_State* L = state.get();
};

}  // namespace luatest

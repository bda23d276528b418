// The script class gvector: three floats with the engine's vector math.
#include <cmath>

#include "gk/gkvector.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/luaclassbinding.h"
#include "lua/scriptlibraries.h"

namespace {

// The userdata block is the vector itself, so CheckGVector and
// PushNewGVector see the same three floats.
class GVector : public Float3 {
 public:
  static const char className[];
  static const LuaClassBinding<GVector>::RegType methods[];

  // All three numbers are read before anything is stored, so a missing or wrong argument raises
  // without a half-filled vector.
  explicit GVector(lua_State* L) {
    const float a = CheckFloat(L, 1), b = CheckFloat(L, 2), c = CheckFloat(L, 3);
    Assign({a, b, c});
  }

  // The getters are listed to scripts as plain x, y and z, so they are called as methods; writing
  // v.x = 1 takes the separate path through NewIndex.
  int GetX(lua_State* L) { return PushFloat(L, x); }
  int GetY(lua_State* L) { return PushFloat(L, y); }
  int GetZ(lua_State* L) { return PushFloat(L, z); }
  int SetX(lua_State* L) { return SetComponent(L, x); }
  int SetY(lua_State* L) { return SetComponent(L, y); }
  int SetZ(lua_State* L) { return SetComponent(L, z); }

  // Reads everything before it writes, as the constructor does: an error in the third argument
  // leaves the old vector whole.
  int Set(lua_State* L) {
    const float a = CheckFloat(L, 1), b = CheckFloat(L, 2), c = CheckFloat(L, 3);
    return Assign({a, b, c});
  }
  // Changes the vector in place and returns nothing to the script, like the other methods that end
  // in Assign.
  int Normalize(lua_State*) {
    NormalizeVector3(*this);
    return 0;
  }
  int Length(lua_State* L) { return PushFloat(L, std::sqrt(LengthSquared(*this))); }
  int LengthSqr(lua_State* L) { return PushFloat(L, LengthSquared(*this)); }
  int Zero(lua_State*) { return Assign(Float3{}); }
  // The comparison is exact, with no tolerance: values that differ by rounding are unequal, and a
  // vector holding a NaN is not equal even to itself.
  int Equal(lua_State* L) {
    const Float3 w = *CheckGVector(L, 1);
    lua_pushboolean(L, x == w.x && y == w.y && z == w.z);
    return 1;
  }
  // The direction of the subtraction does not matter because the components are squared: (0,0,0)
  // to (3,4,0) gives 25, and the root is 5. DistSqr stops at 25 and saves the root.
  int Dist(lua_State* L) { return PushFloat(L, std::sqrt(LengthSquared(*CheckGVector(L, 1) - *this))); }
  int DistSqr(lua_State* L) { return PushFloat(L, LengthSquared(*CheckGVector(L, 1) - *this)); }
  int Clone(lua_State* L) { return PushVector(L, *this); }
  int Copy(lua_State* L) { return Assign(*CheckGVector(L, 1)); }
  int Add(lua_State* L) { return Assign(*this + *CheckGVector(L, 1)); }
  int Subtract(lua_State* L) { return Assign(*this - *CheckGVector(L, 1)); }
  // The instance is the left factor, and swapping the two flips the sign of the result. The
  // product is complete before Assign stores it, so passing the vector itself as argument works.
  int CrossWith(lua_State* L) { return Assign(Cross(*this, *CheckGVector(L, 1))); }
  int DotWith(lua_State* L) { return PushFloat(L, Dot(*this, *CheckGVector(L, 1))); }
  // Divides once and multiplies three times, so the last bit can differ from a true division. A
  // zero divisor gives an infinite factor: nonzero components become infinite and zero ones NaN.
  int Div(lua_State* L) { return Assign(*this * (1.0f / LooseFloat(L, 1))); }
  int Mul(lua_State* L) { return Assign(*this * LooseFloat(L, 1)); }
  int Mul3(lua_State* L) {
    Float3 f;
    // Exactly one argument must be a vector; a single number is not spread over the components,
    // which is what Mul is for. Any other count is read as three numbers.
    if (lua_gettop(L) == 1) {
      f = *CheckGVector(L, 1);
    } else {
      f.x = CheckFloat(L, 1);
      f.y = CheckFloat(L, 2);
      f.z = CheckFloat(L, 3);
    }
    // Multiplies component by component: (1,2,3) with (2,3,4) becomes (2,6,12).
    return Assign({x * f.x, y * f.y, z * f.z});
  }
  int Negate(lua_State*) { return Assign(-*this); }

  // Operators: the instance is the left operand; a number (or numeric
  // string) on the right applies to every component.
  int OpAdd(lua_State* L) {
    // The right operand sits at index 1 because the instance is no longer on the stack. The
    // operators leave both operands alone and push a new vector, unlike Add and its neighbours,
    // which change the instance.
    const Float3 a = *this;
    if (lua_isnumber(L, 1)) return PushVector(L, a + Splat(LooseFloat(L, 1)));
    return PushVector(L, a + *CheckGVector(L, 1));
  }
  int OpSub(lua_State* L) {
    const Float3 a = *this;
    if (lua_isnumber(L, 1)) return PushVector(L, a - Splat(LooseFloat(L, 1)));
    return PushVector(L, a - *CheckGVector(L, 1));
  }
  // The result type depends on the right operand: a number scales and gives a vector, a vector
  // gives the dot product as a plain number, so (1,2,3) * (4,5,6) is 32.
  int OpMul(lua_State* L) {
    const Float3 a = *this;
    if (lua_isnumber(L, 1)) return PushVector(L, a * LooseFloat(L, 1));
    return PushFloat(L, Dot(a, *CheckGVector(L, 1)));
  }
  // Between two vectors the slash means the cross product, with the left operand first; only a
  // number on the right divides.
  int OpDiv(lua_State* L) {
    const Float3 a = *this;
    if (lua_isnumber(L, 1)) return PushVector(L, a * (1.0f / LooseFloat(L, 1)));
    return PushVector(L, Cross(a, *CheckGVector(L, 1)));
  }
  int OpUnm(lua_State* L) { return PushVector(L, -*this); }

  // v.x = value, v.y = ..., v.z = ...: the first character of the key picks
  // the component; other keys are ignored.
  int NewIndex(lua_State* L) {
    // The order of the pointers must match the letters passed below, since a letter's position
    // picks its slot.
    float* const slots[] = {&x, &y, &z};
    return AssignComponentByKey(L, "xyz", slots);
  }

 private:
  // The value is taken before the push: the push may collect garbage, and the
  // member call no longer keeps a temporary instance on the stack.
  static int PushVector(lua_State* L, Float3 value) {
    *PushNewGVector(L) = value;
    return 1;
  }
  static Float3 Splat(float s) { return {s, s, s}; }
  // Returning 0, the count of Lua results, lets every mutator end with a return of this call.
  int Assign(const Float3& value) {
    static_cast<Float3&>(*this) = value;
    return 0;
  }
};
// A virtual function or another data member here would move or enlarge the floats and stop the
// build, instead of breaking code that reads the block as a Float3.
static_assert(sizeof(GVector) == 3 * sizeof(float), "a gvector block is its three floats");

const char GVector::className[] = "gvector";
const LuaClassBinding<GVector>::RegType GVector::methods[] = {
    {"x", &GVector::GetX},
    {"y", &GVector::GetY},
    {"z", &GVector::GetZ},
    {"SetX", &GVector::SetX},
    {"SetY", &GVector::SetY},
    {"SetZ", &GVector::SetZ},
    {"set", &GVector::Set},
    {"normalize", &GVector::Normalize},
    {"length", &GVector::Length},
    {"lengthsqr", &GVector::LengthSqr},
    {"zero", &GVector::Zero},
    {"equal", &GVector::Equal},
    {"dist", &GVector::Dist},
    {"distsqr", &GVector::DistSqr},
    {"clone", &GVector::Clone},
    {"copy", &GVector::Copy},
    {"add", &GVector::Add},
    {"subtract", &GVector::Subtract},
    {"cross", &GVector::CrossWith},
    {"dot", &GVector::DotWith},
    {"div", &GVector::Div},
    {"mul", &GVector::Mul},
    {"mul3", &GVector::Mul3},
    {"negate", &GVector::Negate},
    {"__add", &GVector::OpAdd},
    {"__sub", &GVector::OpSub},
    {"__mul", &GVector::OpMul},
    {"__div", &GVector::OpDiv},
    {"__unm", &GVector::OpUnm},
    {"__newindex", &GVector::NewIndex},
    {nullptr, nullptr},
};

}  // namespace

void RegisterGVectorClass(lua_State* L) { LuaClassBinding<GVector>::Register(L); }

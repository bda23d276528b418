// The script class quaternion: a rotation of four floats {x, y, z, w} with
// the engine's quaternion math.
#include <cmath>

#include "gk/gkquat.h"
#include "lua/base/luaargs.h"
#include "lua/base/luanumbers.h"
#include "lua/luaclassbinding.h"
#include "lua/scriptlibraries.h"

namespace {

class LuaQuaternion : public Quat {
 public:
  static const char className[];
  static const LuaClassBinding<LuaQuaternion>::RegType methods[];

  // quaternion(w, x, y, z), normalised.
  explicit LuaQuaternion(lua_State* L) {
    Set(L);
    NormalizeQuaternion(*this);
  }

  int GetW(lua_State* L) { return PushFloat(L, w); }
  int GetX(lua_State* L) { return PushFloat(L, x); }
  int GetY(lua_State* L) { return PushFloat(L, y); }
  int GetZ(lua_State* L) { return PushFloat(L, z); }
  int SetW(lua_State* L) { return SetComponent(L, w); }
  int SetX(lua_State* L) { return SetComponent(L, x); }
  int SetY(lua_State* L) { return SetComponent(L, y); }
  int SetZ(lua_State* L) { return SetComponent(L, z); }

  // set(w, x, y, z), as given.
  int Set(lua_State* L) {
    const float sw = CheckFloat(L, 1), sx = CheckFloat(L, 2), sy = CheckFloat(L, 3), sz = CheckFloat(L, 4);
    return Assign({sx, sy, sz, sw});
  }
  int Normalize(lua_State*) {
    NormalizeQuaternion(*this);
    return 0;
  }
  int Norm(lua_State* L) { return PushFloat(L, std::sqrt(::Dot(*this, *this))); }
  int NormSqr(lua_State* L) { return PushFloat(L, ::Dot(*this, *this)); }
  int Zero(lua_State*) { return Assign(Quat{}); }
  int Equal(lua_State* L) {
    const Quat q = *CheckQuaternion(L, 1);
    lua_pushboolean(L, w == q.w && x == q.x && y == q.y && z == q.z);
    return 1;
  }
  int Make(lua_State* L) {
    const Float3 from = *CheckGVector(L, 1);
    const Float3 to = *CheckGVector(L, 2);
    QuatFromTo(*this, from, to);
    return 0;
  }
  int Rotate(lua_State* L) {
    // A copy, so that q:rotate(q) multiplies by the value before the change.
    const Quat q = *CheckQuaternion(L, 1);
    Multiply(q);
    return 0;
  }
  int Dot(lua_State* L) { return PushFloat(L, ::Dot(*this, *CheckQuaternion(L, 1))); }
  int Clone(lua_State* L) { return PushQuaternion(L, *this); }
  int Copy(lua_State* L) { return Assign(*CheckQuaternion(L, 1)); }
  int Mul(lua_State* L) {
    const float s = LooseFloat(L, 1);
    return Assign({x * s, y * s, z * s, w * s});
  }
  int AngVel(lua_State* L) {
    IntegrateAngularVelocity(*CheckGVector(L, 1));
    return 0;
  }
  // The inverse rotation of a unit quaternion.
  int OpUnm(lua_State* L) { return PushQuaternion(L, {x, y, z, -w}); }

  // q.w = value and so on: the first character of the key picks the
  // component; other keys are ignored.
  int NewIndex(lua_State* L) {
    float* const slots[] = {&w, &x, &y, &z};
    return AssignComponentByKey(L, "wxyz", slots);
  }

 private:
  // The value is taken before the push (see the gvector class).
  static int PushQuaternion(lua_State* L, Quat value) {
    *PushNewQuaternion(L) = value;
    return 1;
  }
  int Assign(const Quat& value) {
    static_cast<Quat&>(*this) = value;
    return 0;
  }
};
static_assert(sizeof(LuaQuaternion) == 4 * sizeof(float), "a quaternion block is its four floats");

const char LuaQuaternion::className[] = "quaternion";
const LuaClassBinding<LuaQuaternion>::RegType LuaQuaternion::methods[] = {
    {"w", &LuaQuaternion::GetW},
    {"x", &LuaQuaternion::GetX},
    {"y", &LuaQuaternion::GetY},
    {"z", &LuaQuaternion::GetZ},
    {"SetW", &LuaQuaternion::SetW},
    {"SetX", &LuaQuaternion::SetX},
    {"SetY", &LuaQuaternion::SetY},
    {"SetZ", &LuaQuaternion::SetZ},
    {"set", &LuaQuaternion::Set},
    {"normalize", &LuaQuaternion::Normalize},
    {"norm", &LuaQuaternion::Norm},
    {"normsqr", &LuaQuaternion::NormSqr},
    {"zero", &LuaQuaternion::Zero},
    {"equal", &LuaQuaternion::Equal},
    {"make", &LuaQuaternion::Make},
    {"rotate", &LuaQuaternion::Rotate},
    {"dot", &LuaQuaternion::Dot},
    {"clone", &LuaQuaternion::Clone},
    {"copy", &LuaQuaternion::Copy},
    {"mul", &LuaQuaternion::Mul},
    {"angvel", &LuaQuaternion::AngVel},
    {"__unm", &LuaQuaternion::OpUnm},
    {"__newindex", &LuaQuaternion::NewIndex},
    {nullptr, nullptr},
};

}  // namespace

void RegisterQuaternionClass(lua_State* L) { LuaClassBinding<LuaQuaternion>::Register(L); }

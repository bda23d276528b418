// The camera's script functions of the table Game, called under a protected
// call with the arguments a script could pass: nil, booleans, numbers
// (extreme ones too), numeric and other strings, tables whose metamethods
// fail, vectors and quaternions; object keys that name a world object with a
// scene node (a local one and a small remote station) or nothing. Each call
// is followed by one camera frame. After each input the camera is back at
// its start.
#include "client/screens/camerascript.h"

#include <memory>
#include <string>

#include "client/camera/camera.h"
#include "client/camera/stationcamera.h"
#include "client/camera/worldframe.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "gk/scene/gk3dobject.h"
#include "lua/scriptlibraries.h"
#include "objectengine/oe.h"
#include "objects/object.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 6;

// A world object with a scene node and a radar blip.
class FixtureBody : public Object {
 public:
  explicit FixtureBody(int32_t blip) : m_blip(blip) { m_node.m_pos = {3, 4, 5}; }
  bool Do(int command, void* data) override {
    if (command == 1) return true;
    if (!data) return false;
    switch (command) {
      case 57:
        *static_cast<GK3DObject**>(data) = &m_node;
        return true;
      case 84:
        *static_cast<int32_t*>(data) = m_blip;
        return true;
      default:
        return false;
    }
  }

 private:
  GK3DObject m_node;
  int32_t m_blip;
};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;

const lua_CFunction kFunctions[] = {LuaSetCameraMode, LuaGetCameraMode, LuaSetupStationCamera, LuaSetListener};
constexpr size_t kFunctionCount = sizeof kFunctions / sizeof kFunctions[0];

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 12;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushClassArgument(L, in, kind, g_trap)) return;
  const std::string_view s = in.Take(in.U8() % 16);
  lua_pushlstring(L, s.data(), s.size());
}

void AddBody(uint16_t owner, uint16_t serial, int32_t blip, float radius) {
  auto* body = new FixtureBody(blip);
  body->id = MakeObjectKey(owner, serial);
  body->radius = radius;
  body->inOctree = 0;
  body->AddToWorld(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  auto* engine = new ObjectEngine;
  engine->m_LocalOwner = 1;
  g_object_engine = engine;
  AddBody(1, 5, 3, 900);
  AddBody(2, 6, 11, 100);

  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterGVectorClass(g_L);
  RegisterQuaternionClass(g_L);
  RegisterEventBufferClass(g_L);
  g_trap = kesfuzz::MakeTrap(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in a fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value (kinds 4 and 11: a string of up to 15 bytes).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    lua_pushcfunction(L, kFunctions[in.U8() % kFunctionCount]);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    lua_pcall(L, count, LUA_MULTRET, 0);
    lua_settop(L, 0);
    UpdateCamera(0.016f);
  }
  ReplaceCameraAnchor(nullptr, false);
  g_camera_mode = kCameraFreeFly;
  g_free_camera = 0;
  TheViewCamera = ViewCamera{};
  g_view_frame = g_ship_frame = g_station_frame = g_world_frame = Matrix3::Identity();
  g_view_forward = g_view_up = g_chase_offset = g_chase_offset_velocity = {};
  g_station_eye = g_station_target = {};
  g_free_fly_orientation = Quat{};
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

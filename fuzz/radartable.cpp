// The scripts' table radar and Game.Storm called with any arguments under a
// protected call, over a small world (a remote ship, a missile homing on the
// player's ship, a nav point and a rock) and the HUD, whose frame then runs
// on what the calls set: blips, the lock-on tones, the target distance and
// the drawing on the tests' recording driver. Only AddAWACS may raise (its
// object form, for a userdata that is no OEObject).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "fuzz/support/testfont.h"
#include "gk/supervisor/sensorranges.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/gkfont.h"
#include "iuplua5/radarhud.h"
#include "lua/luastate.h"
#include "lua/oeobject.h"
#include "objectengine/oe.h"
#include "objects/object.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "tools/makefont/fontcells.h"
#include "tools/makefont/testfont.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 7;
constexpr uint16_t kLocalOwner = 1;

lua_State* g_L = nullptr;
ObjectEngine* g_engine = nullptr;
kestest::RecordingGKGL* g_gl = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
struct Function {
  std::string name;
  int ref;
};
std::vector<Function> g_functions;

const char* const kNames[] = {"RadarNextFront", "RadarNextNearestEnemy", "RadarNextNearestPowerup", "*", "&", "+",
                              "navicon.png", ""};

[[noreturn]] void Fail(const char* what) { kesfuzz::Fault("radartable: %s", what); }

// An object that answers the HUD's commands from its fields.
class RadarObject : public Object {
 public:
  Object* Clone() override { return new RadarObject(*this); }
  bool Do(int command, void* data) override {
    if (!data) return false;
    switch (command) {
      case 5:
        *static_cast<const char**>(data) = "nav";
        return true;
      case 25:
        if (!homing) return false;
        *static_cast<Object**>(data) = homing;
        return true;
      case 84:
        if (blip < 0) return false;
        *static_cast<int32_t*>(data) = blip;
        return true;
      case 86:
        *static_cast<int32_t*>(data) = 1;
        return true;
      case 90:
      case 121:
        *static_cast<float*>(data) = reach;
        return true;
      case 105:
        if (!keepsObserver) return false;
        *static_cast<int32_t*>(data) = static_cast<int32_t>(observer);
        return true;
      case 106:
        if (!keepsObserver) return false;
        observer = static_cast<ObjectKey>(*static_cast<int32_t*>(data));
        return true;
      case 122:
        *static_cast<int32_t*>(data) = mark;
        return true;
      case 123:
        mark = *static_cast<int32_t*>(data);
        return true;
      default:
        return false;
    }
  }

  Object* homing = nullptr;
  int32_t blip = -1;
  float reach = 0;
  bool keepsObserver = false;
  ObjectKey observer = 0;
  int32_t mark = 0;
};

RadarObject* Place(kesfuzz::Input& in, uint16_t owner, uint16_t serial, int32_t category, int32_t genericType) {
  auto* object = new RadarObject;
  object->id = MakeObjectKey(owner, serial);
  object->category = category;
  object->genericType = genericType;
  object->position = {static_cast<int8_t>(in.U8()) * 50.0f, static_cast<int8_t>(in.U8()) * 50.0f,
                      static_cast<int8_t>(in.U8()) * 50.0f};
  object->radius = in.U8();
  object->AddRef();
  object->AddToWorld(true);
  object->Release();
  return object;
}

// The world of an input; its objects are globals o1 to o4 of the scripts.
void MakeWorld(kesfuzz::Input& in) {
  RadarObject* own = Place(in, kLocalOwner, 1, 1, 1);
  own->keepsObserver = true;
  RadarObject* ship = Place(in, 2, 1, 1, 1);
  ship->keepsObserver = true;
  ship->observer = in.U8() & 1 ? MakeObjectKey(kLocalOwner, 0) : 0;
  RadarObject* missile = Place(in, 2, 2, 3, 0);
  missile->homing = own;
  RadarObject* nav = Place(in, 3, 1, 13, 0);
  nav->blip = 12 + in.U8() % 10;
  nav->reach = in.U8() * 20.0f;
  RadarObject* rock = Place(in, 3, 2, 0, 0);
  rock->reach = in.U8() * 20.0f;
  int index = 1;
  for (Object* object : {static_cast<Object*>(ship), static_cast<Object*>(missile), static_cast<Object*>(nav),
                         static_cast<Object*>(rock)}) {
    PushOEObject(g_L, object);
    lua_setglobal(g_L, ("o" + std::to_string(index++)).c_str());
  }
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 12;
  if (kesfuzz::PushPlainArgument(L, in, kind)) return;
  if (kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap)) return;
  switch (kind) {
    case 7:
      // An owner id or serial of the world.
      lua_pushnumber(L, in.U8() % 4);
      break;
    case 9:
      lua_getglobal(L, ("o" + std::to_string(1 + in.U8() % 4)).c_str());
      break;
    case 10:
      PushNewOEObject(L);  // empty
      break;
    default:
      lua_newtable(L);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  g_engine = new ObjectEngine;
  g_engine->m_LocalOwner = kLocalOwner;
  g_object_engine = g_engine;
  g_gl = new kestest::RecordingGKGL;
  auto* supervisor = new Supervisor;
  supervisor->SetGraphicsDriver(g_gl);
  g_supervisor = supervisor;
  kesfuzz::InstallDefaultTestFont();
  g_L = InitLua();
  lua_getglobal(g_L, "Game");
  lua_getfield(g_L, -1, "Storm");
  if (!lua_iscfunction(g_L, -1)) Fail("no function Game.Storm");
  g_functions.push_back({"Storm", luaL_ref(g_L, LUA_REGISTRYINDEX)});
  lua_settop(g_L, 0);
  lua_getglobal(g_L, "radar");
  if (!lua_istable(g_L, -1)) Fail("no table radar");
  lua_pushnil(g_L);
  while (lua_next(g_L, -2)) {
    const std::string name = lua_tostring(g_L, -2);
    if (lua_iscfunction(g_L, -1)) {
      g_functions.push_back({name, luaL_ref(g_L, LUA_REGISTRYINDEX)});
    } else {
      lua_pop(g_L, 1);
    }
  }
  lua_settop(g_L, 0);
  if (g_functions.size() != 25) Fail("radar does not have 24 functions");
  g_trap = kesfuzz::MakeTrap(g_L);
  lua_pushstring(g_L, std::string(1 << 16, 'r').c_str());
  g_big = luaL_ref(g_L, LUA_REGISTRYINDEX);
  return 0;
}

// Input: the world (the positions and radii of five objects and a few
// settings), then calls, each the function (one byte, an index into
// Game.Storm and then the table's functions in the order the table gives
// them), the argument count (one byte), then the arguments, each a kind
// byte and its value; after each call a frame of the HUD of (byte) ms.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  auto hud = std::make_unique<RadarHUD>();
  MakeWorld(in);
  for (int n = 0; n < kMaxCalls && !in.Empty(); ++n) {
    const Function& f = g_functions[in.U8() % g_functions.size()];
    lua_rawgeti(L, LUA_REGISTRYINDEX, f.ref);
    const int count = in.U8() % (kMaxArguments + 1);
    for (int i = 0; i < count; ++i) PushArgument(L, in);
    if (lua_pcall(L, count, LUA_MULTRET, 0) != 0) {
      if (!lua_isstring(L, -1)) Fail("an error without a message");
      if (f.name != "AddAWACS") Fail("a function other than AddAWACS raised");
    }
    lua_settop(L, 0);
    const float dt = in.U8() * 0.001f;
    hud->Update(dt);
    hud->UpdateTargetScale(dt);
    hud->Draw3D(g_gl);
    hud->UpdateLockonSounds(dt);
    g_gl->ClearCalls();
  }
  hud.reset();
  for (const char* name : {"o1", "o2", "o3", "o4"}) {
    lua_pushnil(L);
    lua_setglobal(L, name);
  }
  lua_gc(L, LUA_GCCOLLECT, 0);
  g_engine->Clear();
  g_radar_detection_queue.clear();
  g_radar_sweep_time = 0;
  g_sensor_ranges = SensorRanges{};
  return 0;
}

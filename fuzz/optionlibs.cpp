// The options screens' script functions (gkinterface's option lists,
// bindings, input settings, driver lists and sound options, and
// joystick.ScanForJoysticks) called under a protected call with the
// arguments a script could pass: nil, booleans, numbers (NaN, the
// infinities, 1e300, -1 and any bit pattern), short and 1 MB strings, driver
// and command names, choice tables holding any of these (also 10^5 entries
// and tables whose metamethods fail). The joysticks are two records of a
// driver, one with axes of every kind and one claiming more axes than it
// holds; two graphics and two sound drivers are loaded, one of each chosen.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "client/screens/inputlibs.h"
#include "client/screens/optionlists.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "fuzz/support/twopadinput.h"
#include "gk/runcontrol.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 4;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    {"gkinterface", "GetGraphicsOptions"},
    {"gkinterface", "SetGraphicsOptions"},
    {"gkinterface", "SetVisualQuality"},
    {"gkinterface", "GetGameOptions"},
    {"gkinterface", "SetGameOptions"},
    {"gkinterface", "GetMouseOptions"},
    {"gkinterface", "SetMouseOptions"},
    {"gkinterface", "GetAccelerometerOptions"},
    {"gkinterface", "SetAccelerometerOptions"},
    {"gkinterface", "GetBindsForCommand"},
    {"gkinterface", "BindCommand"},
    {"gkinterface", "UnbindCommand"},
    {"gkinterface", "BindJoystickCommand"},
    {"gkinterface", "GetInputCodeByName"},
    {"gkinterface", "GetNameForInputCode"},
    {"gkinterface", "GetCommandForKeyboardBind"},
    {"gkinterface", "GetMouseLookMode"},
    {"gkinterface", "SetMouseLookMode"},
    {"gkinterface", "GetMouseSensitivity"},
    {"gkinterface", "SetMouseSensitivity"},
    {"gkinterface", "GetAccelerometerSensitivity"},
    {"gkinterface", "SetAccelerometerSensitivity"},
    {"gkinterface", "GetAccelerometerCenteredAngle"},
    {"gkinterface", "SetAccelerometerCenteredAngle"},
    {"gkinterface", "LoadDefaults"},
    {"joystick", "ScanForJoysticks"},
    {"gkinterface", "QueryVideo"},
    {"gkinterface", "QueryAudio"},
    {"gkinterface", "GetXResolution"},
    {"gkinterface", "GetYResolution"},
    {"gkinterface", "GetStereoscopicMode"},
    {"gkinterface", "GetCurrentVideoDriverName"},
    {"gkinterface", "GetCurrentAudioDriverName"},
    {"gkinterface", "GetVideoOptions"},
    {"gkinterface", "SetVideoOptions"},
    {"gkinterface", "GetVideoDrivers"},
    {"gkinterface", "SetVideoDriver"},
    {"gkinterface", "GetAudioDrivers"},
    {"gkinterface", "GetAudioOptions"},
    {"gkinterface", "SetAudioOptions"},
};
const double kNumbers[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -1, 0, 1, 2, 3, 7, 14, 20, 21, 50, 4294967296.0};
const char* const kNames[] = {"A", "B", "S", "T", "+Fire", "Turn", "a", "F1", "JOY1BUTTON2", "GL_VERSION", "", "nan"};

// Two records: the first has axes of kinds 0..17 in its fourteen slots and
// claims forty, the second claims axes it does not have.
class FuzzDriver : public kesfuzz::TwoPadInput {
 public:
  FuzzDriver() {
    JoystickDevice& kinds = m_devices[0];
    kinds.name = "Fuzz Pad";
    kinds.enabled = 1;
    kinds.axisCount = 40;
    for (int a = 0; a < kJoystickAxes; ++a) {
      m_axes[a] = std::make_unique<GDJoystickAxis>(a + (a >= 10 ? 4 : 0));
      kinds.axes[a] = m_axes[a].get();
    }
    m_devices[1].axisCount = 3;
  }

 private:
  std::unique_ptr<GDJoystickAxis> m_axes[kJoystickAxes];
};

int g_sound = 0;
void* MakeSound(GKWindowHandle) { return &g_sound; }

DriverDescriptor g_graphicsA{"A", kGraphicsDriverVersion, 0, kDriverTypeGraphics, 0, nullptr, nullptr, nullptr};
DriverDescriptor g_graphicsB{"B", kGraphicsDriverVersion, 0, kDriverTypeGraphics, 0, nullptr, nullptr, nullptr};
DriverDescriptor g_soundS{"S", kSoundDriverVersion, 0, kDriverTypeSound, 0, MakeSound, nullptr, nullptr};
DriverDescriptor g_soundT{nullptr, kSoundDriverVersion, 0, kDriverTypeSound, 0, MakeSound, nullptr, nullptr};
DriverDescriptor* g_descriptors[] = {&g_graphicsA, &g_soundS, &g_graphicsB, &g_soundT, nullptr};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
int g_long = LUA_NOREF;

// A rescan saves and reloads every joystick setting, each key a rewrite of
// the settings file: under the sanitizers a tenth of a second. More than a
// few per input find nothing new and only push it past the slow-input limit.
constexpr int kMaxRescans = 2;
int g_rescans = 0;

int CappedRescan(lua_State* L) {
  if (++g_rescans > kMaxRescans) return 0;
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void Ignore(const CommandArgs&, intptr_t) {}

void PushNumber(lua_State* L, kesfuzz::Input& in) {
  lua_pushnumber(L, kNumbers[in.U8() % (sizeof kNumbers / sizeof kNumbers[0])]);
}

// A choice table of up to 15 entries: numbers, numeric and other strings,
// tables and the trap.
void PushChoices(lua_State* L, kesfuzz::Input& in) {
  const int count = in.U8() % 16;
  lua_createtable(L, count, 0);
  for (int i = 1; i <= count; ++i) {
    switch (in.U8() % 5) {
      case 0:
        lua_pushstring(L, kNames[in.U8() % (sizeof kNames / sizeof kNames[0])]);
        break;
      case 1:
        lua_pushfstring(L, "%d", static_cast<int>(static_cast<int8_t>(in.U8())));
        break;
      case 2:
        lua_newtable(L);
        break;
      case 3:
        lua_rawgeti(L, LUA_REGISTRYINDEX, g_trap);
        break;
      default:
        PushNumber(L, in);
        break;
    }
    lua_rawseti(L, -2, i);
  }
}

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 11;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap))
    return;
  switch (kind) {
    case 7:
      PushChoices(L, in);
      break;
    case 10:
      lua_rawgeti(L, LUA_REGISTRYINDEX, g_long);
      break;
    default:
      PushNumber(L, in);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  for (const char* name : {"+Fire", "-Fire", "Turn"}) LinkCommand(new CommandFunc(name, Ignore, 0));
  g_joystick_driver = new FuzzDriver;
  auto* input = new InputManager;
  input->Init();
  auto* supervisor = new Supervisor;
  supervisor->Loader().RegisterDrivers(g_descriptors, nullptr);
  supervisor->SetSoundDriver(reinterpret_cast<GKSoundDriver*>(&g_sound), &g_soundS);
  g_supervisor = supervisor;
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterJoystickScriptFunctions(g_L);
  RegisterOptionScriptFunctions(g_L);
  RegisterDriverScriptFunctions(g_L);
  kesfuzz::CheckLibraryRows(g_L, kRows, "optionlibs");
  lua_getglobal(g_L, "joystick");
  lua_getfield(g_L, -1, "ScanForJoysticks");
  lua_pushcclosure(g_L, CappedRescan, 1);
  lua_setfield(g_L, -2, "ScanForJoysticks");
  lua_pop(g_L, 1);
  g_trap = kesfuzz::MakeTrap(g_L);
  g_big = kesfuzz::MakeBigString(g_L);
  lua_createtable(g_L, 100000, 0);
  for (int i = 1; i <= 100000; ++i) {
    lua_pushnumber(g_L, i);
    lua_rawseti(g_L, -2, i);
  }
  g_long = luaL_ref(g_L, LUA_REGISTRYINDEX);
  return 0;
}

// Input: calls, each the function (one byte, its place in the fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  g_rescans = 0;
  kesfuzz::CallLibraryRows(L, in, kRows, kMaxCalls, kMaxArguments, PushArgument);
  g_pending_video_driver = nullptr;
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// The scripts' input-device functions (the table joystick, gkinterface's
// capture, modifier, region, touch and d-pad functions, OVR's head-flight
// and head-look settings, the software cursor's functions and the
// head-steered pointer mode) called under a protected call with the arguments
// a script could pass: nil, booleans, numbers (NaN, the infinities, 1e300,
// -1, 2^40 and any bit pattern), short and 1 MB strings, tables and tables
// whose metamethods fail. The joysticks are two records of a driver: one
// claiming more axes, buttons and hats than a record holds, one nameless
// with no controls. The cursor has two images (no render core: no
// textures). After each input the regions are dropped.
#include "client/screens/inputlibs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "client/scripthooks.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/luaarguments.h"
#include "fuzz/support/twopadinput.h"
#include "gk/widgets/gmouse.h"
#include "lua/base/luaregister.h"
#include "lua/cursorlib.h"

namespace {

constexpr int kMaxCalls = 16;
constexpr int kMaxArguments = 14;

// In a fixed order: the seeds name functions by their place here.
const kesfuzz::LibraryRow kRows[] = {
    {"joystick", "GetAccelerometerData"},
    {"joystick", "GetRawAccelerometerData"},
    {"joystick", "GetDeviceOrientation"},
    {"joystick", "GetJoystickData"},
    {"joystick", "GetJoystickAxisBind"},
    {"joystick", "GetJoystickAxisInvert"},
    {"joystick", "GetJoystickButtonBind"},
    {"joystick", "GetJoystickPOVBind"},
    {"joystick", "GetJoystickNumAxes"},
    {"joystick", "GetJoystickNumButtons"},
    {"joystick", "GetJoystickNumPOVs"},
    {"joystick", "GetJoystickSingleAxisValue"},
    {"joystick", "GetJoystickSingleAxisRawValue"},
    {"joystick", "GetJoystickSingleButtonValue"},
    {"joystick", "GetJoystickSinglePOVValue"},
    {"joystick", "GetJoystickSingleAxisInvert"},
    {"joystick", "SetJoystickSingleAxisInvert"},
    {"joystick", "GetTriggerLatchingMode"},
    {"joystick", "SetTriggerLatchingMode"},
    {"joystick", "GetLeftStickCalibrationCurve"},
    {"joystick", "SetLeftStickCalibrationCurve"},
    {"joystick", "GetRightStickCalibrationCurve"},
    {"joystick", "SetRightStickCalibrationCurve"},
    {"joystick", "GetJoystickSingleAxisDeadZone"},
    {"joystick", "GetJoystickSingleAxisSaturation"},
    {"joystick", "GetJoystickSingleAxisCenter"},
    {"joystick", "GetJoystickSingleAxisSettings"},
    {"joystick", "SetJoystickSingleAxisDeadZone"},
    {"joystick", "SetJoystickSingleAxisSaturation"},
    {"joystick", "SetJoystickSingleAxisCenter"},
    {"gkinterface", "CaptureMouse"},
    {"gkinterface", "IsShiftKeyDown"},
    {"gkinterface", "IsCtrlKeyDown"},
    {"gkinterface", "IsAltKeyDown"},
    {"gkinterface", "CreateTrackpadRegion"},
    {"gkinterface", "ChangeTrackpadRegionSize"},
    {"gkinterface", "DestroyTrackpadRegion"},
    {"gkinterface", "CreateTouchRegion"},
    {"gkinterface", "ChangeTouchRegionSize"},
    {"gkinterface", "ChangeTouchRegionDiscVisibility"},
    {"gkinterface", "DestroyTouchRegion"},
    {"gkinterface", "IsTouchModeEnabled"},
    {"gkinterface", "EnableTouchMode"},
    {"gkinterface", "SetDpadMode"},
    {"gkinterface", "CreateForcepadRegion"},
    {"gkinterface", "ChangeForcepadRegionSize"},
    {"gkinterface", "DestroyForcepadRegion"},
    {"OVR", "EnableHeadFlyMode"},
    {"OVR", "IsHeadFlyModeEnabled"},
    {"OVR", "SetHeadFlySensitivity"},
    {"OVR", "GetHeadFlySensitivity"},
    {"OVR", "SetHeadFlyDeadzone"},
    {"OVR", "GetHeadFlyDeadzone"},
    {"OVR", "SetHeadMouseLookMode"},
    {"OVR", "GetHeadMouseLookMode"},
    {"gkinterface", "SetMouseCursor"},
    {"gkinterface", "SetMouseCursorIndexImage"},
    {"gkinterface", "SetMouseCursorIndexColor"},
    {"gkinterface", "SetMouseHotspot"},
    {"gkinterface", "SetMouseSize"},
    {"gkinterface", "ShowMouse"},
    {"gkinterface", "HideMouse"},
    {"gkinterface", "GetMousePosition"},
    {"OVR", "EnableHeadMouseMode"},
    {"OVR", "IsHeadMouseModeEnabled"},
};
const char* const kCursorImages[] = {"images/cursor.png", "images/cursor.large.png", nullptr};
const float kCursorHotSpots[] = {0, 0, 0.5f, 0.5f};
const double kNumbers[] = {NAN, INFINITY, -INFINITY, 1e300, -1e300, -1, 0, 1, 2, 3, 5, 14, 33, 70000, 1099511627776.0};

// Two records: the first claims more controls than a record holds (its
// axes, buttons and one hat are real, with binds), the second has no name
// and no controls. Reads fill every slot of the state.
class FuzzDriver : public kesfuzz::TwoPadInput {
 public:
  FuzzDriver() {
    JoystickDevice& claims = m_devices[0];
    claims.name = "Fuzz Pad";
    claims.enabled = 1;
    claims.axisCount = 40;
    claims.buttonCount = 40;
    claims.hatCount = 6;
    for (int a = 0; a < kJoystickAxes; a += 2) {
      m_axes[a / 2] = std::make_unique<GDJoystickAxis>(a);
      claims.axes[a] = m_axes[a / 2].get();
    }
    claims.hats[1] = &m_hat;
    m_devices[1].enabled = 1;
  }
  int Poll(JoystickDevice* device, JoystickState* state, bool) override {
    if (!device || !state) return 0;
    for (int32_t& hat : state->hats) hat = ++m_reads & 15;
    for (uint8_t& button : state->buttons) button = static_cast<uint8_t>(m_reads);
    return 1;
  }
  void Bind(BaseEvent* command) {
    m_devices[0].axes[2]->command = command;
    m_devices[0].buttons[31].press = command;
    m_hat.directions[3].press = command;
  }

 private:
  std::unique_ptr<GDJoystickAxis> m_axes[kJoystickAxes / 2];
  JoystickHat m_hat;
  int m_reads = 0;
};

lua_State* g_L = nullptr;
int g_trap = LUA_NOREF;
int g_big = LUA_NOREF;
InputManager* g_input = nullptr;

void Ignore(const CommandArgs&, intptr_t) {}

const char* const kNames[] = {"Left", "Right", "+Fire", "-Fire", "3", "-1", "nan", ""};

void PushArgument(lua_State* L, kesfuzz::Input& in) {
  const unsigned kind = in.U8() % 10;
  if (kesfuzz::PushPlainArgument(L, in, kind) || kesfuzz::PushListedArgument(L, in, kind, kNames, g_big, g_trap))
    return;
  if (kind == 7)
    lua_newtable(L);
  else
    kesfuzz::PushListedNumber(L, in, kNumbers);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  RegisterScriptHooks();
  for (const char* name : {"Left", "Right", "+Fire", "-Fire"}) LinkCommand(new CommandFunc(name, Ignore, 0));
  auto* driver = new FuzzDriver;
  driver->Bind(FindCommand("+Fire"));
  g_joystick_driver = driver;
  g_input = new InputManager;
  g_input->Init();
  g_L = luaL_newstate();
  luaL_openlibs(g_L);
  RegisterJoystickScriptFunctions(g_L);
  RegisterInputScriptFunctions(g_L);
  RegisterHeadFlyScriptFunctions(g_L);
  g_mouse_cursor = new GMouse(kCursorImages, kCursorHotSpots);
  const luaL_Reg cursorRows[] = {
      {"SetMouseCursor", LuaSetMouseCursor},
      {"SetMouseCursorIndexImage", LuaSetMouseCursorIndexImage},
      {"SetMouseCursorIndexColor", LuaSetMouseCursorIndexColor},
      {"SetMouseHotspot", LuaSetMouseHotspot},
      {"SetMouseSize", LuaSetMouseSize},
      {"ShowMouse", LuaShowMouse},
      {"HideMouse", LuaHideMouse},
      {"GetMousePosition", LuaGetMousePosition},
  };
  for (const luaL_Reg& row : cursorRows) RegisterInTable(g_L, "gkinterface", row.name, row.func);
  RegisterInTable(g_L, "OVR", "EnableHeadMouseMode", LuaEnableHeadMouseMode);
  RegisterInTable(g_L, "OVR", "IsHeadMouseModeEnabled", LuaIsHeadMouseModeEnabled);
  kesfuzz::CheckLibraryRows(g_L, kRows, "inputlibs");
  g_trap = kesfuzz::MakeTrap(g_L);
  g_big = kesfuzz::MakeBigString(g_L);
  return 0;
}

// Input: calls, each the function (one byte, its place in the fixed list),
// the argument count (one byte), then the arguments, each a kind byte and
// its value.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  lua_State* L = g_L;
  kesfuzz::CallLibraryRows(L, in, kRows, kMaxCalls, kMaxArguments, PushArgument);
  g_input->TouchRegions.clear();
  g_input->TrackpadRegions.clear();
  g_input->ForcepadRegions.clear();
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

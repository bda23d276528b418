// gkinterface's binding functions (keys, mouse buttons, joystick controls),
// the mouse and accelerometer settings, and joystick.ScanForJoysticks.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/base/commandfile.h"
#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/input/inputcodes.h"
#include "client/input/inputmanager.h"
#include "client/screens/optionlists.h"
#include "gk/gamelog.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

// No input has more bindings than this; the walk stops there regardless.
constexpr int kMaxBindsPerCommand = 4096;
// Joystick numbers are four bits of an input code.
constexpr int kMaxJoysticks = 16;
// The drivers never list more devices than this.
constexpr int kMaxDevices = 256;

// The mouse and accelerometer values are kept in config.ini as 32-bit
// integers of the value times a scale; a value is held to a range whose
// saved integer fits with room for a float's rounding.
constexpr double kLargestSavedValue = 1073741824.0;

// The script's number for such a setting: false, logged, for a value that is
// no number at all (NaN, an infinity), which would leave garbage in the file;
// the setting then keeps what it had.
bool SavableValue(lua_State* L, const char* function, double scale, float& value) {
  const double number = LooseNumber(L, 1);
  if (!std::isfinite(number)) {
    LogPrintf(g_game_log, "gkinterface.%s: %g cannot be kept in the settings; the old value stays\n", function, number);
    return false;
  }
  const double limit = kLargestSavedValue / scale;
  value = static_cast<float>(std::clamp(number, -limit, limit));
  return true;
}

uint32_t CodeArg(lua_State* L, int index) { return NumberToUint32(lua_tonumber(L, index)); }

// A command that is neither a string nor a number is no command.
const char* CommandArg(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }

bool IsJoystickAxis(uint32_t code) {
  const uint32_t control = code & 0xFFF;
  return (code & kJoystickCode) && control >= 100 && control <= 107;
}

int GetBindsForCommand(lua_State* L) {
  const char* command = luaL_checkstring(L, 1);
  lua_newtable(L);
  int k = 1;
  const BindMatch* match = FindNextBindForCommand(command);
  for (int n = 0; match && n < kMaxBindsPerCommand; ++n, match = FindNextBindForCommand(nullptr)) {
    const uint32_t code = match->code;
    if (IsJoystickAxis(code)) continue;
    if (match->keyName) {
      lua_pushstring(L, match->keyName);
    } else if (code & kKeyboardCode) {
      const char key = static_cast<char>(code & 0xFF);
      lua_pushlstring(L, &key, 1);
    } else if (const char* name = GetInputCodeName(code)) {
      lua_pushstring(L, name);
    } else {
      lua_pushnil(L);
    }
    lua_rawseti(L, -2, k++);
  }
  return 1;
}

// InputManager::Bind reports a command it does not know and carries on;
// the scripts learn of it by the answer.
int BindCommand(lua_State* L) {
  InputManager* input = TheInputManager;
  const uint32_t code = CodeArg(L, 1);
  const char* command = CommandArg(L, 2);
  if (!input) return 0;
  const int result = input->Bind(code, command);
  // Without a command the bind is only reported; with one, a bind, an
  // unbind or a line kept for a command this run lacks changed what the
  // file holds.
  if (command && result != 0) ConfigDirty = true;
  bool bound = result != 0;
  if (command && *command && !FindCommand(command)) bound = false;
  lua_pushboolean(L, bound);
  return 1;
}

int UnbindCommandByName(lua_State* L) {
  UnbindCommand(luaL_checkstring(L, 1));
  ConfigDirty = true;
  return 0;
}

int BindJoystickCommand(lua_State* L) {
  InputManager* input = TheInputManager;
  GInput* driver = g_joystick_driver;
  const int32_t j = LenientInt32(L, 1);
  const int32_t n = LenientInt32(L, 2);
  const char* command = CommandArg(L, 3);
  if (!input || !driver || j < 0 || j >= kMaxJoysticks) return 0;
  JoystickDevice* device = driver->GetDevice(j);
  if (!device || n < 1 || n > device->axisCount || n > kJoystickAxes || !device->axes[n - 1]) return 0;
  const int32_t kind = device->axes[n - 1]->id;
  uint32_t control;
  if (kind >= 0 && kind <= 7) {
    control = 100 + static_cast<uint32_t>(kind);
  } else if (kind >= 8 && kind <= 13) {
    control = 112 + static_cast<uint32_t>(kind - 8);
  } else {
    return 0;
  }
  const uint32_t code = kJoystickCode + static_cast<uint32_t>(j) * 4096 + control;
  const int result = input->Bind(code, command);
  ConfigDirty = true;
  lua_pushboolean(L, result != 0);
  return 1;
}

int GetInputCodeByName(lua_State* L) {
  const uint32_t code = ParseInputCode(luaL_checkstring(L, 1));
  if (code == 0) return 0;
  lua_pushnumber(L, code);
  return 1;
}

int GetNameForInputCode(lua_State* L) {
  const char* name = GetInputCodeName(CodeArg(L, 1));
  if (!name) return 0;
  lua_pushstring(L, name);
  return 1;
}

void PushCommandName(lua_State* L, const BaseEvent* command) {
  if (command && command->name)
    lua_pushstring(L, command->name);
  else
    lua_pushnil(L);
}

int GetCommandForKeyboardBind(lua_State* L) {
  InputManager* input = TheInputManager;
  const uint32_t code = CodeArg(L, 1) | kKeyboardCode;
  const BindRecord* record = input ? input->FindBind(code) : nullptr;
  if (!record) return 0;
  PushCommandName(L, record->press);
  PushCommandName(L, record->release);
  return 2;
}

int GetMouseLookMode(lua_State* L) {
  lua_pushboolean(L, TheInputManager && TheInputManager->m_mouseLook);
  return 1;
}

int SetMouseLookMode(lua_State* L) {
  if (InputManager* input = TheInputManager) input->SetMouseLook(lua_toboolean(L, 1));
  ConfigDirty = true;
  return 0;
}

// Scripts see twice the sensitivity the mouse code keeps.
int GetMouseSensitivity(lua_State* L) {
  lua_pushnumber(L, TheInputManager ? TheInputManager->m_mouseSensitivity * 2.0f : 0.0f);
  return 1;
}

int SetMouseSensitivity(lua_State* L) {
  float value = 0;
  if (!SavableValue(L, "SetMouseSensitivity", 1.0, value)) return 0;
  if (InputManager* input = TheInputManager) input->m_mouseSensitivity = value * 0.5f;
  ConfigDirty = true;
  return 0;
}

int GetAccelerometerSensitivity(lua_State* L) {
  lua_pushnumber(L, TheInputManager ? TheInputManager->m_accelSensitivity : 0.0f);
  return 1;
}

int SetAccelerometerSensitivity(lua_State* L) {
  float value = 0;
  if (!SavableValue(L, "SetAccelerometerSensitivity", 100.0, value)) return 0;
  if (InputManager* input = TheInputManager) input->m_accelSensitivity = value;
  ConfigDirty = true;
  return 0;
}

int GetAccelerometerCenteredAngle(lua_State* L) {
  lua_pushnumber(L, TheInputManager ? TheInputManager->m_accelCenterAngleCustom : 0.0f);
  return 1;
}

// Orientation choice 5 is the custom centred angle.
int SetAccelerometerCenteredAngle(lua_State* L) {
  // Kept in whole degrees.
  float value = 0;
  if (!SavableValue(L, "SetAccelerometerCenteredAngle", 180.0 / 3.14159265358979, value)) return 0;
  if (InputManager* input = TheInputManager) {
    input->m_accelCenterAngle = 5;
    input->m_accelCenterAngleCustom = value;
  }
  ConfigDirty = true;
  return 0;
}

int LoadDefaults(lua_State*) {
  if (InputManager* input = TheInputManager) input->LoadDefaults();
  return 0;
}

// Each device's data table lives in the registry under the device record;
// a rescan may free the records, so the tables go first.
int ScanForJoysticks(lua_State* L) {
  if (GInput* driver = g_joystick_driver) {
    for (int j = 0; j < kMaxDevices; ++j) {
      JoystickDevice* device = driver->GetDevice(j);
      if (!device) break;
      lua_pushlightuserdata(L, device);
      lua_pushnil(L);
      lua_rawset(L, LUA_REGISTRYINDEX);
    }
  }
  if (InputManager* input = TheInputManager) input->RescanJoysticks();
  return 0;
}

const luaL_Reg kBindingFunctions[] = {
    {"GetBindsForCommand", GetBindsForCommand},
    {"BindCommand", BindCommand},
    {"UnbindCommand", UnbindCommandByName},
    {"BindJoystickCommand", BindJoystickCommand},
    {"GetInputCodeByName", GetInputCodeByName},
    {"GetNameForInputCode", GetNameForInputCode},
    {"GetCommandForKeyboardBind", GetCommandForKeyboardBind},
    {"GetMouseLookMode", GetMouseLookMode},
    {"SetMouseLookMode", SetMouseLookMode},
    {"GetMouseSensitivity", GetMouseSensitivity},
    {"SetMouseSensitivity", SetMouseSensitivity},
    {"GetAccelerometerSensitivity", GetAccelerometerSensitivity},
    {"SetAccelerometerSensitivity", SetAccelerometerSensitivity},
    {"GetAccelerometerCenteredAngle", GetAccelerometerCenteredAngle},
    {"SetAccelerometerCenteredAngle", SetAccelerometerCenteredAngle},
    {"LoadDefaults", LoadDefaults},
};

}  // namespace

void RegisterBindingScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kBindingFunctions) RegisterInTable(L, "gkinterface", row.name, row.func);
  RegisterInTable(L, "joystick", "ScanForJoysticks", ScanForJoysticks);
}

// The table joystick: the scripts' view of the joystick driver's devices.
// Joystick numbers are 0-based, axis, button and hat numbers 1-based. Dead
// zones and saturations are ten times finer for the scripts than for the
// driver.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/screens/inputlibs.h"
#include "gk/inifile.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"

namespace {

// A device or control number: NaN finds nothing, like a negative number.
int32_t NumberArg(lua_State* L, int index) {
  // lua_tonumber answers 0 for a missing or non-numeric argument, so a call without a device
  // number means device 0, while a control number of 0 fails the 1-based range tests.
  const double value = lua_tonumber(L, index);
  return std::isnan(value) ? -1 : ClampToInt32(value);
}

// A setting value: truncated and clamped to 32 bits, NaN and non-numbers 0.
int32_t SettingArg(lua_State* L, int index) { return ClampToInt32(lua_tonumber(L, index)); }

// The record's counts, never beyond the arrays a record and a state have.
int AxisCount(const JoystickDevice& d) { return std::clamp(d.axisCount, 0, kJoystickAxes); }
int ButtonCount(const JoystickDevice& d) { return std::clamp(d.buttonCount, 0, kJoystickButtons); }
int HatCount(const JoystickDevice& d) { return std::clamp(d.hatCount, 0, kJoystickHats); }

// Null without a driver or for a negative number; the upper bound is left to GetDevice. Callers
// must test the result before using it.
JoystickDevice* DeviceArg(lua_State* L, int index) {
  GInput* driver = g_joystick_driver;
  const int32_t j = NumberArg(L, index);
  if (!driver || j < 0) return nullptr;
  return driver->GetDevice(j);
}

// Takes the device from argument 1 and the axis from argument 2. With 3 axes, number 3 reads
// axes[2] and number 4 gives null. A slot inside the range may itself be empty, so null also
// covers an axis without a record.
JoystickAxis* AxisArg(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  const int32_t n = NumberArg(L, 2);
  if (!device || n < 1 || n > AxisCount(*device)) return nullptr;
  return device->axes[n - 1];
}

// Follows AxisArg's pattern for hats: the range test uses the clamped count, so n - 1 stays inside
// the array.
JoystickHat* HatArg(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  const int32_t n = NumberArg(L, 2);
  if (!device || n < 1 || n > HatCount(*device)) return nullptr;
  return device->hats[n - 1];
}

// Sets t[key] to the command's name when there is a command.
void SetBind(lua_State* L, int key, const BaseEvent* command) {
  // A control without a command leaves its key unset, so bind tables can have holes and scripts
  // can't rely on their length.
  if (!command || !command->name) return;
  lua_pushstring(L, command->name);
  lua_rawseti(L, -2, key);
}

// Expects the target table on top of the stack and leaves it there.
void SetNumberField(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

// The fields of a new data table (on top of the stack) that never change.
void FillFixedFields(lua_State* L, const JoystickDevice& device) {
  if (device.name) {
    lua_pushstring(L, device.name);
    lua_setfield(L, -2, "Name");
  }
  // Axis values sit at the data table's own integer keys, 1 upwards. The zeros only make room;
  // GetJoystickData overwrites them on the same call.
  const int axes = AxisCount(device);
  for (int i = 1; i <= axes; ++i) {
    lua_pushnumber(L, 0);
    lua_rawseti(L, -2, i);
  }
  lua_createtable(L, axes, 0);
  for (int i = 0; i < axes; ++i) {
    // An axis without a record or a name leaves a hole, so the names after it keep the number of
    // their axis.
    const char* name = device.axes[i] ? device.axes[i]->GetName() : nullptr;
    if (!name) continue;
    lua_pushstring(L, name);
    lua_rawseti(L, -2, i + 1);
  }
  lua_setfield(L, -2, "AxisNames");
  // Every possible hat starts as centred, not just those the device has. The refresh writes only
  // the first HatCount entries, so the rest stay -1.
  lua_createtable(L, kJoystickHats, 0);
  for (int k = 1; k <= kJoystickHats; ++k) {
    lua_pushnumber(L, -1);
    lua_rawseti(L, -2, k);
  }
  lua_setfield(L, -2, "POV");
  // As with the hats, buttons beyond the device's own count keep this 0.
  lua_createtable(L, kJoystickButtons, 0);
  for (int k = 1; k <= kJoystickButtons; ++k) {
    lua_pushnumber(L, 0);
    lua_rawseti(L, -2, k);
  }
  lua_setfield(L, -2, "Buttons");
}

// The device's one data table, kept in the registry under the record's
// address, refreshed from the record and a state read now. A script that
// keeps the table sees it change on the next call.
int GetJoystickData(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return 0;
  JoystickState state;
  // The read comes before any table work: when it fails the script gets no result and a table it
  // already holds stays unchanged. The driver can't be null here, since DeviceArg found a device
  // through it.
  if (!g_joystick_driver->Poll(device, &state, true)) return 0;
  lua_pushlightuserdata(L, device);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // On the first call for this record the lookup gives nil, which is dropped before the new table
  // is built.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    lua_newtable(L);
    FillFixedFields(L, *device);
    lua_pushlightuserdata(L, device);
    // The registry entry takes a second reference to the table; rawset pops that and the key,
    // leaving the table itself on top for the refresh below.
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  lua_pushboolean(L, device->enabled != 0);
  lua_setfield(L, -2, "IsEnabled");
  SetNumberField(L, "LeftCalibration", device->leftCurve);
  SetNumberField(L, "RightCalibration", device->rightCurve);
  // Axis values come from the axis records, whereas hats and buttons below come from the state
  // just polled.
  for (int i = 0; i < AxisCount(*device); ++i) {
    lua_pushnumber(L, device->axes[i] ? device->axes[i]->lastValue : 0);
    lua_rawseti(L, -2, i + 1);
  }
  lua_getfield(L, -1, "POV");
  // Scripts can write to the shared table, so the field may no longer be a table; the refresh then
  // skips it.
  if (lua_istable(L, -1)) {
    for (int k = 0; k < HatCount(*device); ++k) {
      lua_pushnumber(L, HatDegrees(state.hats[k]));
      lua_rawseti(L, -2, k + 1);
    }
  }
  // Pops whatever the lookup pushed, table or not, so the data table is on top again for the next
  // field.
  lua_pop(L, 1);
  lua_getfield(L, -1, "Buttons");
  if (lua_istable(L, -1)) {
    for (int k = 0; k < ButtonCount(*device); ++k) {
      lua_pushnumber(L, state.buttons[k]);
      lua_rawseti(L, -2, k + 1);
    }
  }
  lua_pop(L, 1);
  return 1;
}

// An unknown device gives no result, a known one without binds an empty table.
int GetJoystickAxisBind(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return 0;
  lua_newtable(L);
  for (int i = 0; i < AxisCount(*device); ++i) {
    if (device->axes[i]) SetBind(L, i + 1, device->axes[i]->command);
  }
  return 1;
}

int GetJoystickAxisInvert(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return 0;
  lua_newtable(L);
  for (int i = 0; i < AxisCount(*device); ++i) {
    // An axis without a record counts as not inverted, so unlike the bind tables this one has no
    // holes.
    lua_pushboolean(L, device->axes[i] && device->axes[i]->invert);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

int GetJoystickButtonBind(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return 0;
  lua_newtable(L);
  for (int i = 0; i < ButtonCount(*device); ++i) SetBind(L, i + 1, device->buttons[i].press);
  return 1;
}

// The first hat's binds as up, down, left, right (the record keeps up,
// right, down, left).
int GetJoystickPOVBind(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return 0;
  lua_newtable(L);
  const JoystickHat* hat = HatCount(*device) > 0 ? device->hats[0] : nullptr;
  if (hat) {
    // Each position is the script's order, each value the record's index: key 2 (down) reads
    // directions[2], key 4 (right) reads directions[1].
    const int order[4] = {0, 2, 3, 1};
    for (int k = 0; k < 4; ++k) SetBind(L, k + 1, hat->directions[order[k]].press);
  }
  return 1;
}

// Returns the result count, so a script function can end with it directly.
int PushInt(lua_State* L, double value) {
  lua_pushnumber(L, value);
  return 1;
}

// An unknown device counts as having no axes, where the table functions above give no result at
// all.
int GetJoystickNumAxes(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  return PushInt(L, device ? AxisCount(*device) : 0);
}

int GetJoystickNumButtons(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  return PushInt(L, device ? ButtonCount(*device) : 0);
}

int GetJoystickNumPOVs(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  return PushInt(L, device ? HatCount(*device) : 0);
}

// The axis record's last value, without polling the driver; an unknown axis reads 0.
int GetJoystickSingleAxisValue(lua_State* L) {
  JoystickAxis* axis = AxisArg(L);
  return PushInt(L, axis ? axis->lastValue : 0);
}

int GetJoystickSingleAxisRawValue(lua_State* L) {
  JoystickAxis* axis = AxisArg(L);
  return PushInt(L, axis ? axis->GetRawValue() : 0);
}

// Reads the state kept in the button's record and doesn't poll, unlike GetJoystickData.
int GetJoystickSingleButtonValue(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  const int32_t n = NumberArg(L, 2);
  const bool found = device && n >= 1 && n <= ButtonCount(*device);
  return PushInt(L, found ? device->buttons[n - 1].state : 0);
}

// Hands out the record's flags unconverted, not the degrees GetJoystickData puts in POV; -1 when
// there is no such hat.
int GetJoystickSinglePOVValue(lua_State* L) {
  JoystickHat* hat = HatArg(L);
  return PushInt(L, hat ? hat->flags : -1);
}

int GetJoystickSingleAxisInvert(lua_State* L) {
  JoystickAxis* axis = AxisArg(L);
  lua_pushboolean(L, axis && axis->invert);
  return 1;
}

int SetJoystickSingleAxisInvert(lua_State* L) {
  // Lua truth applies: the number 0 inverts the axis, only false, nil or a missing argument clears
  // it.
  if (JoystickAxis* axis = AxisArg(L)) axis->invert = lua_toboolean(L, 3) ? 1 : 0;
  return 0;
}

int AnswerFalse(lua_State* L) {
  lua_pushboolean(L, 0);
  return 1;
}

int GetLeftStickCalibrationCurve(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  return PushInt(L, device ? device->leftCurve : 0);
}

int GetRightStickCalibrationCurve(lua_State* L) {
  JoystickDevice* device = DeviceArg(L, 1);
  return PushInt(L, device ? device->rightCurve : 0);
}

// The curve keeps the value's low 16 bits; a named device's section in
// "config.ini" keeps it for the next run.
void SetCurve(lua_State* L, int16_t JoystickDevice::*curve, const char* key) {
  JoystickDevice* device = DeviceArg(L, 1);
  if (!device) return;
  // Going through unsigned types keeps exactly the low 16 bits: 70000 becomes 4464 and 40000
  // becomes -25536.
  const auto value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(SettingArg(L, 2))));
  device->*curve = value;
  // The device's name is the section name, so a nameless device keeps its curve only in the
  // record.
  if (device->name && device->name[0]) TheIniFuncs()->WriteInt(device->name, key, value, "config.ini");
}

int SetLeftStickCalibrationCurve(lua_State* L) {
  SetCurve(L, &JoystickDevice::leftCurve, "left_stick_curve");
  return 0;
}

int SetRightStickCalibrationCurve(lua_State* L) {
  SetCurve(L, &JoystickDevice::rightCurve, "right_stick_curve");
  return 0;
}

// A driver setting as the scripts see it: ten times the driver's unit.
double Scaled(int value) { return static_cast<double>(value) * 10.0; }

int GetJoystickSingleAxisDeadZone(lua_State* L) {
  int low = 0, high = 0;
  // A failed read resets both numbers, so a half-written pair never reaches the script; an unknown
  // axis also answers 0, 0.
  if (JoystickAxis* axis = AxisArg(L); axis && !axis->GetDeadZone(low, high)) low = high = 0;
  // Scaled multiplies as a double, so even a large driver value can't overflow an int.
  lua_pushnumber(L, Scaled(low));
  lua_pushnumber(L, Scaled(high));
  return 2;
}

int GetJoystickSingleAxisSaturation(lua_State* L) {
  int low = 0, high = 0;
  if (JoystickAxis* axis = AxisArg(L); axis && !axis->GetSaturation(low, high)) low = high = 0;
  lua_pushnumber(L, Scaled(low));
  lua_pushnumber(L, Scaled(high));
  return 2;
}

int GetJoystickSingleAxisCenter(lua_State* L) {
  int centre = 0;
  // The centre isn't scaled, here or in its setter.
  if (JoystickAxis* axis = AxisArg(L); axis && !axis->GetCenter(centre)) centre = 0;
  return PushInt(L, centre);
}

// Five results in fixed order: dead zone low and high, saturation low and high, centre. Each of
// the three reads falls back to 0 by itself, so one failure doesn't spoil the others.
int GetJoystickSingleAxisSettings(lua_State* L) {
  int deadLow = 0, deadHigh = 0, satLow = 0, satHigh = 0, centre = 0;
  if (JoystickAxis* axis = AxisArg(L)) {
    if (!axis->GetDeadZone(deadLow, deadHigh)) deadLow = deadHigh = 0;
    if (!axis->GetSaturation(satLow, satHigh)) satLow = satHigh = 0;
    if (!axis->GetCenter(centre)) centre = 0;
  }
  for (double value : {Scaled(deadLow), Scaled(deadHigh), Scaled(satLow), Scaled(satHigh), double(centre)})
    lua_pushnumber(L, value);
  return 5;
}

int SetJoystickSingleAxisDeadZone(lua_State* L) {
  // Whole-number division drops the last digit toward zero: 2509 is passed on as 250, which Scaled
  // shows as 2500, and anything from -9 to 9 becomes 0.
  if (JoystickAxis* axis = AxisArg(L)) axis->SetDeadZone(SettingArg(L, 3) / 10, SettingArg(L, 4) / 10);
  return 0;
}

int SetJoystickSingleAxisSaturation(lua_State* L) {
  if (JoystickAxis* axis = AxisArg(L)) axis->SetSaturation(SettingArg(L, 3) / 10, SettingArg(L, 4) / 10);
  return 0;
}

int SetJoystickSingleAxisCenter(lua_State* L) {
  // Passed on undivided, to match GetJoystickSingleAxisCenter.
  if (JoystickAxis* axis = AxisArg(L)) axis->SetCenter(SettingArg(L, 3));
  return 0;
}

// The registration loop visits each row, so the array must not end with the null row that
// luaL_register expects. Rows with LuaNoOp keep their names callable.
const luaL_Reg kJoystickFunctions[] = {
    {"GetAccelerometerData", LuaNoOp},
    {"GetRawAccelerometerData", LuaNoOp},
    {"GetDeviceOrientation", LuaNoOp},
    {"GetJoystickData", GetJoystickData},
    {"GetJoystickAxisBind", GetJoystickAxisBind},
    {"GetJoystickAxisInvert", GetJoystickAxisInvert},
    {"GetJoystickButtonBind", GetJoystickButtonBind},
    {"GetJoystickPOVBind", GetJoystickPOVBind},
    {"GetJoystickNumAxes", GetJoystickNumAxes},
    {"GetJoystickNumButtons", GetJoystickNumButtons},
    {"GetJoystickNumPOVs", GetJoystickNumPOVs},
    {"GetJoystickSingleAxisValue", GetJoystickSingleAxisValue},
    {"GetJoystickSingleAxisRawValue", GetJoystickSingleAxisRawValue},
    {"GetJoystickSingleButtonValue", GetJoystickSingleButtonValue},
    {"GetJoystickSinglePOVValue", GetJoystickSinglePOVValue},
    {"GetJoystickSingleAxisInvert", GetJoystickSingleAxisInvert},
    {"SetJoystickSingleAxisInvert", SetJoystickSingleAxisInvert},
    {"GetTriggerLatchingMode", AnswerFalse},
    {"SetTriggerLatchingMode", LuaNoOp},
    {"GetLeftStickCalibrationCurve", GetLeftStickCalibrationCurve},
    {"SetLeftStickCalibrationCurve", SetLeftStickCalibrationCurve},
    {"GetRightStickCalibrationCurve", GetRightStickCalibrationCurve},
    {"SetRightStickCalibrationCurve", SetRightStickCalibrationCurve},
    {"GetJoystickSingleAxisDeadZone", GetJoystickSingleAxisDeadZone},
    {"GetJoystickSingleAxisSaturation", GetJoystickSingleAxisSaturation},
    {"GetJoystickSingleAxisCenter", GetJoystickSingleAxisCenter},
    {"GetJoystickSingleAxisSettings", GetJoystickSingleAxisSettings},
    {"SetJoystickSingleAxisDeadZone", SetJoystickSingleAxisDeadZone},
    {"SetJoystickSingleAxisSaturation", SetJoystickSingleAxisSaturation},
    {"SetJoystickSingleAxisCenter", SetJoystickSingleAxisCenter},
};

}  // namespace

// Single bits are a quarter turn apart, and a neighbouring pair gives the angle between them: 6 is
// right and down, 135. Up and left, 9, is 315 rather than the average of 0 and 270.
int HatDegrees(int32_t mask) {
  switch (mask) {
    case 0:
      return -1;
    case 1:
      return 0;
    case 2:
      return 90;
    case 3:
      return 45;
    case 4:
      return 180;
    case 6:
      return 135;
    case 8:
      return 270;
    case 9:
      return 315;
    case 12:
      return 225;
    default:
      // Opposite or triple directions, such as 5 or 7, land here and can't be told from up.
      return 0;
  }
}

void RegisterJoystickScriptFunctions(lua_State* L) {
  for (const luaL_Reg& row : kJoystickFunctions) RegisterInTable(L, "joystick", row.name, row.func);
}

#pragma once
// Input codes by name: the names a bind line or a script gives, the names
// written back, and the joystick controls with their default bindings.
#include <cstdint>

// A key name, a one-character key or a joystick control ("JOY1BUTTON3"):
// its code, 0 when unknown.
uint32_t ParseInputCode(const char* text);
// "JOY", up to 31 decimal digits of device number (0-15), then a control
// name: its code, 0 when unknown.
uint32_t ParseJoystickCode(const char* text);
// The name of a code ("JOY2POV1DOWN", "F1", "a"), in a buffer that lives
// until the next call.
const char* GetInputCodeName(uint32_t code);

struct JoystickControl {
  const char* name;
  // Default commands of a device with fewer than 4 axes, and with 4 or more.
  const char* fewAxes;
  const char* manyAxes;
  // The control's code on device 0.
  uint32_t code;
};
inline constexpr int kJoystickControlCount = 70;
extern const JoystickControl JoystickControlTable[kJoystickControlCount];

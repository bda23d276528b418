#pragma once
// The joystick controls' bindings, kept in the joystick driver's device
// records rather than in binding records, and the devices' sections of
// "config.ini" with the profiles of "dat/joyprofiles.ini" under them.
#include <cstdint>
#include <functional>

class BaseEvent;
class JoystickAxis;
struct JoystickButton;
struct JoystickHatDirection;

// The control of a joystick code on an existing device, or null.
JoystickAxis* FindAxisRecord(uint32_t code);
JoystickHatDirection* FindHatRecord(uint32_t code);
JoystickButton* FindButtonRecord(uint32_t code);

// Calls fn(press, release) for every button, hat direction and axis of every
// device (an axis has no release: null).
void ForEachJoystickBinding(const std::function<void(BaseEvent*& press, BaseEvent** release)>& fn);
// Removes the commands of one joystick control; none are run.
void UnbindJoystickControl(uint32_t code);
// The code of the (skip + 1)-th joystick button or hat direction whose
// press command has that name (any case): buttons, then hats up, down, left,
// right, device by device. Axes are not reported.
bool FindJoystickBindForCommand(const char* name, int skip, uint32_t& code);

// Reads every device's section of a settings file and applies the gamepad
// key defaults.
void LoadJoystickSections(const char* file);
// Writes every device's section to "config.ini".
void SaveJoystickSections();

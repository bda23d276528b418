#pragma once
// The session's input callbacks: each event goes to the window toolkit first
// and, when no window takes it, to the scripts' "OnKey", "OnMouseButton" and
// "OnMouseMove". On the way gamepad button pairs become chord codes, double
// clicks and late releases are marked, and every input that reaches the end
// tells the scripts the player is active.
#include <cstdint>

// Once per frame with the frame's seconds: shows, steers and hides the
// pointer the gamepad's right stick drives while a window has the focus.
void UpdateLookInput(float seconds);
// Whether that pointer is shown.
bool VirtualPointerActive();

// The modifier flags delivered with the last key event and with the last
// mouse-button event (0x80000000 Shift, 0x40000000 Ctrl, 0x20000000 Alt).
int32_t LastKeyModifiers();
int32_t LastMouseModifiers();
// The flags the last mouse-button event was handed on with, the
// double-click flag included.
int32_t LastDispatchedButtonFlags();

// The gamepad chord detector: updates the held state of a gamepad key and
// fires the first chord that changed; true when its binding ran a command.
bool DispatchGamepadChord(int32_t key, int32_t pressed);

void SessionCharCallback(int32_t code, void* user);
void SessionKeyCallback(int32_t key, int32_t pressed, int32_t modifiers, void* user);
void SessionMotionCallback(float x, float y, float dx, float dy, int32_t flags, void* user);
void SessionMouseCallback(int32_t flags, float x, float y, float wheel, float fourth, int32_t modifiers, void* user);
void SessionDeviceResetCallback(void* user);
void SessionResourcesReloadedCallback(void* user);

// Forgets the pointer, button, double-click, chord and virtual pointer state and deletes the
// D-pad repeat timer; the session calls it before its reactor goes.
void ResetInputDispatch();

// Flags this dispatch adds to mouse-button events.
inline constexpr int32_t kDoubleClickFlag = 0x800000;
inline constexpr int32_t kLateReleaseFlag = 0x1000000;
inline constexpr int32_t kSyntheticFlag = 0x10000000;
inline constexpr int32_t kKeepCursorFlag = 0x2000000;

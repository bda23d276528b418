#include "client/input/inputdispatch.h"

#include <algorithm>
#include <cmath>
#include <lua.hpp>
#include <memory>

#include "client/base/luaevents.h"
#include "client/base/sessioncvars.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "gk/event.h"
#include "gk/gameclock.h"
#include "gk/scene/background.h"
#include "gk/supervisor/currentdriver.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/cmdtarget.h"
#include "gk/widgets/gmouse.h"
#include "gk/widgets/kovirtualscreen.h"
#include "gk/widgets/lastinput.h"
#include "gk/widgets/uidispatch.h"
#include "gk/widgets/windowdisposal.h"
#include "include/gkgl.h"
#include "iup/kodrag.h"
#include "lua/base/luapcall.h"

namespace {

enum ChordButton { kButtonA, kButtonB, kButtonX, kButtonY, kTriggerL, kTriggerR, kChordButtons };

struct Chord {
  uint32_t code;
  ChordButton first, second;
};
// In the order they are checked.
const Chord kChords[] = {
    {0x1000EE00, kButtonX, kButtonY},
    {0x1000ED00, kButtonY, kButtonB},
    {0x1000EC00, kButtonA, kButtonB},
    {0x1000EB00, kTriggerL, kTriggerR},
};

// Repeats a held D-pad key for menu navigation while a window has the focus.
class DPadRepeatTimer : public Timer_Event {
 public:
  void OnTimer(int32_t) override {
    SessionKeyCallback(key, 1, 0, nullptr);
    Schedule(100);
  }
  int32_t key = 0;
};

bool IsDPad(int32_t key) {
  const int32_t k = key & 0xffff;
  return k >= 0x1f13 && k <= 0x1f16;
}

struct DispatchState {
  std::unique_ptr<DPadRepeatTimer> repeat;
  float x = 0, y = 0;
  int32_t modifiers = 0;
  int32_t mouseModifiers = 0;
  int32_t buttonFlags = 0;
  int32_t lastButtonTime = 0;
  // Where the last mouse-button event was. Apart from the pointer's x, y:
  // a pointer always moves onto its next target before it presses there,
  // so a double click judged against the pointer would be any two quick
  // presses anywhere.
  float buttonX = 0, buttonY = 0;
  int32_t dispatchedFlags = 0;
  // Left, right, middle: time of the last press counted as a first press.
  int32_t pressTime[3] = {};
  bool pressValid[3] = {};
  bool held[kChordButtons] = {};
  bool chordOn[4] = {};
};

DispatchState State;

// The mouse pointer the gamepad's right stick drives while a window has the
// focus.
struct VirtualPointer {
  bool active = false;
  bool initialised = false;
  float centreX = 0, centreY = 0;
  float offsetX = 0, offsetY = 0;
  bool buttonDown = false;
};

VirtualPointer Pointer;

int ChordButtonOf(int32_t key) {
  switch (key & 0xffff) {
    case 0x1f60:
      return kButtonA;
    case 0x1f61:
      return kButtonB;
    case 0x1f63:
      return kButtonX;
    case 0x1f64:
      return kButtonY;
    case 0x1f68:
      return kTriggerL;
    case 0x1f69:
      return kTriggerR;
    default:
      return -1;
  }
}

// The graphics driver's surround mode: the dialogs stand on the middle
// third of the frame, a third of the interface's width in.
bool SurroundMode() {
  GKGL* driver = CurrentDriver();
  return driver && driver->GetOption(kSurroundOption) != 0;
}

void ToVirtual(float x, float y, bool withOffsets, float& outX, float& outY) {
  const UIScale ui = CurrentUIScale();
  outX = (x + (withOffsets ? ui.offsetX : 0.0f)) * ui.scaleX;
  outY = (y + (withOffsets ? ui.offsetY : 0.0f)) * ui.scaleY;
  if (SurroundMode()) outX -= static_cast<float>(ui.width / 3);
}

// The width of the screen the dialogs are laid out on.
int DialogScreenWidth(const UIScale& ui) { return SurroundMode() ? ui.width / 3 : ui.width; }

// Calls a script global with the arguments pushed by push; not fatal.
template <typename Push>
void CallScript(const char* name, int nargs, Push push) {
  lua_State* L = LuaState;
  if (!L) return;
  lua_getglobal(L, name);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  push(L);
  LuaPCall(L, nargs, 0, false);
}

void ReportActivity() { CallLuaGlobal("AFKCheckNotIdle"); }

// Updates the chord buttons and fires the first chord that changed; true
// when its binding ran a command.
bool DispatchChords(int32_t key, int32_t pressed) {
  const int button = ChordButtonOf(key);
  if (button >= 0) State.held[button] = pressed != 0;
  for (int i = 0; i < 4; ++i) {
    const Chord& chord = kChords[i];
    const bool both = State.held[chord.first] && State.held[chord.second];
    if (both == State.chordOn[i]) continue;
    State.chordOn[i] = both;
    return TheInputManager && TheInputManager->DispatchInputCode(chord.code, both ? kPressValue : 0);
  }
  return false;
}

}  // namespace

namespace {

// Steps of the pointer paths after the window-to-UI conversion, shared by
// the driver's events and the virtual pointer's synthetic ones.
void DispatchButton(int32_t flags, float x, float y, int32_t modifiers) {
  // The capture holder's handler may run a callback that destroys it.
  const WindowDispatchScope scope;
  const int32_t now = GetGameTimeMs();
  const float lastX = State.buttonX, lastY = State.buttonY;
  State.x = State.buttonX = x;
  State.y = State.buttonY = y;
  State.buttonFlags = flags;
  g_last_input.mouseCode = flags;
  if (flags & 1) {
    // Left, then right, then middle: one button per event.
    const int32_t bits[3] = {0x08, 0x20, 0x10};
    for (int b = 0; b < 3; ++b) {
      if (!(flags & bits[b])) continue;
      if (State.pressValid[b] && ElapsedMs(now, State.pressTime[b]) < 500 && std::fabs(x - lastX) <= 3.0f &&
          std::fabs(y - lastY) <= 3.0f) {
        flags |= kDoubleClickFlag;
        State.pressValid[b] = false;
      } else {
        State.pressTime[b] = now;
        State.pressValid[b] = true;
      }
      break;
    }
  }
  State.dispatchedFlags = flags;
  InputManager* input = TheInputManager;
  if (!(flags & 1) && input && CaptureTarget != input) input->HandleMouseButton(flags, x, y, modifiers);
  if (koDragInProgress()) koDragButton(x, y, flags);
  int taken = 0;
  if (CaptureTarget) {
    taken = CaptureTarget->HandleMouseButton(flags, x, y, modifiers);
  } else {
    if (g_mouse_cursor) g_mouse_cursor->SetVisible(true);
    taken = DispatchMouseButton(flags, x, y, modifiers);
  }
  if (!taken) {
    CallScript("OnMouseButton", 4, [&](lua_State* L) {
      lua_pushinteger(L, flags);
      lua_pushnumber(L, x);
      lua_pushnumber(L, y);
      lua_pushinteger(L, modifiers);
    });
  }
  if (!(flags & 1)) State.buttonFlags = 0;
  ReportActivity();
}

void MouseEvent(int32_t flags, float x, float y, int32_t modifiers) {
  if (!g_game_clock) return;
  const int32_t now = GetGameTimeMs();
  if ((flags & 0x08) && !(flags & 1) && ElapsedMs(now, State.lastButtonTime) > 1000) modifiers |= kLateReleaseFlag;
  State.lastButtonTime = now;
  DispatchButton(flags, x, y, modifiers);
}

void MotionEvent(float x, float y, int32_t flags) {
  const WindowDispatchScope scope;
  if (!(flags & kKeepCursorFlag) && g_mouse_cursor && g_mouse_cursor->IsVisible())
    g_mouse_cursor->SetCursorPosition(x, y);
  State.x = x;
  State.y = y;
  if (koDragInProgress()) {
    koDragMotion(x, y, State.buttonFlags);
    return;
  }
  int taken = 0;
  if (CaptureTarget) {
    taken = CaptureTarget->HandleMouseMove(x, y, flags);
  } else {
    if (g_mouse_cursor) g_mouse_cursor->SetVisible(true);
    taken = DispatchMouseMove(x, y, flags);
  }
  if (!taken) {
    CallScript("OnMouseMove", 3, [&](lua_State* L) {
      lua_pushnumber(L, x);
      lua_pushnumber(L, y);
      lua_pushinteger(L, flags);
    });
  }
  ReportActivity();
}

// --- The virtual pointer.

float PointerX() { return Pointer.centreX + Pointer.offsetX; }
float PointerY() { return Pointer.centreY + Pointer.offsetY; }

void PointerMotion() { MotionEvent(PointerX(), PointerY(), kSyntheticFlag | (Pointer.buttonDown ? 0x08 : 0)); }

void PointerButton(bool down) {
  if (Pointer.buttonDown == down) return;
  Pointer.buttonDown = down;
  MouseEvent(down ? 9 : 8, PointerX(), PointerY(), 0);
}

void HidePointer() {
  PointerButton(false);
  Pointer.active = false;
  if (g_mouse_cursor) g_mouse_cursor->SetVisible(false);
}

// Joystick device 0 when it has a right stick to steer with: a plain
// three-axis, four-button stick that is no pad has none.
JoystickDevice* PointerDevice() {
  GInput* driver = g_joystick_driver;
  if (!driver || driver->GetCount() <= 0) return nullptr;
  JoystickDevice* device = driver->GetDevice(0);
  if (!device) return nullptr;
  if (device->axisCount == 3 && device->buttonCount == 4 && device->kind != kXInputKind) return nullptr;
  return device;
}

bool AxisInverted(const JoystickDevice& device, int32_t id) {
  for (int i = 0; i < device.axisCount && i < kJoystickAxes; ++i) {
    const JoystickAxis* axis = device.axes[i];
    if (axis && axis->id == id) return axis->invert != 0;
  }
  return false;
}

// The right stick (the state's Z and RZ slots), each axis negated unless
// the device marks it inverted. False when it could not be read.
bool ReadRightStick(float& x, float& y) {
  JoystickDevice* device = PointerDevice();
  if (!device) return false;
  JoystickState state;
  if (!g_joystick_driver->Poll(device, &state, true)) return false;
  const bool pad = device->kind == kXInputKind;
  const float ax = static_cast<float>(state.axes[2]);
  const float ay = static_cast<float>(state.axes[5]);
  x = AxisInverted(*device, pad ? 3 : 2) ? ax : -ax;
  y = AxisInverted(*device, pad ? 4 : 5) ? ay : -ay;
  return true;
}

void ShowPointer() {
  const UIScale ui = CurrentUIScale();
  if (!Pointer.initialised) {
    Pointer.centreX = static_cast<float>(DialogScreenWidth(ui) / 2);
    Pointer.centreY = static_cast<float>(ui.height / 2);
    Pointer.initialised = true;
  }
  Pointer.active = true;
  Pointer.offsetX = Pointer.offsetY = 0;
  PointerMotion();
  // Buttons held now are not new presses for the dialogs later.
  JoystickDevice* device = PointerDevice();
  if (device && TheInputManager) g_joystick_driver->Poll(device, &TheInputManager->m_joyState, true);
}

}  // namespace

void ResetInputDispatch() {
  if (State.repeat) State.repeat->Cancel();
  State = DispatchState{};
  g_last_input = LastInputModifiers{};
  Pointer = VirtualPointer{};
}

bool DispatchGamepadChord(int32_t key, int32_t pressed) { return DispatchChords(key, pressed); }

bool VirtualPointerActive() { return Pointer.active; }

int32_t LastKeyModifiers() { return State.modifiers; }
int32_t LastMouseModifiers() { return State.mouseModifiers; }
int32_t LastDispatchedButtonFlags() { return State.dispatchedFlags; }

void UpdateLookInput(float seconds) {
  InputManager* input = TheInputManager;
  if (!Pointer.active) {
    if (FocusTarget == input || g_cvars.useGamepadInUI == 0) return;
    float x = 0, y = 0;
    if (ReadRightStick(x, y) && (std::fabs(x) > 100.0f || std::fabs(y) > 100.0f)) ShowPointer();
    return;
  }
  if (FocusTarget == input) {
    HidePointer();
    Pointer.initialised = false;
    return;
  }
  float x = 0, y = 0;
  if (!ReadRightStick(x, y)) x = y = 0;
  const float sensitivity = input ? input->m_mouseSensitivity : 3.0f;
  const float factor = seconds / 2.5f * (sensitivity * 2.0f / 6.0f);
  const UIScale ui = CurrentUIScale();
  const float halfW = static_cast<float>(DialogScreenWidth(ui)) / 2.0f, halfH = static_cast<float>(ui.height) / 2.0f;
  Pointer.offsetX = std::clamp(Pointer.offsetX - x * factor, -halfW, halfW);
  Pointer.offsetY = std::clamp(Pointer.offsetY - y * factor, -halfH, halfH);
  PointerMotion();
}

void SessionCharCallback(int32_t code, void*) {
  const WindowDispatchScope scope;
  if (FocusTarget) FocusTarget->HandleChar(code & 0xff);
}

void SessionKeyCallback(int32_t key, int32_t pressed, int32_t modifiers, void*) {
  const WindowDispatchScope scope;
  InputManager* input = TheInputManager;
  if ((key & 0xf000) == 0x1000 && input && !(modifiers & kKeepCursorFlag) &&
      (!g_joystick_driver || g_joystick_driver->GetCount() == 0)) {
    input->RescanJoysticks();
  }
  if (koDragInProgress() && modifiers != State.modifiers) koDragButton(State.x, State.y, State.buttonFlags | modifiers);
  State.modifiers = modifiers;
  g_last_input.keyModifiers = modifiers;
  if (input && FocusTarget != input) {
    if (!pressed) input->HandleKey(key, 0, modifiers);
    if (IsDPad(key)) {
      if (pressed) {
        // Made on first use, in the reactor of the session that runs.
        if (!State.repeat) State.repeat = std::make_unique<DPadRepeatTimer>();
        if (!State.repeat->IsScheduled()) {
          State.repeat->key = key;
          State.repeat->Schedule(250);
        }
      } else if (State.repeat) {
        State.repeat->Cancel();
      }
    }
  }
  if (Pointer.active) {
    const int32_t k = key & 0xffff;
    if (FocusTarget == input || (k == 27 && pressed)) {
      HidePointer();
    } else {
      const bool button = k == 0x1f60 || k == 0x1f17 || k == 0x1f6a;
      if (button) PointerButton(pressed != 0);
      if (!button || !pressed) HidePointer();
      if (k != 0x1f66 && k != 0x1f67) return;
    }
  }
  if (DispatchChords(key, pressed)) return;
  if (FocusTarget && FocusTarget->HandleKey(key, pressed, modifiers)) {
    ReportActivity();
    return;
  }
  CallScript("OnKey", 3, [&](lua_State* L) {
    lua_pushinteger(L, key);
    lua_pushboolean(L, pressed != 0);
    lua_pushinteger(L, modifiers);
  });
  ReportActivity();
}

void SessionMouseCallback(int32_t flags, float x, float y, float, float, int32_t modifiers, void*) {
  if (Pointer.active && (!(modifiers & kSyntheticFlag) || (flags & ~0xff))) HidePointer();
  State.mouseModifiers = modifiers;
  float vx = 0, vy = 0;
  ToVirtual(x, y, true, vx, vy);
  MouseEvent(flags, vx, vy, modifiers);
}

void SessionMotionCallback(float x, float y, float, float, int32_t flags, void*) {
  float vx = 0, vy = 0;
  ToVirtual(x, y, FocusTarget != TheInputManager, vx, vy);
  if (Pointer.active && !(flags & kSyntheticFlag)) HidePointer();
  MotionEvent(vx, vy, flags);
}

// The sector background's cube targets come back with a recreated device,
// and its baked faces with the reloaded resources.
void SessionDeviceResetCallback(void*) {
  if (Background* background = g_background) background->CreateCubeTargets();
}
void SessionResourcesReloadedCallback(void*) {
  Background* background = g_background;
  if (background && background->m_detail > 0) background->RenderToSkyBox(background->m_detail, false);
}

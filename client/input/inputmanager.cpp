/*
 * Turns input codes into action values the game reads by number, and switches input mode on and
 * off. Poll advances the frame count and the input time; a code goes through DispatchInputCode to
 * its bound command, and where that is an InputEvent, Invoke stores the value and holds back a
 * release or further taps that no read has seen. GetInputValue takes the value, brings out kept
 * taps of held actions in later frames and applies the key ramp. Init must come first, since the
 * readers find the actions through TheInputManager.
 */
#include "client/input/inputmanager.h"

#include <cstdlib>
#include <cstring>

#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/base/sessioncvars.h"
#include "client/input/ginput.h"
#include "gk/gameclock.h"
#include "gk/gkenvelope.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "gk/widgets/uidispatch.h"
#include "include/gkgl.h"
#include "lua/base/luapcall.h"
#include "platform/cnames.h"

InputManager* TheInputManager = nullptr;
int32_t InputTime = 0;
GKEnvelope* TouchSensitivityEnvelope = nullptr;

// Gamepad keys are keyboard-class codes: "DPadUp", 0x10001F13, is kKeyboardCode with the key
// 0x1F13 that PollJoysticks sends. A row fewer than kKeyNameCount would leave an entry with a null
// name for FindKeyName to compare.
const KeyName KeyNameTable[kKeyNameCount] = {
    {"MOUSEX", 0x20000002},     {"MOUSEY", 0x20000004},     {"LMBUTTON", 0x20000008},   {"RMBUTTON", 0x20000020},
    {"MMBUTTON", 0x20000010},   {"XMBUTTON1", 0x20000100},  {"XMBUTTON2", 0x20000200},  {"XMBUTTON3", 0x20000400},
    {"XMBUTTON4", 0x20000800},  {"XMBUTTON5", 0x20001000},  {"XMBUTTON6", 0x20002000},  {"XMBUTTON7", 0x20004000},
    {"XMBUTTON8", 0x20008000},  {"MWHEELUP", 0x20000080},   {"MWHEELDOWN", 0x20000040}, {"TOUCH1", 0x20000108},
    {"TOUCH2", 0x20000208},     {"TOUCH3", 0x20000408},     {"TOUCH4", 0x20000808},     {"TOUCH5", 0x20001008},
    {"TOUCH6", 0x20002008},     {"TOUCH7", 0x20004008},     {"TOUCH8", 0x20008008},     {"Enter", 0x1000000D},
    {"UpArrow", 0x10000F26},    {"DownArrow", 0x10000F28},  {"LeftArrow", 0x10000F25},  {"RightArrow", 0x10000F27},
    {"Backspace", 0x10000008},  {"Escape", 0x1000001B},     {"Space", 0x10000020},      {"F1", 0x10000F70},
    {"F2", 0x10000F71},         {"F3", 0x10000F72},         {"F4", 0x10000F73},         {"F5", 0x10000F74},
    {"F6", 0x10000F75},         {"F7", 0x10000F76},         {"F8", 0x10000F77},         {"F9", 0x10000F78},
    {"F10", 0x10000F79},        {"F11", 0x10000F7A},        {"F12", 0x10000F7B},        {"Insert", 0x10000F2D},
    {"Delete", 0x10000F2E},     {"Home", 0x10000F24},       {"End", 0x10000F23},        {"PageUp", 0x10000F21},
    {"PageDown", 0x10000F22},   {"Tab", 0x10000009},        {"Ctrl", 0x10000F11},       {"Alt", 0x10000F12},
    {"Shift", 0x10000F10},      {"ChordXY", 0x1000EE00},    {"ChordYB", 0x1000ED00},    {"ChordAB", 0x1000EC00},
    {"ChordL2R2", 0x1000EB00},  {"DPadUp", 0x10001F13},     {"DPadDown", 0x10001F14},   {"DPadLeft", 0x10001F15},
    {"DPadRight", 0x10001F16},  {"L1", 0x10001F66},         {"R1", 0x10001F67},         {"ThumbLeft", 0x10001F6A},
    {"ThumbRight", 0x10001F6B}, {"Start", 0x10001F6C},      {"JoyButtonA", 0x10001F60}, {"JoyButtonB", 0x10001F61},
    {"JoyButtonX", 0x10001F63}, {"JoyButtonY", 0x10001F64}, {"ACCELX", 0x80000001},     {"ACCELY", 0x80000002},
    {"ACCELZ", 0x80000003},     {"MAGNETX", 0x80000004},    {"MAGNETY", 0x80000005},    {"MAGNETZ", 0x80000006},
    {"GYROX", 0x80000007},      {"GYROY", 0x80000008},      {"GYROZ", 0x80000009},      {"LEAPOX", 0x8000000A},
    {"LEAPOY", 0x8000000B},     {"LEAPOZ", 0x8000000C},     {"LEAPTX", 0x8000000D},     {"LEAPTY", 0x8000000E},
    {"LEAPTZ", 0x8000000F},     {"PENX", 0x80000010},       {"PENY", 0x80000011},       {"PENZ", 0x80000012},
    {"PENRX", 0x80000013},      {"PENRY", 0x80000014},      {"PENRZ", 0x80000015},      {"PENBUTTON0", 0x80000016},
    {"PENBUTTON1", 0x80000017},
};

const KeyName* FindKeyName(const char* name) {
  if (!name) return nullptr;
  for (const KeyName& entry : KeyNameTable) {
    if (plat::CEqualNoCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

const KeyName* FindKeyNameByCode(uint32_t code) {
  for (const KeyName& entry : KeyNameTable) {
    if (entry.code == code) return &entry;
  }
  return nullptr;
}

namespace {

// The caller owns the copy and frees it with delete[], as ~InputEvent does; null stays null.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t size = std::strlen(text) + 1;
  char* copy = new char[size];
  std::memcpy(copy, text, size);
  return copy;
}

// The number of a command argument, clamped to an analog value; a word that
// is not a number reads 0.
int ArgumentValue(const char* text) {
  // Parsed wide and clamped before the cast, so a huge argument cannot wrap: "5000" gives 1000,
  // "-20" gives -20.
  long long parsed = std::strtoll(text, nullptr, 10);
  if (parsed > 1000) return 1000;
  if (parsed < -1000) return -1000;
  return static_cast<int>(parsed);
}

// The index, not the row's place, is the slot in m_actions and the number readers pass to
// GetInputValue, so it has to be unique and below kActionSlots. Slots no row names, such as 16,
// stay null and read 0.
struct ActionEntry {
  const char* name;
  int index;
  const char* displayName;
};

// In creation order.
const ActionEntry kActionTable[] = {
    {"NONE", 0, "NONE"},
    {"+TurnLeft", 1, "Turn Left"},
    {"+TurnRight", 2, "Turn Right"},
    {"+TurnUp", 3, "Turn Up"},
    {"+TurnDown", 4, "Turn Down"},
    {"+StrafeLeft", 17, "Strafe Left"},
    {"+StrafeRight", 18, "Strafe Right"},
    {"+StrafeUp", 19, "Strafe Up"},
    {"+StrafeDown", 20, "Strafe Down"},
    {"+RotateCW", 5, "Rotate CW"},
    {"+RotateCCW", 6, "Rotate CCW"},
    {"+Accelerate", 7, "Accelerate"},
    {"+Decelerate", 8, "Decelerate"},
    {"+Turbo", 9, "Turbo"},
    {"+Brakes", 10, "Brakes"},
    {"+Shoot2", 12, "Fire Primary Weapon"},
    {"+Shoot1", 11, "Fire Missile"},
    {"+Shoot3", 13, "Drop Mine"},
    {"ViewToggle", 15, "Toggle View"},
    {"CameraToggle", 14, "Toggle Camera"},
    {"+LookX", 36, nullptr},
    {"+LookY", 37, nullptr},
    {"+LookPress", 46, nullptr},
    {"DisplayShipPos", 38, nullptr},
    {"Turn", 40, nullptr},
    {"Pitch", 41, nullptr},
    {"Roll", 42, nullptr},
    {"Accel", 43, nullptr},
    {"AccelTouch", 47, nullptr},
    {"StrafeLR", 44, nullptr},
    {"StrafeUD", 45, nullptr},
    {"HeadFlightTurn", 48, nullptr},
    {"HeadFlightPitch", 49, nullptr},
    {"HeadFlightRoll", 50, nullptr},
};

// A file that cannot be opened leaves the envelope as it was, without a message. One that opens
// but gives no keys is released again, so an empty curve is not used.
void LoadTouchSensitivityEnvelope() {
  VfsFile* file = VfsOpen("envelope/joystick.mot", "rb", nullptr);
  if (!file) return;
  if (TouchSensitivityEnvelope) GKEnvelope::Release(TouchSensitivityEnvelope);
  GKEnvelope::Create(TouchSensitivityEnvelope);
  if (TouchSensitivityEnvelope) TouchSensitivityEnvelope->Read(file);
  VfsClose(file);
  if (!TouchSensitivityEnvelope || TouchSensitivityEnvelope->KeyCount() == 0) {
    if (TouchSensitivityEnvelope) GKEnvelope::Release(TouchSensitivityEnvelope);
    std::fputs("Failed to load sensitivity envelope for touch regions.\n", stdout);
  } else {
    std::fputs("Loaded sensitivity envelope for touch regions.\n", stdout);
  }
  std::fflush(stdout);
}

}  // namespace

InputEvent::InputEvent(const char* name, int index, const char* displayName)
    : BaseEvent(name, kInput), index(index), displayName(CopyText(displayName)) {}

InputEvent::~InputEvent() { delete[] displayName; }

// "ViewToggle" (15) is consumed by its read; "+Turbo" (9) is held because of its '+', and "Turn"
// (40) keeps its analog value because of its number.
bool InputEvent::ConsumedOnRead() const { return name[0] != '+' && index < kFirstAnalogAction; }

// The first argument, when there is one, replaces newValue. Press, release, press, release of
// "+TurnLeft" between two frames leaves value at kPressValue and releaseDue true for the first
// tap, and morePresses 1 with lastTapHeld false for the second.
void InputEvent::Invoke(int newValue, const CommandArgs& args) {
  const int t = InputTime;
  const int next = args.empty() ? newValue : ArgumentValue(args[0]);
  if (ConsumedOnRead() && value != 0 && next != 0) {
    // Pressed again before a read took the last press.
    if (morePresses < kMaxKeptPresses) ++morePresses;
    return;
  }
  if (!ConsumedOnRead() && args.empty() && (morePresses > 0 || (releaseDue && next != 0))) {
    // A held action pressed again after a release no read has seen: a tap
    // of its own, kept for a later frame with its release; the key's
    // repeats while it is held are no taps.
    if (next == 0) {
      releaseTime = t;
      lastTapHeld = false;
    } else if (morePresses == 0 || !lastTapHeld) {
      if (morePresses < kMaxKeptPresses) ++morePresses;
      lastTapHeld = true;
    }
    return;
  }
  if (value != 0 && next == 0) {
    releaseTime = t;
    // Clearing the value now would lose the tap; GetInputValue clears it after returning it. A
    // value whose press was already read drops to 0 at once.
    if (unseenPress) {
      releaseDue = true;
      return;
    }
  }
  // A release and a new press at the same input time keep the old pressTime, so the key ramp goes
  // on instead of starting over.
  if (value == 0 && newValue == kPressValue && releaseTime != t) pressTime = t;
  // Only a key's or button's press is latched; analog values come and go.
  if (value == 0 && args.empty() && newValue == kPressValue) unseenPress = true;
  releaseDue = false;
  value = next;
}

// Reading changes the action, in this order: a kept tap is brought out, the value is taken, a
// waiting release is carried out. After the two taps traced at Invoke, the first read returns a
// press and leaves 0, a second read in that frame returns 0, and a read in the next frame brings
// out the second tap.
int GetInputValue(int index) {
  InputManager* manager = TheInputManager;
  InputEvent* action = manager ? manager->Action(index) : nullptr;
  if (!action) return 0;
  if (action->morePresses > 0 && !action->ConsumedOnRead() && action->value == 0 &&
      action->seenFrame != manager->m_polls) {
    // The next tap kept for a later frame: a press no read has seen.
    --action->morePresses;
    action->value = kPressValue;
    action->pressTime = InputTime;
    action->unseenPress = true;
    // With more taps to come, or the last one already over, this read also ends the press. A last
    // tap still held keeps its value until the key's real release.
    action->releaseDue = action->morePresses > 0 || !action->lastTapHeld;
  }
  const int v = action->value;
  // Holds the next kept tap back until m_polls has moved on, so another read in this frame does
  // not take it.
  if (v != 0) action->seenFrame = manager->m_polls;
  action->unseenPress = false;
  if (action->releaseDue) {
    // The release of a press only this read has seen.
    action->releaseDue = false;
    action->value = 0;
  }
  if (action->ConsumedOnRead()) {
    if (action->morePresses > 0) {
      --action->morePresses;
    } else {
      action->value = 0;
    }
  }
  if (v == kPressValue && g_cvars.doKeyRamp != 0) {
    // A press stamped later than the input time (the clock went back with
    // the key held) counts as just pressed, not as a negative ramp.
    int d = ElapsedMs(InputTime, action->pressTime);
    if (d < 0) d = 0;
    if (d >= 500) return 1000;
    // The ramp gives two per millisecond held: 100 ms gives 200, 499 gives 998, and from 500 on it
    // is 1000. A press at this very input time gives 2, because 0 would read as not pressed.
    return d == 0 ? 2 : 2 * d;
  }
  return v;
}

// Afterwards a held action shows the key's present state: a finished tap becomes 0, a key still
// down stays pressed. A consumed action loses its press and the kept ones.
void SkipInputValue(int index) {
  InputManager* manager = TheInputManager;
  InputEvent* action = manager ? manager->Action(index) : nullptr;
  if (!action) return;
  if (action->ConsumedOnRead()) {
    action->value = 0;
    action->morePresses = 0;
  } else if (action->morePresses > 0) {
    // The kept taps go; the key is down now only when the last of them is.
    action->value = action->lastTapHeld ? kPressValue : 0;
    if (action->lastTapHeld) action->pressTime = InputTime;
    action->morePresses = 0;
    action->lastTapHeld = false;
  } else if (action->releaseDue) {
    action->value = 0;
  }
  action->releaseDue = false;
  action->unseenPress = false;
}

// The global is cleared only while it names this manager, so a successor stays published. The bind
// records are owned here; the commands they point to are not and are left alone.
InputManager::~InputManager() {
  if (TheInputManager == this) TheInputManager = nullptr;
  for (BindRecord* record : m_binds) delete record;
  m_binds.clear();
  m_pendingBinds.clear();
  if (TouchSensitivityEnvelope) GKEnvelope::Release(TouchSensitivityEnvelope);
}

// To be run once per manager, because each run creates and links a new set of actions.
void InputManager::Init() {
  InputTime = GetGameTimeMs();
  TheInputManager = this;
  for (InputEvent*& slot : m_actions) slot = nullptr;
  m_mouseX = m_smoothX = m_mouseY = m_smoothY = 0;
  m_mouseXCommand = m_mouseYCommand = nullptr;
  for (BaseEvent*& command : m_accelCommands) command = nullptr;
  for (BaseEvent*& command : m_headFlight) command = nullptr;
  m_headFlySuspended = 0;
  m_invertFlags = 0;
  m_joyState = JoystickState{};
  m_mouseSensitivity = 3.0f;
  m_accelSensitivity = 1.0f;
  m_accelCenterAngle = 2;
  m_accelCenterAngleCustom = -0.7853975f;
  m_mouseLook = 0;
  m_inputEnabled = 1;
  m_playerMoved = m_demoFlag = m_touchMode = 0;
  m_loadingBinds = 0;

  LoadTouchSensitivityEnvelope();

  RegisterBindCommands(this);
  RegisterMouseLookCommands(this);
  for (const ActionEntry& entry : kActionTable) {
    auto* action = new InputEvent(entry.name, entry.index, entry.displayName);
    LinkCommand(action);
    m_actions[entry.index] = action;
  }
}

// The frame count moves and device changes are handled even while input is disabled, so kept taps
// can still come out. A rescan that leaves the count the same fires neither event.
void InputManager::Poll() {
  ++m_polls;
  if (g_joystick_driver && g_joystick_driver->DeviceChanged()) {
    const int change = RescanJoysticks();
    if (change > 0) FireLuaEvent("JOYSTICK_DETECTED");
    if (change < 0) FireLuaEvent("JOYSTICK_LOST");
  }
  if (!m_inputEnabled) return;
  const int32_t now = GetGameTimeMs();
  const int32_t dt = ElapsedMs(now, InputTime);
  // Set before the two polls, because the actions they invoke stamp their presses with it, and
  // after dt, which needs the old value.
  InputTime = now;
  PollMouse(dt);
  PollJoysticks();
}

BindRecord* InputManager::FindBind(uint32_t code) {
  if (code >= kAccelXCode && code <= kAccelZCode) {
    // 0x80000002 gives axis 1, "ACCELY". The record is refilled from m_accelCommands on each call,
    // so it follows a rebinding, but writing to it does not rebind the axis.
    const int axis = static_cast<int>(code - kAccelXCode);
    static const char* const kNames[3] = {"ACCELX", "ACCELY", "ACCELZ"};
    m_sensorBinds[axis] = BindRecord{m_accelCommands[axis], nullptr, kNames[axis], code};
    return &m_sensorBinds[axis];
  }
  for (BindRecord* record : m_binds) {
    if (record->code == code) return record;
  }
  return nullptr;
}

// A nonzero value goes to the press command and 0 to the release command. The answer is false when
// that side is empty or "NONE", even if the code has a record.
bool InputManager::DispatchInputCode(uint32_t code, int value) {
  BindRecord* record = FindBind(code);
  if (!record) return false;
  if (!m_noneCommand) m_noneCommand = FindCommand("NONE");
  BaseEvent* none = m_noneCommand;
  if (value != 0 && record->press && record->press != none) {
    record->press->Invoke(value, m_noArgs);
    return true;
  }
  if (value == 0 && record->release && record->release != none) {
    record->release->Invoke(0, m_noArgs);
    return true;
  }
  return false;
}

int InputManager::HandleChar(int32_t) { return 1; }

int InputManager::HandleKey(int32_t key, int32_t pressed, int32_t) {
  DispatchInputCode(kKeyboardCode | static_cast<uint32_t>(key), pressed ? kPressValue : 0);
  return 1;
}

namespace {

void SetMouseCapture(int32_t on) {
  GKGL* driver = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  if (driver) driver->SetMouseCapture(on);
}

}  // namespace

CmdTarget* InputManager::SetFocus() {
  CmdTarget* former = CmdTarget::SetFocus();
  SetMouseCapture(1);
  SetCapture();
  // Motion gathered before the switch must not turn the view on the first poll.
  m_mouseX = m_smoothX = m_mouseY = m_smoothY = 0;
  return former;
}

// Sensor and head-flight actions keep their last value until told otherwise, so they are sent 0
// here or they could go on steering. The scripts are told last, when capture and values are
// already reset.
void InputManager::OnKillFocus() {
  ReleaseCapture();
  SetMouseCapture(0);
  // Buttons held now are not new presses later.
  GInput* joysticks = g_joystick_driver;
  // PollJoysticks compares device 0 with m_joyState to find new presses.
  if (joysticks && joysticks->GetCount() > 0) joysticks->Poll(joysticks->GetDevice(0), &m_joyState, true);
  for (BaseEvent* command : m_accelCommands) {
    if (command) command->Invoke(0, m_noArgs);
  }
  for (BaseEvent* command : m_headFlight) {
    if (command) command->Invoke(0, m_noArgs);
  }
  CallLuaGlobal("InputManagerOnLoseFocus");
}

// Acts on a change alone: asking twice for the same mode does nothing, and turning it off leaves
// another target's focus untouched.
int LuaSetInputMode(lua_State* L) {
  InputManager* manager = TheInputManager;
  if (!manager) return 0;
  const bool on = lua_toboolean(L, 1) != 0;
  if (!on && FocusTarget == manager) {
    // Both targets are cleared first, so the script function called by OnKillFocus finds input
    // mode already off, and a focus it sets is not overwritten here.
    FocusTarget = nullptr;
    CaptureTarget = nullptr;
    manager->OnKillFocus();
  } else if (on && FocusTarget != manager) {
    manager->SetFocus();
  }
  return 0;
}

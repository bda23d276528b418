#pragma once
// The session's single receiver of game input: input codes, their names, the
// input actions whose values the flight control and the camera read each
// frame, and the path from an input code to the commands bound to it.
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "client/commands.h"
#include "client/ginput.h"
#include "gk/widgets/cmdtarget.h"

class GKEnvelope;

// The top bits of an input code give its class.
inline constexpr uint32_t kKeyboardCode = 0x10000000;
inline constexpr uint32_t kMouseCode = 0x20000000;
inline constexpr uint32_t kJoystickCode = 0x40000000;
inline constexpr uint32_t kSensorCode = 0x80000000;
inline constexpr uint32_t kAccelXCode = 0x80000001;
inline constexpr uint32_t kAccelZCode = 0x80000003;

struct KeyName {
  const char* name;
  uint32_t code;
};
inline constexpr int kKeyNameCount = 93;
extern const KeyName KeyNameTable[kKeyNameCount];
// The table's entry of that name (any case), or null.
const KeyName* FindKeyName(const char* name);
// The table's entry of that code, or null (character keys have none).
const KeyName* FindKeyNameByCode(uint32_t code);

// The input time (ms of the session clock) of the last Init or Poll.
extern int32_t InputTime;

// One input action: a held ("+"), one-shot or analog value read by number.
class InputEvent : public BaseEvent {
 public:
  InputEvent(const char* name, int index, const char* displayName);
  ~InputEvent() override;
  void Invoke(int value, const CommandArgs& args) override;

  int index;
  int value = 0;
  int pressTime = 0;
  int releaseTime = -1;
  char* displayName = nullptr;
};

inline constexpr int kActionSlots = 52;
// Below this number an action without '+' is consumed when read.
inline constexpr int kFirstAnalogAction = 39;

struct BindRecord {
  BaseEvent* press = nullptr;
  BaseEvent* release = nullptr;
  const char* keyName = nullptr;
  uint32_t code = 0;
};

class InputManager : public CmdTarget {
 public:
  InputManager() = default;
  virtual ~InputManager();
  InputManager(const InputManager&) = delete;
  InputManager& operator=(const InputManager&) = delete;

  // Publishes the input manager, loads the touch sensitivity envelope,
  // registers its console commands and creates the action table.
  void Init();
  // Runs the bind script, "wgaf.cfg" when it can be opened, else
  // "dat/wgaf.cfg.master": 1 when it ran, 0 when neither was found.
  int LoadBindings();
  // Writes the bind section into the open "wgaf.cfg" (and the input
  // settings to their own files): 1 written, 0 failed.
  virtual int SaveBindings(FILE* file);
  // Once per frame: device changes, mouse look and the joysticks.
  virtual void Poll();

  // Enumerates the joysticks again: the change of their count (positive
  // when devices were added). The joystick controls' work replaces this
  // stand-in, which finds none.
  virtual int RescanJoysticks();

  // True when a bound command ran for the code.
  bool DispatchInputCode(uint32_t code, int value);
  // The binding of a code, or null. The sensor axes answer a record that
  // stands for their axis slot, even when the slot is empty.
  BindRecord* FindBind(uint32_t code);

  // Characters are swallowed; keys go to their bindings. Both answer 1.
  int HandleChar(int32_t code) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t modifiers) override;
  // Buttons go to their bindings; motion feeds the mouse-look
  // accumulators. Both answer 1.
  int HandleMouseButton(int32_t button, float x, float y, int32_t modifiers) override;
  int HandleMouseMove(float dx, float dy, int32_t flags) override;
  // Input mode: the mouse is captured for the game.
  CmdTarget* SetFocus() override;
  // Out of input mode: capture released, sensor and head-flight values
  // zeroed, the scripts' "InputManagerOnLoseFocus" called.
  void OnKillFocus() override;

  InputEvent* Action(int index) const { return index >= 0 && index < kActionSlots ? m_actions[index] : nullptr; }

  InputEvent* m_actions[kActionSlots] = {};
  std::list<BindRecord*> m_binds;
  CommandArgs m_noArgs;
  std::list<std::pair<std::string, uint32_t>> m_pendingBinds;
  uint8_t m_loadingBinds = 0;
  float m_mouseX = 0, m_smoothX = 0, m_mouseY = 0, m_smoothY = 0;
  BaseEvent* m_mouseXCommand = nullptr;
  BaseEvent* m_mouseYCommand = nullptr;
  BaseEvent* m_accelCommands[3] = {};
  BaseEvent* m_headFlight[3] = {};
  uint8_t m_headFlySuspended = 0;
  int m_invertFlags = 0;
  float m_accelSensitivity = 1.0f;
  int m_accelCenterAngle = 2;
  float m_accelCenterAngleCustom = -0.7853975f;
  float m_mouseSensitivity = 3.0f;
  uint8_t m_mouseLook = 0;
  uint8_t m_mouseAxesActive = 0;
  JoystickState m_joyState;
  uint8_t m_playerMoved = 0;
  uint8_t m_inputEnabled = 1;
  uint8_t m_demoFlag = 0;
  uint8_t m_touchMode = 0;

 private:
  // The records FindBind answers for ACCELX..ACCELZ, refreshed on each call.
  BindRecord m_sensorBinds[3];
  // The command named "NONE", looked up on first use: codes bound to it
  // count as unbound.
  BaseEvent* m_noneCommand = nullptr;
};

// The value of an action with one-shot consumption and the key ramp; 0 for
// an empty slot or while there is no input manager.
int GetInputValue(int index);

// Script function SetInputMode(flag): enters or leaves input mode.
int LuaSetInputMode(lua_State* L);

// The touch regions' sensitivity curve from "envelope/joystick.mot", or null.
extern GKEnvelope* TouchSensitivityEnvelope;

// The one input manager while the session lives; null otherwise.
extern InputManager* TheInputManager;

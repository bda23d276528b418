#pragma once
// The session's single receiver of game input: input codes, their names, the
// input actions whose values the flight control and the camera read each
// frame, and the path from an input code to the commands bound to it.
#include <cstdint>
#include <cstdio>
#include <list>
#include <string>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "gk/widgets/cmdtarget.h"

class GKEnvelope;

// The top bits of an input code give its class.
inline constexpr uint32_t kKeyboardCode = 0x10000000;
inline constexpr uint32_t kMouseCode = 0x20000000;
inline constexpr uint32_t kJoystickCode = 0x40000000;
inline constexpr uint32_t kSensorCode = 0x80000000;
inline constexpr uint32_t kMouseXCode = 0x20000002;
inline constexpr uint32_t kMouseYCode = 0x20000004;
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
  // A press no read has seen yet: its release waits until one has, so a tap
  // that starts and ends between two steps still counts once.
  bool unseenPress = false;
  bool releaseDue = false;
  // Presses beyond the one the value holds. Of an action consumed when
  // read: each read takes one, so every press counts once. Of a held
  // action: taps that came after a tap no read had seen (several between
  // two frames, at a low frame rate), each taken in a frame after the one
  // that saw the tap before it; the last of them may still be held.
  int morePresses = 0;
  bool lastTapHeld = false;
  // The frame (InputManager::m_polls) of the last read that saw a press.
  uint32_t seenFrame = 0;

  // A one-shot action (no '+', below the analog ones): a read takes its
  // value.
  bool ConsumedOnRead() const;
};

// Presses of a consumed action kept for later reads; more are dropped.
inline constexpr int kMaxKeptPresses = 8;

inline constexpr int kActionSlots = 52;
// Below this number an action without '+' is consumed when read.
inline constexpr int kFirstAnalogAction = 39;

struct BindRecord {
  BaseEvent* press = nullptr;
  BaseEvent* release = nullptr;
  const char* keyName = nullptr;
  uint32_t code = 0;
};

// A screen rectangle of the scripts' touch, trackpad or forcepad lists with
// its commands. Flags: bit 2 spring x, bit 3 spring y, bit 4 invert x, bit 5
// invert y, bit 6 kept for the scripts, bit 7 disc visible.
struct TouchRegion {
  BaseEvent* xCommand = nullptr;
  BaseEvent* yCommand = nullptr;
  BaseEvent* pressCommand = nullptr;
  BaseEvent* releaseCommand = nullptr;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int priority = 0;
  int id = 0;
  int mode = 0;
  int flags = 0;
};
inline constexpr int kRegionSpringX = 1 << 2;
inline constexpr int kRegionSpringY = 1 << 3;
inline constexpr int kRegionInvertX = 1 << 4;
inline constexpr int kRegionInvertY = 1 << 5;
inline constexpr int kRegionBit6 = 1 << 6;
inline constexpr int kRegionDisc = 1 << 7;
using TouchRegionList = std::list<TouchRegion>;

// The head-flight actions, in the order the input manager keeps them.
enum HeadFlightAxis { kHeadPitch, kHeadTurn, kHeadRoll };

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
  // "dat/wgaf.cfg.master" (neither: the console key and Escape get their
  // bindings), then reads the input settings: 1 when a script ran.
  int LoadBindings();
  // Writes the input settings to "config.ini" and the bind section into the
  // "wgaf.cfg" being written: 1 written, 0 failed (the pending bindings are
  // then kept).
  virtual int SaveBindings(FILE* file);
  // Every binding replaced by the shipped defaults; the input settings back
  // to their start values. 1.
  int LoadDefaults();

  // Makes, changes, removes (empty text) or reports (null text) the
  // binding of a code: 1, or 0 for a joystick control that does not exist
  // or a binding "wgaf.cfg" could not give back (its line longer than the
  // reader takes, a line end or both kinds of quote in the command's name),
  // which is logged and leaves the key as it was.
  int Bind(uint32_t code, const char* text);
  // The MOUSEX/MOUSEY and ACCELX-ACCELZ slots: 1 when the code is theirs.
  int BindMouseAxis(uint32_t code, const char* text);
  int BindSensorAxis(uint32_t code, const char* text);
  int BindJoystick(uint32_t code, const char* text);
  // Removes the binding of a code without running any command.
  void Unbind(uint32_t code);
  // Removes every binding without running any command, with the bindings
  // remembered for commands this run lacks.
  void ClearAllBinds();
  // True when the bind script bound the code to a command this run lacks.
  bool HasPending(uint32_t code) const;
  // The console's listing: 0 every command then the bindings, 3 the
  // bindings, other numbers the command lists.
  void PrintBinds(int category);

  // Mouse look on or off; the mouse state starts over.
  void SetMouseLook(bool on);
  // Head tracking drives the three head-flight actions while on.
  void EnableHeadFly(bool on);
  void SetHeadFlySensitivity(float x, float y, float z);
  void SetHeadFlyDeadzone(float x, float y, float z);
  // The head-flight actions back to 0.
  void ReleaseHeadFly();
  // One head-tracking reading: a drives pitch and turn, b[1] roll.
  void UpdateHeadFly(const float a[2], const float b[2]);

  // A region of one of the three lists, after every region of equal or
  // lower priority: its id, unique over the lists.
  int AddTouchRegion(const char* xName, const char* yName, const char* pressName, bool invertX, bool invertY,
                     bool springX, bool springY, bool bit6, int mode, const float rect[4], int priority,
                     TouchRegionList& list, bool disc);
  // Removes a region by id, first invoking its release, X and Y commands
  // with 0. An unknown id does nothing.
  void RemoveTouchRegion(int id, TouchRegionList& list, const CommandArgs& args);
  // A region's rectangle by id: false when the list has no such region.
  bool ChangeTouchRegionSize(int id, TouchRegionList& list, const float rect[4]);
  // Bit 7 of one touch region, or of all and the default for new ones
  // (id -1); set only where a region has both an X and a Y command.
  void ChangeTouchRegionDiscVisibility(int id, bool visible);
  // Once per frame: device changes, mouse look and the joysticks.
  virtual void Poll();

  // Enumerates the joysticks again, saving their sections before and
  // reading them after: the change of their count (positive when devices
  // were added).
  virtual int RescanJoysticks();
  // The joystick step of a poll: in game mode every device's commands run
  // (and device 0's face buttons feed the chord detector); in user-interface
  // mode device 0's hat and buttons become key events.
  void PollJoysticks();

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
  // Pitch, turn, roll; head tracking is on exactly when pitch is set.
  BaseEvent* m_headFlight[3] = {};
  // Not set by the system before the scripts: a neutral start.
  float m_headFlySensitivity[3] = {1.0f, 1.0f, 1.0f};
  float m_headFlyDeadzone[3] = {0, 0, 0};
  uint8_t m_headFlySuspended = 0;
  // The head-steered pointer's look mode, as the scripts read it back.
  int m_headMouseLookMode = 0;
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
  // Frames polled so far; a tap kept for a later frame waits for the next.
  uint32_t m_polls = 0;
  uint8_t m_demoFlag = 0;
  uint8_t m_touchMode = 0;
  int m_touchDiscDefault = 0;
  TouchRegionList TouchRegions, TrackpadRegions, ForcepadRegions;

 private:
  // The mouse axes and mouse look of one poll, dt ms after the last.
  void PollMouse(int dt);
  // The record of a code in m_binds.
  std::list<BindRecord*>::iterator FindRecord(uint32_t code);
  // Remembers a binding to a command this run does not have, while the
  // bind script loads, so the next save keeps it.
  void NotePending(const char* text, uint32_t code);
  // Drops the remembered bindings of a code the player has bound since.
  void ForgetPending(uint32_t code);

  int m_nextRegionId = 0;
  // The records FindBind answers for ACCELX..ACCELZ, refreshed on each call.
  BindRecord m_sensorBinds[3];
  // The command named "NONE", looked up on first use: codes bound to it
  // count as unbound.
  BaseEvent* m_noneCommand = nullptr;
};

// The value of an action with one-shot consumption and the key ramp; 0 for
// an empty slot or while there is no input manager.
int GetInputValue(int index);
// For a reader that could take the action's value now and does not (no ship
// to fire from, a ship that may not fire yet, a cinematic): a tap no read
// has seen is kept only until the first reader that could take it, so it is
// dropped here and never comes out when reading resumes, however much later.
// A key still held stays held; taps made while no reader ran (a stalled
// frame) still count.
void SkipInputValue(int index);

// The console commands of the bindings (bind, print, load) and of mouse
// look (+MLook, -MLook, MLookToggle), each with the input manager.
void RegisterBindCommands(InputManager* input);
void RegisterMouseLookCommands(InputManager* input);

// Script function SetInputMode(flag): enters or leaves input mode.
int LuaSetInputMode(lua_State* L);
// Script functions GetBindForCommand(name) and GetCommandForBind(code).
int LuaGetBindForCommand(lua_State* L);
int LuaGetCommandForBind(lua_State* L);

// Removes every binding whose press command has that name (any case).
void UnbindCommand(const char* name);

// One code bound to a command, with its key name when it has one.
struct BindMatch {
  const char* keyName;
  uint32_t code;
};
// With a name, starts a search for the codes bound to that command;
// without, goes on with the last one. The next match, or null when there is
// none left. Not reentrant: the answer lives until the next call.
const BindMatch* FindNextBindForCommand(const char* name);

// The touch regions' sensitivity curve from "envelope/joystick.mot", or null.
extern GKEnvelope* TouchSensitivityEnvelope;

// The one input manager while the session lives; null otherwise.
extern InputManager* TheInputManager;

#pragma once
// The joystick driver's interface and its device records. The driver reads
// pads, device objects and position reports from the platform's joystick
// table (platform/joystick.h); it finds devices only when discovery is on
// (config.ini [Kessaran] "joystickdiscovery" 1).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/joystick.h"
#include "platform/module.h"

class BaseEvent;
class GKEnvelope;

// One axis of a device: its id (0-17), the value last reported to its
// command, the command, and whether it is inverted. The base keeps no
// centre, dead zone or saturation.
class JoystickAxis {
 public:
  virtual ~JoystickAxis() = default;
  virtual const char* GetName() { return nullptr; }
  virtual void SetDeadZone(int, int) {}
  virtual bool GetDeadZone(int&, int&) { return false; }
  virtual void SetSaturation(int, int) {}
  virtual bool GetSaturation(int&, int&) { return false; }
  virtual void SetCenter(int) {}
  virtual bool GetCenter(int&) { return false; }
  // The value as the device reported it, before any shaping; the driver's
  // axes do not reshape, so it is the last value.
  virtual int32_t GetRawValue() { return lastValue; }

  int32_t id = 0;
  int32_t lastValue = 0;
  BaseEvent* command = nullptr;
  uint8_t invert = 0;
};

// The driver's axes: they keep their settings so that they are saved as
// read, and do not reshape the values.
class GDJoystickAxis : public JoystickAxis {
 public:
  explicit GDJoystickAxis(int axisId);
  // The control name without "JOY": "X", "RZ", "AXISA" ...
  const char* GetName() override;
  void SetDeadZone(int min, int max) override;
  bool GetDeadZone(int& min, int& max) override;
  void SetSaturation(int min, int max) override;
  bool GetSaturation(int& min, int& max) override;
  void SetCenter(int value) override;
  bool GetCenter(int& value) override;

 private:
  int m_center = 0, m_deadMin = 0, m_deadMax = 0, m_satMin = 0, m_satMax = 0;
  bool m_hasCenter = false, m_hasDeadZone = false, m_hasSaturation = false;
};

struct JoystickButton {
  int32_t state = 0;  // 0 released, else pressed
  BaseEvent* press = nullptr;
  BaseEvent* release = nullptr;
};

struct JoystickHatDirection {
  BaseEvent* press = nullptr;
  BaseEvent* release = nullptr;
};

struct JoystickHat {
  int32_t flags = 0;                   // bit 1 up, 2 right, 4 down, 8 left
  JoystickHatDirection directions[4];  // up, right, down, left
};

inline constexpr int kJoystickAxes = 14;
inline constexpr int kJoystickButtons = 32;
inline constexpr int kJoystickHats = 4;
// The device kind of an XInput pad: its right stick reports on the axis ids
// 3 and 4 into the state's Z and RZ slots.
inline constexpr int kXInputKind = 9;

struct JoystickDevice {
  const char* name = nullptr;
  int32_t enabled = 0;
  int16_t leftCurve = 0, rightCurve = 0;
  JoystickAxis* axes[kJoystickAxes] = {};
  int32_t axisCount = 0;
  int32_t buttonCount = 0;
  JoystickButton buttons[kJoystickButtons];
  int32_t hatCount = 0;
  JoystickHat* hats[kJoystickHats] = {};
  plat::PadState xinputState;
  int32_t xinputUser = 0;
  int32_t winmmId = 0;
  plat::DirectInputDevice* directInput = nullptr;
  int32_t stickMode = 0;
  int32_t kind = 0;
  uint8_t connected = 0;
  GKEnvelope* leftEnvelope = nullptr;
  GKEnvelope* rightEnvelope = nullptr;
};

// One poll's snapshot: axis values by slot, hat direction flags, button
// states.
struct JoystickState {
  int32_t axes[kJoystickAxes] = {};
  int32_t hats[kJoystickHats] = {};
  uint8_t buttons[kJoystickButtons] = {};
};

// The settings form: device 0's enabled flag, then its axes' invert flags.
struct JoystickSettingsEntry {
  const char* name = nullptr;
  const char* choices[2] = {};
  int choiceCount = 0;
  int value = 0;
};
struct JoystickSettingsForm {
  JoystickSettingsEntry entries[1 + kJoystickAxes];
  int count = 0;
};

class GInput {
 public:
  GInput() = default;
  GInput(const GInput&) = delete;
  GInput& operator=(const GInput&) = delete;
  virtual ~GInput() = default;
  // 1 on success.
  virtual int Enumerate() = 0;
  // 1.
  virtual int Release() = 0;
  virtual int GetCount() = 0;
  virtual const char* GetName(int index) = 0;
  virtual JoystickDevice* GetDevice(int index) = 0;
  // Reads a device into state (cleared first; a scratch state when null).
  // Unless quiet, changed controls are stored and their commands run.
  // 1 polled, 0 not (no such device, not connected, not enabled).
  virtual int Poll(JoystickDevice* device, JoystickState* state, bool quiet) = 0;
  virtual void RunControlPanel(JoystickDevice*) {}
  // The key code of a device's button, 0 when it has none.
  virtual int GetButtonKey(JoystickDevice*, int) { return 0; }
  virtual const JoystickSettingsForm* GetSettingsForm() { return nullptr; }
  virtual void SetSettingsForm(const JoystickSettingsForm&) {}
  // Whether the device list changed since the last enumeration.
  virtual bool DeviceChanged() { return false; }
};

class GDInput : public GInput {
 public:
  GDInput();
  ~GDInput() override;

  int Enumerate() override;
  int Release() override;
  int GetCount() override;
  const char* GetName(int index) override;
  JoystickDevice* GetDevice(int index) override;
  int Poll(JoystickDevice* device, JoystickState* state, bool quiet) override;
  void RunControlPanel(JoystickDevice* device) override;
  int GetButtonKey(JoystickDevice* device, int button) override;
  const JoystickSettingsForm* GetSettingsForm() override;
  void SetSettingsForm(const JoystickSettingsForm& form) override;
  bool DeviceChanged() override;

  // The paths of Poll: each fills state and the value of every axis (by the
  // axis's index in the record); 1 read, 0 not.
  int PollXInput(JoystickDevice* device, JoystickState& state, int* values);
  int PollDirectInput(JoystickDevice* device, JoystickState& state, int* values);
  int PollWinmmEx(JoystickDevice* device, JoystickState& state, int* values);
  int PollWinmm(JoystickDevice* device, JoystickState& state, int* values);

 private:
  struct Record;
  void FireCommands(JoystickDevice& device, const JoystickState& state, const int* values, bool withButtons);

  std::vector<std::unique_ptr<Record>> m_devices;
  plat::ModuleHandle m_xinput = nullptr;
  plat::PadGetStateFn m_xinputGetState = nullptr;
  plat::ModuleHandle m_winmm = nullptr;
  plat::JoyGetPosExFn m_joyGetPosEx = nullptr;
  plat::JoyGetPosFn m_joyGetPos = nullptr;
  bool m_discovery = false;
  uint64_t m_generation = 0;
  JoystickSettingsForm m_form;
};

// Direction flags of a hat angle (hundredths of a degree).
int HatFlagsFromAngle(uint32_t angle);
// Writes one error report of a device call to "dinput.log" (and the
// debugger's output).
void LogJoystickError(uint32_t code, int line);

// The one joystick driver of the run.
extern GInput* g_joystick_driver;

#pragma once
// The joystick driver's interface and its device records. The driver itself
// is a stand-in here: it has no device, and enumerating and releasing
// succeed. The joystick driver replaces this header and ginput.cpp in place.
#include <cstdint>

class BaseEvent;
class GKEnvelope;

// One axis of a device: its id (0-17), the value last reported to its
// command, the command, and whether it is inverted.
class JoystickAxis {
 public:
  virtual ~JoystickAxis() = default;
  virtual const char* GetName() { return nullptr; }

  int32_t id = 0;
  int32_t lastValue = 0;
  BaseEvent* command = nullptr;
  uint8_t invert = 0;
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
  int32_t xinputUser = 0;
  int32_t winmmId = 0;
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
  // The key code of a device's button, 0 when it has none.
  virtual int GetButtonKey(JoystickDevice*, int) { return 0; }
  // Whether the device list changed since the last enumeration.
  virtual bool DeviceChanged() { return false; }
};

// The driver of this run: it adds no device.
class GDInput : public GInput {
 public:
  int Enumerate() override;
  int Release() override;
  int GetCount() override { return 0; }
  const char* GetName(int) override { return nullptr; }
  JoystickDevice* GetDevice(int) override { return nullptr; }
  int Poll(JoystickDevice*, JoystickState* state, bool) override {
    if (state) *state = JoystickState{};
    return 0;
  }
};

// The one joystick driver of the run.
extern GInput* g_joystick_driver;

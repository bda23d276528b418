#pragma once
// Joysticks: one table of the process's game controllers, shown through the
// three shapes the game reads them in: a pad read by user index (the module
// "xinput1_4.dll", function "XInputGetState"), a position report by joystick
// id (the module "winmm.dll", functions "joyGetPosEx" and "joyGetPos") and a
// device object with acquire, poll and state calls (DirectInputDevice).
//
// The table has two sources: virtual devices that tests plug, drive and
// unplug, and the Linux joystick API's device nodes, shown as position
// reports (0..65535 per axis, button bits, the first hat pair as an angle).
// Nodes are opened through a replaceable opener, so tests can feed event
// records through a pipe.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// The pad report (its layout is the one the game reads).
struct PadState {
  uint32_t packet = 0;
  uint16_t buttons = 0;
  uint8_t leftTrigger = 0;
  uint8_t rightTrigger = 0;
  int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;
};

// The position report: size 52, positions 0..65535, button bits, the hat
// angle in hundredths of a degree (0xFFFF centred).
struct JoyPositionEx {
  uint32_t size = 52;
  uint32_t flags = 0;
  uint32_t x = 32768, y = 32768, z = 32768, r = 32768, u = 32768, v = 32768;
  uint32_t buttons = 0;
  uint32_t buttonNumber = 0;
  uint32_t pov = 0xFFFF;
  uint32_t reserved1 = 0, reserved2 = 0;
};
static_assert(sizeof(JoyPositionEx) == 52);

struct JoyPosition {
  uint32_t x = 32768, y = 32768, z = 32768;
  uint32_t buttons = 0;
};

// The device object's state: axes -1000..1000, hat angles, button bytes.
struct DirectJoyState {
  int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  int32_t sliders[2] = {};
  uint32_t pov[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  uint8_t buttons[32] = {};
};

// Results.
inline constexpr uint32_t kPadNotConnected = 1167;
inline constexpr uint32_t kJoyUnplugged = 167;
inline constexpr uint32_t kJoyBadParameter = 165;
inline constexpr uint32_t kDeviceOk = 0;
inline constexpr uint32_t kDeviceNotAcquired = 0x8007000C;
inline constexpr uint32_t kDeviceInputLost = 0x8007001E;
inline constexpr uint32_t kDeviceBadParameter = 0x80070057;

using PadGetStateFn = uint32_t (*)(uint32_t user, PadState* state);
using JoyGetPosExFn = uint32_t (*)(uint32_t id, JoyPositionEx* info);
using JoyGetPosFn = uint32_t (*)(uint32_t id, JoyPosition* info);

// A device object of the table (counted: Release drops the caller's
// reference). Results are the codes above.
class DirectInputDevice {
 public:
  virtual ~DirectInputDevice() = default;
  virtual uint32_t Poll() = 0;
  virtual uint32_t Acquire() = 0;
  virtual uint32_t Unacquire() = 0;
  virtual uint32_t GetDeviceState(uint32_t size, void* data) = 0;
  virtual uint32_t RunControlPanel(void* window, uint32_t flags) = 0;
  virtual uint32_t Release() = 0;
};

// How a device presents itself.
enum class JoystickApi { kPosition, kPad, kDevice };

// Caps of what one device may report.
inline constexpr int kMaxJoystickAxes = 14;
inline constexpr int kMaxJoystickButtons = 32;
inline constexpr int kMaxPadButtons = 14;
inline constexpr int kMaxJoystickHats = 4;
inline constexpr int kMaxJoysticks = 16;
inline constexpr int kMaxPads = 4;

// One device as discovery sees it.
struct JoystickInfo {
  std::string name;
  JoystickApi api = JoystickApi::kPosition;
  int kind = 0;
  // The axis ids the device has (0-13), in its own order.
  std::vector<int> axisIds;
  int buttons = 0;
  int hats = 0;
  int positionId = 0;  // the id of the position report
  int padUser = -1;    // the pad's user index, -1 when not a pad
};

// The devices now in the table, by position id.
std::vector<JoystickInfo> ListJoysticks();
// Grows by one whenever a device joins or leaves the table.
uint64_t JoystickTableGeneration();
// The device object of a device-shaped entry (by position id), null when
// there is none; the caller owns one reference.
DirectInputDevice* OpenJoystickDevice(int positionId);

// The three shapes' functions (also reachable through the modules).
uint32_t PadGetState(uint32_t user, PadState* state);
uint32_t JoyGetPosEx(uint32_t id, JoyPositionEx* info);
uint32_t JoyGetPos(uint32_t id, JoyPosition* info);

// Virtual devices. The description's counts are capped as above; a pad's axes are
// its sticks and triggers. -1 when the table (or the pads' users) is full.
struct VirtualJoystickDesc {
  std::string name;
  JoystickApi api = JoystickApi::kPosition;
  int kind = 0;
  std::vector<int> axisIds;
  int buttons = 0;
  int hats = 0;
};
int PlugVirtualJoystick(const VirtualJoystickDesc& desc);
bool UnplugVirtualJoystick(int positionId);
// The state a device reports from now on, in its own shape.
void SetVirtualJoystickState(int positionId, const PadState& state);
void SetVirtualJoystickState(int positionId, const JoyPositionEx& state);
void SetVirtualJoystickState(int positionId, const DirectJoyState& state);
// A scripted failure: the next `times` calls of that kind answer code.
enum class JoystickCall { kPadRead, kPosition, kDevicePoll, kDeviceAcquire, kDeviceState, kCount };
void FailVirtualJoystickCall(int positionId, JoystickCall call, uint32_t code, int times = 1);
// How often a kind of call reached a device.
int VirtualJoystickCallCount(int positionId, JoystickCall call);
// Removes every virtual device and every node, and puts the default node
// opener back.
void ResetJoysticks();

// The Linux joystick API's device nodes.
struct JoystickNode {
  int fd = -1;  // read non-blocking; the table closes it
  std::string name;
  int axes = 0;
  int buttons = 0;
  // The event code of each axis (ABS_X 0, ABS_Y 1, ... ABS_HAT0X 0x10).
  std::vector<uint8_t> axisCodes;
};
class JoystickNodeOpener {
 public:
  virtual ~JoystickNodeOpener() = default;
  // The node paths present now.
  virtual std::vector<std::string> List() = 0;
  // Opens one; false when it cannot be used.
  virtual bool Open(const std::string& path, JoystickNode& node) = 0;
};
// Replaces the opener (null: the one that reads /dev/input/js*); nodes open
// now are closed. The next refresh scans at once.
void SetJoystickNodeOpener(std::unique_ptr<JoystickNodeOpener> opener);
// Looks for nodes that came or went: at most once per second unless forced.
void RefreshJoystickNodes(bool force = false);

}  // namespace plat

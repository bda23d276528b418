// The joystick driver's poll: the pad, device-object and position-report
// paths, and the commands of the controls that changed.
#include <algorithm>
#include <cmath>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "gk/gkenvelope.h"
#include "gk/supervisor/supervisor.h"
#include "include/gkgl.h"

namespace {

// Reads one joystick per call and turns what changed into command calls. Poll clears the state,
// picks one of four readers by the device's kind, its device object and its control counts, and
// passes a successful reading to FireCommands unless quiet. A reader fills two views: values,
// indexed by the axis's place in the device, and state, indexed by slot. The last reported values
// stay in the device's own axes, hats and buttons, so a command runs on a change, not on each
// poll. Pad buttons take another way: PollXInput sends them out as keys itself.
constexpr int kErrorLine = 1681;
constexpr int kLostErrorLine = 1689;

// The pad's buttons: mask and the key they are delivered as.
constexpr struct {
  // Entry j belongs to the device's buttons[j], so reordering the table renumbers the pad's
  // buttons.
  uint16_t mask;
  int32_t key;
} kPadButtons[plat::kMaxPadButtons] = {
    {0x1000, 0x1F60}, {0x2000, 0x1F61}, {0x4000, 0x1F63}, {0x8000, 0x1F64}, {0x0001, 0x1F13},
    {0x0002, 0x1F14}, {0x0004, 0x1F15}, {0x0008, 0x1F16}, {0x0010, 0x1F6C}, {0x0020, 0x1B},
    {0x0040, 0x1F6A}, {0x0080, 0x1F6B}, {0x0100, 0x1F66}, {0x0200, 0x1F67},
};

// The top bit marks a failure, so the sign decides: 0x80004005 is negative and fails, while 0 and
// 1 count as success.
bool Failed(uint32_t result) { return static_cast<int32_t>(result) < 0; }

// Stick passes m in 0..1. The cube softens small deflections (0.5 becomes 0.125); curve 2 without
// an envelope stays linear.
float Shape(float m, int curve, GKEnvelope* envelope) {
  if (curve == 1) return m * m * m;
  if (curve == 2 && envelope) return envelope->Evaluate(m);
  return m;
}

// A stick's deflection past its dead zone, scaled to -1..1 per component.
void Stick(float x, float y, float deadZone, int curve, GKEnvelope* envelope, float& outX, float& outY) {
  const float r = std::sqrt(x * x + y * y);
  outX = outY = 0;
  if (r <= deadZone) return;
  // The dead zone is cut from the length, not from each component, so the direction is kept. With
  // deadZone 7849 a length of 20308 gives 12459 / 24918 = 0.5. The cap at 32767 holds m at 1 in
  // the corners, where the raw length is greater.
  const float m = Shape((std::min(r, 32767.0f) - deadZone) / (32767.0f - deadZone), curve, envelope);
  outX = m * x / r;
  outY = m * y / r;
}

int Signed(int value, const JoystickAxis& axis) { return axis.invert ? -value : value; }

// A position 0..65535 as -1000..999.
int FromPosition(uint32_t position) { return (static_cast<int>(position) - 32768) * 1000 / 32768; }

// A second stick's radial dead zone of the device path.
void RadialDeadZone(int32_t& x, int32_t& y) {
  const double r = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  if (r > 100) {
    // The length is rescaled so that 100 maps to 0 and 1000 to 1000: x = 550 with y = 0 becomes
    // 450 / 900 * 1000 = 500. Longer vectors are cut back to length 1000.
    const double scale = (std::min(r, 1000.0) - 100) / 900 * 1000 / r;
    x = static_cast<int32_t>(x * scale);
    y = static_cast<int32_t>(y * scale);
  } else {
    x = y = 0;
  }
}

}  // namespace

int GDInput::Poll(JoystickDevice* device, JoystickState* state, bool quiet) {
  JoystickState scratch;
  JoystickState& out = state ? *state : scratch;
  out = JoystickState{};
  if (!device || !device->connected || !device->enabled) return 0;
  int values[kJoystickAxes] = {};
  if (device->kind == kXInputKind && m_xinputGetState) {
    if (!PollXInput(device, out, values)) return 0;
    // PollXInput leaves the hats and buttons of the state at zero. Passing true here would make
    // each held button look released and clear the stored state that PollXInput compares against.
    if (!quiet) FireCommands(*device, out, values, false);
    return 1;
  }
  int result;
  // The plain position report has just three positions, so devices with more axes or more than
  // four buttons need the extended one. A device whose object PollDirectInput gave up comes to
  // these two paths on its next poll.
  if (device->directInput) {
    result = PollDirectInput(device, out, values);
  } else if (device->axisCount > 3 || device->buttonCount > 4) {
    result = PollWinmmEx(device, out, values);
  } else {
    result = PollWinmm(device, out, values);
  }
  if (result && !quiet) FireCommands(*device, out, values, true);
  return result;
}

void GDInput::FireCommands(JoystickDevice& device, const JoystickState& state, const int* values, bool withButtons) {
  const CommandArgs noArgs;
  for (int a = 0; a < device.axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device.axes[a];
    // An axis command gets the new value itself, including 0 when the stick returns to its centre.
    if (!axis || axis->lastValue == values[a]) continue;
    axis->lastValue = values[a];
    if (axis->command) axis->command->Invoke(values[a], noArgs);
  }
  if (!withButtons) return;
  for (int h = 0; h < device.hatCount && h < kJoystickHats; ++h) {
    JoystickHat* hat = device.hats[h];
    if (!hat || hat->flags == state.hats[h]) continue;
    // Both flag sets are needed to find the edges. Going from 1 to 3 presses direction 1 alone,
    // since bit 1 was already set; going from 3 to 2 releases direction 0 alone.
    const int before = hat->flags;
    hat->flags = state.hats[h];
    for (int d = 0; d < 4; ++d) {
      const int bit = 1 << d;
      const JoystickHatDirection& direction = hat->directions[d];
      if (!(before & bit) && (hat->flags & bit) && direction.press) direction.press->Invoke(kPressValue, noArgs);
      if ((before & bit) && !(hat->flags & bit) && direction.release) direction.release->Invoke(0, noArgs);
    }
  }
  for (int j = 0; j < device.buttonCount && j < kJoystickButtons; ++j) {
    JoystickButton& button = device.buttons[j];
    // The raw values are compared, not just pressed against released, so a reader should report a
    // held button with the same number on each poll.
    if (button.state == state.buttons[j]) continue;
    button.state = state.buttons[j];
    if (button.state && button.press) button.press->Invoke(kPressValue, noArgs);
    if (!button.state && button.release) button.release->Invoke(0, noArgs);
  }
}

int GDInput::PollXInput(JoystickDevice* device, JoystickState& state, int* values) {
  // A failed read marks the pad as disconnected, and Poll then turns it away at its first check.
  // Enumerate sets the flag again on the records it builds.
  if (m_xinputGetState(static_cast<uint32_t>(device->xinputUser), &device->xinputState) != 0) {
    device->connected = 0;
    return 0;
  }
  const plat::PadState& pad = device->xinputState;
  float lx, ly, rx, ry;
  Stick(pad.thumbLX, pad.thumbLY, 7849.0f, device->leftCurve, device->leftEnvelope, lx, ly);
  Stick(pad.thumbRX, pad.thumbRY, 8689.0f, device->rightCurve, device->rightEnvelope, rx, ry);
  for (int a = 0; a < device->axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device->axes[a];
    if (!axis) continue;
    int slot = -1, value = 0;
    switch (axis->id) {
      case 0:
        slot = 0, value = static_cast<int>(Signed(1, *axis) * lx * 1000.0f);
        break;
      case 1:
        // The pad counts up as positive, while the other readers' Y grows downwards, hence the
        // negative factor here and for id 4.
        slot = 1, value = static_cast<int>(Signed(1, *axis) * ly * -1000.0f);
        break;
      case 3:
        slot = 2, value = static_cast<int>(Signed(1, *axis) * rx * 1000.0f);
        break;
      case 4:
        slot = 5, value = static_cast<int>(Signed(1, *axis) * ry * -1000.0f);
        break;
      case 6:
        // Multiplying before dividing keeps the fraction: 128 gives 501 and 255 gives 1000. A
        // trigger runs from 0 to 1000, or from 0 to -1000 when inverted, never across both signs.
        slot = 6, value = Signed(pad.leftTrigger * 1000 / 255, *axis);
        break;
      case 7:
        slot = 7, value = Signed(pad.rightTrigger * 1000 / 255, *axis);
        break;
      default:
        break;
    }
    values[a] = value;
    if (slot >= 0) state.axes[slot] = value;
  }
  GKGL* driver = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  for (int j = 0; j < device->buttonCount && j < plat::kMaxPadButtons; ++j) {
    // The masked bit itself is the stored state and the callback's pressed value, so it is any
    // non-zero number, not 1. The state is stored even without a driver; such a change is not
    // delivered later.
    const int pressed = pad.buttons & kPadButtons[j].mask;
    if (pressed == device->buttons[j].state) continue;
    device->buttons[j].state = pressed;
    if (driver && driver->m_keyCallback) driver->m_keyCallback(kPadButtons[j].key, pressed, 0, driver->m_keyUser);
  }
  return 1;
}

int GDInput::PollDirectInput(JoystickDevice* device, JoystickState& state, int* values) {
  plat::DirectInputDevice* input = device->directInput;
  uint32_t result = input->Poll();
  // A device not yet acquired gets one acquire and a second poll. Failures up to here are only
  // logged, because GetDeviceState below decides whether there is a reading.
  if (result == plat::kDeviceNotAcquired) {
    const uint32_t acquired = input->Acquire();
    if (Failed(acquired)) {
      LogJoystickError(acquired, kErrorLine);
    } else {
      result = input->Poll();
      if (Failed(result)) LogJoystickError(result, kErrorLine);
    }
  } else if (Failed(result)) {
    LogJoystickError(result, kErrorLine);
  }
  plat::DirectJoyState js;
  result = input->GetDeviceState(sizeof js, &js);
  if (Failed(result)) {
    // A lost device that can be acquired again costs this one poll and keeps its object. Any other
    // failure drops the object.
    if (result == plat::kDeviceInputLost || result == plat::kDeviceNotAcquired) {
      const uint32_t acquired = input->Acquire();
      if (!Failed(acquired)) return 0;
      LogJoystickError(acquired, kLostErrorLine);
    }
    // The record goes on with the position reports.
    input->Unacquire();
    // The pointer must be cleared along with the release: Poll picks the reader by it, and the
    // record's destructor would otherwise release the object again.
    input->Release();
    device->directInput = nullptr;
    return 0;
  }
  if (device->stickMode == 4) {
    // This has to come before byId, which copies the values. Kind 1 has its second stick on z and
    // rz, other kinds on rx and ry.
    RadialDeadZone(js.x, js.y);
    if (device->kind == 1) {
      RadialDeadZone(js.z, js.rz);
    } else {
      RadialDeadZone(js.rx, js.ry);
    }
  }
  const int32_t byId[8] = {js.x, js.y, js.z, js.rx, js.ry, js.rz, js.sliders[0], js.sliders[1]};
  for (int a = 0; a < device->axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device->axes[a];
    if (!axis || axis->id < 0 || axis->id >= kJoystickAxes) continue;
    int value = 0;
    if (axis->id < 8) {
      value = byId[axis->id];
      // These two axes are moved from -1000..1000 to 0..1000, so 0 becomes 500. The inversion
      // follows, giving 0..-1000; done first, it would only swap the two ends.
      if (device->kind == 3 && (axis->id == 2 || axis->id == 5)) value = (value + 1000) / 2;
      value = Signed(value, *axis);
    }
    values[a] = value;
    state.axes[axis->id] = value;
  }
  for (int h = 0; h < device->hatCount && h < kJoystickHats; ++h) state.hats[h] = HatFlagsFromAngle(js.pov[h]);
  for (int j = 0; j < device->buttonCount && j < kJoystickButtons; ++j) state.buttons[j] = js.buttons[j];
  return 1;
}

int GDInput::PollWinmmEx(JoystickDevice* device, JoystickState& state, int* values) {
  // Without the entry point, or when the call fails, Poll answers 0 and FireCommands is skipped,
  // so the stored control values stay as they were.
  if (!m_joyGetPosEx) return 0;
  plat::JoyPositionEx info;
  info.size = 52;
  info.flags = 0xCFF;
  if (m_joyGetPosEx(static_cast<uint32_t>(device->winmmId), &info) != 0) return 0;
  for (int a = 0; a < device->axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device->axes[a];
    if (!axis) continue;
    int value = 0;
    bool read = true;
    switch (axis->id) {
      case 0:
        value = FromPosition(info.x);
        break;
      case 1:
        value = FromPosition(info.y);
        break;
      case 2:
        value = FromPosition(info.z);
        break;
      // The fourth position belongs to id 5, not 3. Ids 3 and 4 have no position in this report
      // and read as 0.
      case 5:
        value = FromPosition(info.r);
        break;
      case 6:
        value = FromPosition(info.u);
        break;
      case 7:
        value = FromPosition(info.v);
        break;
      default:
        read = false;
        break;
    }
    if (read) value = Signed(value, *axis);
    values[a] = value;
    if (axis->id >= 0 && axis->id < kJoystickAxes) state.axes[axis->id] = value;
  }
  // The report carries a single hat angle, so further hats stay at 0.
  if (device->hatCount > 0) state.hats[0] = HatFlagsFromAngle(info.pov);
  for (int j = 0; j < device->buttonCount && j < kJoystickButtons; ++j)
    state.buttons[j] = (info.buttons >> j) & 1 ? 128 : 0;
  return 1;
}

int GDInput::PollWinmm(JoystickDevice* device, JoystickState& state, int* values) {
  if (!m_joyGetPos) return 0;
  plat::JoyPosition info;
  if (m_joyGetPos(static_cast<uint32_t>(device->winmmId), &info) != 0) return 0;
  const uint32_t positions[3] = {info.x, info.y, info.z};
  for (int a = 0; a < device->axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device->axes[a];
    if (!axis) continue;
    // Axes past the third have no position in this report and read as 0; hats are not reported at
    // all.
    const int value = axis->id >= 0 && axis->id < 3 ? Signed(FromPosition(positions[axis->id]), *axis) : 0;
    values[a] = value;
    if (axis->id >= 0 && axis->id < kJoystickAxes) state.axes[axis->id] = value;
  }
  for (int j = 0; j < device->buttonCount && j < kJoystickButtons && j < 32; ++j)
    state.buttons[j] = (info.buttons >> j) & 1 ? 128 : 0;
  return 1;
}

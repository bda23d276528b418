// Compiled on its own: its helpers share names with other files of the folder.
// Pointer input for the game: mouse buttons to their bindings, motion to
// the smoothed mouse-look axes, the mouse-look switch and its commands, and
// head tracking driving the head-flight actions.
#include <algorithm>
#include <cmath>

#include "client/input/inputmanager.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "gk/supervisor/supervisor.h"
#include "gk/widgets/uidispatch.h"
#include "include/gkgl.h"
#include "lua/base/luanumbers.h"

namespace {

// The largest dead zone: (1 - d) stays a divisor.
constexpr float kMaxDeadzone = 0.999f;

// The manager's address travels as the commands' fixed number and is cast back here, so the
// manager must outlive any use of the three commands.
InputManager* Manager(intptr_t fixed) { return reinterpret_cast<InputManager*>(fixed); }

void SetLook(InputManager* input, bool on) {
  input->SetMouseLook(on);
  LogPrintf(g_game_log, "%s", on ? "MouseLook On" : "MouseLook Off");
}

void MLookOn(const CommandArgs&, intptr_t fixed) { SetLook(Manager(fixed), true); }
void MLookOff(const CommandArgs&, intptr_t fixed) { SetLook(Manager(fixed), false); }
void MLookToggle(const CommandArgs&, intptr_t fixed) { SetLook(Manager(fixed), !Manager(fixed)->m_mouseLook); }

}  // namespace

void RegisterMouseLookCommands(InputManager* input) {
  const intptr_t self = reinterpret_cast<intptr_t>(input);
  LinkCommand(new CommandFunc("+MLook", MLookOn, self));
  LinkCommand(new CommandFunc("-MLook", MLookOff, self));
  LinkCommand(new CommandFunc("MLookToggle", MLookToggle, self));
}

int InputManager::HandleMouseButton(int32_t button, float, float, int32_t) {
  // Bit 0 tells press from release and the rest names the button: 3 gives code 0x20000002 with
  // kPressValue, 2 the same code with 0, so both reach one binding.
  const uint32_t code = (static_cast<uint32_t>(button) & 0xFFFEu) | kMouseCode;
  DispatchInputCode(code, (button & 1) ? kPressValue : 0);
  return 1;
}

int InputManager::HandleMouseMove(float dx, float dy, int32_t) {
  const UIScale ui = CurrentUIScale();
  GKGL* driver = g_supervisor ? g_supervisor->CurrentGKGL() : nullptr;
  // The offset is in pixels, so it has to be added before the division below.
  if (driver && driver->GetOption(7)) dx += static_cast<float>(ui.width / 3);
  // Both axes are divided by the height, so equal moves in pixels count the same sideways and up
  // whatever the window's shape.
  dx /= static_cast<float>(ui.height);
  dy /= static_cast<float>(ui.height);
  // With mouse look on, the moves between two polls add up; with it off, the latest move replaces
  // the one before.
  if (m_mouseLook) {
    m_mouseX += dx;
    m_mouseY += dy;
  } else {
    m_mouseX = dx;
    m_mouseY = dy;
  }
  return 1;
}

void InputManager::SetMouseLook(bool on) {
  m_mouseLook = on ? 1 : 0;
  // Clearing the smoothed values along with the raw ones keeps motion from before the switch from
  // turning the view after it.
  m_mouseX = m_smoothX = m_mouseY = m_smoothY = 0;
}

void InputManager::PollMouse(int dt) {
  if (FocusTarget == this) {
    // A clock that went back counts as no time passing.
    const float elapsed = static_cast<float>(std::max(dt, 0));
    float targetX = m_mouseSensitivity * m_mouseX;
    float targetY = m_mouseSensitivity * m_mouseY;
    if (m_invertFlags & 1) targetX = -targetX;
    if (m_invertFlags & 2) targetY = -targetY;
    // The share of the old value that is kept: no time passing gives 1 and nothing moves, 50 ms
    // gives 0.1^0.5, about 0.32, and a very long frame nears 0.1. The added 50 also keeps the
    // divisor above zero.
    const float h = std::pow(0.1f, elapsed / (elapsed + 50.0f));
    // The smoothing only approaches zero by fractions, so a tiny rest is cut off to let the axis
    // really come to a stop.
    if (std::fabs(m_smoothX) < 1e-10f) m_smoothX = 0;
    if (std::fabs(m_smoothY) < 1e-10f) m_smoothY = 0;
    m_smoothX += (targetX - m_smoothX) * (1.0f - h);
    m_smoothY += (targetY - m_smoothY) * (1.0f - h);
    // Saturating: a large sensitivity must not turn a fast move into garbage.
    if (m_mouseXCommand) m_mouseXCommand->Invoke(ClampToInt32(m_smoothX * 2000.0f), m_noArgs);
    if (m_mouseYCommand) m_mouseYCommand->Invoke(ClampToInt32(m_smoothY * 2000.0f), m_noArgs);
    m_mouseAxesActive = 1;
  } else if (m_mouseAxesActive) {
    // Focus has just gone: one zero ends the last axis values, and clearing m_mouseAxesActive
    // keeps it from being sent again on later polls.
    if (m_mouseXCommand) m_mouseXCommand->Invoke(0, m_noArgs);
    if (m_mouseYCommand) m_mouseYCommand->Invoke(0, m_noArgs);
    m_mouseAxesActive = 0;
  }
  // Cleared without focus too, so that moves made meanwhile don't arrive as a jump when focus
  // returns.
  m_mouseX = m_mouseY = 0;
}

void InputManager::EnableHeadFly(bool on) {
  if (on) {
    m_headFlight[kHeadPitch] = FindCommand("HeadFlightPitch");
    m_headFlight[kHeadTurn] = FindCommand("HeadFlightTurn");
    m_headFlight[kHeadRoll] = FindCommand("HeadFlightRoll");
    return;
  }
  // The zeros must go out before the pointers are cleared, or the actions would keep their last
  // values.
  ReleaseHeadFly();
  for (BaseEvent*& action : m_headFlight) action = nullptr;
}

void InputManager::ReleaseHeadFly() {
  for (BaseEvent* action : m_headFlight) {
    if (action) action->Invoke(0, m_noArgs);
  }
}

void InputManager::SetHeadFlySensitivity(float x, float y, float z) {
  m_headFlySensitivity[0] = x;
  m_headFlySensitivity[1] = y;
  m_headFlySensitivity[2] = z;
  GKIniFuncs* ini = TheIniFuncs();
  // The file holds whole hundredths: 1.25 is written as 125.
  ini->WriteInt("HeadFly", "sensitivityX", ClampToInt32(x * 100.0f), "config.ini");
  ini->WriteInt("HeadFly", "sensitivityY", ClampToInt32(y * 100.0f), "config.ini");
  ini->WriteInt("HeadFly", "sensitivityZ", ClampToInt32(z * 100.0f), "config.ini");
}

void InputManager::SetHeadFlyDeadzone(float x, float y, float z) {
  // NaN needs its own test, because std::clamp compares and would pass it through.
  const auto clamp = [](float d) { return std::isnan(d) ? 0.0f : std::clamp(d, 0.0f, kMaxDeadzone); };
  m_headFlyDeadzone[0] = clamp(x);
  m_headFlyDeadzone[1] = clamp(y);
  m_headFlyDeadzone[2] = clamp(z);
  GKIniFuncs* ini = TheIniFuncs();
  // Written in thousandths, 0.25 as 250; the clamp above bounds the value, so a plain cast can't
  // overflow.
  ini->WriteInt("HeadFly", "deadzoneX", static_cast<int>(m_headFlyDeadzone[0] * 1000.0f), "config.ini");
  ini->WriteInt("HeadFly", "deadzoneZ", static_cast<int>(m_headFlyDeadzone[2] * 1000.0f), "config.ini");
}

void InputManager::UpdateHeadFly(const float a[2], const float b[2]) {
  if (FocusTarget != this || !m_headFlight[kHeadPitch] || m_headFlySuspended) return;
  float pitch = 0, turn = 0, roll = 0;
  const float r = std::sqrt(a[0] * a[0] + a[1] * a[1]);
  const float d = m_headFlyDeadzone[0];
  // Pitch and turn share one round dead zone, measured on the length of a. What lies beyond it is
  // stretched back to 0..1, so the action starts from zero at the edge: with d 0.2 and a = (0.6,
  // 0), m is 0.4 / 0.8 = 0.5 and turn gets 0.5. As d is at least 0, r can't be zero in the
  // divisions.
  if (r > d) {
    const float m = (std::min(r, 1.0f) - d) / (1.0f - d);
    pitch = m * a[1] / r;
    turn = m * a[0] / r;
  }
  const float f = std::fabs(b[1]);
  const float e = m_headFlyDeadzone[2];
  // The same stretch on one axis, where b[1] / f gives the sign back: e 0.1 and b[1] -0.55 make
  // -0.5.
  if (f > e) roll = (std::min(f, 1.0f) - e) / (1.0f - e) * b[1] / f;
  // Sent inside the dead zone as well, since the zero is what stops the action when the head comes
  // back to the middle.
  m_headFlight[kHeadPitch]->Invoke(static_cast<int>(pitch * 2000.0f * m_headFlySensitivity[0]), m_noArgs);
  if (m_headFlight[kHeadTurn])
    m_headFlight[kHeadTurn]->Invoke(static_cast<int>(turn * 2000.0f * m_headFlySensitivity[1]), m_noArgs);
  if (m_headFlight[kHeadRoll])
    m_headFlight[kHeadRoll]->Invoke(static_cast<int>(roll * 2000.0f * m_headFlySensitivity[2]), m_noArgs);
}

/*
 * Keeps the commands bound to joystick buttons, hats and axes in the device records and moves them
 * to and from the settings file. A code carries a device and a control number, which the
 * Find...Record functions turn into the record that binding and unbinding change. Loading fills
 * the records from profile, settings and script, saving writes them back, and RescanJoysticks does
 * both around a new enumeration so that bindings outlast a device change. PollJoysticks polls the
 * devices for the game, or turns the first one into key events for the user interface.
 */
#include "client/input/joystickcontrols.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "client/base/commandfile.h"
#include "client/base/luaevents.h"
#include "client/base/sessioncvars.h"
#include "client/input/bindingreport.h"
#include "client/input/ginput.h"
#include "client/input/inputcodes.h"
#include "client/input/inputdispatch.h"
#include "client/input/inputmanager.h"
#include "gk/gamelog.h"
#include "gk/inifile.h"
#include "platform/cnames.h"

namespace {

// Bits 12 to 15 give the device: 0x40002005 is device 2, control 5. Codes of another class find
// nothing.
JoystickDevice* DeviceOf(uint32_t code) {
  GInput* driver = g_joystick_driver;
  if ((code & 0xF0000000u) != kJoystickCode || !driver || driver->GetCount() <= 0) return nullptr;
  return driver->GetDevice(static_cast<int>((code >> 12) & 15));
}

// Stops at the first null device. fn cannot end the walk early, so a search has to remember that
// it is done.
template <typename Fn>
void ForEachDevice(Fn fn) {
  GInput* driver = g_joystick_driver;
  if (!driver) return;
  for (int i = 0; i < driver->GetCount(); ++i) {
    JoystickDevice* device = driver->GetDevice(i);
    if (!device) break;
    fn(i, *device);
  }
}

bool Named(const BaseEvent* command, const char* name) {
  return command && command->name && plat::CEqualNoCase(command->name, name);
}

}  // namespace

// Controls 100 to 107 are axis ids 0 to 7, and 112 to 121 are ids 8 to 17; the gap belongs to the
// hats. So 0x40000070, control 112, is id 8. The id is searched for, because an axis need not sit
// at the index of its id.
JoystickAxis* FindAxisRecord(uint32_t code) {
  JoystickDevice* device = DeviceOf(code);
  const uint32_t control = code & 0xFFF;
  int id = -1;
  if (control >= 100 && control <= 107) id = static_cast<int>(control - 100);
  if (control >= 112 && control <= 121) id = static_cast<int>(control - 112 + 8);
  if (!device || id < 0) return nullptr;
  for (int i = 0; i < device->axisCount && i < kJoystickAxes; ++i) {
    if (device->axes[i] && device->axes[i]->id == id) return device->axes[i];
  }
  return nullptr;
}

// The low byte picks the direction and bits 8 to 11 the hat: 0x4000016D is hat 1, direction 109 -
// 108 = 1, right.
JoystickHatDirection* FindHatRecord(uint32_t code) {
  JoystickDevice* device = DeviceOf(code);
  const uint32_t control = code & 0xFF;
  const int hat = static_cast<int>((code >> 8) & 15);
  if (!device || control < 108 || control > 111 || hat >= device->hatCount || hat >= kJoystickHats ||
      !device->hats[hat])
    return nullptr;
  return &device->hats[hat]->directions[control - 108];
}

JoystickButton* FindButtonRecord(uint32_t code) {
  JoystickDevice* device = DeviceOf(code);
  const int button = static_cast<int>(code & 0xFFF);
  if (!device || button >= 100 || button >= device->buttonCount || button >= kJoystickButtons) return nullptr;
  return &device->buttons[button];
}

// fn gets the slots themselves and may change them. An axis has no release command, so fn must
// expect a null second argument.
void ForEachJoystickBinding(const std::function<void(BaseEvent*&, BaseEvent**)>& fn) {
  ForEachDevice([&](int, JoystickDevice& device) {
    for (int j = 0; j < device.buttonCount && j < kJoystickButtons; ++j) {
      fn(device.buttons[j].press, &device.buttons[j].release);
    }
    for (int h = 0; h < device.hatCount && h < kJoystickHats; ++h) {
      if (!device.hats[h]) continue;
      for (JoystickHatDirection& direction : device.hats[h]->directions) fn(direction.press, &direction.release);
    }
    for (int a = 0; a < device.axisCount && a < kJoystickAxes; ++a) {
      if (device.axes[a]) fn(device.axes[a]->command, nullptr);
    }
  });
}

// The control ranges do not overlap, so at most one lookup succeeds. Unlike BindJoystick this
// sends no 0 to the old command, so an action held at that moment keeps its value.
void UnbindJoystickControl(uint32_t code) {
  if (JoystickButton* button = FindButtonRecord(code)) {
    button->press = button->release = nullptr;
  } else if (JoystickHatDirection* direction = FindHatRecord(code)) {
    direction->press = direction->release = nullptr;
  } else if (JoystickAxis* axis = FindAxisRecord(code)) {
    axis->command = nullptr;
  }
}

// skip is the number of matches to pass over, so a caller raising it from 0 gets them one by one.
// With the command on button 3 of device 0 and on up of device 1's first hat, skip 0 gives
// 0x40000003 and skip 1 gives 0x4000106C. Axes are not searched, and code is left alone when
// nothing is found.
bool FindJoystickBindForCommand(const char* name, int skip, uint32_t& code) {
  int seen = 0;
  bool found = false;
  // Up, down, left, right: the hat slots are kept up, right, down, left.
  const int order[4] = {0, 2, 3, 1};
  ForEachDevice([&](int i, JoystickDevice& device) {
    const uint32_t base = kJoystickCode | static_cast<uint32_t>(i) << 12;
    for (int j = 0; j < device.buttonCount && j < kJoystickButtons && !found; ++j) {
      if (Named(device.buttons[j].press, name) && seen++ == skip) {
        code = base | static_cast<uint32_t>(j);
        found = true;
      }
    }
    for (int h = 0; h < device.hatCount && h < kJoystickHats && !found; ++h) {
      if (!device.hats[h]) continue;
      for (int d : order) {
        if (Named(device.hats[h]->directions[d].press, name) && seen++ == skip) {
          code = base | static_cast<uint32_t>(h) << 8 | static_cast<uint32_t>(108 + d);
          found = true;
          break;
        }
      }
    }
  });
  return found;
}

namespace {

constexpr const char* kProfilesFile = "dat/joyprofiles.ini";
constexpr const char* kGamepadName = "XInput Gamepad Controller";
// Read buffers of the settings' strings hold this many characters.
constexpr unsigned kTextSize = 256;

void InvokeIfSet(BaseEvent* command, int value) {
  static const CommandArgs kNoArgs;
  if (command) command->Invoke(value, kNoArgs);
}

// The per-axis key stems by axis id ("x" + "axisinvert" ...).
const char* const kAxisStems[18] = {"x", "y", "z", "Rx", "Ry", "Rz", "Ru", "Rv", "A",
                                    "B", "C", "D", "E",  "F",  "G",  "H",  "I",  "J"};
// Indexed by axis id, like kAxisStems. Saving uses these as keys while loading asks for the names
// in JoystickControlTable, so the spellings have to agree.
const char* const kAxisControls[18] = {"JOYX",     "JOYY",     "JOYZ",     "JOYRX",    "JOYRY",    "JOYRZ",
                                       "JOYRU",    "JOYRV",    "JOYAXISA", "JOYAXISB", "JOYAXISC", "JOYAXISD",
                                       "JOYAXISE", "JOYAXISF", "JOYAXISG", "JOYAXISH", "JOYAXISI", "JOYAXISJ"};

// id must be 0 to 17, which the callers check first: 3 with "deadzone" gives "Rxaxisdeadzone".
std::string AxisKey(int id, const char* what) { return std::string(kAxisStems[id]) + "axis" + what; }

// A value of the profiles, overridden by the settings file.
int ProfileInt(GKIniFuncs& ini, const char* section, const char* key, int fallback, const char* file) {
  // The profile's value becomes the fallback of the second read: a profile of 15 without a setting
  // gives 15, and a setting of 20 wins over it.
  const int profile = ini.GetInt(section, key, fallback, kProfilesFile);
  return ini.GetInt(section, key, profile, file);
}

std::string ProfileString(GKIniFuncs& ini, const char* section, const char* key, const char* fallback,
                          const char* file) {
  char profile[kTextSize] = {};
  ini.GetString(section, key, fallback, profile, sizeof profile, kProfilesFile);
  char value[kTextSize] = {};
  ini.GetString(section, key, profile, value, sizeof value, file);
  return value;
}

bool DefaultInvert(const JoystickDevice& device, int id) { return device.axisCount >= 4 && id >= 1 && id <= 3; }

// The order decides who wins: the controls' own entries are bound first and the section's script
// runs last, so a bind in the script replaces them. Every control in the table is bound anew, and
// an empty text removes what was there.
void LoadDeviceSection(GKIniFuncs& ini, InputManager& input, int index, JoystickDevice& device, const char* file) {
  const char* section = device.name ? device.name : "";
  device.enabled = ini.GetInt(section, "enabled", device.enabled, file);
  for (int a = 0; a < device.axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device.axes[a];
    if (!axis || axis->id < 0 || axis->id >= 18) continue;
    const int id = axis->id;
    axis->invert = ProfileInt(ini, section, AxisKey(id, "invert").c_str(), DefaultInvert(device, id), file) != 0;
    axis->SetCenter(ProfileInt(ini, section, AxisKey(id, "center").c_str(), 0, file));
    // The minimum sides come from the settings alone.
    const int deadMax = ProfileInt(ini, section, AxisKey(id, "deadzone").c_str(), 10, file);
    // The lower side mirrors the upper unless it is set: a dead zone of 10 gives -10 to 10, and
    // with a mindeadzone of -5 it is -5 to 10. Saturation works alike, -95 to 95 when nothing is
    // set.
    const int deadMin = ini.GetInt(section, AxisKey(id, "mindeadzone").c_str(), -deadMax, file);
    axis->SetDeadZone(deadMin, deadMax);
    const int satMax = ProfileInt(ini, section, AxisKey(id, "saturation").c_str(), 95, file);
    const int satMin = ini.GetInt(section, AxisKey(id, "minsaturation").c_str(), -satMax, file);
    axis->SetSaturation(satMin, satMax);
  }
  const bool gamepad = device.name && std::strstr(device.name, kGamepadName);
  const uint32_t deviceBits = static_cast<uint32_t>(index) << 12;
  for (const JoystickControl& control : JoystickControlTable) {
    // The subtraction is unsigned, so this holds for controls 0 to 30 and a code below
    // kJoystickCode wraps to a large number and fails.
    const bool button = control.code - kJoystickCode < 31;
    // A gamepad's buttons get no default command here; ApplyGamepadKeyDefaults binds key codes for
    // it instead.
    const char* fallback = gamepad && button ? "" : (device.axisCount < 4 ? control.fewAxes : control.manyAxes);
    const std::string text = ProfileString(ini, section, control.name, fallback, file);
    input.Bind(control.code | deviceBits, text.c_str());
  }
  const std::string binds = ProfileString(ini, section, "binds", "", file);
  // A leading '-' means no script, which is what SaveDeviceSection's "-" relies on.
  if (!binds.empty() && binds[0] != '-') ExecCommandFile(binds.c_str());
}

// Only press commands are written, because BindJoystick works out the release again on loading. A
// control without a command is written as empty text rather than left out, which marks it as
// unbound.
void SaveDeviceSection(GKIniFuncs& ini, JoystickDevice& device) {
  const char* section = device.name ? device.name : "";
  ini.WriteInt(section, "enabled", device.enabled, kSettingsFile);
  // A saved section stops the profile's script from running again.
  ini.WriteString(section, "binds", "-", kSettingsFile);
  for (int a = 0; a < device.axisCount && a < kJoystickAxes; ++a) {
    JoystickAxis* axis = device.axes[a];
    if (!axis || axis->id < 0 || axis->id >= 18) continue;
    const int id = axis->id;
    ini.WriteString(section, kAxisControls[id], NameOr(axis->command, ""), kSettingsFile);
    ini.WriteInt(section, AxisKey(id, "invert").c_str(), axis->invert ? 1 : 0, kSettingsFile);
    int a1 = 0, a2 = 0;
    if (axis->GetCenter(a1)) ini.WriteInt(section, AxisKey(id, "center").c_str(), a1, kSettingsFile);
    if (axis->GetDeadZone(a1, a2)) {
      ini.WriteInt(section, AxisKey(id, "mindeadzone").c_str(), a1, kSettingsFile);
      ini.WriteInt(section, AxisKey(id, "deadzone").c_str(), a2, kSettingsFile);
    }
    if (axis->GetSaturation(a1, a2)) {
      ini.WriteInt(section, AxisKey(id, "minsaturation").c_str(), a1, kSettingsFile);
      ini.WriteInt(section, AxisKey(id, "saturation").c_str(), a2, kSettingsFile);
    }
  }
  char key[32];
  for (int j = 0; j < device.buttonCount && j < kJoystickButtons; ++j) {
    std::snprintf(key, sizeof key, "JOYBUTTON%d", j);
    ini.WriteString(section, key, NameOr(device.buttons[j].press, ""), kSettingsFile);
  }
  // In the order of the directions array, so slot 1 of hat 0 is saved as "JOYPOV0RIGHT".
  static const char* const kDirections[4] = {"UP", "RIGHT", "DOWN", "LEFT"};
  for (int h = 0; h < device.hatCount && h < kJoystickHats; ++h) {
    if (!device.hats[h]) continue;
    for (int d = 0; d < 4; ++d) {
      std::snprintf(key, sizeof key, "JOYPOV%d%s", h, kDirections[d]);
      ini.WriteString(section, key, NameOr(device.hats[h]->directions[d].press, ""), kSettingsFile);
    }
  }
}

// The gamepad keys' bindings for codes the player left unbound.
void ApplyGamepadKeyDefaults() {
  InputManager* input = TheInputManager;
  if (!input) return;
  // Rows are tried in order and a code that has a binding is passed over, so the second row for
  // 0x10001F60 counts only when the first left the code unbound.
  const struct {
    uint32_t code;
    const char* command;
  } defaults[] = {{0x10001F13, "+StrafeUp"},      {0x10001F14, "+StrafeDown"}, {0x10001F15, "RadarNextNearestEnemy"},
                  {0x10001F16, "RadarNextFront"}, {0x10001F6A, "+Turbo"},      {0x10001F6B, "+Brakes"},
                  {0x10001F66, "+Shoot2"},        {0x10001F67, "+Shoot1"},     {0x10001F6C, "+zoom"},
                  {0x10001F60, "FlyModeToggle"},  {0x10001F61, "Activate"},    {0x10001F63, "missionchat"},
                  {0x10001F64, "say_channel"},    {0x10001F60, "+Shoot2"}};
  for (const auto& entry : defaults) {
    // A code the bind script gave a command this run lacks is bound all the same.
    if (!input->FindBind(entry.code) && !input->HasPending(entry.code)) input->Bind(entry.code, entry.command);
  }
}

}  // namespace

// With no driver or no joystick it answers 1 and does nothing, so a script naming joystick
// controls does not fail for want of one. Otherwise the control number picks the branch. In each,
// null text only reports, and a change first sends 0 to the old commands, so that an action held
// at that moment does not stay on.
int InputManager::BindJoystick(uint32_t code, const char* text) {
  GInput* driver = g_joystick_driver;
  if (!driver || driver->GetCount() == 0) return 1;
  if (!driver->GetDevice(static_cast<int>((code >> 12) & 15))) return 0;
  const uint32_t control = code & 0xFFF;
  const uint32_t low = code & 0xFF;
  // Tested on the low byte, because the hat number sits above it: up on hat 1 is control 0x16C,
  // which the full number would place past the buttons and axes.
  if (low >= 108 && low <= 111) {
    JoystickHatDirection* slot = FindHatRecord(code);
    if (!slot) return 0;
    if (!text) {
      ReportBinding(slot->press);
      return 1;
    }
    InvokeIfSet(slot->press, 0);
    InvokeIfSet(slot->release, 0);
    if (!*text) {
      slot->press = slot->release = nullptr;
      return 1;
    }
    slot->press = FindCommand(text);
    if (slot->press) {
      slot->release = ReleaseCommandFor(slot->press);
    } else {
      LogPrintf(g_game_log, "bind: no such command '%s'", LogName(text).c_str());
      NotePending(text, code);
    }
    return 1;
  }
  if (control < 100) {
    JoystickButton* button = FindButtonRecord(code);
    if (!button) return 0;
    if (!text) {
      ReportBinding(button->press);
      return 1;
    }
    InvokeIfSet(button->press, 0);
    InvokeIfSet(button->release, 0);
    if (!*text) {
      button->press = button->release = nullptr;
      return 1;
    }
    // Looked up before anything is stored, so an unknown name leaves the button's commands as they
    // are. The answer is still 1; the name is logged and handed to NotePending.
    BaseEvent* press = FindCommand(text);
    if (press) {
      button->press = press;
      button->release = ReleaseCommandFor(press);
    } else {
      LogPrintf(g_game_log, "bind: no such command '%s'", LogName(text).c_str());
      NotePending(text, code);
    }
    return 1;
  }
  if ((control >= 100 && control <= 107) || (control >= 112 && control <= 121)) {
    JoystickAxis* axis = FindAxisRecord(code);
    if (!axis) return 0;
    const int last = axis->lastValue;
    // The next poll reports the axis again.
    axis->lastValue = last + 1;
    if (!text) {
      ReportBinding(axis->command);
      return 1;
    }
    InvokeIfSet(axis->command, 0);
    if (!*text) {
      axis->command = nullptr;
      return 1;
    }
    BaseEvent* command = FindCommand(text);
    if (command) {
      axis->command = command;
      // A stick held off centre acts through its new command at once, without having to move
      // first.
      InvokeIfSet(command, last);
    } else {
      LogPrintf(g_game_log, "bind: no such command '%s'", LogName(text).c_str());
      NotePending(text, code);
    }
    return 1;
  }
  return 0;
}

// Without the settings functions or a file the sections are skipped, but the gamepad key defaults
// are still applied. They come last because they fill only codes that are still unbound, including
// by a section's script.
void LoadJoystickSections(const char* file) {
  InputManager* input = TheInputManager;
  GKIniFuncs* ini = TheIniFuncs();
  if (input && ini && file) {
    ForEachDevice([&](int i, JoystickDevice& device) { LoadDeviceSection(*ini, *input, i, device, file); });
  }
  ApplyGamepadKeyDefaults();
}

void SaveJoystickSections() {
  GKIniFuncs* ini = TheIniFuncs();
  if (!ini) return;
  ForEachDevice([&](int, JoystickDevice& device) { SaveDeviceSection(*ini, device); });
}

// The bindings are saved from the old records before Release and loaded into the new ones after
// Enumerate; any other order would lose them. Going from one device to two returns 1, while one
// swapped for another returns 0.
int InputManager::RescanJoysticks() {
  GInput* driver = g_joystick_driver;
  if (!driver) return 0;
  const int before = driver->GetCount();
  SaveJoystickSections();
  driver->Release();
  driver->Enumerate();
  LoadJoystickSections(kSettingsFile);
  return driver->GetCount() - before;
}

void InputManager::PollJoysticks() {
  GInput* driver = g_joystick_driver;
  if (!driver || driver->GetCount() <= 0) return;
  // The game gets the gamepad when its use in the user interface is off, or when this manager has
  // the focus and the virtual pointer is hidden.
  const bool gameMode = g_cvars.useGamepadInUI == 0 || (FocusTarget == this && !VirtualPointerActive());
  JoystickState scratch;
  if (gameMode) {
    for (int i = 0; i < driver->GetCount(); ++i) {
      JoystickDevice* device = driver->GetDevice(i);
      if (!device) break;
      driver->Poll(device, &scratch, false);
      if (i != 0) continue;
      for (int j = 0; j < device->buttonCount && j < kJoystickButtons; ++j) {
        // These four keys go out with bit 0x1000 added, as the key table knows them: 0xF60 becomes
        // 0x1F60, "JoyButtonA". Their state is passed on in each poll, changed or not, and for
        // device 0 alone.
        const int key = driver->GetButtonKey(device, j);
        if (key == 0xF63 || key == 0xF64 || key == 0xF60 || key == 0xF61)
          DispatchGamepadChord(key | 0x1000, scratch.buttons[j] != 0);
      }
    }
    return;
  }
  JoystickDevice* first = driver->GetDevice(0);
  if (first) {
    JoystickState now;
    driver->Poll(first, &now, true);
    if (first->hatCount > 0) {
      // In bit order up, right, down, left. A hat going from 1 to 3 differs only in the bit of
      // value 2, so a press of 0x1F16 is sent and the held up key is not repeated.
      static const int32_t kHatKeys[4] = {0x1F13, 0x1F16, 0x1F14, 0x1F15};
      for (int d = 0; d < 4; ++d) {
        const int bit = 1 << d;
        if ((now.hats[0] & bit) != (m_joyState.hats[0] & bit))
          SessionKeyCallback(kHatKeys[d], (now.hats[0] & bit) ? 1 : 0, 0, nullptr);
      }
    }
    for (int j = 0; j < first->buttonCount && j < kJoystickButtons; ++j) {
      if (now.buttons[j] == m_joyState.buttons[j]) continue;
      const int key = driver->GetButtonKey(first, j);
      if (key == 0) continue;
      // 27 is Escape, an ordinary key code, and goes out as it is; other keys get the 0x1000 bit.
      SessionKeyCallback(key == 27 ? 27 : (key | 0x1000), now.buttons[j] != 0 ? 1 : 0, 0, nullptr);
    }
    // Stored after the comparisons, as the base for the next poll; a button held down therefore
    // sends one press and later one release.
    m_joyState = now;
  }
  // The further devices are polled as in game mode; nothing of them becomes a key event.
  for (int i = 1; i < driver->GetCount(); ++i) {
    JoystickDevice* device = driver->GetDevice(i);
    if (!device) break;
    driver->Poll(device, &scratch, false);
  }
}

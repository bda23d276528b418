/*
 * Resolves joystick codes to the button, hat direction or axis record they stand for, and walks,
 * searches and clears the commands kept in those records. Bits 12 to 15 of a code give the device
 * and the low bits the control: below 100 a button, 108 to 111 a hat direction with the hat's
 * number in bits 8 to 11, the rest of 100 to 121 an axis. The records sit in the driver's devices,
 * so without a driver the finders answer null and the walks do nothing. Loading the sections also
 * gives gamepad key codes their defaults through the input manager.
 */
#include "client/joystickcontrols.h"

#include <strings.h>

#include "client/ginput.h"
#include "client/inputmanager.h"
#include "gk/standins.h"

namespace {

JoystickDevice* DeviceOf(uint32_t code) {
  GInput* driver = g_joystick_driver;
  if ((code & 0xF0000000u) != kJoystickCode || !driver || driver->GetCount() <= 0) return nullptr;
  // For example, 0x40002005 is device 2, control 5.
  return driver->GetDevice(static_cast<int>((code >> 12) & 15));
}

template <typename Fn>
void ForEachDevice(Fn fn) {
  GInput* driver = g_joystick_driver;
  if (!driver) return;
  for (int i = 0; i < driver->GetCount(); ++i) {
    JoystickDevice* device = driver->GetDevice(i);
    // The walk ends at the first missing device rather than skipping it.
    if (!device) break;
    fn(i, *device);
  }
}

bool Named(const BaseEvent* command, const char* name) {
  return command && command->name && strcasecmp(command->name, name) == 0;
}

}  // namespace

JoystickAxis* FindAxisRecord(uint32_t code) {
  JoystickDevice* device = DeviceOf(code);
  const uint32_t control = code & 0xFFF;
  int id = -1;
  if (control >= 100 && control <= 107) id = static_cast<int>(control - 100);
  // Axis ids run on across the gap that the hat directions take: 107 is id 7, 112 is id 8 and 115
  // is id 11.
  if (control >= 112 && control <= 121) id = static_cast<int>(control - 112 + 8);
  if (!device || id < 0) return nullptr;
  for (int i = 0; i < device->axisCount && i < kJoystickAxes; ++i) {
    // Matched by the stored id, so an axis needn't sit in the slot of that number.
    if (device->axes[i] && device->axes[i]->id == id) return device->axes[i];
  }
  return nullptr;
}

JoystickHatDirection* FindHatRecord(uint32_t code) {
  JoystickDevice* device = DeviceOf(code);
  // For 0x4000016E the low byte is 110 and the next four bits 1: hat 1, direction slot 2, which is
  // down.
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
  // The limit of 100 keeps axis and hat codes from being read as buttons on a device that has more
  // than that.
  if (!device || button >= 100 || button >= device->buttonCount || button >= kJoystickButtons) return nullptr;
  return &device->buttons[button];
}

// The callback gets the slots themselves and may rewrite them; an axis has one command, so its
// release pointer is null and must be tested.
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

void UnbindJoystickControl(uint32_t code) {
  // The three code ranges don't overlap, so at most one finder answers; a code for a control that
  // isn't there changes nothing.
  if (JoystickButton* button = FindButtonRecord(code)) {
    button->press = button->release = nullptr;
  } else if (JoystickHatDirection* direction = FindHatRecord(code)) {
    direction->press = direction->release = nullptr;
  } else if (JoystickAxis* axis = FindAxisRecord(code)) {
    axis->command = nullptr;
  }
}

// Searches buttons and hats but not axes, and leaves the code untouched when it answers false.
bool FindJoystickBindForCommand(const char* name, int skip, uint32_t& code) {
  int seen = 0;
  bool found = false;
  // Up, down, left, right: the hat slots are kept up, right, down, left.
  const int order[4] = {0, 2, 3, 1};
  ForEachDevice([&](int i, JoystickDevice& device) {
    const uint32_t base = kJoystickCode | static_cast<uint32_t>(i) << 12;
    for (int j = 0; j < device.buttonCount && j < kJoystickButtons && !found; ++j) {
      // The count rises only on a matching name, so skip 0 takes the first match and skip 1 the
      // second. Once found is set, the loop conditions keep later hats and devices from
      // overwriting the code.
      if (Named(device.buttons[j].press, name) && seen++ == skip) {
        code = base | static_cast<uint32_t>(j);
        found = true;
      }
    }
    for (int h = 0; h < device.hatCount && h < kJoystickHats && !found; ++h) {
      if (!device.hats[h]) continue;
      for (int d : order) {
        if (Named(device.hats[h]->directions[d].press, name) && seen++ == skip) {
          // Uses the slot number, not the place in the search order, so that FindHatRecord leads
          // back to the same direction: left is slot 3, control 111.
          code = base | static_cast<uint32_t>(h) << 8 | static_cast<uint32_t>(108 + d);
          found = true;
          break;
        }
      }
    }
  });
  return found;
}

int InputManager::BindJoystick(uint32_t, const char*) {
  NoteStandInCall("InputManager::BindJoystick");
  return 1;
}

namespace {

// The gamepad keys' bindings for codes the player left unbound.
void ApplyGamepadKeyDefaults() {
  InputManager* input = TheInputManager;
  // The defaults are dropped, not kept for later, so the input manager has to be published before
  // LoadJoystickSections runs.
  if (!input) return;
  const struct {
    uint32_t code;
    const char* command;
  } defaults[] = {{0x10001F13, "+StrafeUp"},      {0x10001F14, "+StrafeDown"}, {0x10001F15, "RadarNextNearestEnemy"},
                  {0x10001F16, "RadarNextFront"}, {0x10001F6A, "+Turbo"},      {0x10001F6B, "+Brakes"},
                  {0x10001F66, "+Shoot2"},        {0x10001F67, "+Shoot1"},     {0x10001F6C, "+zoom"},
                  {0x10001F60, "FlyModeToggle"},  {0x10001F61, "Activate"},    {0x10001F63, "missionchat"},
                  {0x10001F64, "say_channel"},    {0x10001F60, "+Shoot2"}};
  for (const auto& entry : defaults) {
    // Only codes without a binding are filled, so the player's bindings have to be in place first
    // to be respected.
    if (!input->FindBind(entry.code)) input->Bind(entry.code, entry.command);
  }
}

}  // namespace

void LoadJoystickSections(const char*) {
  NoteStandInCall("LoadJoystickSections");
  ApplyGamepadKeyDefaults();
}
void SaveJoystickSections() { NoteStandInCall("SaveJoystickSections"); }

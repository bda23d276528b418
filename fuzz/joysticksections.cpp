// A joystick's sections of the settings file and of the profiles, read for
// two devices (a stick with every kind of control and a gamepad) as a
// rescan reads them, with the input manager's commands and a few others.
#include <memory>
#include <string>

#include "client/base/commands.h"
#include "client/input/ginput.h"
#include "client/input/inputmanager.h"
#include "client/input/joystickcontrols.h"
#include "fuzz/support/fuzzsupport.h"
#include "fuzz/support/twopadinput.h"

namespace {

constexpr char kFile[] = "fuzz.ini";

void Nothing(const CommandArgs&, intptr_t) {}

// Two fixed devices in place of discovery.
class FixedDevices : public kesfuzz::TwoPadInput {
 public:
  FixedDevices() {
    const int ids[kJoystickAxes] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16, 17};
    for (int d = 0; d < 2; ++d) {
      JoystickDevice& device = m_devices[d];
      device.name = d == 0 ? "Fuzz Stick" : "XInput Gamepad Controller";
      device.enabled = 1;
      device.connected = 1;
      device.axisCount = d == 0 ? kJoystickAxes : 3;
      for (int a = 0; a < device.axisCount; ++a) {
        m_axes[d][a] = std::make_unique<GDJoystickAxis>(ids[a]);
        device.axes[a] = m_axes[d][a].get();
      }
      device.buttonCount = d == 0 ? kJoystickButtons : 14;
      device.hatCount = d == 0 ? kJoystickHats : 0;
      for (int h = 0; h < device.hatCount; ++h) device.hats[h] = &m_hats[h];
    }
  }

 private:
  std::unique_ptr<GDJoystickAxis> m_axes[2][kJoystickAxes];
  JoystickHat m_hats[kJoystickHats];
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kesfuzz::Init(argc, argv);
  return 0;
}

// Input: the profiles behind a 16-bit length, then the settings file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kesfuzz::Input in(data, size);
  const std::string_view profiles = in.Piece();
  const std::string_view settings = in.Rest();
  if (!kesfuzz::WriteDiskFile(kFile, kesfuzz::Bytes(settings), settings.size())) return 0;
  DeleteCommandList();
  CommandDepth = 0;
  CommandQuietMode = 0;
  for (const char* name : {"Turn", "Quit", "-Shoot1", "Marker"}) LinkCommand(new CommandFunc(name, Nothing, 0));
  FixedDevices devices;
  GInput* saved = g_joystick_driver;
  g_joystick_driver = &devices;
  {
    InputManager input;
    input.Init();
    kesfuzz::MemoryFile file("dat/joyprofiles.ini", kesfuzz::Bytes(profiles), profiles.size());
    LoadJoystickSections(kFile);
    // Every control once pressed and released, and every binding cleared.
    for (int d = 0; d < 2; ++d) {
      JoystickDevice& device = *devices.GetDevice(d);
      for (int j = 0; j < device.buttonCount; ++j) {
        if (device.buttons[j].press) device.buttons[j].press->Invoke(kPressValue, input.m_noArgs);
        if (device.buttons[j].release) device.buttons[j].release->Invoke(0, input.m_noArgs);
      }
    }
    input.ClearAllBinds();
  }
  g_joystick_driver = saved;
  DeleteCommandList();
  return 0;
}

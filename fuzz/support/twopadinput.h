#pragma once
// A joystick driver with two device records that the fuzz targets fill as
// they need: the list plumbing every fake driver repeats. Polling reads
// nothing unless a target overrides it.
#include "client/input/ginput.h"

namespace kesfuzz {

class TwoPadInput : public GInput {
 public:
  int Enumerate() override { return 1; }
  int Release() override { return 1; }
  int GetCount() override { return kDevices; }
  const char* GetName(int index) override { return GetDevice(index) ? GetDevice(index)->name : nullptr; }
  JoystickDevice* GetDevice(int index) override { return index >= 0 && index < kDevices ? &m_devices[index] : nullptr; }
  int Poll(JoystickDevice*, JoystickState*, bool) override { return 0; }

 protected:
  static constexpr int kDevices = 2;
  JoystickDevice m_devices[kDevices];
};

}  // namespace kesfuzz

#pragma once
// Stand-in for the joystick driver: it has no device, and enumerating and
// releasing succeed. The joystick driver replaces this header and ginput.cpp
// in place.

class GInput {
 public:
  GInput() = default;
  GInput(const GInput&) = delete;
  GInput& operator=(const GInput&) = delete;
  virtual ~GInput() = default;
  // 1 on success.
  virtual int Enumerate();
  // 1.
  virtual int Release();
  virtual int GetCount() { return 0; }
  // Whether the device list changed since the last enumeration: the driver
  // adds no device, so never.
  virtual bool DeviceChanged() { return false; }
};

// The one joystick driver of the run.
extern GInput* g_joystick_driver;

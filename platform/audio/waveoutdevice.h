#pragma once
// What the waveOut stand-in (platform/audio/waveout) offers: its devices
// and how they answer, shared by the stand-in module, the program and the
// tests through libkplatform.so. Each function call is recorded in the call
// journal under its name (e.g. "waveOutOpen"), where a test may make one
// fail with an MMRESULT code.
#include <cstdint>
#include <string>

namespace plat {

struct WaveOutDevices {
  uint32_t count = 1;
  // The capabilities every device reports.
  uint16_t manufacturer = 1;
  uint16_t product = 100;
  uint32_t driverVersion = 0x0100;
  std::string name = "Kessaran Wave Out";
  uint32_t formats = 0x0FFF;
  uint16_t channels = 2;
  uint32_t support = 0x0004 | 0x0008 | 0x0020;
  // An open asking for 32-bit float is refused with WAVERR_BADFORMAT.
  bool refuseFloat = false;
};

// The devices as they are now: a test's, else the default.
WaveOutDevices CurrentWaveOutDevices();
void OverrideWaveOutDevices(const WaveOutDevices& devices);
void ClearWaveOutDevicesOverride();

}  // namespace plat

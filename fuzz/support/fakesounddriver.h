#pragma once
// A sound system running on a driver without a device, for the targets
// that play sounds: the target mixes through the callback itself.
#include <cstdint>

#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"
#include "tests/support/devicelesssounddriver.h"

namespace kesfuzz {

using SilentSoundDriver = kestest::DevicelessSoundDriver;

// Starts the sound system once for the whole run.
inline SilentSoundDriver& StartSilentSound() {
  static Supervisor supervisor;
  static SilentSoundDriver driver;
  static DriverDescriptor descriptor{"silent", kSoundDriverVersion, 0, kDriverTypeSound, 0, nullptr, nullptr, nullptr};
  g_supervisor = &supervisor;
  supervisor.SetSoundDriver(&driver, &descriptor);
  InitSound();
  return driver;
}

// Mixes a few frames of 16-bit stereo.
inline void MixSome(SilentSoundDriver& driver, int32_t frames) {
  static int16_t out[2 * kMaxMixFrames];
  if (driver.callback) driver.callback->Mix(out, 3, frames, 2);
}

}  // namespace kesfuzz

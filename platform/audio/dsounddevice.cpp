/*
 * Holds the one settings object through which the device's current, overridden and cleared
 * settings pass.
 */
#include "platform/audio/dsounddevice.h"

#include "platform/audio/standin.h"

namespace plat {
namespace {

StandInSettings<DirectSoundDevice>& TheDeviceSettings() {
  // Never deleted, so it stays usable during static destruction.
  static auto* settings = new StandInSettings<DirectSoundDevice>();
  return *settings;
}

}  // namespace

DirectSoundDevice CurrentDirectSoundDevice() { return TheDeviceSettings().Current(); }
void OverrideDirectSoundDevice(const DirectSoundDevice& device) { TheDeviceSettings().Override(device); }
void ClearDirectSoundDeviceOverride() { TheDeviceSettings().Clear(); }

}  // namespace plat

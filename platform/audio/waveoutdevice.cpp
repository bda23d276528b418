/*
 * Holds the waveOut device settings that the three public functions read, override and clear.
 */
#include "platform/audio/waveoutdevice.h"

#include "platform/audio/standin.h"

namespace plat {
namespace {

StandInSettings<WaveOutDevices>& TheDevicesSettings() {
  // Never deleted, so it stays usable while other statics are destroyed.
  static auto* settings = new StandInSettings<WaveOutDevices>();
  return *settings;
}

}  // namespace

WaveOutDevices CurrentWaveOutDevices() { return TheDevicesSettings().Current(); }
void OverrideWaveOutDevices(const WaveOutDevices& devices) { TheDevicesSettings().Override(devices); }
void ClearWaveOutDevicesOverride() { TheDevicesSettings().Clear(); }

}  // namespace plat

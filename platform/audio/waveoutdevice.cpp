#include "platform/audio/waveoutdevice.h"

#include <mutex>
#include <optional>

namespace plat {
namespace {

struct DevicesState {
  std::mutex lock;
  std::optional<WaveOutDevices> forced;
};

DevicesState& TheDevicesState() {
  static auto* state = new DevicesState();
  return *state;
}

}  // namespace

WaveOutDevices CurrentWaveOutDevices() {
  DevicesState& s = TheDevicesState();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.forced.value_or(WaveOutDevices{});
}

void OverrideWaveOutDevices(const WaveOutDevices& devices) {
  DevicesState& s = TheDevicesState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced = devices;
}

void ClearWaveOutDevicesOverride() {
  DevicesState& s = TheDevicesState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced.reset();
}

}  // namespace plat

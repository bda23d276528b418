#include "platform/audio/wasapidevice.h"

#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/audio/audiolog.h"

namespace plat {
namespace {

struct DeviceState {
  std::mutex lock;
  std::optional<WasapiDevice> forced;
};

DeviceState& TheState() {
  static auto* state = new DeviceState();
  return *state;
}

// A whole number within [low, high] from the environment, else fallback.
uint32_t FromEnvironment(const char* name, uint32_t low, uint32_t high, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value < low || value > high) {
    AudioLog("%s \"%.20s\" is not a number from %u to %u; using %u", name, text, low, high, fallback);
    return fallback;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

WasapiDevice CurrentWasapiDevice() {
  {
    DeviceState& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.forced) return *s.forced;
  }
  WasapiDevice device;
  device.mixRate = FromEnvironment("KES_WASAPI_RATE", 8000, 192000, device.mixRate);
  device.mixChannels = FromEnvironment("KES_WASAPI_CHANNELS", 1, 8, device.mixChannels);
  return device;
}

void OverrideWasapiDevice(const WasapiDevice& device) {
  DeviceState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced = device;
}

void ClearWasapiDeviceOverride() {
  DeviceState& s = TheState();
  std::lock_guard<std::mutex> guard(s.lock);
  s.forced.reset();
}

}  // namespace plat

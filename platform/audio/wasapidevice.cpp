#include "platform/audio/wasapidevice.h"

#include <cstdlib>

#include "platform/audio/audiolog.h"
#include "platform/audio/standin.h"

namespace plat {
namespace {

StandInSettings<WasapiDevice>& TheWasapiSettings() {
  // Never freed, so it stays usable while other statics are destroyed at exit.
  static auto* settings = new StandInSettings<WasapiDevice>();
  return *settings;
}

// A whole number within [low, high] from the environment, else fallback.
uint32_t FromEnvironment(const char* name, uint32_t low, uint32_t high, uint32_t fallback) {
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  // Trailing text such as "48000x" leaves end short of the terminator, and "-1" wraps to a huge
  // value above high; both take the fallback.
  if (*end != '\0' || value < low || value > high) {
    AudioLog("%s \"%.20s\" is not a number from %u to %u; using %u", name, text, low, high, fallback);
    return fallback;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

WasapiDevice CurrentWasapiDevice() {
  if (const std::optional<WasapiDevice> forced = TheWasapiSettings().Forced()) return *forced;
  WasapiDevice device;
  device.mixRate = FromEnvironment("KES_WASAPI_RATE", 8000, 192000, device.mixRate);
  device.mixChannels = FromEnvironment("KES_WASAPI_CHANNELS", 1, 8, device.mixChannels);
  return device;
}

void OverrideWasapiDevice(const WasapiDevice& device) { TheWasapiSettings().Override(device); }

void ClearWasapiDeviceOverride() { TheWasapiSettings().Clear(); }

}  // namespace plat

#pragma once
// What the shared-mode audio device stand-in (platform/audio/mmdevapi) is:
// its mix format and how it answers, shared by the stand-in module, the
// program and the tests through libkplatform.so.
//
// The device runs at its mix rate with its channel count (KES_WASAPI_RATE,
// default 48000, and KES_WASAPI_CHANNELS, default 2, unless a test says
// otherwise). A started stream opens the audio output at that rate with
// those channels and takes one period of 10 ms each time the output asks,
// whatever rate the stream's format declares, then signals the client's
// event. Each method call is recorded in the call journal under
// "<interface>::<method>" (e.g. "IAudioClient::Start"), where a test may
// make one fail.
#include <cstdint>

namespace plat {

// How IsFormatSupported answers a shared-mode format that is not the mix
// format (the mix format itself is always supported):
enum class WasapiFormatAnswer {
  kClosestMix,   // S_FALSE with the mix format as the closest match
  kUnsupported,  // AUDCLNT_E_UNSUPPORTED_FORMAT
  kNullClosest,  // S_FALSE without a closest match
  kClosestGiven, // S_FALSE with closestRate and closestChannels
  kSupported,    // S_OK
};

struct WasapiDevice {
  uint32_t mixRate = 48000;  // 8000 to 192000
  uint32_t mixChannels = 2;  // 1 to 8
  WasapiFormatAnswer formatAnswer = WasapiFormatAnswer::kClosestMix;
  uint32_t closestRate = 0;
  uint32_t closestChannels = 0;
  // Activate succeeds but gives no audio client.
  bool activateGivesNothing = false;
  // A started stream takes nothing and never signals: its client times out.
  bool stalled = false;
  // GetBuffer hands out blocks holding old data (a fixed non-zero pattern)
  // rather than silence, as a device's memory may: what a client leaves
  // unwritten is heard.
  bool dirtyBuffers = false;
};

// The device as it is now: a test's, else the environment's.
WasapiDevice CurrentWasapiDevice();
void OverrideWasapiDevice(const WasapiDevice& device);
void ClearWasapiDeviceOverride();

}  // namespace plat

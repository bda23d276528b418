#pragma once
// What the DirectSound stand-in (platform/audio/dsound) is: its one device
// and how it answers, shared by the stand-in module, the program and the
// tests through libkplatform.so. Each method call is recorded in the call
// journal under "<interface>::<method>" (e.g. "IDirectSound8::Initialize"),
// where a test may make one fail with an HRESULT code.
#include <cstdint>

namespace plat {

struct DirectSoundDevice {
  // Without a device, Initialize answers DSERR_NODRIVER.
  bool present = true;
  // Frames a playing buffer's cursor moves at a time: the audio output's
  // period. A notification is signalled once the period holding its
  // position has played.
  uint32_t periodFrames = 512;
};

// The device as it is now: a test's, else the default.
DirectSoundDevice CurrentDirectSoundDevice();
void OverrideDirectSoundDevice(const DirectSoundDevice& device);
void ClearDirectSoundDeviceOverride();

}  // namespace plat

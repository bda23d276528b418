#pragma once
// A sound driver without a device, for the tests, fuzz targets and
// benchmarks that run the sound system: whoever holds it plays the audio
// thread's part by calling the callback's Mix.
#include <cstdint>

#include "include/gksounddriver.h"

namespace kestest {

class DevicelessSoundDriver : public GKSoundDriver {
 public:
  explicit DevicelessSoundDriver(int32_t bytesPerSample = 2) : m_bytesPerSample(bytesPerSample) {}
  int32_t IsValid() override { return 1; }
  int32_t Init(int32_t, int32_t, SoundCallback* c) override {
    callback = c;
    return 0;
  }
  void Shutdown() override {}
  void Lock() override {}
  void* GetWritePointer() override { return nullptr; }
  int32_t GetBytesPerSample() override { return m_bytesPerSample; }
  int32_t GetFramesAvailable() override { return 0; }
  int32_t GetChannels() override { return 2; }
  void Unlock() override {}
  SoundCallback* callback = nullptr;

 private:
  int32_t m_bytesPerSample;
};

}  // namespace kestest

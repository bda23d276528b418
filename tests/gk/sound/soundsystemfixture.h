#pragma once
// A running sound system without a device: a fake driver on a supervisor of
// its own, whose audio thread is the test calling SuperSound::Mix.
#include <cstdint>
#include <string>
#include <vector>

#include "gk/sound/soundsettings.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "include/driverdescriptor.h"
#include "tests/gk/sound/soundfixture.h"
#include "tests/support/wavewriter.h"

namespace soundtest {

class FakeSoundDriver : public GKSoundDriver {
 public:
  int32_t IsValid() override { return 1; }
  int32_t Init(int32_t, int32_t, SoundCallback* c) override {
    callback = c;
    ++inits;
    return initResult;
  }
  void Shutdown() override { ++shutdowns; }
  void Lock() override {}
  void* GetWritePointer() override { return nullptr; }
  int32_t GetBytesPerSample() override { return 2; }
  int32_t GetFramesAvailable() override { return 0; }
  int32_t GetChannels() override { return 2; }
  void Unlock() override {}

  SoundCallback* callback = nullptr;
  int32_t initResult = 0;
  int inits = 0;
  int shutdowns = 0;
};

// A 16-bit sample's value as the decoder reads it.
constexpr float Q(int v) { return static_cast<float>(v) / 32767.0f; }

// A 16-bit 44100 Hz file of frames frames repeating the given frame.
inline std::string ConstantWave(int32_t channels, std::vector<int> frame, int32_t frames) {
  std::string data;
  for (int32_t i = 0; i < frames; ++i)
    for (int s : frame) data += kestest::LE16(static_cast<uint16_t>(s));
  return kestest::PcmWave({1, static_cast<uint16_t>(channels), 44100, 16}, data);
}

class SoundSystemTest : public SoundTest {
 protected:
  SoundSystemTest() {
    g_supervisor = &supervisor;
    supervisor.SetSoundDriver(&driver, &descriptor);
    SetSoundDuckingLevel(0.25f);
  }
  ~SoundSystemTest() override {
    ShutdownSound();
    supervisor.SetSoundDriver(nullptr);
    g_supervisor = nullptr;
    g_sound_settings.volume = 1.0f;
    g_sound_settings.musicVolume = 1.0f;
    g_sound_settings.performAudioLimiting = 1;
  }
  // A sound of the table from a file added here.
  void Define(const char* name, const std::string& bytes, uint32_t flags = 0, int32_t preload = 1) {
    const std::string file = std::string(name) + ".wav";
    AddFile(file, bytes);
    AddSoundDefinition(name, file.c_str(), 0.0f, preload, flags, 3000.0f, 0);
  }
  // Mixes frames float frames through the driver's callback.
  std::vector<float> MixFloat(int32_t frames, int32_t channels = 2) {
    std::vector<float> out(static_cast<size_t>(frames) * channels, 7.0f);
    EXPECT_EQ(driver.callback->Mix(out.data(), kSoundSampleFloat, frames, channels), frames);
    return out;
  }

  FakeSoundDriver driver;
  static void DestroyFake(void*) { ++destroyed; }
  static inline int destroyed = 0;
  DriverDescriptor descriptor{"fake", kSoundDriverVersion, 0, kDriverTypeSound, 0, nullptr, DestroyFake, nullptr};
  Supervisor supervisor;
};

}  // namespace soundtest

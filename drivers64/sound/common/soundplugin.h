#pragma once
// The skeleton every sound plug-in is built on: its one descriptor and the
// export GetDrivers, the descriptor's functions, and the base of the driver
// objects. Nothing thrown inside a plug-in leaves it: Create answers null,
// Init -1, IsValid 0, and Destroy and Shutdown swallow what they meet.
//
// A plug-in names its driver class (constructible from the window handle)
// and its descriptor values once, at namespace scope of one source file:
//   KES_SOUND_PLUGIN(GKSessionmixDriver, soundplugin::kSessionmix)
#include <cstdint>

#include "drivers64/sound/common/pluginhost.h"
#include "include/driverdescriptor.h"
#include "include/gksounddriver.h"

namespace soundplugin {

// The descriptor values of one plug-in. The name is also the "AudioDriver"
// value of section "Kessaran" that picks it.
struct PluginInfo {
  const char* name;
  int32_t versionMinor;
  int32_t priority;  // higher wins when no name is configured
};

inline constexpr PluginInfo kTonebell{"Windows Sound (WAV) driver", 1, 2};
inline constexpr PluginInfo kSessionmix{"Sessionmix driver", 0, 3};
inline constexpr PluginInfo kVoicegraph{"Voicegraph driver", 0, 4};

// The base of the plug-ins' drivers: the host's entry points guarded, and
// the block slots that only a driver filling a locked block of its own uses.
// A derived destructor stops the driver when it still runs (Stop is not
// reached from here once the derived part is gone).
class SoundPluginDriver : public GKSoundDriver {
 public:
  int32_t IsValid() final;
  int32_t Init(int32_t mode, int32_t rate, SoundCallback* callback) final;
  void Shutdown() final;

  void Lock() override {}
  void* GetWritePointer() override { return nullptr; }
  int32_t GetFramesAvailable() override { return 0; }
  void Unlock() override {}
  int32_t Reserved() final { return 0; }

 protected:
  // Whether the device or interface is usable, as decided at construction.
  virtual int32_t CheckDevice() = 0;
  // Opens the output and starts the one audio thread; below 0 on failure.
  virtual int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) = 0;
  // Stops the audio thread, waiting for it, and releases the device.
  virtual void Stop() = 0;
};

// The descriptor's Create: a new driver, null when making it failed.
template <class Driver>
void* CreateDriver(GKWindowHandle window) noexcept {
  try {
    return static_cast<GKSoundDriver*>(new Driver(window));
  } catch (...) {
    return nullptr;
  }
}

// The descriptor's Destroy: the driver's deleting destructor; null is nothing.
void DestroyDriver(void* driver) noexcept;

template <class Driver>
constexpr DriverDescriptor MakeDescriptor(const PluginInfo& info) {
  return DriverDescriptor{info.name,     kSoundDriverVersion,   info.versionMinor, kDriverTypeSound,
                          info.priority, &CreateDriver<Driver>, &DestroyDriver,    &InitDriverHost};
}

}  // namespace soundplugin

// The plug-in's descriptor and its one export: {descriptor, null}.
#define KES_SOUND_PLUGIN(DriverClass, info)                                                   \
  namespace {                                                                                 \
  DriverDescriptor g_kes_sound_descriptor = ::soundplugin::MakeDescriptor<DriverClass>(info); \
  DriverDescriptor* g_kes_sound_drivers[] = {&g_kes_sound_descriptor, nullptr};               \
  }                                                                                           \
  extern "C" __attribute__((visibility("default"))) DriverDescriptor** GetDrivers() { return g_kes_sound_drivers; }

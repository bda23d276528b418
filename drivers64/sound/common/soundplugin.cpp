/*
 * Forwards the host's calls to the derived driver's own steps and stops their exceptions here.
 */
#include "drivers64/sound/common/soundplugin.h"

namespace soundplugin {

int32_t SoundPluginDriver::IsValid() {
  try {
    return CheckDevice();
  } catch (...) {
    return 0;
  }
}

int32_t SoundPluginDriver::Init(int32_t mode, int32_t rate, SoundCallback* callback) {
  try {
    return Start(mode, rate, callback);
  } catch (...) {
    return -1;
  }
}

void SoundPluginDriver::Shutdown() {
  try {
    Stop();
  } catch (...) {
  }
}

void DestroyDriver(void* driver) noexcept {
  if (!driver) return;
  try {
    // CreateDriver returned the GKSoundDriver address, so this cast from void* gets the same
    // pointer back.
    delete static_cast<GKSoundDriver*>(driver);
  } catch (...) {
  }
}

}  // namespace soundplugin

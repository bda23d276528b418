#include "drivers64/sound/common/stallwatch.h"

#include "drivers64/sound/common/pluginlog.h"
#include "platform/audio/output.h"
#include "platform/clock.h"

namespace soundplugin {

StallWatch::StallWatch(const char* driverName) : m_driver(driverName), m_lastSignal(plat::TickCount()) {}

bool StallWatch::Missed() {
  if (m_stalled) return false;
  m_stalled = true;
  ConsoleLine("%s: the audio device has stopped asking for sound; the sound waits for it\n", m_driver);
  return true;
}

void StallWatch::Signalled() {
  const uint32_t now = plat::TickCount();
  if (m_stalled) {
    m_stalled = false;
    const double seconds = static_cast<double>(now - m_lastSignal) / 1000.0;
    // The output may have gone on at its own pace without the device: then
    // nothing is heard yet, and the output says when the device is back.
    if (plat::IsAudioDeviceLost())
      ConsoleLine(
          "%s: the sound goes on after %.1f s, but the audio device is lost; nothing is heard until it is back\n",
          m_driver, seconds);
    else
      ConsoleLine("%s: the audio device is back after %.1f s; the sound goes on\n", m_driver, seconds);
  }
  m_lastSignal = now;
}

}  // namespace soundplugin

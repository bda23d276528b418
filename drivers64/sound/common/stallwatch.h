#pragma once
// A render thread's watch of its device: a wait for the device that times
// out is a stall, said once on the console log (errors.log), and the thread
// goes on waiting; the device signalling again is said once too, and
// whether the sound is heard (the audio output may be going on without its
// device). One stall must not silence the rest of a session, and a player
// whose sound stopped would otherwise have no word of it.
#include <cstdint>

namespace soundplugin {

class StallWatch {
 public:
  explicit StallWatch(const char* driverName);

  // A wait for the device timed out. True for the stall's first.
  bool Missed();
  // The device signalled.
  void Signalled();

 private:
  const char* m_driver;
  bool m_stalled = false;
  uint32_t m_lastSignal = 0;  // the platform's millisecond count
};

}  // namespace soundplugin

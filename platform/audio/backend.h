#pragma once
// The back ends behind the audio output.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/output.h"

namespace plat::audio {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual const char* Name() const = 0;
  // Plays frames frames in the endpoint's format. False when the device
  // did not take them (it stalls or has failed): the sound is lost, and
  // true again once the device takes frames again.
  virtual bool Write(const uint8_t* data, uint32_t frames) = 0;
  // True when Write waits for the device, so the pump needs no clock (not
  // while the sound is lost).
  virtual bool PacesItself() const { return false; }
  // True while the device's sound is lost (it stalls, has failed, or has
  // not opened yet).
  virtual bool IsLost() const { return false; }
  // How long a block may wait for the device from here on before its sound
  // counts as lost (for a back end whose device can stall).
  virtual void SetStallTime(uint32_t /*stallMs*/) {}
  // Waits until the device has done what it was handed; false after the
  // bound (real time).
  virtual bool AwaitIdle(uint32_t /*realTimeoutMs*/) { return true; }
  // Lets the last frames out and releases the device; called once, after
  // the last Write.
  virtual void Close() {}
};

std::unique_ptr<Backend> MakeNullBackend();

// The capture record, kept by the output beyond the back end's life.
class CaptureRecord {
 public:
  // The record grows by chunks of this size, each reserved once: the audio
  // pump appends under the record's lock and must never copy what it holds.
  static constexpr size_t kChunkBytes = size_t{1} << 20;

  void Clear();
  // Appends what fits under the cap; false once something was left out.
  bool Append(const uint8_t* data, size_t bytes);
  std::vector<uint8_t> Copy() const;

 private:
  mutable std::mutex m_lock;
  std::vector<std::vector<uint8_t>> m_chunks;
  size_t m_size = 0;
};

class WaveDump;

// Keeps what it plays in the record, and in the dump (which the output
// keeps from open to open) when a dump is named.
std::unique_ptr<Backend> MakeCaptureBackend(const AudioOutputFormat& format, CaptureRecord* record, WaveDump* dump,
                                            const std::string& dumpName);

// Null (with the reason in *error) when the PCM cannot be opened or does
// not take the format. quiet keeps ALSA's own error lines out of the log
// while it is tried. Waits stallMs at most for the open: a device that has
// not opened by then is returned with its sound lost (said in the log), and
// gets the sound once its open returns. A block the device has not taken in
// stallMs loses the sound until the device takes frames again.
std::unique_ptr<Backend> OpenAlsaBackend(const AudioOutputFormat& format, const std::string& device, bool quiet,
                                         uint32_t stallMs, std::string* error);

}  // namespace plat::audio

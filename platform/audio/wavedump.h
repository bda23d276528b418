#pragma once
// The run's sound as a WAVE file (KES_AUDIO_DUMP), written as a stream:
// "<name>.part" grows, each block written as it comes, and becomes <name>
// when the output closes, its sizes filled in. A crash leaves the .part
// file with what was written; an earlier <name> is replaced only by a
// finished file.
//
// One dump covers the whole run: the output re-opens at every start of a
// sound plug-in (a driver switch among them), and each re-open goes on in
// the same file, in the format of its first open (later blocks in another
// format are converted: the sample type, the channels taken in order with
// the last repeated, the rate by linear interpolation).
//
// The name is trusted no further than a path in a shared folder: the part
// file is made afresh (never written through a link or an existing file),
// and neither it nor <name> replaces anything that is not a regular file;
// refused, the run is captured without a dump, with one log line.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/output.h"

namespace plat::audio {

class WaveDump {
 public:
  WaveDump() = default;
  ~WaveDump();  // finishes an open dump
  WaveDump(const WaveDump&) = delete;
  WaveDump& operator=(const WaveDump&) = delete;

  // Goes on with the dump of that name while its file is where this left
  // it, else starts one. The blocks appended from now on are in format.
  // False (logged) when no file can be made; nothing is written then.
  bool Open(const std::string& name, const AudioOutputFormat& format);
  // Appends frames frames in the format of the last Open; a write that
  // fails (or would pass the format's 4 GiB) stops the dump, logged, and
  // what was written is kept.
  void Append(const uint8_t* data, uint32_t frames);
  // Fills in the sizes and puts the file at its name; the dump may go on
  // at the next Open.
  void Finish();
  bool IsOpen() const { return m_fd >= 0; }

 private:
  bool Start(const std::string& name, const AudioOutputFormat& format);
  bool StillOurs() const;
  void Close();
  void Stop(const char* why);
  void Write(const uint8_t* data, size_t bytes);
  // Appends frames of the open's format converted to the file's.
  void AppendConverted(const uint8_t* data, uint32_t frames);

  int m_fd = -1;
  std::string m_name;
  bool m_atName = false;  // renamed into place at least once
  dev_t m_device = 0;
  ino_t m_inode = 0;
  AudioOutputFormat m_file;  // the file's format (its first open's)
  AudioOutputFormat m_in;    // the blocks' format (the last open's)
  uint64_t m_dataBytes = 0;
  bool m_stopped = false;
  // Converting the rate: the last frame taken (in the file's channels) and
  // where the next frame written falls after it, in frames taken.
  std::vector<float> m_previous;
  double m_phase = 1.0;
  std::vector<uint8_t> m_converted;
};

}  // namespace plat::audio

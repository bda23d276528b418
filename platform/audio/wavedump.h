#pragma once
// A WAVE file written as a stream: "<name>.part" grows, flushed after every
// block, and becomes <name> at Finish, its sizes filled in. A crash leaves
// the .part file with what was written; an earlier <name> is replaced only
// by a finished file.
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio/output.h"

namespace plat::audio {

class WaveDump {
 public:
  WaveDump() = default;
  ~WaveDump();  // finishes an open dump
  WaveDump(const WaveDump&) = delete;
  WaveDump& operator=(const WaveDump&) = delete;

  // False (logged) when the file cannot be made; nothing is written then.
  bool Open(const std::string& name, const AudioOutputFormat& format);
  // Appends; a write that fails (or would pass the format's 4 GiB) stops
  // the dump, logged, and what was written is kept.
  void Append(const uint8_t* data, size_t bytes);
  // Fills in the sizes and renames the file into place.
  void Finish();
  bool IsOpen() const { return m_file != nullptr; }

 private:
  void Stop(const char* why);

  std::FILE* m_file = nullptr;
  std::string m_name;
  bool m_float = false;
  uint32_t m_channels = 0;
  uint32_t m_rate = 0;
  uint64_t m_dataBytes = 0;
  bool m_stopped = false;
};

}  // namespace plat::audio

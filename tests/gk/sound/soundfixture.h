#pragma once
// What the sound tests share: sound files handed to the file layer as memory
// files, the console log captured with the message table installed, and a
// clean sound table and sample cache afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/messagetable.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundtable.h"
#include "gk/vfs.h"
#include "tests/support/capturedlog.h"
#include "tools/oggwriter.h"

namespace soundtest {

class SoundTest : public testing::Test {
 protected:
  SoundTest() { InstallMessageTable(g_default_message_table, kMessageTableCount); }
  ~SoundTest() override {
    FreeSoundTable();
    FreeSampleCache();
    for (const std::string& name : m_files) VfsRemoveFile(name.c_str());
    InstallMessageTable(nullptr, 0);
  }

  void AddFile(const std::string& name, const std::string& bytes) {
    VfsAddMemoryFile(name.c_str(), bytes.data(), bytes.size());
    m_files.push_back(name);
  }

  kestest::CapturedLog log;

 private:
  std::vector<std::string> m_files;
};

// A synthesized Ogg Vorbis stream, encoded once per set of options.
inline const std::string& Ogg(int64_t frames, int32_t channels, int32_t rate = 44100, int32_t serial = 0x4B45,
                              int32_t pageBytes = 4096) {
  static std::map<std::vector<int64_t>, std::string> made;
  std::string& bytes = made[{frames, channels, rate, serial, pageBytes}];
  if (bytes.empty()) {
    oggwriter::SignalOptions signal;
    signal.frames = frames;
    signal.channels = channels;
    signal.rate = rate;
    oggwriter::EncodeOptions encode;
    encode.serial = serial;
    encode.pageBytes = pageBytes;
    bytes = oggwriter::SynthesizedOgg(signal, encode);
  }
  return bytes;
}

// The stream with every page's checksum made right again after its bytes
// were changed: the checksum covers the page with its own field zeroed
// (CRC-32, polynomial 0x04C11DB7, not reflected, starting at 0).
inline std::string WithPageChecksums(std::string bytes) {
  for (size_t page = bytes.find("OggS"); page != std::string::npos && page + 27 <= bytes.size();
       page = bytes.find("OggS", page + 1)) {
    const size_t segments = static_cast<uint8_t>(bytes[page + 26]);
    if (page + 27 + segments > bytes.size()) break;
    size_t size = 27 + segments;
    for (size_t i = 0; i < segments; ++i) size += static_cast<uint8_t>(bytes[page + 27 + i]);
    size = std::min(size, bytes.size() - page);
    for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = 0;
    uint32_t crc = 0;
    for (size_t at = page; at < page + size; ++at) {
      crc ^= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) bytes[page + 22 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
  }
  return bytes;
}

// A definition of a file, as the table would hold it.
inline std::unique_ptr<SoundDefinition> Definition(const char* file, uint32_t flags = 0, float rate = 0.0f) {
  auto d = std::make_unique<SoundDefinition>("test sound", file);
  d->SetFlags(flags);
  d->SetRate(rate);
  return d;
}

}  // namespace soundtest

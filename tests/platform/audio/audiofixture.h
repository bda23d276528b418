#pragma once
// What the audio output tests share: the lines of the audio log, and an
// output set back to its start state around each test.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audiolog.h"
#include "platform/audio/output.h"

namespace audiotest {

// Collects the audio log's lines while it lives.
class AudioLogLines {
 public:
  AudioLogLines() {
    m_previous = plat::SetAudioLogSink([this](const std::string& line) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_lines.push_back(line);
    });
  }
  ~AudioLogLines() { plat::SetAudioLogSink(m_previous); }
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
  }
  std::string Text() const {
    std::string all;
    for (const std::string& line : Lines()) all += line;
    return all;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_lines;
  plat::AudioLogSink m_previous;
};

class AudioOutputFixture : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::CloseAudioOutput();
    plat::ClearAudioSelectionOverride();
    plat::SetAudioClock(plat::AudioClock::kPaced);
  }
  static void Select(const std::string& driver, const std::string& device = "default", const std::string& dump = "") {
    plat::AudioSelection s;
    s.driver = driver;
    s.device = device;
    s.dump = dump;
    plat::OverrideAudioSelection(s);
  }
  AudioLogLines m_log;
};

}  // namespace audiotest

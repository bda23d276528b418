#pragma once
// A running sound system on a driver without a device, for the tests of the
// sound system's users: each named sound is a short 44100 Hz mono WAVE file
// in memory (looping or not), and Mix plays the audio thread's part.
#include <memory>
#include <string>
#include <vector>

#include "gk/gamelog.h"
#include "gk/sound/samplecache.h"
#include "gk/sound/sounddefinition.h"
#include "gk/sound/soundtable.h"
#include "gk/sound/supersound.h"
#include "gk/supervisor/supervisor.h"
#include "gk/vfs.h"
#include "include/driverdescriptor.h"
#include "tests/support/devicelesssounddriver.h"
#include "tests/support/wavewriter.h"

namespace kestest {

struct TestSound {
  const char* name;
  bool loops = false;
  int32_t frames = 4410;  // a tenth of a second
};

class RunningSound {
 public:
  // On the given render core, or on one of its own when it is null (made
  // the global one for the sound's life).
  explicit RunningSound(const std::vector<TestSound>& sounds, Supervisor* supervisor = nullptr) {
    if (!supervisor) {
      // Made quietly: the render core's start logs what it finds, which is
      // no part of the test's own log.
      struct Quiet : GameLog {
        void Write(const char*) override {}
      } quiet;
      GameLog* was = g_game_log;
      g_game_log = &quiet;
      m_own = std::make_unique<Supervisor>();
      g_game_log = was;
      supervisor = m_own.get();
      g_supervisor = supervisor;
    }
    m_supervisor = supervisor;
    m_supervisor->SetSoundDriver(&driver, &m_descriptor);
    InitSound();
    for (const TestSound& s : sounds) Define(s);
  }
  ~RunningSound() {
    // A test may have put another render core in place meanwhile: the
    // sound stops on its own.
    Supervisor* current = g_supervisor;
    g_supervisor = m_supervisor;
    ShutdownSound();
    FreeSampleCache();
    m_supervisor->SetSoundDriver(nullptr);
    g_supervisor = current == m_own.get() ? nullptr : current;
    for (const std::string& file : m_files) VfsRemoveFile(file.c_str());
  }
  RunningSound(const RunningSound&) = delete;
  RunningSound& operator=(const RunningSound&) = delete;

  void Define(const TestSound& s) {
    std::string data;
    for (int32_t i = 0; i < s.frames; ++i) data += LE16(static_cast<uint16_t>(i % 2 ? 1000 : -1000));
    const std::string bytes = PcmWave({1, 1, 44100, 16}, data);
    const std::string file = std::string("testsounds/") + s.name + ".wav";
    VfsAddMemoryFile(file.c_str(), bytes.data(), bytes.size());
    m_files.push_back(file);
    AddSoundDefinition(s.name, file.c_str(), 0.0f, 1, s.loops ? kSoundLoop : 0, 3000.0f, 0);
  }
  // The audio thread pulls frames of 16-bit stereo.
  void Mix(int32_t frames) {
    std::vector<int16_t> out(2 * static_cast<size_t>(kMaxMixFrames));
    while (frames > 0 && driver.callback) {
      const int32_t n = driver.callback->Mix(out.data(), kSoundSampleS16, frames, 2);
      if (n <= 0) break;
      frames -= n;
    }
  }

  DevicelessSoundDriver driver;

 private:
  std::unique_ptr<Supervisor> m_own;
  Supervisor* m_supervisor = nullptr;
  DriverDescriptor m_descriptor{"deviceless", kSoundDriverVersion, 0, kDriverTypeSound, 0, nullptr, nullptr, nullptr};
  std::vector<std::string> m_files;
};

}  // namespace kestest

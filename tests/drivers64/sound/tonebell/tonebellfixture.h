#pragma once
// What the waveOut and DirectSound driver's tests share: the driver linked
// into the test with [wavsound] settings of the test's own, run in a
// folder of its own (its disk log is written in the working folder), a
// window for DirectSound's cooperative level, the stand-ins' devices as
// each test sets them, the stepped audio output capturing what the device
// plays, and the log read back without its time stamps.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "drivers64/sound/tonebell/wavlog.h"
#include "drivers64/sound/tonebell/wavsounddriver.h"
#include "platform/audio/com.h"
#include "platform/audio/dsounddevice.h"
#include "platform/audio/journal.h"
#include "platform/audio/osversion.h"
#include "platform/audio/output.h"
#include "platform/audio/waveoutdevice.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/window.h"
#include "tests/drivers64/sound/sessionmix/sessionmixfixture.h"
#include "tests/support/rampcallback.h"
#include "tests/support/tempdir.h"

namespace tonebelltest {

using sessionmixtest::CapturedSample;
using sessionmixtest::LastJournalDetail;
using sessionmixtest::WithoutStamps;

// [wavsound] settings of the test's own.
class WavsoundSettings : public sessionmixtest::SectionIntSettings {
 public:
  WavsoundSettings() : SectionIntSettings("wavsound") {}
};

inline std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Frame k of a 16-bit capture, first or second channel of channels.
inline int16_t Captured16(const std::vector<uint8_t>& captured, size_t frame, uint32_t channels, uint32_t channel) {
  int16_t v = 0;
  std::memcpy(&v, captured.data() + (frame * channels + channel) * sizeof(int16_t), sizeof(int16_t));
  return v;
}

// A stereo capture of frames frames (16-bit or float) is preRoll frames of
// silence, then the ramp from its first frame on, exactly.
inline void ExpectSilenceThenRamp(const std::vector<uint8_t>& captured, size_t frames, size_t preRoll, bool isFloat) {
  ASSERT_EQ(captured.size(), frames * (isFloat ? 8u : 4u));
  for (size_t k = 0; k < frames; ++k) {
    const int16_t left = k < preRoll ? 0 : kestest::RampCallback::Sample16(k - preRoll);
    if (isFloat) {
      ASSERT_EQ(CapturedSample(captured, k, 2, 0), static_cast<float>(left) / 32768.0f) << "frame " << k;
      ASSERT_EQ(CapturedSample(captured, k, 2, 1), static_cast<float>(-left) / 32768.0f) << "frame " << k;
    } else {
      ASSERT_EQ(Captured16(captured, k, 2, 0), left) << "frame " << k;
      ASSERT_EQ(Captured16(captured, k, 2, 1), static_cast<int16_t>(-left)) << "frame " << k;
    }
  }
}

// A window of the window layer for the cooperative level.
class TestWindow {
 public:
  TestWindow() {
    static const bool registered = plat::RegisterWindowClass({kClass, &plat::DefaultWindowProc, 0});
    (void)registered;
    m_window = plat::CreateWindow(kClass, "tonebell", 0, 0, 0, 64, 64);
  }
  ~TestWindow() { Destroy(); }
  void Destroy() {
    if (m_window) plat::DestroyWindow(m_window);
    m_window = 0;
  }
  plat::WindowHandle Handle() const { return m_window; }

 private:
  static constexpr const char* kClass = "TonebellTestWindow";
  plat::WindowHandle m_window = 0;
};

class TonebellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(window.Handle(), 0u);
    sessionmixtest::StartCaptureDriverHost(&settings);
  }
  void TearDown() override {
    driver.reset();  // joins a thread still running
    plat::ClearWaveOutDevicesOverride();
    plat::ClearDirectSoundDeviceOverride();
    sessionmixtest::EndCaptureDriverHost();
  }

  // A fresh driver on a fresh journal, for the test's window; arm, when
  // given, arms the journal's failures before the driver is made.
  GKWavSoundDriver& MakeDriver(const std::function<void()>& arm = nullptr) {
    driver.reset();
    plat::ClearApiJournal();
    if (arm) arm();
    driver = std::make_unique<GKWavSoundDriver>(window.Handle());
    return *driver;
  }
  // The waveOut path: as on a system before version 6.
  void UseWaveOut() { settings.values["use_dsound"] = 0; }
  static std::string Log() { return WithoutStamps(ReadText(kWavLogFile)); }
  static std::string LastDetail(const std::string& name) { return LastJournalDetail(name); }

  kestest::TempDir folder;
  kestest::ScopedChdir inFolder{folder.path()};
  TestWindow window;
  WavsoundSettings settings;
  std::unique_ptr<GKWavSoundDriver> driver;
};

// Tests that construct the driver only.
class TonebellDriver : public TonebellFixture {};
// Tests that start its refill thread.
class TonebellThreads : public TonebellFixture {};

}  // namespace tonebelltest

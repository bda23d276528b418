#pragma once
// What the XAudio2 driver's tests share: the driver linked into the test
// with the program's log services and settings of the test's own, the
// engine stand-in as each test sets it, the stepped audio output capturing
// what the mastering voice plays, and the call journal read back as the
// order of buffer ends and submissions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers64/sound/common/pluginhost.h"
#include "drivers64/sound/voicegraph/voicegraphdriver.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/supervisor/driverloader.h"
#include "platform/audio/com.h"
#include "platform/audio/journal.h"
#include "platform/audio/osversion.h"
#include "platform/audio/output.h"
#include "platform/audio/xaudio2engine.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "tests/drivers64/sound/sessionmix/sessionmixfixture.h"

namespace voicegraphtest {

using sessionmixtest::CapturedSample;
using sessionmixtest::WithoutStamps;

// [winrtsnd] settings of the test's own.
class WinrtsndSettings : public sessionmixtest::SectionIntSettings {
 public:
  WinrtsndSettings() : SectionIntSettings("winrtsnd") {}
};

class VoicegraphFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sessionmixtest::StartCaptureDriverHost(&settings);
  }
  void TearDown() override {
    driver.reset();  // joins a thread still running
    plat::ClearXAudio2EngineOverride();
    sessionmixtest::EndCaptureDriverHost();
  }

  // A fresh driver on a fresh log and journal.
  GKVoicegraphDriver& MakeDriver() {
    driver.reset();
    OpenNamedLog(kVoicegraphLog, "w");
    plat::ClearApiJournal();
    driver = std::make_unique<GKVoicegraphDriver>(0);
    return *driver;
  }
  static std::string Log() { return WithoutStamps(GetNamedLogText(kVoicegraphLog).value_or("")); }
  static std::string LastDetail(const std::string& name) { return sessionmixtest::LastJournalDetail(name); }
  void ExpectEndedAndCollected(GKVoicegraphDriver& d) { sessionmixtest::ExpectEndedAndCollected(d, Log); }

  WinrtsndSettings settings;
  std::unique_ptr<GKVoicegraphDriver> driver;
};

// Tests that construct the driver only.
class VoicegraphDriver : public VoicegraphFixture {};
// Tests that start its render thread.
class VoicegraphThreads : public VoicegraphFixture {};

}  // namespace voicegraphtest

#pragma once
// What the WASAPI driver's tests share: the driver linked into the test
// with the program's host services, the session stand-in's device as each
// test sets it, the stepped audio output capturing what the device plays
// (or the paced one under a frozen clock), and the driver's log read back
// without its time stamps.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drivers64/sound/common/pluginhost.h"
#include "drivers64/sound/sessionmix/sessionmixdriver.h"
#include "gk/inifile.h"
#include "gk/namedlog.h"
#include "gk/supervisor/driverloader.h"
#include "platform/audio/com.h"
#include "platform/audio/journal.h"
#include "platform/audio/osversion.h"
#include "platform/audio/output.h"
#include "platform/audio/wasapidevice.h"
#include "platform/clock.h"
#include "platform/module.h"
#include "platform/sync.h"

namespace sessionmixtest {

// A bound on real time for the output's own waits: never a pace.
constexpr uint32_t kPumpBound = 20000;

// The log's text with every line's "[<date and time>] " taken out.
inline std::string WithoutStamps(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line[0] == '[') {
      const size_t close = line.find("] ");
      if (close != std::string::npos) line.erase(0, close + 2);
    }
    out += line;
    at = end;
  }
  return out;
}

// Frame i of a capture of channels floats per frame.
inline float CapturedSample(const std::vector<uint8_t>& captured, size_t frame, uint32_t channels, uint32_t channel) {
  float v = 0.0f;
  std::memcpy(&v, captured.data() + (frame * channels + channel) * sizeof(float), sizeof(float));
  return v;
}

// The detail of the last call of name in the journal ("" when none).
inline std::string LastJournalDetail(const std::string& name) {
  std::string detail;
  for (const plat::ApiCall& call : plat::ApiJournal())
    if (call.name == name) detail = call.detail;
  return detail;
}

// The bytes of a WAVE dump's data chunk, which must run to the file's end;
// empty (with a failure) when there is no such chunk.
inline std::vector<uint8_t> DumpedData(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << path;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string text(bytes.begin(), bytes.end());
  const size_t data = text.find("data", 12);
  if (data == std::string::npos || data + 8 > bytes.size()) {
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
  }
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + data + 4, 4);
  EXPECT_EQ(bytes.size(), data + 8 + size) << "the data chunk does not run to the end";
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(data + 8), bytes.end());
}

// A render thread that has ended by itself: Shutdown then only collects
// it, and everything the thread held is given back.
template <class Driver>
void ExpectEndedAndCollected(Driver& d, const std::function<std::string()>& log) {
  ASSERT_TRUE(d.WaitForRenderThreadEnd(plat::kInfinite));
  d.Shutdown();
  const std::string text = log();
  EXPECT_NE(text.find("...waiting for thread to exit...\nthread exited.\n...done.\n"), std::string::npos) << text;
  EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
  EXPECT_FALSE(plat::IsAudioOutputOpen());
}

// Whole-number settings of one section of the test's own; every other
// setting is the caller's default.
class SectionIntSettings : public GKIniFuncsIF {
 public:
  explicit SectionIntSettings(std::string section) : m_section(std::move(section)) {}
  std::map<std::string, int> values;

  int GetString(const char*, const char*, const char* defaultValue, char* destination, unsigned size,
                const char*) override {
    if (!destination || size == 0) return 0;
    std::snprintf(destination, size, "%s", defaultValue ? defaultValue : "");
    return static_cast<int>(std::string(destination).size());
  }
  int GetInt(const char* section, const char* key, int defaultValue, const char*) override {
    if (m_section != section) return defaultValue;
    auto it = values.find(key);
    return it == values.end() ? defaultValue : it->second;
  }
  int WriteString(const char*, const char*, const char*, const char*) override { return 0; }
  int WriteInt(const char*, const char*, int, const char*) override { return 0; }

 private:
  std::string m_section;
};

// A sound plug-in's test world: a frozen clock, the capture output paced by
// the stepped audio clock, an empty call journal, and the driver host with
// the given settings.
inline void StartCaptureDriverHost(GKIniFuncsIF* ini) {
  plat::FreezeClock(10000);
  plat::SetAudioClock(plat::AudioClock::kStepped);
  plat::AudioSelection selection;
  selection.driver = "capture";
  plat::OverrideAudioSelection(selection);
  plat::ClearApiJournal();
  DriverHostFuncs* host = TheDriverHostFuncs();
  host->ini = ini;
  host->log = TheLogFuncs();
  soundplugin::InitDriverHost(host, 0);
}

// Back from a plug-in's test world: the output closed on the paced clock,
// the stand-ins' classes, modules and version as at start, the journal
// empty, the program's settings and a running clock.
inline void EndCaptureDriverHost() {
  plat::CloseAudioOutput();
  plat::ClearAudioSelectionOverride();
  plat::SetAudioClock(plat::AudioClock::kPaced);
  plat::RestoreComClasses();
  plat::RestoreBuiltinModules();
  plat::ClearReportedOSVersion();
  plat::ClearApiJournal();
  TheDriverHostFuncs()->ini = TheIniFuncs();
  plat::ThawClock();
}

class SessionmixFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    StartCaptureDriverHost(TheIniFuncs());
    OpenNamedLog(kSessionmixLog, "w");
  }
  void TearDown() override {
    driver.reset();  // joins a thread still running
    plat::CloseAudioOutput();
    plat::ClearAudioSelectionOverride();
    plat::SetAudioClock(plat::AudioClock::kPaced);
    plat::ClearWasapiDeviceOverride();
    plat::ClearReportedOSVersion();
    plat::RestoreBuiltinModules();
    plat::ClearApiJournal();
    plat::ThawClock();
  }

  static plat::WasapiDevice Device(uint32_t rate, uint32_t channels) {
    plat::WasapiDevice device;
    device.mixRate = rate;
    device.mixChannels = channels;
    return device;
  }
  // A fresh driver on a fresh log and journal.
  GKSessionmixDriver& MakeDriver() {
    driver.reset();
    OpenNamedLog(kSessionmixLog, "w");
    plat::ClearApiJournal();
    driver = std::make_unique<GKSessionmixDriver>(0);
    return *driver;
  }
  static std::string Log() { return WithoutStamps(GetNamedLogText(kSessionmixLog).value_or("")); }
  static std::string LastDetail(const std::string& name) { return LastJournalDetail(name); }

  std::unique_ptr<GKSessionmixDriver> driver;
};

// Tests that construct the driver only.
class SessionmixDriver : public SessionmixFixture {};

// Tests that start its render thread.
class SessionmixThreads : public SessionmixFixture {
 protected:
  void ExpectEndedAndCollected(GKSessionmixDriver& d) { sessionmixtest::ExpectEndedAndCollected(d, Log); }
};

}  // namespace sessionmixtest

// What the WASAPI driver plays: the host's mix straight into the session's
// buffer at the device's own rate, through the linear resampler at another,
// after the silent pre-roll of the whole buffer; and the device's shared
// channels beyond the first two kept silent.
#include <cmath>

#include "platform/audio/journal.h"
#include "sessionmixfixture.h"
#include "tests/support/rampcallback.h"

namespace {

using kestest::RampCallback;
using sessionmixtest::CapturedSample;

using sessionmixtest::SessionmixThreads;

// The frames a stream at 44100 Hz should sound as on a device of another
// rate: source frame i is silence for the first 4096 frames (the staging
// block before its first fill) and ramp frame i - 4096 after; output frame
// j lies between source frames p - 1 and p at phase t, where p and t move
// on by step each frame, the phase carried in single precision.
std::vector<float> ResampledReference(size_t frames, float step) {
  auto source = [](int64_t i, int channel) {
    if (i < 4096) return 0.0f;
    const float v = RampCallback::SampleFloat(static_cast<uint64_t>(i - 4096));
    return channel == 0 ? v : -v;
  };
  std::vector<float> out;
  float t = 0.0f;
  int64_t p = 0;
  for (size_t j = 0; j < frames; ++j) {
    for (int c = 0; c < 2; ++c) {
      const float a = p > 0 ? source(p - 1, c) : 0.0f;
      const float b = source(p, c);
      out.push_back(a + (b - a) * t);
    }
    t += step;
    if (t >= 1.0f) {
      const float whole = std::floor(t);
      p += static_cast<int64_t>(whole);
      t -= whole;
    }
  }
  return out;
}

TEST_F(SessionmixThreads, AtTheDevicesOwnRateTheMixFollowsTheSilentPreRollExactly) {
  plat::OverrideWasapiDevice(Device(44100, 2));
  GKSessionmixDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  EXPECT_EQ(d.GetBytesPerSample(), 4);
  EXPECT_EQ(d.GetChannels(), 2);
  constexpr uint32_t kPeriod = 441, kBuffer = 2 * kPeriod, kPeriods = 12;
  ASSERT_TRUE(plat::AdvanceAudio(kPeriod * kPeriods));
  d.Shutdown();
  EXPECT_FALSE(plat::IsAudioOutputOpen());

  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kPeriod * kPeriods * 8u);
  for (size_t k = 0; k < kPeriod * kPeriods; ++k) {
    const float left = k < kBuffer ? 0.0f : RampCallback::SampleFloat(k - kBuffer);
    ASSERT_EQ(CapturedSample(captured, k, 2, 0), left) << "frame " << k;
    ASSERT_EQ(CapturedSample(captured, k, 2, 1), -left) << "frame " << k;
  }
  EXPECT_EQ(ramp.BadCalls(), 0u);

  const std::string log = Log();
  EXPECT_NE(log.find("44100 sample rate supported.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("no resampling needed.\nWASAPI started properly.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("...shutting down.\n...waiting for thread to exit...\nWASAPI stopped properly.\n"
                     "thread exited.\n...done.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("Failed"), std::string::npos) << log;
  // Shared mode, woken by the device, the stream's rate told to the device;
  // the thread in the multimedia class "Pro Audio", and everything given
  // back.
  EXPECT_EQ(LastDetail("IAudioClient::Initialize"), "shared flags=0x00140000 rate=44100 channels=2");
  EXPECT_EQ(LastDetail("IAudioClockAdjustment::SetSampleRate"), "44100");
  EXPECT_EQ(LastDetail("AvSetMmThreadCharacteristicsA"), "Pro Audio");
  EXPECT_EQ(plat::CountApiCalls("AvRevertMmThreadCharacteristics"), 1u);
  EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
}

TEST_F(SessionmixThreads, AtAnotherDeviceRateTheResamplerInterpolatesAndEachInitStartsAfresh) {
  plat::OverrideWasapiDevice(Device(48000, 2));
  constexpr uint32_t kPeriod = 480, kBuffer = 2 * kPeriod, kPeriods = 30;
  const std::vector<float> reference = ResampledReference(kPeriod * kPeriods - kBuffer, 44100.0f / 48000.0f);
  GKSessionmixDriver& d = MakeDriver();
  std::vector<uint8_t> first;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(testing::Message() << "Init " << run + 1);
    OpenNamedLog(kSessionmixLog, "w");
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
    ASSERT_TRUE(plat::AdvanceAudio(kPeriod * kPeriods));
    d.Shutdown();
    const std::string log = Log();
    EXPECT_NE(log.find("44100 sample rate not supported. Closest match is 48000.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Setting Sample Rate to 44100...Success!\n"), std::string::npos) << log;
    EXPECT_NE(log.find("resampling from 44100 to 48000.\nWASAPI started properly.\n"), std::string::npos) << log;

    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), kPeriod * kPeriods * 8u);
    for (size_t k = 0; k < kBuffer; ++k) ASSERT_EQ(CapturedSample(captured, k, 2, 0), 0.0f) << "frame " << k;
    size_t heard = 0;
    for (size_t j = 0; j + kBuffer < kPeriod * kPeriods; ++j) {
      for (uint32_t c = 0; c < 2; ++c)
        ASSERT_NEAR(CapturedSample(captured, kBuffer + j, 2, c), reference[j * 2 + c], 1e-6) << "frame " << j;
      if (reference[j * 2] != 0.0f) ++heard;
    }
    EXPECT_GT(heard, 5000u);  // the comparison reached well past the silent block
    // The mixer is pulled in whole staging blocks.
    EXPECT_EQ(ramp.FramesWritten() % 4096, 0u);
    if (run == 0)
      first = captured;
    else
      EXPECT_EQ(captured, first) << "the second thread resumed the first one's state";
  }
}

TEST_F(SessionmixThreads, ADeviceWithMoreChannelsHearsNothingBeyondTheFirstTwo) {
  // The device offers six channels at the stream's rate, while running at
  // 48000: the stream takes the six channels and is resampled; the session's
  // blocks hold old data until written.
  plat::WasapiDevice device = Device(48000, 6);
  device.formatAnswer = plat::WasapiFormatAnswer::kClosestGiven;
  device.closestRate = 44100;
  device.closestChannels = 6;
  device.dirtyBuffers = true;
  plat::OverrideWasapiDevice(device);
  GKSessionmixDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  EXPECT_EQ(d.GetChannels(), 6);
  constexpr uint32_t kPeriod = 480, kBuffer = 2 * kPeriod, kPeriods = 24;
  ASSERT_TRUE(plat::AdvanceAudio(kPeriod * kPeriods));
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("2 channels not supported. Closest match is 6.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("resampling from 44100 to 48000.\n"), std::string::npos) << log;

  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kPeriod * kPeriods * 24u);
  const std::vector<float> reference = ResampledReference(kPeriod * kPeriods - kBuffer, 44100.0f / 48000.0f);
  for (size_t j = 0; j + kBuffer < kPeriod * kPeriods; ++j) {
    ASSERT_NEAR(CapturedSample(captured, kBuffer + j, 6, 0), reference[j * 2], 1e-6) << "frame " << j;
    ASSERT_NEAR(CapturedSample(captured, kBuffer + j, 6, 1), reference[j * 2 + 1], 1e-6) << "frame " << j;
    for (uint32_t c = 2; c < 6; ++c)
      ASSERT_EQ(CapturedSample(captured, kBuffer + j, 6, c), 0.0f) << "frame " << j << " channel " << c;
  }
}

TEST_F(SessionmixThreads, BeforeVersion61TheStreamTakesTheDevicesFormatAsItIs) {
  // No rate adjustment: the stream plays at the device's rate, the mix
  // unresampled (its pitch is off by the ratio of the rates).
  plat::SetReportedOSVersion({6, 0, 6002});
  plat::OverrideWasapiDevice(Device(48000, 2));
  GKSessionmixDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  constexpr uint32_t kPeriod = 480, kBuffer = 2 * kPeriod, kPeriods = 6;
  ASSERT_TRUE(plat::AdvanceAudio(kPeriod * kPeriods));
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("\npwfx->wFormatTag = 65534\npwfx->nChannels = 2\npwfx->nSamplesPerSec = 48000\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("mypwfx->"), std::string::npos) << log;
  EXPECT_NE(log.find("Failed to get AudioClockAdjustment interface. 0x80004002\n"), std::string::npos) << log;
  EXPECT_NE(log.find("no resampling needed.\n"), std::string::npos) << log;
  EXPECT_EQ(LastDetail("IAudioClient::Initialize"), "shared flags=0x00040000 rate=48000 channels=2");
  EXPECT_EQ(plat::CountApiCalls("IAudioClockAdjustment::SetSampleRate"), 0u);
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kPeriod * kPeriods * 8u);
  for (size_t k = kBuffer; k < kPeriod * kPeriods; ++k)
    ASSERT_EQ(CapturedSample(captured, k, 2, 0), RampCallback::SampleFloat(k - kBuffer)) << "frame " << k;
}

TEST_F(SessionmixThreads, AMixerThatRunsDryLeavesSilenceAndTheThreadRunsOn) {
  struct Case {
    uint32_t rate;
    uint64_t rampFrames;
  } cases[] = {{44100, 1000}, {48000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz");
    plat::OverrideWasapiDevice(Device(c.rate, 2));
    GKSessionmixDriver& d = MakeDriver();
    RampCallback ramp(c.rampFrames);
    ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
    const uint32_t period = c.rate / 100;
    ASSERT_TRUE(plat::AdvanceAudio(period * 30));  // the thread comes back to its wait after every period
    d.Shutdown();
    EXPECT_EQ(ramp.FramesWritten(), c.rampFrames);
    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), period * 30 * 8u);
    // The last periods, long after the ramp ran out, are silent.
    for (size_t k = period * 25; k < period * 30; ++k) ASSERT_EQ(CapturedSample(captured, k, 2, 0), 0.0f) << k;
  }
}

}  // namespace

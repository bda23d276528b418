// Every way the driver ends leaves no thread and no device behind: a
// failed start at each step of the waveOut path, Shutdown once or twice,
// destruction without Shutdown, in either output form; and a device that
// refuses to close at first is closed on a second try.
#include "tests/support/rampcallback.h"
#include "tonebellfixture.h"

namespace {

using kestest::RampCallback;
using tonebelltest::TonebellThreads;

// Nothing of the driver still runs, and COM is given back.
void ExpectNothingLeft(const GKWavSoundDriver& d) {
  EXPECT_FALSE(d.RefillThreadRuns());
  EXPECT_FALSE(d.WaveOutIsOpen());
  EXPECT_FALSE(d.DirectSoundIsActive());
  EXPECT_FALSE(plat::IsAudioOutputOpen());
  EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
}

TEST_F(TonebellThreads, AStartThatFailsAfterTheDeviceOpenedLeavesNothingRunning) {
  struct Case {
    const char* name;
    const char* call;
    uint32_t nth;
    const char* line;
    uint64_t closes;
  } cases[] = {
      {"both opens refused", "waveOutOpen", 1, "gkwavsnd(517) : The device failed. (errval = 0x00000001)\n", 0},
      {"a block not prepared", "waveOutPrepareHeader", 3, "gkwavsnd(567) : The device failed. (errval = 0x00000001)\n",
       1},
      {"the refill event not made", "CreateEventA", 1, "CreateEvent failed.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWaveOut();
    GKWavSoundDriver& d = MakeDriver();
    plat::FailApiCall(c.call, c.nth, sndapi::MMSYSERR_ERROR);
    if (std::string(c.call) == "waveOutOpen") plat::FailApiCall(c.call, c.nth + 1, sndapi::MMSYSERR_ERROR);
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), -1);
    EXPECT_NE(Log().find(c.line), std::string::npos) << Log();
    ExpectNothingLeft(d);
    EXPECT_EQ(plat::CountApiCalls("waveOutClose"), c.closes);
    // What follows a failed start: a Shutdown that finds nothing to stop.
    d.Shutdown();
    EXPECT_EQ(Log().find("Wav Sound Shut Down.\n"), std::string::npos) << Log();
    ExpectNothingLeft(d);
    EXPECT_EQ(ramp.FramesWritten(), 0u);
  }
}

TEST_F(TonebellThreads, ShutdownOnceTwiceOrNotAtAllEndsEverything) {
  enum class End { kOnce, kTwice, kDestroyed };
  for (bool dsound : {false, true}) {
    for (End end : {End::kOnce, End::kTwice, End::kDestroyed}) {
      SCOPED_TRACE(testing::Message() << (dsound ? "DirectSound" : "waveOut") << ", ending " << static_cast<int>(end));
      settings.values["use_dsound"] = dsound ? 1 : 0;
      GKWavSoundDriver& d = MakeDriver();
      RampCallback ramp;
      ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
      EXPECT_EQ(d.DirectSoundIsActive(), dsound);
      EXPECT_EQ(d.WaveOutIsOpen(), !dsound);
      EXPECT_TRUE(d.RefillThreadRuns());
      ASSERT_TRUE(plat::AdvanceAudio(441 * 40));
      if (end == End::kDestroyed) {
        driver.reset();
      } else {
        d.Shutdown();
        if (end == End::kTwice) d.Shutdown();
        ExpectNothingLeft(d);
        driver.reset();
      }
      EXPECT_FALSE(plat::IsAudioOutputOpen());
      EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
      const std::string log = Log();
      const size_t shutDown = log.find("Wav Sound Shut Down.\n");
      EXPECT_EQ(shutDown != std::string::npos, !dsound) << log;
      if (shutDown != std::string::npos) {
        EXPECT_EQ(log.find("Wav Sound Shut Down.\n", shutDown + 1), std::string::npos);
      }
      EXPECT_GT(ramp.FramesWritten(), 0u);
    }
  }
}

TEST_F(TonebellThreads, ADeviceThatRefusesToCloseIsResetAndClosedAgain) {
  UseWaveOut();
  GKWavSoundDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
  ASSERT_TRUE(plat::AdvanceAudio(441 * 20));
  // The reset fails: both circulating blocks are still queued, so neither
  // they nor the device let go until the second round.
  plat::FailApiCall("waveOutReset", 1, sndapi::MMSYSERR_ERROR);
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("Wav Sound Shut Down.\ngkwavsnd(641) : The device failed. (errval = 0x00000001)\n"
                     "gkwavsnd(649) : A block is still playing. (errval = 0x00000021)\n"
                     "gkwavsnd(649) : A block is still playing. (errval = 0x00000021)\n"
                     "gkwavsnd(656) : A block is still playing. (errval = 0x00000021)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("kept"), std::string::npos) << log;
  EXPECT_EQ(plat::CountApiCalls("waveOutReset"), 2u);
  EXPECT_EQ(plat::CountApiCalls("waveOutClose"), 2u);
  ExpectNothingLeft(d);
}

}  // namespace

// The DirectSound form: on a system of version 6 or more without settings,
// a looping buffer of four blocks of 4096 frames with a notification at
// the last byte of each; the block behind each notification is filled from
// the host's mix, so the capture is one block of silence, then the mix
// exactly. Every DirectSound failure falls back to waveOut in the same
// start and gives back what DirectSound held.
#include <string>
#include <vector>

#include "tests/support/rampcallback.h"
#include "tonebellfixture.h"

namespace {

using kestest::RampCallback;
using tonebelltest::TonebellThreads;

// The offsets of the buffer's locks, in order.
std::vector<std::string> LockOffsets() {
  std::vector<std::string> out;
  for (const plat::ApiCall& call : plat::ApiJournal())
    if (call.name == "IDirectSoundBuffer::Lock") out.push_back(call.detail);
  return out;
}

TEST_F(TonebellThreads, TheBufferPlaysASilentBlockThenTheMixExactly) {
  struct Case {
    int numbufs;  // 0: the default
    int bufsize;
  } cases[] = {{0, 0}, {2, 1024}, {8, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numbufs << " blocks of " << c.bufsize);
    settings.values.clear();
    if (c.numbufs) settings.values = {{"numbufs", c.numbufs}, {"bufsize", c.bufsize}};
    const uint32_t numbufs = c.numbufs ? c.numbufs : 4;
    const uint32_t bufsize = c.bufsize ? c.bufsize : 4096;
    const uint32_t blockBytes = bufsize * 4;
    GKWavSoundDriver& d = MakeDriver();
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
    EXPECT_TRUE(d.DirectSoundIsActive());
    EXPECT_FALSE(d.WaveOutIsOpen());
    EXPECT_EQ(d.GetBytesPerSample(), 2);
    EXPECT_EQ(d.GetChannels(), 2);
    EXPECT_EQ(LastDetail("IDirectSound8::SetCooperativeLevel"), "level=2");
    EXPECT_EQ(LastDetail("IDirectSoundBuffer::SetFormat"), "pcm16 channels=2 rate=44100");
    EXPECT_EQ(LastDetail("IDirectSound8::CreateSoundBuffer"),
              "flags=0x10128 bytes=" + std::to_string(numbufs * blockBytes));
    std::string offsets = "count=" + std::to_string(numbufs) + " offsets=";
    for (uint32_t i = 0; i < numbufs; ++i) offsets += (i ? "," : "") + std::to_string((i + 1) * blockBytes - 1);
    EXPECT_EQ(LastDetail("IDirectSoundNotify::SetNotificationPositions"), offsets);
    EXPECT_EQ(LastDetail("IDirectSoundBuffer::Play"), "flags=0x1");
    EXPECT_EQ(plat::CountApiCalls("waveOutOpen"), 0u);

    constexpr uint32_t kFrames = 44100;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    const std::vector<std::string> locks = LockOffsets();
    d.Shutdown();

    ASSERT_NO_FATAL_FAILURE(tonebelltest::ExpectSilenceThenRamp(plat::CapturedAudio(), kFrames, bufsize, false));
    EXPECT_EQ(ramp.BadCalls(), 0u);
    // The whole buffer cleared at start, then one block after the other
    // from block 1 on, round the ring.
    ASSERT_GT(locks.size(), numbufs + 1);
    EXPECT_EQ(locks[0], "offset=0 bytes=" + std::to_string(numbufs * blockBytes) + " flags=0x0");
    for (size_t i = 1; i < locks.size(); ++i)
      EXPECT_EQ(locks[i], "offset=" + std::to_string((i % numbufs) * blockBytes) + " bytes=" +
                              std::to_string(blockBytes) + " flags=0x0")
          << "lock " << i;
    EXPECT_EQ(ramp.FramesWritten(), (locks.size() - 1) * bufsize);

    const std::string log = Log();
    EXPECT_NE(log.find("Initializing DirectSound...\n44100 Hz 16bit stereo\nDirectSound Initialized.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    // Given back: the normal level, the buffer stopped, COM.
    EXPECT_EQ(LastDetail("IDirectSound8::SetCooperativeLevel"), "level=1");
    EXPECT_EQ(plat::CountApiCalls("IDirectSoundBuffer::Stop"), 1u);
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), 1u);
    EXPECT_EQ(plat::CountApiCalls("CoUninitialize"), 1u);
    EXPECT_FALSE(d.DirectSoundIsActive());
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
}

TEST_F(TonebellThreads, EachDirectSoundFailureFallsBackToWaveOutInTheSameStart) {
  struct Case {
    const char* name;
    const char* call;
    uint32_t nth;
    const char* line;  // before "DirectSound Initialization failed.\n"
  } cases[] = {
      {"COM refused", "CoInitializeEx", 1, ""},
      {"no object", "CoCreateInstance", 1, "DirectSound8 creation failed.\n"},
      {"no device", "IDirectSound8::Initialize", 1, "DirectSound8 initialization failed.\n"},
      {"no level", "IDirectSound8::SetCooperativeLevel", 1, "DirectSound8 SetCooperativeLevel failed.\n"},
      {"no secondary buffer", "IDirectSound8::CreateSoundBuffer", 2, "DirectSound8 CreateSoundBuffer failed.\n"},
      {"no notifications", "IDirectSoundNotify::SetNotificationPositions", 1,
       "DirectSound8 SetNotificationPositions failed.\n"},
      {"not playing", "IDirectSoundBuffer::Play", 1, "DirectSound8 Play failed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GKWavSoundDriver& d = MakeDriver();
    plat::FailApiCall(c.call, c.nth, sndapi::E_FAIL);
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
    EXPECT_FALSE(d.DirectSoundIsActive());
    EXPECT_TRUE(d.WaveOutIsOpen());
    // COM and every object DirectSound had are given back at once.
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx") - (std::string(c.call) == "CoInitializeEx" ? 1 : 0),
              plat::CountApiCalls("CoUninitialize"));
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("Initializing DirectSound...\n44100 Hz 16bit stereo\n") + c.line +
                       "DirectSound Initialization failed.\nInitializing Wav Sound...\n44100 Hz 32bit stereo\n"
                       "Wav Sound Initialized.\n"),
              std::string::npos)
        << log;
    // waveOut plays: four blocks on this system, two circulating.
    constexpr uint32_t kFrames = 441 * 60, kPreRoll = 2 * 4096;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    d.Shutdown();
    ASSERT_NO_FATAL_FAILURE(tonebelltest::ExpectSilenceThenRamp(plat::CapturedAudio(), kFrames, kPreRoll, true));
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
}

TEST_F(TonebellThreads, ACooperativeLevelOnADestroyedWindowFallsBackToWaveOut) {
  GKWavSoundDriver& d = MakeDriver();
  window.Destroy();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
  EXPECT_TRUE(d.WaveOutIsOpen());
  EXPECT_NE(Log().find("DirectSound8 SetCooperativeLevel failed.\nDirectSound Initialization failed.\n"
                       "Initializing Wav Sound...\n"),
            std::string::npos)
      << Log();
  ASSERT_TRUE(plat::AdvanceAudio(441 * 30));
  d.Shutdown();
  EXPECT_GT(ramp.FramesWritten(), 0u);
  EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
}

}  // namespace

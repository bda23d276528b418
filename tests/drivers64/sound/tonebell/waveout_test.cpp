// The waveOut form: the first two blocks circulate (the others stay
// prepared and unused), silent at first, then refilled from the host's mix
// exactly as the device hands them back; one block loops for ever in
// silence; float refused falls back to 16-bit, and a second refusal fails
// the start; the mixer is asked for the format's channels.
#include <cstdio>
#include <set>

#include "tests/support/rampcallback.h"
#include "tonebellfixture.h"

namespace {

using kestest::RampCallback;
using tonebelltest::CapturedSample;
using tonebelltest::TonebellThreads;

// The "data=" field of a waveOutWrite detail for a block.
std::string DataOf(const sndapi::WAVEHDR& h) {
  char text[64];
  // The space after the pointer ends the field, and WrittenBlocks keeps that same space, so the
  // two strings can be compared for equality and an address that is a prefix of a longer one never
  // matches it.
  std::snprintf(text, sizeof text, "data=%p ", static_cast<void*>(h.lpData));
  return text;
}

// The blocks written, by their data field.
std::multiset<std::string> WrittenBlocks() {
  std::multiset<std::string> out;
  for (const plat::ApiCall& call : plat::ApiJournal())
    if (call.name == "waveOutWrite") out.insert(call.detail.substr(0, call.detail.find(' ') + 1));
  // Keeps the detail up to and including its first space. A detail with no space would give an
  // empty string, since npos + 1 wraps to 0. The multiset keeps repeats, so count() tells how
  // often a block was written.
  return out;
}

TEST_F(TonebellThreads, OnlyTheFirstTwoBlocksCirculateSilentThenWithTheMixExactly) {
  struct Case {
    int numbufs;
    int bufsize;
  } cases[] = {{4, 4096}, {2, 1024}, {3, 441}, {8, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numbufs << " blocks of " << c.bufsize);
    UseWaveOut();
    settings.values["numbufs"] = c.numbufs;
    settings.values["bufsize"] = c.bufsize;
    // MakeDriver ends the last case's driver and clears the journal, so the writes and details
    // read below belong to this case alone.
    GKWavSoundDriver& d = MakeDriver();
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
    EXPECT_TRUE(d.WaveOutIsOpen());
    EXPECT_FALSE(d.DirectSoundIsActive());
    EXPECT_EQ(d.GetBytesPerSample(), 4);
    EXPECT_EQ(d.GetChannels(), 2);
    // All the prepared blocks count here, though only two circulate: 4 blocks of 4096 answer
    // 16384.
    EXPECT_EQ(d.GetFramesAvailable(), c.numbufs * c.bufsize);
    EXPECT_EQ(LastDetail("waveOutOpen"), "device=-1 float channels=2 rate=44100 flags=0x50000");
    ASSERT_EQ(d.HeaderCount(), c.numbufs);
    std::vector<std::string> data;
    // The addresses are noted while the driver runs, so the comparison after Shutdown does not
    // depend on the headers still being there.
    for (int i = 0; i < c.numbufs; ++i) data.push_back(DataOf(d.Headers()[i]));

    constexpr uint32_t kFrames = 441 * 100;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    const std::multiset<std::string> written = WrittenBlocks();
    EXPECT_EQ(LastDetail("SetThreadPriority"), "time-critical");
    d.Shutdown();

    // Init writes both circulating blocks silent, so the mix is first heard after two blocks
    // whatever numbufs is: 8192 frames for 4096, 882 for 441.
    const size_t preRoll = 2u * static_cast<size_t>(c.bufsize);
    // A fatal assertion in a helper only returns from the helper; this wrapper is what ends the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(tonebelltest::ExpectSilenceThenRamp(plat::CapturedAudio(), kFrames, preRoll, true));
    EXPECT_EQ(ramp.BadCalls(), 0u);
    // Headers 0 and 1 only, each refill a whole block.
    for (int i = 2; i < c.numbufs; ++i) EXPECT_EQ(written.count(data[i]), 0u) << "header " << i;
    // The first two writes are Init's silent ones; each write after them is a refill that took one
    // whole block from the mixer.
    const size_t refills = written.size() - 2;
    EXPECT_GE(written.count(data[0]), refills / 2);
    EXPECT_EQ(written.count(data[0]) + written.count(data[1]), written.size());
    EXPECT_EQ(ramp.FramesWritten(), refills * static_cast<size_t>(c.bufsize));
    // Whatever was heard after the silence must have come from the mixer. With blocks of 4096 that
    // is 44100 - 8192 = 35908 frames, so at least 9 refills.
    EXPECT_GE(ramp.FramesWritten(), kFrames - preRoll);

    const std::string log = Log();
    EXPECT_NE(log.find("Initializing Wav Sound...\n44100 Hz 32bit stereo\nWav Sound Initialized.\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Wav Sound Shut Down.\n"), std::string::npos) << log;
    // Error lines in this log begin with this word, as the refusal cases below show, so its
    // absence means that no call was reported as failed.
    EXPECT_EQ(log.find("gkwavsnd"), std::string::npos) << log;
    EXPECT_FALSE(d.WaveOutIsOpen());
    EXPECT_FALSE(d.RefillThreadRuns());
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
}

TEST_F(TonebellThreads, OneBlockLoopsForEverAndIsNeverRefilled) {
  UseWaveOut();
  settings.values["numbufs"] = 1;
  GKWavSoundDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
  ASSERT_EQ(d.HeaderCount(), 1);
  // With both flags on one header the block is the beginning and the end of its own loop, so the
  // device repeats it without a second write.
  EXPECT_EQ(d.Headers()[0].dwFlags & (sndapi::WHDR_BEGINLOOP | sndapi::WHDR_ENDLOOP),
            sndapi::WHDR_BEGINLOOP | sndapi::WHDR_ENDLOOP);
  EXPECT_EQ(d.Headers()[0].dwLoops, 0xFFFFFFFFu);
  constexpr uint32_t kFrames = 441 * 50;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kFrames * 8u);
  for (size_t k = 0; k < kFrames; ++k) ASSERT_EQ(CapturedSample(captured, k, 2, 0), 0.0f) << "frame " << k;
  // A looping block is not handed back while it repeats, so the refill never gets one to fill and
  // the mixer is never asked.
  EXPECT_EQ(ramp.FramesWritten(), 0u);
  EXPECT_EQ(plat::CountApiCalls("waveOutWrite"), 1u);
}

TEST_F(TonebellThreads, FloatRefusedPlaysSixteenBitAndASecondRefusalFailsTheStart) {
  struct Case {
    const char* name;
    bool refuseFloat;
    bool forced16;
    bool failSecondOpen;
    int32_t result;
    // Searched for as one piece, so the order of the lines is tested too, and that nothing is
    // logged between them.
    const char* lines;
  } cases[] = {
      {"float refused", true, false, false, 0,
       "Initializing Wav Sound...\ngkwavsnd(499) : The device does not play that format. (errval = 0x00000020)\n"
       "44100 Hz 16bit stereo\nWav Sound Initialized.\n"},
      {"16-bit asked for", false, true, false, 0, "Initializing Wav Sound...\n44100 Hz 16bit stereo\nWav Sound Initialized.\n"},
      {"both refused", true, false, true, -1,
       "Initializing Wav Sound...\ngkwavsnd(499) : The device does not play that format. (errval = 0x00000020)\n"
       "gkwavsnd(517) : The device is in use. (errval = 0x00000004)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWaveOut();
    // Written in every case, because the settings object outlives the loop and would carry the
    // last case's value along.
    settings.values["force_16bit"] = c.forced16 ? 1 : 0;
    plat::WaveOutDevices devices;
    devices.refuseFloat = c.refuseFloat;
    plat::OverrideWaveOutDevices(devices);
    GKWavSoundDriver& d = MakeDriver();
    // Armed after MakeDriver, which clears the journal. The first waveOutOpen is the float one
    // that the device refuses; the second is the 16-bit attempt, and this makes it fail too.
    if (c.failSecondOpen) plat::FailApiCall("waveOutOpen", 2, sndapi::MMSYSERR_ALLOCATED);
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), c.result);
    const std::string log = Log();
    EXPECT_NE(log.find(c.lines), std::string::npos) << log;
    if (c.result < 0) {
      EXPECT_FALSE(d.WaveOutIsOpen());
      EXPECT_FALSE(d.RefillThreadRuns());
      EXPECT_FALSE(plat::IsAudioOutputOpen());
      // Shutdown must also be possible after a start that failed. There is no sound to compare, so
      // the case ends here.
      d.Shutdown();
      continue;
    }
    EXPECT_EQ(d.GetBytesPerSample(), 2);
    EXPECT_EQ(LastDetail("waveOutOpen"), "device=-1 pcm16 channels=2 rate=44100 flags=0x50000");
    constexpr uint32_t kFrames = 441 * 60, kPreRoll = 2 * 4096;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    d.Shutdown();
    ASSERT_NO_FATAL_FAILURE(tonebelltest::ExpectSilenceThenRamp(plat::CapturedAudio(), kFrames, kPreRoll, false));
  }
}

TEST_F(TonebellThreads, AMonoModeAsksTheMixerForOneChannel) {
  UseWaveOut();
  GKWavSoundDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(1, 44100, &ramp), 0);
  EXPECT_EQ(d.GetChannels(), 1);
  EXPECT_EQ(LastDetail("waveOutOpen"), "device=-1 float channels=1 rate=44100 flags=0x50000");
  constexpr uint32_t kFrames = 441 * 60, kPreRoll = 2 * 4096;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  // One float for each frame, 4 bytes, where the stereo captures have 8.
  ASSERT_EQ(captured.size(), kFrames * 4u);
  for (size_t k = 0; k < kFrames; ++k) {
    const float v = k < kPreRoll ? 0.0f : RampCallback::SampleFloat(k - kPreRoll);
    ASSERT_EQ(CapturedSample(captured, k, 1, 0), v) << "frame " << k;
  }
  EXPECT_EQ(ramp.BadCalls(), 0u);
}

TEST_F(TonebellThreads, ASecondInitWhilePlayingAnswersZeroAndKeepsTheOutput) {
  for (bool dsound : {false, true}) {
    SCOPED_TRACE(dsound ? "DirectSound" : "waveOut");
    settings.values["use_dsound"] = dsound ? 1 : 0;
    GKWavSoundDriver& d = MakeDriver();
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
    // Mode and rate differ from the first start on purpose: had this call reopened the output, the
    // channel count and the calls counted below would show it.
    ASSERT_EQ(d.Init(1, 22050, &ramp), 0);
    EXPECT_EQ(plat::CountApiCalls("waveOutOpen"), dsound ? 0u : 1u);
    EXPECT_EQ(plat::CountApiCalls("IDirectSoundBuffer::Play"), dsound ? 1u : 0u);
    // The format of the first start stays.
    EXPECT_EQ(d.GetChannels(), 2);
    ASSERT_TRUE(plat::AdvanceAudio(441 * 30));
    // One refill thread.
    EXPECT_EQ(plat::CountApiCalls("SetThreadPriority"), 1u);
    d.Shutdown();
    EXPECT_EQ(ramp.BadCalls(), 0u);
    EXPECT_GT(ramp.FramesWritten(), 0u);
    // Each COM initialisation must be paired with its release once Shutdown has returned, on both
    // paths.
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
  }
}

TEST_F(TonebellThreads, AMixerThatRunsDryLeavesSilenceNotTheBlocksOldContents) {
  for (bool dsound : {false, true}) {
    SCOPED_TRACE(dsound ? "DirectSound" : "waveOut");
    settings.values["use_dsound"] = dsound ? 1 : 0;
    GKWavSoundDriver& d = MakeDriver();
    // 5000 frames, then nothing: the refill must not wait for more.
    RampCallback ramp(5000);
    ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
    constexpr uint32_t kFrames = 44100;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    d.Shutdown();
    // waveOut plays two silent blocks of 4096 first, DirectSound 4096 silent frames in all.
    const size_t preRoll = dsound ? 4096 : 2 * 4096;
    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), kFrames * (dsound ? 4u : 8u));
    for (size_t k = preRoll; k < kFrames; ++k) {
      // On the waveOut path the first refill takes ramp frames 0 to 4095 and the second the
      // remaining 904, so its other 3192 frames must be silence. The subtraction cannot wrap, as k
      // starts at preRoll.
      const int16_t v = k - preRoll < 5000 ? RampCallback::Sample16(k - preRoll) : 0;
      if (dsound) {
        ASSERT_EQ(tonebelltest::Captured16(captured, k, 2, 0), v) << "frame " << k;
      } else {
        ASSERT_EQ(CapturedSample(captured, k, 2, 0), static_cast<float>(v) / 32768.0f) << "frame " << k;
      }
    }
  }
}

TEST_F(TonebellThreads, ABlockNotWrittenAtStartIsLoggedAndTheStartGoesOn) {
  UseWaveOut();
  GKWavSoundDriver& d = MakeDriver();
  // The second write is header 1's, so that block never reaches the device and never comes back to
  // be refilled.
  plat::FailApiCall("waveOutWrite", 2, sndapi::MMSYSERR_NOMEM);
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 0);
  EXPECT_NE(Log().find("gkwavsnd(589) : Out of memory. (errval = 0x00000007)\nWav Sound Initialized.\n"),
            std::string::npos)
      << Log();
  // Header 0 alone circulates: it is refilled once it has played, and plays
  // again from the next period of the device on.
  constexpr uint32_t kFrames = 441 * 60, kNextPeriod = 441 * 10;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kFrames * 8u);
  // Header 0's silence ends at frame 4096, inside the device's period of 4410 frames, and the 314
  // frames up to the period's end stay silent because no other block is queued.
  for (size_t k = 0; k < kNextPeriod; ++k) ASSERT_EQ(CapturedSample(captured, k, 2, 0), 0.0f) << "frame " << k;
  // Frame 4510 holds ramp frame 100, so the refilled block began exactly at 4410 and lost nothing
  // of the mix.
  EXPECT_EQ(CapturedSample(captured, kNextPeriod + 100, 2, 0), RampCallback::SampleFloat(100));
}

}  // namespace

// What the XAudio2 driver plays: the whole ring of buffers queued silent at
// start, then the host's mix exactly, each buffer the voice has finished
// refilled in ring order as its end is called back; and the [winrtsnd]
// settings that would break the ring replaced by the defaults.
#include <cstdlib>
#include <map>

#include "tests/support/rampcallback.h"
#include "voicegraphfixture.h"

namespace {

using kestest::RampCallback;
using voicegraphtest::CapturedSample;
using voicegraphtest::VoicegraphDriver;
using voicegraphtest::VoicegraphThreads;

struct Submission {
  std::string data;
  unsigned queued;
};

// The journal's buffer ends and submissions, in order: an entry with an
// empty data field is a buffer's end.
std::vector<Submission> EndsAndSubmissions() {
  std::vector<Submission> out;
  for (const plat::ApiCall& call : plat::ApiJournal()) {
    if (call.name == "IXAudio2VoiceCallback::OnBufferEnd") {
      out.push_back({"", 0});
    } else if (call.name == "IXAudio2SourceVoice::SubmitSourceBuffer") {
      char data[64] = {};
      unsigned bytes = 0, queued = 0;
      EXPECT_EQ(std::sscanf(call.detail.c_str(), "data=%63s bytes=%u queued=%u", data, &bytes, &queued), 3)
          << call.detail;
      out.push_back({data, queued});
    }
  }
  return out;
}

TEST_F(VoicegraphThreads, TheRingStartsSilentThenEachEndedBufferIsRefilledInRingOrder) {
  struct Case {
    int framesize;
    int numframes;
  } cases[] = {{2048, 3}, {1024, 4}, {64, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numframes << " buffers of " << c.framesize << " frames");
    settings.values = {{"framesize", c.framesize}, {"numframes", c.numframes}};
    GKVoicegraphDriver& d = MakeDriver();
    ASSERT_EQ(d.FrameSize(), c.framesize);
    ASSERT_EQ(d.NumFrames(), c.numframes);
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
    EXPECT_EQ(d.GetBytesPerSample(), 4);
    EXPECT_EQ(d.GetChannels(), 2);
    constexpr uint32_t kPeriod = 441, kFrames = kPeriod * 60;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    d.Shutdown();

    // The pre-roll of the whole ring, then the ramp without a gap.
    const size_t preRoll = static_cast<size_t>(c.framesize) * c.numframes;
    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), kFrames * 8u);
    for (size_t k = 0; k < kFrames; ++k) {
      const float left = k < preRoll ? 0.0f : RampCallback::SampleFloat(k - preRoll);
      ASSERT_EQ(CapturedSample(captured, k, 2, 0), left) << "frame " << k;
      ASSERT_EQ(CapturedSample(captured, k, 2, 1), -left) << "frame " << k;
    }
    EXPECT_EQ(ramp.BadCalls(), 0u);

    // The ring queued in order at start; after that, every submission
    // follows a buffer's end, takes the next buffer in ring order, and each
    // round of refilling stops once every buffer is queued again.
    const std::vector<Submission> events = EndsAndSubmissions();
    const auto n = static_cast<size_t>(c.numframes);
    ASSERT_GT(events.size(), n);
    std::map<std::string, size_t> ring;
    for (size_t i = 0; i < n; ++i) {
      ASSERT_FALSE(events[i].data.empty()) << "buffer end before the ring was queued";
      EXPECT_EQ(events[i].queued, i);
      ring[events[i].data] = i;
    }
    ASSERT_EQ(ring.size(), n);
    size_t ends = 0, refills = 0, expected = 0;
    for (size_t i = n; i < events.size(); ++i) {
      if (events[i].data.empty()) {
        ++ends;
        continue;
      }
      ASSERT_GT(ends, 0u) << "a submission before any buffer ended";
      ASSERT_EQ(ring.count(events[i].data), 1u) << events[i].data;
      EXPECT_EQ(ring[events[i].data], expected) << "submission " << refills;
      EXPECT_LT(events[i].queued, n);
      const bool roundEnds = i + 1 == events.size() || events[i + 1].data.empty();
      if (roundEnds) {
        EXPECT_EQ(events[i].queued, n - 1) << "a round stopped before the ring was full";
      }
      expected = (expected + 1) % n;
      ++refills;
    }
    // Each buffer that ended was refilled once: the frames mixed are the
    // frames queued.
    EXPECT_EQ(refills, ends);
    EXPECT_EQ(ramp.FramesWritten(), refills * static_cast<size_t>(c.framesize));

    const std::string log = Log();
    EXPECT_NE(log.find("m_isvista = 1\nm_iswin7 = 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("XAudio2 started, entering while loop.\n"), std::string::npos) << log;
    EXPECT_NE(log.find("...shutting down.\n...waiting for thread to exit...\nXAudio2 stopped.\nthread exited.\n"
                       "...done.\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("failed"), std::string::npos) << log;
    // A stereo mastering voice at the stream's rate; a float stereo source
    // voice with its callback and a ratio limit of 4.
    EXPECT_EQ(LastDetail("IXAudio2::CreateMasteringVoice"), "channels=2 rate=44100 flags=0x0 device=0");
    EXPECT_EQ(LastDetail("IXAudio2::CreateSourceVoice"), "float channels=2 rate=44100 flags=0x0 ratio=4.0 callback=yes");
    EXPECT_EQ(LastDetail("CoInitializeEx"), "multithreaded");
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
    EXPECT_EQ(plat::CountApiCalls("IXAudio2SourceVoice::DestroyVoice"), 1u);
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
}

TEST_F(VoicegraphThreads, AMonoModePlaysOneChannelOnBothSpeakersAndASecondInitStartsAfresh) {
  GKVoicegraphDriver& d = MakeDriver();
  RampCallback ramps[2];
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(testing::Message() << "Init " << run + 1);
    RampCallback& ramp = ramps[run];
    // Mode 1 is mono; a second Init without a Shutdown replaces the ring of
    // the first.
    ASSERT_EQ(d.Init(1, 44100, &ramp), 1);
    constexpr uint32_t kFrames = 441 * 30, kPreRoll = 3 * 2048;
    ASSERT_TRUE(plat::AdvanceAudio(kFrames));
    EXPECT_EQ(LastDetail("IXAudio2::CreateSourceVoice"), "float channels=1 rate=44100 flags=0x0 ratio=4.0 callback=yes");
    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), kFrames * 8u);
    for (size_t k = 0; k < kFrames; ++k) {
      const float v = k < kPreRoll ? 0.0f : RampCallback::SampleFloat(k - kPreRoll);
      ASSERT_EQ(CapturedSample(captured, k, 2, 0), v) << "frame " << k;
      ASSERT_EQ(CapturedSample(captured, k, 2, 1), v) << "frame " << k;
    }
  }
  d.Shutdown();
}

TEST_F(VoicegraphThreads, AMixerThatRunsDryLeavesSilenceNotTheRingsOldContents) {
  GKVoicegraphDriver& d = MakeDriver();
  RampCallback ramp(5000);
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  constexpr uint32_t kFrames = 441 * 60, kPreRoll = 3 * 2048;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kFrames * 8u);
  for (size_t k = kPreRoll; k < kFrames; ++k) {
    const float v = k - kPreRoll < 5000 ? RampCallback::SampleFloat(k - kPreRoll) : 0.0f;
    ASSERT_EQ(CapturedSample(captured, k, 2, 0), v) << "frame " << k;
  }
}

TEST_F(VoicegraphDriver, SettingsThatWouldBreakTheRingFallBackToTheDefaults) {
  struct Case {
    int framesize;
    int numframes;
    const char* line;  // "" when the settings are kept
    int usedFramesize;
    int usedNumframes;
  } cases[] = {
      {64, 1, "", 64, 1},
      {65536, 16, "", 65536, 16},
      {0, 3, "framesize 0 is outside 64..65536; using 2048.\n", 2048, 3},
      {63, 3, "framesize 63 is outside 64..65536; using 2048.\n", 2048, 3},
      {65537, 3, "framesize 65537 is outside 64..65536; using 2048.\n", 2048, 3},
      {2048, 0, "numframes 0 is outside 1..16; using 3.\n", 2048, 3},
      {2048, 17, "numframes 17 is outside 1..16; using 3.\n", 2048, 3},
      {-1, -1, "framesize -1 is outside 64..65536; using 2048.\n", 2048, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.framesize << " x " << c.numframes);
    settings.values = {{"framesize", c.framesize}, {"numframes", c.numframes}};
    GKVoicegraphDriver& d = MakeDriver();
    EXPECT_EQ(d.FrameSize(), c.usedFramesize);
    EXPECT_EQ(d.NumFrames(), c.usedNumframes);
    EXPECT_EQ(d.IsValid(), 1);
    const std::string log = Log();
    EXPECT_EQ(log.rfind("m_isvista = 1\nm_iswin7 = 1\n", 0), 0u) << log;
    if (*c.line) {
      EXPECT_NE(log.find(c.line), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("outside"), std::string::npos) << log;
    }
  }
}

}  // namespace

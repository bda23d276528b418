// How the XAudio2 driver fails: an engine that cannot be made at
// construction makes the driver invalid; in the render thread, an engine or
// voice that cannot be made, or a voice that does not start, is logged with
// its code, ends the thread and makes Init fail; a buffer the voice refuses
// is logged and the start goes on; an engine that stops calling back is
// waited for, said once, after 2000 ms of the platform clock.
#include <functional>

#include "platform/audio/xaudio2.h"
#include "platform/audio/output.h"
#include "tests/support/capturedlog.h"
#include "tests/support/fiforeader.h"
#include "tests/support/hangbound.h"
#include "tests/support/rampcallback.h"
#include "tests/support/tempdir.h"
#include "voicegraphfixture.h"

namespace {

using kestest::RampCallback;
using voicegraphtest::CapturedSample;
using voicegraphtest::VoicegraphDriver;
using voicegraphtest::VoicegraphThreads;

constexpr sndapi::HRESULT kInvalidated = sndapi::XAUDIO2_E_DEVICE_INVALIDATED;

TEST_F(VoicegraphDriver, AnEngineThatCannotBeMadeMakesTheDriverInvalid) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* line;
  } cases[] = {
      {"no engine class", [] { plat::UnregisterComClass(sndapi::CLSID_XAudio2); },
       "XAudio2Create() failed: 0x80040154\n"},
      {"no engine module", [] { plat::UnregisterBuiltinModule("xaudio2_7.dll"); },
       "XAudio2Create() failed: 0x80040154\n"},
      {"initialisation refused", [] { plat::FailApiCall("IXAudio2::Initialize", 1, kInvalidated); },
       "XAudio2Create() failed: 0x88960004\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenNamedLog(kVoicegraphLog, "w");
    plat::ClearApiJournal();
    c.arrange();
    GKVoicegraphDriver d(0);
    EXPECT_EQ(d.IsValid(), 0);
    const std::string log = Log();
    EXPECT_NE(log.find(std::string("m_isvista = 1\nm_iswin7 = 1\n") + c.line), std::string::npos) << log;
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
    plat::RestoreComClasses();
    plat::RestoreBuiltinModules();
  }
  // And made: valid, with nothing kept of the probe.
  GKVoicegraphDriver& d = MakeDriver();
  EXPECT_EQ(d.IsValid(), 1);
  EXPECT_EQ(plat::CountApiCalls("IXAudio2::Initialize"), 1u);
  EXPECT_EQ(plat::CountApiCalls("IXAudio2::CreateMasteringVoice"), 0u);
}

TEST_F(VoicegraphThreads, AnEngineOrVoiceThatFailsEndsTheThreadAndInitFails) {
  struct Case {
    const char* call;  // made to fail; the probe at construction makes the first engine
    uint32_t nth;
    const char* expected;
    bool sourceMade;  // the thread got as far as its loop's end
  } cases[] = {
      {"CoCreateInstance", 2, "XAudio2Create() failed: 0x88960004\n", false},
      {"IXAudio2::Initialize", 2, "XAudio2Create() failed: 0x88960004\n", false},
      {"IXAudio2::CreateMasteringVoice", 1, "g_engine->CreateMasteringVoice() failed: 0x88960004\n", false},
      {"IXAudio2::CreateSourceVoice", 1, "g_engine->CreateSourceVoice() failed: 0x88960004\n", false},
      {"IXAudio2SourceVoice::Start", 1, "source->Start() failed: 0x88960004\nXAudio2 stopped.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " #" << c.nth);
    GKVoicegraphDriver& d = MakeDriver();
    plat::FailApiCall(c.call, c.nth, kInvalidated);
    RampCallback ramp;
    EXPECT_EQ(d.Init(3, 44100, &ramp), -1);
    // Init collected the thread that failed.
    EXPECT_TRUE(d.WaitForRenderThreadEnd(0));
    d.Shutdown();
    const std::string log = Log();
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    EXPECT_EQ(log.find("XAudio2 started"), std::string::npos) << log;
    if (!c.sourceMade) {
      EXPECT_EQ(log.find("XAudio2 stopped.\n"), std::string::npos) << log;
    }
    EXPECT_EQ(ramp.Calls(), 0u);
    // The voice made was ended, the engine let go with the output.
    EXPECT_EQ(plat::CountApiCalls("IXAudio2SourceVoice::DestroyVoice"), c.sourceMade ? 1u : 0u);
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
}

TEST_F(VoicegraphThreads, ABufferRefusedAtStartIsLoggedAndThePlayGoesOn) {
  GKVoicegraphDriver& d = MakeDriver();
  plat::FailApiCall("IXAudio2SourceVoice::SubmitSourceBuffer", 2, sndapi::XAUDIO2_E_INVALID_CALL);
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  constexpr uint32_t kFrames = 441 * 40;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("1: source->SubmitSourceBuffer() failed: 0x88960001\nXAudio2 started, entering while loop.\n"),
            std::string::npos)
      << log;
  // Buffers 0 and 2 play their silence; at buffer 0's end both free
  // buffers, 0 and 1, are filled, and the ring goes on in order.
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kFrames * 8u);
  for (size_t k = 0; k < kFrames; ++k) {
    const float left = k < 4096 ? 0.0f : RampCallback::SampleFloat(k - 4096);
    ASSERT_EQ(CapturedSample(captured, k, 2, 0), left) << "frame " << k;
  }
}

TEST_F(VoicegraphThreads, ABufferRefusedWhileRunningIsFilledAgainAtTheNextEnd) {
  GKVoicegraphDriver& d = MakeDriver();
  // The fourth submission is the first refill.
  plat::FailApiCall("IXAudio2SourceVoice::SubmitSourceBuffer", 4, sndapi::XAUDIO2_E_INVALID_CALL);
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  constexpr uint32_t kFrames = 441 * 40;
  ASSERT_TRUE(plat::AdvanceAudio(kFrames));
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("0: source->SubmitSourceBuffer() failed: 0x88960001\n"), std::string::npos) << log;
  // Buffer 0's refill (ramp 0..2047) was refused; at buffer 1's end both
  // free buffers are filled with what the mixer gives next.
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), kFrames * 8u);
  for (size_t k = 0; k < kFrames; ++k) {
    const float left = k < 3 * 2048 ? 0.0f : RampCallback::SampleFloat(k - 3 * 2048 + 2048);
    ASSERT_EQ(CapturedSample(captured, k, 2, 0), left) << "frame " << k;
  }
}

// An engine that stops signalling for 2000 ms stalls the thread, which says
// so once (in the driver's log and the console's) and goes on waiting: a
// stop still ends it at its next wake.
TEST_F(VoicegraphThreads, AStalledEngineIsSaidOnceAndWaitedFor) {
  kestest::CapturedLog console;
  plat::XAudio2Engine engine;
  engine.stalled = true;
  plat::OverrideXAudio2Engine(engine);
  GKVoicegraphDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  ASSERT_TRUE(plat::AdvanceAudio(441 * 10));
  // The thread reports its start before it waits on the engine.
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  for (int wait = 0; wait < 3; ++wait) {
    plat::StepClock(2000);
    ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  }
  EXPECT_FALSE(d.WaitForRenderThreadEnd(0));
  const std::string log = Log();
  EXPECT_NE(log.find("XAudio2 started, entering while loop.\nWaitForSingleObject timed out.\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("timed out", log.find("timed out") + 1), std::string::npos) << log;
  EXPECT_EQ(console.text, "voicegraph: the audio device has stopped asking for sound; the sound waits for it\n");
  d.Shutdown();
  EXPECT_TRUE(d.WaitForRenderThreadEnd(0));
  EXPECT_EQ(ramp.Calls(), 0u);
}

// An output that takes no audio for longer than the wait (a pump held up, a
// loaded machine) stalls the sound once; when it takes audio again the mix
// flows on, and the console log says both.
TEST_F(VoicegraphThreads, TheSoundComesBackAfterAStall) {
  kestest::CapturedLog console;
  GKVoicegraphDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  ASSERT_TRUE(plat::AdvanceAudio(441 * 40));
  const size_t before = ramp.Calls();
  ASSERT_GT(before, 0u);
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  plat::StepClock(2500);
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  ASSERT_TRUE(plat::AdvanceAudio(441 * 40));
  d.Shutdown();
  EXPECT_GT(ramp.Calls(), before);
  EXPECT_EQ(ramp.BadCalls(), 0u);
  EXPECT_NE(console.text.find("voicegraph: the audio device has stopped asking for sound; the sound waits for it\n"
                              "voicegraph: the audio device is back after 2.5 s; the sound goes on\n"),
            std::string::npos)
      << console.text;
}

// An output whose device is lost (a real ALSA device that has stopped
// taking frames) goes on at its own pace: the thread is fed again, but
// nothing is heard, and the console log says so rather than that the
// device is back; once the device takes frames again the sound reaches it.
TEST_F(VoicegraphThreads, ASoundThatGoesOnWithoutItsDeviceIsNotSaidToBeBack) {
  kestest::TempDir dir;
  const std::string fifo = dir.file("alsa.fifo");
  kestest::FifoReader reader(fifo);
  ASSERT_TRUE(reader.Ok());
  plat::AudioSelection selection;
  selection.driver = "alsa";
  selection.device = "file:'" + fifo + "',raw";
  // The stall time is real time: far above any slow run for the open (a
  // process's first ALSA open reads the library's whole configuration) and
  // the writes to a reader that reads, half a second for the stall made.
  selection.stallMs = kestest::kHangBoundMs;
  plat::OverrideAudioSelection(selection);
  kestest::CapturedLog console;
  GKVoicegraphDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  ASSERT_EQ(plat::AudioOutputBackend(), "alsa");
  ASSERT_TRUE(plat::AdvanceAudio(441 * 40));

  // The reader stops: once the pipe is full the device's sound is lost.
  reader.Pause();
  plat::SetAudioStallTime(500);
  for (int i = 0; i < 400 && !plat::IsAudioDeviceLost(); ++i) ASSERT_TRUE(plat::AdvanceAudio(441));
  ASSERT_TRUE(plat::IsAudioDeviceLost());
  plat::SetAudioStallTime(kestest::kHangBoundMs);
  // The thread waits 2.5 s for the engine, which then goes on at the
  // output's own pace.
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  plat::StepClock(2500);
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  const size_t fed = ramp.Calls();
  ASSERT_TRUE(plat::AdvanceAudio(441 * 40));
  EXPECT_GT(ramp.Calls(), fed);
  EXPECT_EQ(console.text,
            "voicegraph: the audio device has stopped asking for sound; the sound waits for it\n"
            "voicegraph: the sound goes on after 2.5 s, but the audio device is lost; nothing is heard until it is "
            "back\n");

  // The reader reads again: the device takes the sound once more.
  const size_t heard = reader.Size();
  reader.Resume();
  ASSERT_TRUE(plat::AwaitAudioDevice(kestest::kHangBoundMs));
  ASSERT_TRUE(plat::AdvanceAudio(441 * 40));
  EXPECT_FALSE(plat::IsAudioDeviceLost());
  d.Shutdown();
  ASSERT_TRUE(reader.AwaitEnd(kestest::kHangBoundMs));
  EXPECT_GE(reader.Size(), heard + 441 * 40 * 8);
  EXPECT_EQ(ramp.BadCalls(), 0u);
}

}  // namespace

// How the WASAPI driver's render thread fails: every setup step that fails
// is logged with its place and the result code, ends the thread, and makes
// Init fail so that the host can try another driver; a failure once the
// session runs ends the thread; a device that stops asking is given up
// after 2000 ms of the platform clock.
#include <functional>

#include "platform/audio/comtypes.h"
#include "platform/audio/journal.h"
#include "sessionmixfixture.h"
#include "tests/support/capturedlog.h"
#include "tests/support/hangbound.h"
#include "tests/support/rampcallback.h"

namespace {

using kestest::RampCallback;

using sessionmixtest::SessionmixThreads;

constexpr sndapi::HRESULT kInvalidated = sndapi::AUDCLNT_E_DEVICE_INVALIDATED;

TEST_F(SessionmixThreads, EachFailedSetupStepIsLoggedWithItsLineAndInitFails) {
  struct Case {
    const char* call;  // the call made to fail, its number, the line logged
    uint32_t nth;
    int line;
  } cases[] = {
      {"CoCreateInstance", 1, 257},
      {"IMMDeviceEnumerator::GetDefaultAudioEndpoint", 1, 261},
      {"IMMDevice::Activate", 1, 266},
      {"IAudioClient::GetMixFormat", 1, 278},
      {"IAudioClient::IsFormatSupported", 1, 375},
      {"IAudioClient::Initialize", 1, 409},
      {"IAudioClient::GetMixFormat", 2, 443},
      {"IAudioClient::SetEventHandle", 1, 471},
      {"IAudioClient::GetBufferSize", 1, 475},
      {"IAudioClient::GetService", 2, 480},  // the first asks for the clock adjustment
      {"IAudioRenderClient::GetBuffer", 1, 484},
      {"IAudioRenderClient::ReleaseBuffer", 1, 491},
      {"IAudioClient::Start", 1, 507},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.call << " #" << c.nth);
    GKSessionmixDriver& d = MakeDriver();
    plat::FailApiCall(c.call, c.nth, kInvalidated);
    RampCallback ramp;
    EXPECT_EQ(d.Init(3, 44100, &ramp), -1);
    const std::string expected =
        "Failed a_client: line " + std::to_string(c.line) + "\na_client(647) :  (errval = 0x88890004)\n";
    const std::string log = Log();
    EXPECT_NE(log.find(expected), std::string::npos) << log;
    EXPECT_EQ(log.find("WASAPI started properly.\n"), std::string::npos) << log;
    EXPECT_EQ(ramp.Calls(), 0u);
    EXPECT_FALSE(plat::IsAudioOutputOpen());
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
    d.Shutdown();
  }
}

TEST_F(SessionmixThreads, FailuresOutsideTheSessionsCallsAreLoggedAsTheyHappen) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"no Avrt.dll", [] { plat::UnregisterBuiltinModule("avrt.dll"); },
       "Failed LoadAvrt()\na_client(647) :  (errval = 0x80004005)\n"},
      {"no thread class",
       [] { plat::FailApiCall("AvSetMmThreadCharacteristicsA", 1, 1); },
       "Failed AvSetMmThreadCharacteristics()\nFailed a_client: line 502\na_client(647) :  (errval = 0x80004005)\n"},
      {"no event", [] { plat::FailApiCall("CreateEventA", 1, 1); },
       "Failed CreateEvent()\na_client(647) :  (errval = 0x80004005)\n"},
      // A device that gives no client reports no code.
      {"no client",
       [] {
         plat::WasapiDevice device;
         device.activateGivesNothing = true;
         plat::OverrideWasapiDevice(device);
       },
       "Failed a_client: line 274\n...shutting down.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GKSessionmixDriver& d = MakeDriver();
    c.arrange();
    RampCallback ramp;
    EXPECT_EQ(d.Init(3, 44100, &ramp), -1);
    d.Shutdown();
    const std::string log = Log();
    EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    EXPECT_EQ(plat::CountApiCalls("CoInitializeEx"), plat::CountApiCalls("CoUninitialize"));
    plat::RestoreBuiltinModules();
    plat::ClearWasapiDeviceOverride();
  }
}

TEST_F(SessionmixThreads, AFailureInTheRenderLoopEndsTheRunningThread) {
  struct Case {
    const char* call;
    uint32_t nth;  // the calls before the loop included
    int line;
  } cases[] = {
      {"IAudioClient::GetCurrentPadding", 1, 537},
      {"IAudioRenderClient::GetBuffer", 2, 543},
      {"IAudioRenderClient::ReleaseBuffer", 2, 631},
  };
  // The device's own pace under the frozen clock: each 10 ms step plays one
  // period and wakes the thread once.
  plat::SetAudioClock(plat::AudioClock::kPaced);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    GKSessionmixDriver& d = MakeDriver();
    plat::FailApiCall(c.call, c.nth, kInvalidated);
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
    ASSERT_TRUE(plat::AwaitAudioPump(sessionmixtest::kPumpBound));
    plat::StepClock(10);
    ASSERT_NO_FATAL_FAILURE(ExpectEndedAndCollected(d));
    const std::string log = Log();
    EXPECT_NE(log.find("WASAPI started properly.\nFailed a_client: line " + std::to_string(c.line) +
                       "\na_client(647) :  (errval = 0x88890004)\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(plat::GetAudioOutputStats().periods, 1u);
  }
}

TEST_F(SessionmixThreads, AStopThatFailsAsTheThreadLeavesIsLogged) {
  GKSessionmixDriver& d = MakeDriver();
  plat::FailApiCall("IAudioClient::Stop", 1, kInvalidated);
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  ASSERT_TRUE(plat::AdvanceAudio(480 * 3));
  d.Shutdown();
  const std::string log = Log();
  EXPECT_NE(log.find("...waiting for thread to exit...\nFailed a_client: line 640\n"
                     "a_client(647) :  (errval = 0x88890004)\nthread exited.\n...done.\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("WASAPI stopped properly.\n"), std::string::npos) << log;
  EXPECT_FALSE(plat::IsAudioOutputOpen());  // the session let go of the device all the same
}

// A device that stops asking for 2000 ms stalls the thread, which says so
// once (in the driver's log and the console's) and goes on waiting; a stop
// still ends it, as a running thread ends.
TEST_F(SessionmixThreads, ADeviceThatStopsAskingIsSaidOnceAndWaitedFor) {
  kestest::CapturedLog console;
  plat::WasapiDevice device;
  device.stalled = true;
  plat::OverrideWasapiDevice(device);
  GKSessionmixDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  // Once the thread waits on the device, the device takes a period but
  // neither plays it nor signals.
  ASSERT_TRUE(plat::AdvanceAudio(480));
  for (int wait = 0; wait < 3; ++wait) {
    ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
    plat::StepClock(2000);
  }
  ASSERT_TRUE(plat::AwaitClockWaits(1, kestest::kHangBoundMs));
  EXPECT_FALSE(d.WaitForRenderThreadEnd(0));
  EXPECT_EQ(console.text, "sessionmix: the audio device has stopped asking for sound; the sound waits for it\n");
  d.Shutdown();
  ASSERT_TRUE(d.WaitForRenderThreadEnd(0));
  const std::string log = Log();
  EXPECT_NE(log.find("...waiting for thread to exit...\n"), std::string::npos) << log;
  EXPECT_FALSE(plat::IsAudioOutputOpen());
  EXPECT_NE(log.find("WASAPI started properly.\nWaitForSingleObject timed out.\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("timed out", log.find("timed out") + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("errval"), std::string::npos) << log;
  EXPECT_EQ(ramp.Calls(), 0u);
}

}  // namespace

// The WASAPI driver's flags from the system version, and the stream format
// it settles on with the device, as its log tells them.
#include "platform/audio/journal.h"
#include "sessionmixfixture.h"
#include "tests/support/rampcallback.h"

namespace {

using kestest::RampCallback;

using sessionmixtest::SessionmixDriver;
using sessionmixtest::SessionmixThreads;

TEST_F(SessionmixDriver, TheSystemVersionDecidesTheFlagsAndValidity) {
  struct Case {
    plat::ReportedVersion version;
    const char* flags;
    int32_t valid;
  } cases[] = {
      {{6, 2, 9200}, "m_isvista = 1\nm_iswin7 = 1\n", 1},
      {{6, 1, 7601}, "m_isvista = 1\nm_iswin7 = 1\n", 1},
      {{6, 0, 6002}, "m_isvista = 1\nm_iswin7 = 0\n", 1},
      {{5, 1, 2600}, "m_isvista = 0\nm_iswin7 = 0\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Set before the driver is made, since making it already reads the version and logs the flags.
    plat::SetReportedOSVersion(c.version);
    GKSessionmixDriver& d = MakeDriver();
    // Compares the whole log, so a driver that is made but not started writes these two lines and
    // nothing more.
    EXPECT_EQ(Log(), c.flags);
    EXPECT_EQ(d.IsValid(), c.valid);
    // Without a stream format: 32-bit float stereo; no block of its own.
    EXPECT_EQ(d.GetBytesPerSample(), 4);
    EXPECT_EQ(d.GetChannels(), 2);
    EXPECT_EQ(d.GetWritePointer(), nullptr);
    EXPECT_EQ(d.GetFramesAvailable(), 0);
    EXPECT_EQ(d.Reserved(), 0);
  }
}

// Rate and channels both differ from the 44100 Hz stereo asked for. The rate decides: the stream
// stays at 44100 with two channels and is resampled to 32000, and the six channels aren't taken
// over.
TEST_F(SessionmixThreads, TheDevicesMixFormatIsLoggedFieldByField) {
  plat::OverrideWasapiDevice(Device(32000, 6));
  GKSessionmixDriver& d = MakeDriver();
  RampCallback ramp;
  ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
  // Shutdown waits for the render thread to leave, so the log is complete when it is read.
  d.Shutdown();
  // The sizes follow from each other: 6 channels of 4 bytes make a block of 24, and 32000 blocks a
  // second make 768000 bytes. The three Samples fields are a union over the same 16 bits, so they
  // all show 32. The mask has one bit for each of the six channels.
  const std::string mix =
      "GetMixFormat->Format.wFormatTag = 65534\n"
      "GetMixFormat->Format.nChannels = 6\n"
      "GetMixFormat->Format.nSamplesPerSec = 32000\n"
      "GetMixFormat->Format.nAvgBytesPerSec = 768000\n"
      "GetMixFormat->Format.nBlockAlign = 24\n"
      "GetMixFormat->Format.wBitsPerSample = 32\n"
      "GetMixFormat->Format.cbSize = 22\n"
      "GetMixFormat->Samples.wValidBitsPerSample = 32\n"
      "GetMixFormat->Samples.wSamplesPerBlock = 32\n"
      "GetMixFormat->Samples.wReserved = 32\n"
      "GetMixFormat->dwChannelMask = 0x0000003f\n"
      "GetMixFormat->SubFormat = 00000003-0000-0010-8000-00AA00389B71\n";
  // The same device format again as the closest match, but only its plain header, indented by two
  // spaces.
  const std::string closest =
      "44100 sample rate not supported. Closest match is 32000.\n"
      "  pwfx->wFormatTag = 65534\n"
      "  pwfx->nChannels = 6\n"
      "  pwfx->nSamplesPerSec = 32000\n"
      "  pwfx->nAvgBytesPerSec = 768000\n"
      "  pwfx->nBlockAlign = 24\n"
      "  pwfx->wBitsPerSample = 32\n"
      "  pwfx->cbSize = 22\n";
  // The format the stream is opened with: the device's sample type with the requested rate and
  // channels. 2 channels of 4 bytes make 8, times 44100 gives 352800, and the mask shrinks to two
  // bits.
  const std::string inUse =
      "mypwfx->Format.wFormatTag = 65534\n"
      "mypwfx->Format.nChannels = 2\n"
      "mypwfx->Format.nSamplesPerSec = 44100\n"
      "mypwfx->Format.nAvgBytesPerSec = 352800\n"
      "mypwfx->Format.nBlockAlign = 8\n"
      "mypwfx->Format.wBitsPerSample = 32\n"
      "mypwfx->Format.cbSize = 22\n"
      "mypwfx->Samples.wValidBitsPerSample = 32\n"
      "mypwfx->Samples.wSamplesPerBlock = 32\n"
      "mypwfx->Samples.wReserved = 32\n"
      "mypwfx->dwChannelMask = 0x00000003\n"
      "mypwfx->SubFormat = 00000003-0000-0010-8000-00AA00389B71\n";
  const std::string log = Log();
  // Joined into one string, so the blocks must follow each other in this order with no other line
  // between them.
  EXPECT_NE(log.find("m_iswin7 = 1\n" + mix + closest + inUse + "Setting Sample Rate to 44100...Success!\n"),
            std::string::npos)
      << log;
  // These lines are looked up on their own, so their place in the log is left open.
  EXPECT_NE(log.find("pwfexten->Format.nSamplesPerSec = 32000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("pwfexten->dwChannelMask = 0x0000003f\n"), std::string::npos) << log;
  EXPECT_NE(log.find("resampling from 44100 to 32000.\n"), std::string::npos) << log;
}

// Six ways a device can answer the request for 44100 Hz stereo. None of them stops the start: Init
// returns 1 in each case, and only the logged reason, the number of queries and the channels
// differ.
TEST_F(SessionmixThreads, EachAnswerOfTheDeviceIsLoggedAndTheStreamStarts) {
  struct Case {
    const char* name;
    plat::WasapiDevice device;
    const char* line;
    // How often the driver has to ask IsFormatSupported: twice after an outright refusal,
    // otherwise once.
    uint64_t formatQueries;
    // What GetChannels gives after Init. It is 6 only where the rate already fits and the channels
    // alone differ.
    int32_t channels;
  };
  // The last two arguments matter only for the answer kClosestGiven, which names its own closest
  // match; the other rows leave them at 0.
  auto device = [](uint32_t rate, uint32_t channels, plat::WasapiFormatAnswer answer, uint32_t closestRate = 0,
                   uint32_t closestChannels = 0) {
    plat::WasapiDevice d;
    d.mixRate = rate;
    d.mixChannels = channels;
    d.formatAnswer = answer;
    d.closestRate = closestRate;
    d.closestChannels = closestChannels;
    return d;
  };
  using A = plat::WasapiFormatAnswer;
  const Case cases[] = {
      {"closest is the mix format", device(48000, 2, A::kClosestMix),
       "44100 sample rate not supported. Closest match is 48000.\n  pwfx->wFormatTag = 65534\n", 1, 2},
      // Refused outright: the device is asked again at its own rate and
      // channels, and that becomes the closest match.
      {"refused", device(48000, 2, A::kUnsupported),
       "44100 sample rate not supported. Closest match is 48000.\n  pwfx->wFormatTag = 65534\n", 2, 2},
      {"no closest match", device(48000, 2, A::kNullClosest), "44100 sample rate not supported but pwfx is NULL.\n",
       1, 2},
      {"closest is the request", device(48000, 2, A::kClosestGiven, 44100, 2),
       "Something about the requested audio format is unsupported.\n", 1, 2},
      {"other channels", device(44100, 6, A::kClosestMix),
       "2 channels not supported. Closest match is 6.\n  pwfx->wFormatTag = 65534\n  pwfx->nChannels = 6\n", 1, 6},
      {"taken as asked", device(48000, 2, A::kSupported), "44100 sample rate supported.\n", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the previous case's device, and must come before Init, where the driver questions
    // it.
    plat::OverrideWasapiDevice(c.device);
    GKSessionmixDriver& d = MakeDriver();
    RampCallback ramp;
    ASSERT_EQ(d.Init(3, 44100, &ramp), 1);
    EXPECT_EQ(d.GetChannels(), c.channels);
    // Long enough for a resampled stream to pass its silent staging block.
    ASSERT_TRUE(plat::AdvanceAudio(c.device.mixRate / 100 * 14));
    d.Shutdown();
    const std::string log = Log();
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_NE(log.find("WASAPI started properly.\n"), std::string::npos) << log;
    // The count covers this case alone, so an additional query in one case can't hide in another.
    EXPECT_EQ(plat::CountApiCalls("IAudioClient::IsFormatSupported"), c.formatQueries);
    // At 48000 Hz the 14 periods are 6720 frames. Less the silent 960 at the start, 5760 are left,
    // which use up 5292 source frames at 44100. That is past the 4096 silent ones, so the mixer
    // must have been called.
    EXPECT_GT(ramp.FramesWritten(), 0u);
  }
}

}  // namespace

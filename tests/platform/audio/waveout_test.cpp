// The waveOut stand-in ("waveout.dll"), reached as the driver reaches it:
// functions found by name through the module loader, a device opened on
// the wave mapper that signals the client's event, blocks played back to
// back in the device's own format and handed back done, looping blocks
// and the refusals a real device makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audiofixture.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/waveout.h"
#include "platform/audio/waveoutdevice.h"
#include "platform/module.h"
#include "platform/threads.h"

namespace {

using namespace sndapi;

// Entry points of the loaded module, null until SetUp finds them. The lookup yields untyped
// addresses, so each field's type has to match the real signature; the casts hide a mismatch from
// the compiler.
struct WaveOutFunctions {
  WaveOutGetNumDevsFn getNumDevs = nullptr;
  WaveOutGetDevCapsAFn getDevCaps = nullptr;
  WaveOutOpenFn open = nullptr;
  WaveOutHeaderFn prepare = nullptr;
  WaveOutHeaderFn write = nullptr;
  WaveOutHeaderFn unprepare = nullptr;
  WaveOutDeviceFn reset = nullptr;
  WaveOutDeviceFn close = nullptr;
  WaveOutGetErrorTextAFn errorText = nullptr;
};

// Loads the module and looks up its functions anew for each test. When an ASSERT in SetUp fails,
// the test body is skipped but TearDown still runs, which is why it checks m_module before freeing
// it.
class WaveOutThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    audiotest::StartSteppedCapture();
    m_module = plat::LoadModule("waveout.dll");
    ASSERT_NE(m_module, nullptr) << plat::LastModuleError();
    auto find = [&](const char* name) { return plat::FindModuleSymbol(m_module, name); };
    f.getNumDevs = reinterpret_cast<WaveOutGetNumDevsFn>(find("waveOutGetNumDevs"));
    f.getDevCaps = reinterpret_cast<WaveOutGetDevCapsAFn>(find("waveOutGetDevCapsA"));
    f.open = reinterpret_cast<WaveOutOpenFn>(find("waveOutOpen"));
    f.prepare = reinterpret_cast<WaveOutHeaderFn>(find("waveOutPrepareHeader"));
    f.write = reinterpret_cast<WaveOutHeaderFn>(find("waveOutWrite"));
    f.unprepare = reinterpret_cast<WaveOutHeaderFn>(find("waveOutUnprepareHeader"));
    f.reset = reinterpret_cast<WaveOutDeviceFn>(find("waveOutReset"));
    f.close = reinterpret_cast<WaveOutDeviceFn>(find("waveOutClose"));
    f.errorText = reinterpret_cast<WaveOutGetErrorTextAFn>(find("waveOutGetErrorTextA"));
    for (void* fn : {reinterpret_cast<void*>(f.getNumDevs), reinterpret_cast<void*>(f.getDevCaps),
                     reinterpret_cast<void*>(f.open), reinterpret_cast<void*>(f.prepare),
                     reinterpret_cast<void*>(f.write), reinterpret_cast<void*>(f.unprepare),
                     reinterpret_cast<void*>(f.reset), reinterpret_cast<void*>(f.close),
                     reinterpret_cast<void*>(f.errorText)})
      ASSERT_NE(fn, nullptr);
  }
  void TearDown() override {
    plat::ClearWaveOutDevicesOverride();
    audiotest::EndSteppedCapture();
    // Freed last: the pointers in f lead into the module and are dead from here on.
    if (m_module) plat::FreeModule(m_module);
  }

  WaveOutFunctions f;
  plat::ModuleHandle m_module = nullptr;
};

TEST_F(WaveOutThreads, BlocksPlayBackToBackInTheirFormatAndComeBackDone) {
  HANDLE event = CreateEventA(nullptr, kFalse, kFalse, nullptr);
  ASSERT_NE(event, nullptr);
  HWAVEOUT device = nullptr;
  {
    // Waiting starts before the open, so that the signal sent on opening is counted too. The inner
    // block ends the waiter before the event handle is closed.
    audiotest::EventWaiter waiter(event);
    const WAVEFORMATEX format = PlainFormat(false, 2, 44100);
    ASSERT_EQ(f.open(&device, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    // Two blocks of 300 and 200 frames counting on, and a block of 10
    // frames that loops three times.
    std::vector<int16_t> a(600), b(400), loop(20);
    // One ramp runs across both blocks: frame 299 is the last in a, and frame 300, with 3000 left
    // and -3000 right, is the first in b. A gap or overlap at the seam would show in the capture.
    for (int i = 0; i < 500; ++i) {
      int16_t* at = i < 300 ? &a[i * 2] : &b[(i - 300) * 2];
      at[0] = static_cast<int16_t>(i * 10);
      at[1] = static_cast<int16_t>(-i * 10);
    }
    for (int i = 0; i < 10; ++i) loop[i * 2] = loop[i * 2 + 1] = static_cast<int16_t>(7000 + i);
    WAVEHDR ha{}, hb{}, hl{};
    ha.lpData = reinterpret_cast<char*>(a.data());
    ha.dwBufferLength = 1200;
    hb.lpData = reinterpret_cast<char*>(b.data());
    hb.dwBufferLength = 800;
    hl.lpData = reinterpret_cast<char*>(loop.data());
    hl.dwBufferLength = 40;
    // Both flags on one header make the block repeat by itself. dwLoops counts all passes, so 10
    // frames fill 30.
    hl.dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    hl.dwLoops = 3;
    EXPECT_EQ(f.write(device, &ha, sizeof ha), WAVERR_UNPREPARED);
    for (WAVEHDR* h : {&ha, &hb, &hl}) {
      ASSERT_EQ(f.prepare(device, h, sizeof *h), MMSYSERR_NOERROR);
      ASSERT_EQ(f.write(device, h, sizeof *h), MMSYSERR_NOERROR);
      EXPECT_TRUE(h->dwFlags & WHDR_INQUEUE);
    }
    EXPECT_EQ(f.unprepare(device, &ha, sizeof ha), WAVERR_STILLPLAYING);
    EXPECT_EQ(f.close(device), WAVERR_STILLPLAYING);
    // The first 441 frames take all 300 of a and 141 of b, so only a comes back.
    ASSERT_TRUE(plat::AdvanceAudio(441));
    EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
    EXPECT_FALSE(ha.dwFlags & WHDR_INQUEUE);
    EXPECT_FALSE(hb.dwFlags & WHDR_DONE);
    // The 59 frames left of b and the 30 looped ones both end in this period, so they share one
    // wake-up.
    ASSERT_TRUE(plat::AdvanceAudio(441));
    EXPECT_TRUE(hb.dwFlags & WHDR_DONE);
    EXPECT_TRUE(hl.dwFlags & WHDR_DONE);
    // Opened, then one wake-up per period that handed a block back.
    EXPECT_EQ(waiter.Wakes(), 3u);

    const std::vector<uint8_t> captured = plat::CapturedAudio();
    ASSERT_EQ(captured.size(), 882 * 4u);
    auto sample = [&](size_t frame, int channel) {
      int16_t v;
      std::memcpy(&v, captured.data() + frame * 4 + channel * 2, 2);
      return v;
    };
    // Frames 0 to 499 are the ramp, 500 to 529 the loop (frame 512 gives 7002), and the rest is
    // silence. The right channel is compared only in the ramp, where it is the left negated; the
    // loop has the same value in both.
    for (size_t k = 0; k < 882; ++k) {
      int16_t left = 0;
      if (k < 500)
        left = static_cast<int16_t>(k * 10);
      else if (k < 530)
        left = static_cast<int16_t>(7000 + (k - 500) % 10);
      ASSERT_EQ(sample(k, 0), left) << "frame " << k;
      if (k < 500) {
        ASSERT_EQ(sample(k, 1), static_cast<int16_t>(-left)) << "frame " << k;
      }
    }
    for (WAVEHDR* h : {&ha, &hb, &hl}) EXPECT_EQ(f.unprepare(device, h, sizeof *h), MMSYSERR_NOERROR);

    // Reset hands back what is queued, unplayed.
    ASSERT_EQ(f.prepare(device, &ha, sizeof ha), MMSYSERR_NOERROR);
    // No audio is advanced before the reset, so the block can't have come back by playing out.
    ASSERT_EQ(f.write(device, &ha, sizeof ha), MMSYSERR_NOERROR);
    ASSERT_EQ(f.reset(device), MMSYSERR_NOERROR);
    EXPECT_TRUE(ha.dwFlags & WHDR_DONE);
    EXPECT_EQ(f.close(device), MMSYSERR_NOERROR);
    EXPECT_FALSE(plat::IsAudioOutputOpen());
  }
  CloseHandle(event);
  // The refused write counts too: one unprepared, three queued, one before the reset.
  EXPECT_EQ(plat::CountApiCalls("waveOutWrite"), 5u);
}

TEST_F(WaveOutThreads, DevicesFormatsAndCallbacksAreCheckedAsADeviceChecksThem) {
  plat::WaveOutDevices devices;
  devices.count = 2;
  devices.formats = 0x0C00;
  devices.support = 0x0004;
  devices.refuseFloat = true;
  plat::OverrideWaveOutDevices(devices);
  EXPECT_EQ(f.getNumDevs(), 2u);
  WAVEOUTCAPSA caps{};
  ASSERT_EQ(f.getDevCaps(1, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_EQ(caps.dwFormats, 0x0C00u);
  EXPECT_EQ(caps.dwSupport, 0x0004u);
  EXPECT_STREQ(caps.szPname, "Kessaran Wave Out");
  // Ids run from 0 to count - 1, so 1 is the last of two.
  EXPECT_EQ(f.getDevCaps(2, &caps, sizeof caps), MMSYSERR_BADDEVICEID);

  HWAVEOUT device = nullptr;
  const WAVEFORMATEXTENSIBLE floating = ExtensibleFormat(true, 2, 44100);
  EXPECT_EQ(f.open(&device, WAVE_MAPPER, &floating.Format, 0, 0, CALLBACK_NULL), WAVERR_BADFORMAT);
  EXPECT_EQ(device, nullptr);
  const WAVEFORMATEX pcm = PlainFormat(false, 2, 44100);
  // Asks for event signalling but passes no event.
  EXPECT_EQ(f.open(&device, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_EVENT), MMSYSERR_INVALPARAM);
  EXPECT_EQ(f.open(&device, 5, &pcm, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
  // The forced failure hits the fourth waveOutOpen of the test: three have been refused above, so
  // adding or removing an open there means changing this number. The fifth goes through.
  plat::FailApiCall("waveOutOpen", 4, MMSYSERR_ALLOCATED);
  EXPECT_EQ(f.open(&device, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  ASSERT_EQ(f.open(&device, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(f.close(device), MMSYSERR_NOERROR);

  devices.count = 0;
  plat::OverrideWaveOutDevices(devices);
  EXPECT_EQ(f.getNumDevs(), 0u);
  // With no device at all the mapper reports a missing driver, not a bad id.
  EXPECT_EQ(f.open(&device, WAVE_MAPPER, &pcm, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);

  char text[MAXERRORLENGTH];
  // Needs no device, so it works with the count at 0.
  ASSERT_EQ(f.errorText(WAVERR_BADFORMAT, text, sizeof text), MMSYSERR_NOERROR);
  EXPECT_STREQ(text, "The device does not play that format.");
}

}  // namespace

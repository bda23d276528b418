// The DirectSound stand-in ("dsound.dll"), reached as the driver reaches
// it: the device object made through COM, a cooperative level on a live
// window, the primary buffer's format, and secondary buffers whose ring
// plays at its rate, signals each notification once the period holding
// its position has played, locks in one or two regions and stops.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audiofixture.h"
#include "platform/audio/com.h"
#include "platform/audio/dsound.h"
#include "platform/audio/dsounddevice.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/window.h"

namespace {

using namespace sndapi;

// Registration and window creation must use the same name.
constexpr const char* kWindowClass = "DirectSoundTestWindow";

// A device object made and initialised on a window of its own, with COM
// initialised for the test's thread.
class DirectSoundFixture : public ::testing::Test {
 protected:
  // The device is created here but not initialised. Each test calls Initialize itself, so it can
  // first override the device that Initialize will find.
  void SetUp() override {
    audiotest::StartSteppedCapture();
    // A static local registers the class once per process, although SetUp runs for every test.
    static const bool registered = plat::RegisterWindowClass({kWindowClass, &plat::DefaultWindowProc, 0});
    (void)registered;
    window = plat::CreateWindow(kWindowClass, "dsound", 0, 0, 0, 64, 64);
    ASSERT_NE(window, 0u);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                               reinterpret_cast<void**>(&device)),
              S_OK);
  }
  // Runs even when SetUp stopped at a failed ASSERT, hence the checks on device and window. The
  // device is released while COM is still initialised.
  void TearDown() override {
    if (device) device->Release();
    CoUninitialize();
    if (window) plat::DestroyWindow(window);
    plat::ClearDirectSoundDeviceOverride();
    audiotest::EndSteppedCapture();
  }

  // A secondary buffer of frames 16-bit stereo frames at 44100 Hz.
  HRESULT MakeBuffer(DWORD frames, DWORD flags, IDirectSoundBuffer** buffer) {
    // The format is kept in a member because the description only points at it. Each frame is 2
    // channels of 2 bytes, so 100 frames make a buffer of 400 bytes.
    format = PlainFormat(false, 2, 44100);
    DSBUFFERDESC d{};
    d.dwSize = sizeof d;
    d.dwFlags = flags;
    d.dwBufferBytes = frames * 4;
    d.lpwfxFormat = &format;
    return device->CreateSoundBuffer(&d, buffer, nullptr);
  }

  plat::WindowHandle window = 0;
  IDirectSound8* device = nullptr;
  WAVEFORMATEX format{};
};

class DirectSoundDevice : public DirectSoundFixture {};
class DirectSoundThreads : public DirectSoundFixture {};

// Walks the device through its states in order: uninitialised, without a driver, initialised,
// normal level, priority level. Each refusal depends on the state reached by the lines before it,
// so the steps cannot be reordered freely.
TEST_F(DirectSoundDevice, CallsAreRefusedAsADeviceRefusesThem) {
  IDirectSoundBuffer* buffer = nullptr;
  EXPECT_EQ(MakeBuffer(100, 0, &buffer), DSERR_UNINITIALIZED);
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  EXPECT_EQ(device->GetCaps(&caps), DSERR_UNINITIALIZED);
  plat::DirectSoundDevice none;
  none.present = false;
  plat::OverrideDirectSoundDevice(none);
  // A failed Initialize leaves the device uninitialised, which is why the next attempt can succeed
  // and only the third is told it came too late.
  EXPECT_EQ(device->Initialize(nullptr), DSERR_NODRIVER);
  plat::ClearDirectSoundDeviceOverride();
  ASSERT_EQ(device->Initialize(nullptr), DS_OK);
  EXPECT_EQ(device->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
  ASSERT_EQ(device->GetCaps(&caps), DS_OK);
  EXPECT_EQ(caps.dwPrimaryBuffers, 1u);
  // A size that does not match the structure is refused, even though the same call has just
  // succeeded.
  caps.dwSize = 4;
  EXPECT_EQ(device->GetCaps(&caps), DSERR_INVALIDPARAM);

  // Buffers want a level, on a window that exists.
  EXPECT_EQ(MakeBuffer(100, 0, &buffer), DSERR_PRIOLEVELNEEDED);
  EXPECT_EQ(device->SetCooperativeLevel(window + 1000, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(window, 9), DSERR_INVALIDPARAM);
  // The normal level is enough to create buffers, but not to set the primary buffer's format
  // below.
  ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);

  // A primary buffer is described without size or format; both stay zero.
  DSBUFFERDESC primary{};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
  IDirectSoundBuffer* first = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&primary, &first, nullptr), DS_OK);
  const WAVEFORMATEX pcm = PlainFormat(false, 2, 44100);
  // The primary buffer's format wants the priority level.
  EXPECT_EQ(first->SetFormat(&pcm), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(first->SetFormat(&pcm), DS_OK);
  void* notify = nullptr;
  EXPECT_EQ(first->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
  void* region = nullptr;
  DWORD bytes = 0;
  EXPECT_EQ(first->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDCALL);
  first->Release();

  // Secondary buffers: a playable format, whole frames, notifications only
  // when asked for.
  format = PlainFormat(false, 2, 44100, 24);
  DSBUFFERDESC d{};
  d.dwSize = sizeof d;
  // At 24 bits a stereo frame takes 6 bytes, so 600 bytes are 100 whole frames and only the format
  // can be the reason for the refusal.
  d.dwBufferBytes = 600;
  d.lpwfxFormat = &format;
  EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DSERR_BADFORMAT);
  format = PlainFormat(false, 2, 44100);
  // 402 bytes are 100 frames of 4 bytes and 2 bytes over.
  d.dwBufferBytes = 402;
  EXPECT_EQ(device->CreateSoundBuffer(&d, &buffer, nullptr), DSERR_INVALIDPARAM);
  ASSERT_EQ(MakeBuffer(100, 0, &buffer), DS_OK);
  // The buffer was made with no flags, so it does not offer the notification interface.
  EXPECT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, &notify), E_NOINTERFACE);
  EXPECT_EQ(buffer->SetFormat(&pcm), DSERR_INVALIDCALL);
  // Valid offsets run from 0 to 399, so 400 is just past the end; the next call asks for one byte
  // more than the whole ring.
  EXPECT_EQ(buffer->Lock(400, 4, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Lock(0, 401, &region, &bytes, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  // Without a second pointer the lock ends at the buffer's end.
  ASSERT_EQ(buffer->Lock(300, 200, &region, &bytes, nullptr, nullptr, 0), DS_OK);
  // From offset 300 only 100 of the 200 bytes fit before the end; the rest would wrap and need the
  // second region.
  EXPECT_EQ(bytes, 100u);
  EXPECT_EQ(buffer->Unlock(region, bytes, nullptr, 0), DS_OK);
  // The address of a local variable is not a region the buffer handed out.
  EXPECT_EQ(buffer->Unlock(&bytes, 4, nullptr, 0), DSERR_INVALIDPARAM);
  plat::FailApiCall("IDirectSoundBuffer::Lock", static_cast<uint32_t>(plat::CountApiCalls("IDirectSoundBuffer::Lock")) + 1,
                    E_FAIL);
  EXPECT_EQ(buffer->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), E_FAIL);
  // A failed lock also clears the region pointer, which still held the address from the earlier
  // lock.
  EXPECT_EQ(region, nullptr);
  DSBCAPS bcaps{};
  bcaps.dwSize = sizeof bcaps;
  ASSERT_EQ(buffer->GetCaps(&bcaps), DS_OK);
  EXPECT_EQ(bcaps.dwBufferBytes, 400u);
  buffer->Release();
}

// Checks the same playback from three sides: the events signalled, the positions reported and the
// bytes captured. The stepped clock moves only by AdvanceAudio, so each expected count follows
// from the frames advanced so far.
TEST_F(DirectSoundThreads, TheRingPlaysAtItsRateAndSignalsEachPositionOnceItsPeriodHasPlayed) {
  plat::DirectSoundDevice device100;
  // With periods of 100 frames, a position is signalled at the first multiple of 100 after it has
  // played.
  device100.periodFrames = 100;
  plat::OverrideDirectSoundDevice(device100);
  ASSERT_EQ(device->Initialize(nullptr), DS_OK);
  ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
  IDirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(MakeBuffer(1000, DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2, &buffer), DS_OK);

  // Frame i holds (i, -i): written as two regions around the ring's end.
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0, secondBytes = 0;
  // The ring is 4000 bytes long. Starting at 2000, the first region covers frames 500 to 999 and
  // the second wraps to frames 0 to 499, which explains the start values given to fill.
  ASSERT_EQ(buffer->Lock(2000, 4000, &first, &firstBytes, &second, &secondBytes, 0), DS_OK);
  ASSERT_EQ(firstBytes, 2000u);
  ASSERT_EQ(secondBytes, 2000u);
  auto fill = [](void* at, int from, int frames) {
    auto* s = static_cast<int16_t*>(at);
    for (int i = 0; i < frames; ++i) {
      s[2 * i] = static_cast<int16_t>(from + i);
      s[2 * i + 1] = static_cast<int16_t>(-(from + i));
    }
  };
  fill(first, 500, 500);
  fill(second, 0, 500);
  ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);

  // The block event resets itself, so one signal releases the waiter once. The stop event is
  // manual and stays set until it is looked at after the waiter has gone.
  HANDLE block = CreateEventA(nullptr, kFalse, kFalse, nullptr);
  HANDLE stopped = CreateEventA(nullptr, kTrue, kFalse, nullptr);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), S_OK);
  // The last byte of frame 249 and of frame 999, and the stop.
  const DSBPOSITIONNOTIFY positions[] = {{999, block}, {3999, block}, {DSBPN_OFFSETSTOP, stopped}};
  EXPECT_EQ(notify->SetNotificationPositions(3, nullptr), DSERR_INVALIDPARAM);
  // Frame 249 ends at byte 250 * 4 - 1 = 999 and frame 999 at byte 3999. The stop marker is no
  // ring offset; it shows up in the journal as 4294967295.
  ASSERT_EQ(notify->SetNotificationPositions(3, positions), DS_OK);
  EXPECT_EQ(plat::ApiJournal().back().detail, "count=3 offsets=999,3999,4294967295");
  {
    // The waiter lives in this block only. Its destructor signals the event once more to get its
    // thread out of the wait, so it must be gone before a second waiter uses the event or the
    // handle is closed.
    audiotest::EventWaiter waiter(block);
    ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    DWORD status = 0;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    // The positions cannot be replaced while the buffer plays.
    EXPECT_EQ(notify->SetNotificationPositions(3, positions), DSERR_INVALIDCALL);
    ASSERT_TRUE(plat::AdvanceAudio(200));
    EXPECT_EQ(waiter.Wakes(), 0u);
    ASSERT_TRUE(plat::AdvanceAudio(100));  // frame 249 has played
    EXPECT_EQ(waiter.Wakes(), 1u);
    ASSERT_TRUE(plat::AdvanceAudio(700));  // frame 999
    EXPECT_EQ(waiter.Wakes(), 2u);
    ASSERT_TRUE(plat::AdvanceAudio(1000));  // once round again
    // Two positions pass in each round of 1000 frames, so two rounds give four wake-ups.
    EXPECT_EQ(waiter.Wakes(), 4u);
    DWORD play = 0, write = 0;
    ASSERT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    // After 2000 frames the play position is back at the ring's start. The write position lies one
    // period ahead, 100 frames or 400 bytes.
    EXPECT_EQ(play, 0u);
    EXPECT_EQ(write, 400u);
    // Going round the ring is not a stop, so this event stays unset until Stop is called.
    EXPECT_EQ(WaitForSingleObjectEx(stopped, 0, kFalse), WAIT_TIMEOUT);
    ASSERT_EQ(buffer->Stop(), DS_OK);
  }
  EXPECT_EQ(WaitForSingleObjectEx(stopped, 0, kFalse), WAIT_OBJECT_0);
  EXPECT_FALSE(plat::IsAudioOutputOpen());
  // The captured bytes can still be read after the output has closed.
  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), 2000u * 4);
  for (size_t k = 0; k < 2000; ++k) {
    int16_t v[2];
    std::memcpy(v, captured.data() + k * 4, 4);
    // Frame 1234 of the capture, for example, is ring frame 234 and must hold 234 and -234.
    ASSERT_EQ(v[0], static_cast<int16_t>(k % 1000)) << "frame " << k;
    ASSERT_EQ(v[1], static_cast<int16_t>(-static_cast<int>(k % 1000))) << "frame " << k;
  }

  // Played once, the ring ends in silence and stops.
  {
    audiotest::EventWaiter waiter(block);
    ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
    // 1200 frames are the whole ring and two periods beyond it, enough to see the silence that
    // follows.
    ASSERT_TRUE(plat::AdvanceAudio(1200));
    // Starts non-zero so that the 0 expected below must have been written by GetStatus.
    DWORD status = 1;
    ASSERT_EQ(buffer->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    const std::vector<uint8_t> once = plat::CapturedAudio();
    // Only this run's 1200 frames are there: the second Play began a new capture and did not add
    // to the 2000 from before.
    ASSERT_EQ(once.size(), 1200u * 4);
    int16_t v = 0;
    std::memcpy(&v, once.data() + 999 * 4, 2);
    EXPECT_EQ(v, 999);
    for (size_t k = 1000; k < 1200; ++k) {
      std::memcpy(&v, once.data() + k * 4, 2);
      ASSERT_EQ(v, 0) << "frame " << k;
    }
    // Stop also succeeds on a buffer that has already run out.
    ASSERT_EQ(buffer->Stop(), DS_OK);
  }
  notify->Release();
  buffer->Release();
  // The events are closed last, after the buffer that signals them has been released and both
  // waiters have been joined.
  CloseHandle(block);
  CloseHandle(stopped);
}

}  // namespace

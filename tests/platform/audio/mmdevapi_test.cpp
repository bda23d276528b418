// The shared-mode audio session stand-in ("mmdevapi.dll"), reached as the
// driver reaches it: its enumerator made by class id through COM, the
// default render endpoint, an audio client. Its calls keep their order:
// a session refuses what a real one would refuse, so a driver that misuses
// it fails here as it would on a device.
#include <gtest/gtest.h>

#include "platform/audio/com.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/wasapi.h"
#include "platform/audio/wasapidevice.h"
#include "platform/sync.h"

namespace {

using namespace sndapi;

class MmdevapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClearApiJournal();
    plat::WasapiDevice device;
    device.mixRate = 44100;
    device.mixChannels = 2;
    plat::OverrideWasapiDevice(device);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                               reinterpret_cast<void**>(&m_enumerator)),
              S_OK);
    ASSERT_EQ(m_enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &m_device), S_OK);
    ASSERT_EQ(m_device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&m_client)), S_OK);
  }
  void TearDown() override {
    for (IUnknown* object : {static_cast<IUnknown*>(m_client), static_cast<IUnknown*>(m_device),
                             static_cast<IUnknown*>(m_enumerator)})
      if (object) object->Release();
    CoUninitialize();
    plat::ClearWasapiDeviceOverride();
    plat::ClearApiJournal();
  }

  IMMDeviceEnumerator* m_enumerator = nullptr;
  IMMDevice* m_device = nullptr;
  IAudioClient* m_client = nullptr;
};

TEST_F(MmdevapiTest, AStreamIsSetUpInOrderAndItsBufferHandedOutOnceAtATime) {
  IMMDevice* capture = nullptr;
  EXPECT_EQ(m_enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &capture), E_NOTFOUND);
  EXPECT_EQ(capture, nullptr);

  // The mix format is supported as it is; another rate gets it as the
  // closest match.
  WAVEFORMATEX* mix = nullptr;
  ASSERT_EQ(m_client->GetMixFormat(&mix), S_OK);
  WAVEFORMATEX* closest = reinterpret_cast<WAVEFORMATEX*>(1);
  EXPECT_EQ(m_client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, mix, &closest), S_OK);
  EXPECT_EQ(closest, nullptr);
  WAVEFORMATEXTENSIBLE other = ExtensibleFormat(true, 2, 22050);
  ASSERT_EQ(m_client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &other.Format, &closest), S_FALSE);
  ASSERT_NE(closest, nullptr);
  EXPECT_EQ(closest->nSamplesPerSec, 44100u);
  CoTaskMemFree(closest);

  // Nothing before Initialize; no event without the event flag; no clock
  // adjustment without the rate-adjust flag.
  UINT32 frames = 0;
  EXPECT_EQ(m_client->GetBufferSize(&frames), AUDCLNT_E_NOT_INITIALIZED);
  EXPECT_EQ(m_client->Start(), AUDCLNT_E_NOT_INITIALIZED);
  ASSERT_EQ(m_client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, mix, nullptr), S_OK);
  EXPECT_EQ(m_client->Initialize(AUDCLNT_SHAREMODE_SHARED, 0, 0, 0, mix, nullptr), AUDCLNT_E_ALREADY_INITIALIZED);
  HANDLE event = CreateEventA(nullptr, kFalse, kFalse, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(m_client->SetEventHandle(event), AUDCLNT_E_EVENTHANDLE_NOT_EXPECTED);
  void* adjustment = nullptr;
  EXPECT_EQ(m_client->GetService(IID_IAudioClockAdjustment, &adjustment), E_NOINTERFACE);

  // A buffer of two 10 ms periods at the device's rate; what is released
  // counts as queued, what is not free cannot be had.
  ASSERT_EQ(m_client->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 882u);
  IAudioRenderClient* render = nullptr;
  ASSERT_EQ(m_client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&render)), S_OK);
  BYTE* data = nullptr;
  ASSERT_EQ(render->GetBuffer(600, &data), S_OK);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(render->GetBuffer(1, &data), AUDCLNT_E_OUT_OF_ORDER);
  EXPECT_EQ(render->ReleaseBuffer(601, 0), AUDCLNT_E_INVALID_SIZE);
  EXPECT_EQ(render->ReleaseBuffer(600, 0), S_OK);
  UINT32 padding = 0;
  ASSERT_EQ(m_client->GetCurrentPadding(&padding), S_OK);
  EXPECT_EQ(padding, 600u);
  EXPECT_EQ(render->GetBuffer(283, &data), AUDCLNT_E_BUFFER_TOO_LARGE);
  EXPECT_EQ(render->ReleaseBuffer(1, 0), AUDCLNT_E_OUT_OF_ORDER);
  EXPECT_EQ(m_client->Stop(), S_FALSE);  // never started
  EXPECT_EQ(m_client->Reset(), S_OK);
  ASSERT_EQ(m_client->GetCurrentPadding(&padding), S_OK);
  EXPECT_EQ(padding, 0u);

  // An armed failure answers its code and changes nothing.
  plat::FailApiCall("IAudioClient::GetCurrentPadding", plat::CountApiCalls("IAudioClient::GetCurrentPadding") + 1,
                    AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(m_client->GetCurrentPadding(&padding), AUDCLNT_E_DEVICE_INVALIDATED);
  render->Release();
  CoTaskMemFree(mix);
  EXPECT_EQ(CloseHandle(event), kTrue);
}

TEST(KernelEvent, AHandleHeldByAnotherOutlivesItsCreatorsClose) {
  HANDLE event = CreateEventA(nullptr, kFalse, kFalse, nullptr);
  ASSERT_NE(event, nullptr);
  plat::Event* held = plat::RetainEventHandle(event);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(CloseHandle(event), kTrue);
  held->Set();  // still there
  EXPECT_TRUE(held->Wait(0));
  plat::ReleaseEventHandle(event);
  EXPECT_EQ(WaitForSingleObjectEx(nullptr, 0, kFalse), WAIT_FAILED);
  plat::FailApiCall("CreateEventA", plat::CountApiCalls("CreateEventA") + 1, 1);
  EXPECT_EQ(CreateEventA(nullptr, kTrue, kFalse, nullptr), nullptr);
}

}  // namespace

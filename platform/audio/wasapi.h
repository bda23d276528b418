#pragma once
// The shared-mode audio session interfaces the WASAPI driver calls: the
// device enumerator (a COM class), the default render endpoint, its audio
// client, the render client and the clock adjustment. The objects live in
// the stand-in module "mmdevapi.dll" (libkmmdevapi.so, platform/audio/
// mmdevapi), created through CoCreateInstance with the enumerator's class
// id; its device plays through the audio output (platform/audio/output.h).
//
// The identifiers are this project's own.
#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr CLSID CLSID_MMDeviceEnumerator{0x6B657302, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
constexpr IID IID_IMMDeviceEnumerator{0x6B657302, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
constexpr IID IID_IMMDevice{0x6B657302, 0x0003, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
constexpr IID IID_IAudioClient{0x6B657302, 0x0004, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};
constexpr IID IID_IAudioRenderClient{0x6B657302, 0x0005, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05}};
constexpr IID IID_IAudioClockAdjustment{0x6B657302, 0x0006, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06}};

enum EDataFlow : int32_t { eRender = 0, eCapture = 1, eAll = 2 };
enum ERole : int32_t { eConsole = 0, eMultimedia = 1, eCommunications = 2 };
enum AUDCLNT_SHAREMODE : int32_t { AUDCLNT_SHAREMODE_SHARED = 0, AUDCLNT_SHAREMODE_EXCLUSIVE = 1 };

constexpr DWORD AUDCLNT_STREAMFLAGS_EVENTCALLBACK = 0x00040000;
constexpr DWORD AUDCLNT_STREAMFLAGS_RATEADJUST = 0x00100000;
constexpr DWORD AUDCLNT_BUFFERFLAGS_SILENT = 0x2;

class IAudioClient;

class IMMDevice : public IUnknown {
 public:
  // iid IID_IAudioClient makes a new audio client on the device.
  virtual HRESULT Activate(REFIID iid, DWORD context, void* parameters, void** object) = 0;
};

class IMMDeviceEnumerator : public IUnknown {
 public:
  virtual HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) = 0;
};

class IAudioClient : public IUnknown {
 public:
  // format is plain or extensible; buffer duration and period in 100 ns.
  virtual HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD streamFlags, REFERENCE_TIME bufferDuration,
                             REFERENCE_TIME periodicity, const WAVEFORMATEX* format, const GUID* session) = 0;
  virtual HRESULT GetBufferSize(UINT32* frames) = 0;
  virtual HRESULT GetCurrentPadding(UINT32* frames) = 0;
  // S_OK, or S_FALSE with *closest (freed with CoTaskMemFree, may be null)
  // the nearest format the device takes, or AUDCLNT_E_UNSUPPORTED_FORMAT.
  virtual HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) = 0;
  // The device's shared-mode format, freed with CoTaskMemFree.
  virtual HRESULT GetMixFormat(WAVEFORMATEX** format) = 0;
  virtual HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) = 0;
  virtual HRESULT Start() = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT SetEventHandle(HANDLE event) = 0;
  // IID_IAudioRenderClient, or IID_IAudioClockAdjustment for a stream
  // initialised with the rate-adjust flag.
  virtual HRESULT GetService(REFIID iid, void** service) = 0;
};

class IAudioRenderClient : public IUnknown {
 public:
  virtual HRESULT GetBuffer(UINT32 frames, BYTE** data) = 0;
  virtual HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) = 0;
};

class IAudioClockAdjustment : public IUnknown {
 public:
  virtual HRESULT SetSampleRate(FLOAT rate) = 0;
};

}  // namespace sndapi

#pragma GCC visibility pop

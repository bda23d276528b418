// The objects of "mmdevapi.dll": the device enumerator (the one COM class),
// the default render endpoint, its audio clients and their services. Each
// method records its call in the call journal and answers a failure armed
// there before doing anything.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/audio/com.h"
#include "platform/audio/journal.h"
#include "platform/audio/mmdevapi/stream.h"
#include "platform/audio/standin.h"

namespace mmdevapi {
namespace {

// A nonzero answer is the failure a test armed for this call, and the method returns it in place
// of its own result; S_OK is 0 and lets the method go on. The detail is the text journalled beside
// the call's name.
HRESULT Armed(const char* call, const std::string& detail = std::string()) {
  return static_cast<HRESULT>(plat::RecordApiCall(call, detail));
}

// A 32-bit float extensible record of the channels and rate, each channel
// on a speaker of its own; allocated for the caller to free.
WAVEFORMATEX* AllocFloatFormat(uint32_t channels, uint32_t rate) {
  auto* f = static_cast<WAVEFORMATEXTENSIBLE*>(CoTaskMemAlloc(sizeof(WAVEFORMATEXTENSIBLE)));
  if (!f) return nullptr;
  *f = ExtensibleFormat(true, static_cast<WORD>(channels), rate);
  // One bit for each channel from the lowest up: 2 channels give 0x3, 6 give 0x3F. From 32
  // channels on, the shift would be as wide as the integer, which C++ leaves undefined, so the
  // full mask is written out instead.
  f->dwChannelMask = channels >= 32 ? 0xFFFFFFFFu : (1u << channels) - 1u;
  // Format is the first member of the record, so the address given out is also the start of the
  // allocated block, the one the caller has to free.
  return &f->Format;
}

// Shares ownership of the stream, so the buffer calls still have their memory when the client that
// made this service is released first; the stream is stopped by then but keeps its queue.
class RenderClient final : public ComObject<IAudioRenderClient> {
 public:
  explicit RenderClient(std::shared_ptr<Stream> stream) : m_stream(std::move(stream)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // Both ids yield the same interface pointer, and any other id passes null to Answer. The cast
    // matters because the result travels through a void**, where no later conversion could adjust
    // the address.
    return Answer(iid == IID_IUnknown || iid == IID_IAudioRenderClient ? static_cast<IAudioRenderClient*>(this)
                                                                        : nullptr,
                  out);
  }
  HRESULT GetBuffer(UINT32 frames, BYTE** data) override {
    // An armed failure never reaches the stream, which would otherwise clear the pointer, so it is
    // cleared here.
    if (const HRESULT forced = Armed("IAudioRenderClient::GetBuffer", plat::ApiDetail("%u", frames))) {
      if (data) *data = nullptr;
      return forced;
    }
    return m_stream->GetBuffer(frames, data);
  }
  HRESULT ReleaseBuffer(UINT32 frames, DWORD flags) override {
    // A failure forced here leaves the block handed out: the stream still counts it as pending,
    // and the next GetBuffer answers AUDCLNT_E_OUT_OF_ORDER until a release gets through.
    if (const HRESULT forced = Armed("IAudioRenderClient::ReleaseBuffer", plat::ApiDetail("%u flags=0x%x", frames, flags)))
      return forced;
    return m_stream->ReleaseBuffer(frames, flags);
  }

 private:
  std::shared_ptr<Stream> m_stream;
};

class ClockAdjustment final : public ComObject<IAudioClockAdjustment> {
 public:
  explicit ClockAdjustment(std::shared_ptr<Stream> stream) : m_stream(std::move(stream)) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return Answer(iid == IID_IUnknown || iid == IID_IAudioClockAdjustment
                      ? static_cast<IAudioClockAdjustment*>(this)
                      : nullptr,
                  out);
  }
  HRESULT SetSampleRate(FLOAT rate) override {
    // Both ends are allowed. A NaN fails the comparisons and so counts as out of range.
    const bool valid = rate >= 1000.0f && rate <= 384000.0f;
    // Converted only when in range, since casting a NaN or a float too large for the integer is
    // undefined. The fraction is cut off, so 44100.5 becomes 44100, and a refused rate is
    // journalled as 0.
    const uint32_t whole = valid ? static_cast<uint32_t>(rate) : 0;
    if (const HRESULT forced = Armed("IAudioClockAdjustment::SetSampleRate", plat::ApiDetail("%u", whole))) return forced;
    if (!valid) return E_INVALIDARG;
    m_stream->SetSampleRate(whole);
    return S_OK;
  }

 private:
  std::shared_ptr<Stream> m_stream;
};

class AudioClient final : public ComObject<IAudioClient> {
 public:
  explicit AudioClient(const plat::WasapiDevice& device) : m_stream(std::make_shared<Stream>(device)) {}
  // While started, the output holds a supplier that owns a reference to the stream, so dropping
  // m_stream alone would leave it playing. Stopping closes the output, which releases that
  // reference. On a stream never initialised or started this changes nothing.
  ~AudioClient() override { m_stream->Stop(); }

  HRESULT QueryInterface(REFIID iid, void** out) override {
    return Answer(iid == IID_IUnknown || iid == IID_IAudioClient ? static_cast<IAudioClient*>(this) : nullptr, out);
  }
  HRESULT Initialize(AUDCLNT_SHAREMODE mode, DWORD streamFlags, REFERENCE_TIME bufferDuration, REFERENCE_TIME,
                     const WAVEFORMATEX* format, const GUID*) override {
    // Built before the format is checked, so a null one must be handled here; the journal then
    // shows the call even when it is refused.
    const std::string detail =
        format ? plat::ApiDetail("%s flags=0x%08x rate=%u channels=%u", mode == AUDCLNT_SHAREMODE_SHARED ? "shared" : "exclusive",
                         streamFlags, format->nSamplesPerSec, format->nChannels)
               : std::string("no format");
    if (const HRESULT forced = Armed("IAudioClient::Initialize", detail)) return forced;
    if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;  // the device is never given away
    return m_stream->Initialize(format, streamFlags, bufferDuration);
  }
  HRESULT GetBufferSize(UINT32* frames) override {
    if (const HRESULT forced = Armed("IAudioClient::GetBufferSize")) return forced;
    return m_stream->BufferFrames(frames);
  }
  HRESULT GetCurrentPadding(UINT32* frames) override {
    if (const HRESULT forced = Armed("IAudioClient::GetCurrentPadding")) return forced;
    return m_stream->Padding(frames);
  }
  HRESULT IsFormatSupported(AUDCLNT_SHAREMODE mode, const WAVEFORMATEX* format, WAVEFORMATEX** closest) override {
    // Cleared ahead of every return, so a caller that frees the pointer after a failure or an S_OK
    // finds null and not a stale value.
    if (closest) *closest = nullptr;
    const std::string detail =
        format ? plat::ApiDetail("rate=%u channels=%u", format->nSamplesPerSec, format->nChannels) : std::string("no format");
    if (const HRESULT forced = Armed("IAudioClient::IsFormatSupported", detail)) return forced;
    // Shared mode may have to offer another format, so it needs somewhere to put it; exclusive
    // mode never writes one and accepts a null pointer.
    if (!format || (mode == AUDCLNT_SHAREMODE_SHARED && !closest)) return E_POINTER;
    SampleLayout layout;
    if (!DescribeFormat(format, &layout)) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    const plat::WasapiDevice& d = m_stream->Device();
    // The device's own mix format is accepted in either mode and whatever formatAnswer says; the
    // settings below decide just the formats that differ from it.
    if (layout.isFloat && layout.rate == d.mixRate && layout.channels == d.mixChannels) return S_OK;
    if (mode != AUDCLNT_SHAREMODE_SHARED) return AUDCLNT_E_UNSUPPORTED_FORMAT;
    switch (d.formatAnswer) {
      case plat::WasapiFormatAnswer::kSupported:
        return S_OK;
      case plat::WasapiFormatAnswer::kUnsupported:
        return AUDCLNT_E_UNSUPPORTED_FORMAT;
      // S_FALSE with the pointer left null: the caller is told a closest match exists but gets
      // none, so it must test the pointer before reading it.
      case plat::WasapiFormatAnswer::kNullClosest:
        return S_FALSE;
      case plat::WasapiFormatAnswer::kClosestGiven:
        *closest = AllocFloatFormat(d.closestChannels, d.closestRate);
        return *closest ? S_FALSE : E_OUTOFMEMORY;
      // Leaves the switch to offer the mix format below, with S_FALSE to say it is a substitute.
      case plat::WasapiFormatAnswer::kClosestMix:
        break;
    }
    *closest = AllocFloatFormat(d.mixChannels, d.mixRate);
    return *closest ? S_FALSE : E_OUTOFMEMORY;
  }
  HRESULT GetMixFormat(WAVEFORMATEX** format) override {
    if (format) *format = nullptr;
    if (const HRESULT forced = Armed("IAudioClient::GetMixFormat")) return forced;
    if (!format) return E_POINTER;
    const plat::WasapiDevice& d = m_stream->Device();
    *format = AllocFloatFormat(d.mixChannels, d.mixRate);
    return *format ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetDevicePeriod(REFERENCE_TIME* defaultPeriod, REFERENCE_TIME* minimumPeriod) override {
    if (const HRESULT forced = Armed("IAudioClient::GetDevicePeriod")) return forced;
    if (!defaultPeriod && !minimumPeriod) return E_POINTER;
    // In units of 100 ns: 10000000 / 100 is 100000, or 10 ms. The default and minimum periods are
    // the same, and either pointer may be null as long as one is given.
    if (defaultPeriod) *defaultPeriod = 10000000 / kPeriodsPerSecond;
    if (minimumPeriod) *minimumPeriod = 10000000 / kPeriodsPerSecond;
    return S_OK;
  }
  HRESULT Start() override {
    if (const HRESULT forced = Armed("IAudioClient::Start")) return forced;
    return m_stream->Start();
  }
  HRESULT Stop() override {
    if (const HRESULT forced = Armed("IAudioClient::Stop")) return forced;
    return m_stream->Stop();
  }
  HRESULT Reset() override {
    if (const HRESULT forced = Armed("IAudioClient::Reset")) return forced;
    return m_stream->Reset();
  }
  HRESULT SetEventHandle(HANDLE event) override {
    if (const HRESULT forced = Armed("IAudioClient::SetEventHandle")) return forced;
    return m_stream->SetEvent(event);
  }
  HRESULT GetService(REFIID iid, void** service) override {
    if (service) *service = nullptr;
    if (const HRESULT forced = Armed("IAudioClient::GetService", GuidText(iid))) return forced;
    if (!service) return E_POINTER;
    DWORD flags = 0;
    // Services exist only once the stream has a format. The same call fetches the flags given to
    // Initialize, which decide below whether the rate service is offered.
    if (!m_stream->Initialized(&flags)) return AUDCLNT_E_NOT_INITIALIZED;
    if (iid == IID_IAudioRenderClient) {
      *service = static_cast<IAudioRenderClient*>(new (std::nothrow) RenderClient(m_stream));
    } else if (iid == IID_IAudioClockAdjustment) {
      // The rate can be adjusted only on a stream that asked for it when initialised; otherwise
      // the interface is reported as missing.
      if (!(flags & AUDCLNT_STREAMFLAGS_RATEADJUST)) return E_NOINTERFACE;
      *service = static_cast<IAudioClockAdjustment*>(new (std::nothrow) ClockAdjustment(m_stream));
    } else {
      return E_NOINTERFACE;
    }
    // A failed nothrow allocation gives null, which the cast keeps, so this one test covers both
    // services.
    return *service ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::shared_ptr<Stream> m_stream;
};

class Device final : public ComObject<IMMDevice> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return Answer(iid == IID_IUnknown || iid == IID_IMMDevice ? static_cast<IMMDevice*>(this) : nullptr, out);
  }
  HRESULT Activate(REFIID iid, DWORD, void*, void** object) override {
    if (object) *object = nullptr;
    if (const HRESULT forced = Armed("IMMDevice::Activate", GuidText(iid))) return forced;
    if (!object) return E_POINTER;
    if (iid != IID_IAudioClient) return E_NOINTERFACE;
    // The device as it is when the client is made: a test's knobs hold for
    // the client's life.
    const plat::WasapiDevice device = plat::CurrentWasapiDevice();
    // Success with a null object, so that a client which checks the result alone can be exercised;
    // the pointer was cleared above.
    if (device.activateGivesNothing) return S_OK;
    *object = static_cast<IAudioClient*>(new (std::nothrow) AudioClient(device));
    return *object ? S_OK : E_OUTOFMEMORY;
  }
};

class Enumerator final : public ComObject<IMMDeviceEnumerator> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return Answer(iid == IID_IUnknown || iid == IID_IMMDeviceEnumerator ? static_cast<IMMDeviceEnumerator*>(this)
                                                                         : nullptr,
                  out);
  }
  // The role is journalled but does not affect the choice: each role gets the same kind of
  // endpoint, as a new object per call.
  HRESULT GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) override {
    if (device) *device = nullptr;
    if (const HRESULT forced =
            Armed("IMMDeviceEnumerator::GetDefaultAudioEndpoint", plat::ApiDetail("flow=%d role=%d", flow, role)))
      return forced;
    if (!device) return E_POINTER;
    // One render endpoint; nothing records.
    if (flow != eRender) return E_NOTFOUND;
    *device = new (std::nothrow) Device();
    return *device ? S_OK : E_OUTOFMEMORY;
  }
};

}  // namespace
}  // namespace mmdevapi

// C linkage and default visibility keep the name plain and exported, so the entry point can be
// found by name in the built library. It offers the enumerator alone; devices, clients and
// services are reached from there.
extern "C" __attribute__((visibility("default"))) sndapi::HRESULT KesCreateComObject(const sndapi::CLSID* clsid,
                                                                                   const sndapi::IID* iid,
                                                                                   void** object) {
  return plat::CreateComObjectOf<mmdevapi::Enumerator>(sndapi::CLSID_MMDeviceEnumerator, clsid, iid, object);
}

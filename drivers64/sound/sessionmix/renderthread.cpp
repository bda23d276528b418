// The render thread: sets up the shared-mode session, then fills the
// session's buffer each time the device signals, until the stop flag, a
// failure or a device that stays silent for 2000 ms. Every failure is
// logged with the place it happened and ends the thread.
#include <cstring>
#include <memory>
#include <thread>

#include "drivers64/sound/common/pluginlog.h"
#include "drivers64/sound/common/stallwatch.h"
#include "drivers64/sound/sessionmix/formatlog.h"
#include "drivers64/sound/sessionmix/resampler.h"
#include "drivers64/sound/sessionmix/sessionmixdriver.h"
#include "platform/audio/com.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/wasapi.h"
#include "platform/module.h"

using namespace sndapi;
using soundplugin::WriteLog;

namespace {

using AvSetMmThreadCharacteristicsFunc = HANDLE (*)(const char* taskName, DWORD* taskIndex);
using AvRevertMmThreadCharacteristicsFunc = BOOL (*)(HANDLE task);

// Line numbers that name each failure in the log.
enum FailLine : int {
  kLineCreateEnumerator = 257,
  kLineDefaultEndpoint = 261,
  kLineActivate = 266,
  kLineNoClient = 274,
  kLineMixFormat = 278,
  kLineFormatSupport = 375,
  kLineInitialize = 409,
  kLineMixFormatAgain = 443,
  kLineSetEventHandle = 471,
  kLineBufferSize = 475,
  kLineRenderClient = 480,
  kLinePreRollGet = 484,
  kLinePreRollRelease = 491,
  kLineThreadClass = 502,
  kLineStart = 507,
  kLinePadding = 537,
  kLineGetBuffer = 543,
  kLineReleaseBuffer = 631,
  kLineStop = 640,
  kLineErrorReport = 647,
};

void LogFailedAt(int line) { WriteLog(kSessionmixLog, true, "Failed a_client: line %d\n", line); }

// Takes the pointer by reference so that it is null afterwards; a null pointer is accepted, which
// lets the cleanup run after a setup that stopped halfway.
template <class T>
void ReleaseCom(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// What the thread holds; released on every way out, in this order.
struct Session {
  // Set only once CoInitializeEx has succeeded, because CoUninitialize must balance successful
  // calls alone.
  bool comInitialised = false;
  plat::ModuleHandle avrt = nullptr;
  AvSetMmThreadCharacteristicsFunc avSet = nullptr;
  AvRevertMmThreadCharacteristicsFunc avRevert = nullptr;
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  WAVEFORMATEX* mixFormat = nullptr;
  WAVEFORMATEX* closest = nullptr;
  HANDLE event = nullptr;
  HANDLE task = nullptr;
};

}  // namespace

// The setup lambda holds the whole run, render loop included, so that each early return lands in
// the one cleanup below it. The outcome travels in hr, which the lambda shares by reference, and
// is also the thread's result.
HRESULT GKSessionmixDriver::WasapiRenderThread() {
  Session s;
  HRESULT hr = S_OK;
  // Read afresh on each call, so the render loop notices a callback that is replaced or cleared
  // while it runs.
  const auto callback = [this] { return m_callback.load(std::memory_order_acquire); };

  // The steps of setting up; false ends the thread.
  auto setup = [&]() -> bool {
    hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(hr)) return false;
    s.comInitialised = true;
    s.avrt = plat::LoadModule("Avrt.dll");
    if (s.avrt) {
      s.avSet = reinterpret_cast<AvSetMmThreadCharacteristicsFunc>(
          plat::FindModuleSymbol(s.avrt, "AvSetMmThreadCharacteristicsA"));
      s.avRevert = reinterpret_cast<AvRevertMmThreadCharacteristicsFunc>(
          plat::FindModuleSymbol(s.avrt, "AvRevertMmThreadCharacteristics"));
    }
    // These lookups give no HRESULT, so E_FAIL is set by hand; otherwise hr would still hold the
    // success of CoInitializeEx.
    if (!s.avrt || !s.avSet || !s.avRevert) {
      WriteLog(kSessionmixLog, true, "Failed LoadAvrt()\n");
      hr = E_FAIL;
      return false;
    }

    hr = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                          reinterpret_cast<void**>(&s.enumerator));
    // The comma expression logs first and then yields false, the pattern of the failure exits
    // below.
    if (FAILED(hr)) return LogFailedAt(kLineCreateEnumerator), false;
    hr = s.enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &s.device);
    if (FAILED(hr)) return LogFailedAt(kLineDefaultEndpoint), false;
    hr = s.device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&s.client));
    if (FAILED(hr)) return LogFailedAt(kLineActivate), false;
    if (!s.client) return LogFailedAt(kLineNoClient), false;
    hr = s.client->GetMixFormat(&s.mixFormat);
    if (FAILED(hr)) return LogFailedAt(kLineMixFormat), false;
    const WAVEFORMATEXTENSIBLE mix = sessionmix::CopyFormat(s.mixFormat);
    sessionmix::LogMixFormat(mix);

    const WORD modeChannels = ChannelsOfMode(m_mode);
    const auto rate = static_cast<DWORD>(m_rate);
    WAVEFORMATEXTENSIBLE requested = FloatStreamFormat(modeChannels, rate);

    hr = s.client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &requested.Format, &s.closest);
    if (hr == S_OK) {
      WriteLog(kSessionmixLog, true, "%d sample rate supported.\n", m_rate);
    } else if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT) {
      // Would the device take the request at its own rate and channels?
      WAVEFORMATEXTENSIBLE trial = requested;
      // The request keeps its sample format and takes the mix format's rate and channel count. The
      // byte rate and block size depend on those two, so they are taken along.
      trial.Format.nSamplesPerSec = mix.Format.nSamplesPerSec;
      trial.Format.nAvgBytesPerSec = mix.Format.nAvgBytesPerSec;
      trial.Format.nBlockAlign = mix.Format.nBlockAlign;
      trial.Format.nChannels = mix.Format.nChannels;
      WAVEFORMATEX* other = nullptr;
      if (s.client->IsFormatSupported(AUDCLNT_SHAREMODE_SHARED, &trial.Format, &other) == S_OK) {
        // The whole record, extensible part included: its extra size says
        // it has one.
        s.closest = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof trial));
        // If the allocation fails, hr keeps the unsupported-format error and setup ends at the
        // check below. The memory comes from CoTaskMemAlloc because the cleanup frees it with
        // CoTaskMemFree, like a record from the session.
        if (s.closest) {
          std::memcpy(s.closest, &trial, sizeof trial);
          hr = S_FALSE;
        }
      }
      CoTaskMemFree(other);
    }
    // Not an else branch: the trial above may just have turned hr into S_FALSE.
    if (hr == S_FALSE) {
      if (s.closest) {
        if (static_cast<int32_t>(s.closest->nSamplesPerSec) != m_rate) {
          WriteLog(kSessionmixLog, true, "%d sample rate not supported. Closest match is %d.\n", m_rate,
                   static_cast<int>(s.closest->nSamplesPerSec));
        } else if (s.closest->nChannels == requested.Format.nChannels) {
          WriteLog(kSessionmixLog, true, "Something about the requested audio format is unsupported.\n");
        } else {
          WriteLog(kSessionmixLog, true, "%d channels not supported. Closest match is %d.\n",
                   int{requested.Format.nChannels}, int{s.closest->nChannels});
          // The rate already matches here, so only the channel layout is taken over. Block size
          // and byte rate must follow the count: 2 float channels make 8 bytes a frame, 6 make 24.
          // The old speaker mask described the old count and is cleared.
          requested.Format.nChannels = s.closest->nChannels;
          requested.Format.nAvgBytesPerSec = s.closest->nAvgBytesPerSec;
          requested.Format.nBlockAlign = s.closest->nBlockAlign;
          requested.dwChannelMask = 0;
        }
        sessionmix::LogBaseFormat("  pwfx->", *s.closest);
      } else {
        WriteLog(kSessionmixLog, true, "%d sample rate not supported but pwfx is NULL.\n", m_rate);
      }
    }
    // S_FALSE is a success code, so a closest match passes this check.
    if (FAILED(hr)) return LogFailedAt(kLineFormatSupport), false;

    // From version 6.1 the device is told the stream's rate; before, the
    // stream takes the device's closest format as it is.
    WAVEFORMATEX* inUse = nullptr;
    // inUse points at the local record or at s.closest; both outlive the render loop, which still
    // reads it.
    if (m_iswin7 || !s.closest) {
      inUse = &requested.Format;
      sessionmix::LogExtensibleFormat("mypwfx->", requested);
    } else {
      inUse = s.closest;
      sessionmix::LogBaseFormat("pwfx->", *s.closest);
    }

    // The clock adjustment service requested below is available only to a stream opened with the
    // rate-adjust flag.
    const DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (m_iswin7 ? AUDCLNT_STREAMFLAGS_RATEADJUST : 0);
    hr = s.client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 0, 0, inUse, nullptr);
    if (FAILED(hr)) return LogFailedAt(kLineInitialize), false;
    m_formatBits.store(inUse->wBitsPerSample, std::memory_order_release);
    m_formatChannels.store(inUse->nChannels, std::memory_order_release);

    // Its results are kept apart from hr: without the service, or when the rate is refused, the
    // thread logs that and plays on.
    IAudioClockAdjustment* adjustment = nullptr;
    const HRESULT service = s.client->GetService(IID_IAudioClockAdjustment, reinterpret_cast<void**>(&adjustment));
    if (SUCCEEDED(service) && adjustment) {
      // No newline here: the unstamped result that follows completes the same log line.
      WriteLog(kSessionmixLog, true, "Setting Sample Rate to %d...", m_rate);
      const HRESULT set = adjustment->SetSampleRate(static_cast<FLOAT>(m_rate));
      if (SUCCEEDED(set)) {
        WriteLog(kSessionmixLog, false, "Success!\n");
        inUse->nSamplesPerSec = rate;
      } else {
        WriteLog(kSessionmixLog, false, "Failed! 0x%08x\n", static_cast<unsigned>(set));
      }
      ReleaseCom(adjustment);
    } else {
      WriteLog(kSessionmixLog, true, "Failed to get AudioClockAdjustment interface. 0x%08x\n",
               static_cast<unsigned>(service));
    }

    // This second reading supplies the device rate that decides below whether to resample.
    WAVEFORMATEX* mixAgain = nullptr;
    hr = s.client->GetMixFormat(&mixAgain);
    if (FAILED(hr)) return LogFailedAt(kLineMixFormatAgain), false;
    const WAVEFORMATEXTENSIBLE extended = sessionmix::CopyFormat(mixAgain);
    CoTaskMemFree(mixAgain);
    sessionmix::LogExtensibleFormat("pwfexten->", extended);

    // Auto-reset and unsignalled at first: a wait that succeeds consumes the signal, so the loop
    // needs no reset.
    s.event = CreateEventA(nullptr, kFalse, kFalse, nullptr);
    if (!s.event) {
      WriteLog(kSessionmixLog, true, "Failed CreateEvent()\n");
      hr = E_FAIL;
      return false;
    }
    PublishWakeEvent(s.event);
    hr = s.client->SetEventHandle(s.event);
    if (FAILED(hr)) return LogFailedAt(kLineSetEventHandle), false;
    UINT32 bufferFrames = 0;
    hr = s.client->GetBufferSize(&bufferFrames);
    if (FAILED(hr)) return LogFailedAt(kLineBufferSize), false;
    hr = s.client->GetService(IID_IAudioRenderClient, reinterpret_cast<void**>(&s.render));
    if (FAILED(hr)) return LogFailedAt(kLineRenderClient), false;
    BYTE* data = nullptr;
    // The whole buffer is queued before Start, so the stream has frames to run on until the first
    // signal is served.
    hr = s.render->GetBuffer(bufferFrames, &data);
    if (FAILED(hr)) return LogFailedAt(kLinePreRollGet), false;
    hr = s.render->ReleaseBuffer(bufferFrames, 0);
    if (FAILED(hr)) return LogFailedAt(kLinePreRollRelease), false;
    DWORD taskIndex = 0;
    s.task = s.avSet("Pro Audio", &taskIndex);
    if (!s.task) {
      WriteLog(kSessionmixLog, true, "Failed AvSetMmThreadCharacteristics()\n");
      LogFailedAt(kLineThreadClass);
      hr = E_FAIL;
      return false;
    }
    hr = s.client->Start();
    if (FAILED(hr)) return LogFailedAt(kLineStart), false;

    // With a stream at 44100 and a mix format at 48000 the resampler is made with the ratio
    // 0.91875, stream rate over device rate.
    const bool resampling = inUse->nSamplesPerSec != extended.Format.nSamplesPerSec;
    if (resampling)
      WriteLog(kSessionmixLog, true, "resampling from %u to %u.\n", unsigned{inUse->nSamplesPerSec},
               unsigned{extended.Format.nSamplesPerSec});
    else
      WriteLog(kSessionmixLog, true, "no resampling needed.\n");
    WriteLog(kSessionmixLog, true, "WASAPI started properly.\n");
    // Reached only when all the steps above have succeeded, with the client already started.
    ReportStartup(Startup::kStarted);

    // The render loop.
    const uint32_t channels = inUse->nChannels;
    const uint32_t blockAlign = inUse->nBlockAlign;
    std::unique_ptr<sessionmix::LinearResampler> resampler;
    if (resampling)
      resampler = std::make_unique<sessionmix::LinearResampler>(static_cast<float>(inUse->nSamplesPerSec) /
                                                                static_cast<float>(extended.Format.nSamplesPerSec));
    soundplugin::StallWatch stall("sessionmix");
    for (;;) {
      if (WaitForSingleObjectEx(s.event, kDeviceWaitMs, kTrue) != WAIT_OBJECT_0) {
        // A device that stalled may come back: the thread goes on waiting
        // until it is stopped, rather than leaving the session silent.
        if (stall.Missed()) WriteLog(kSessionmixLog, true, "WaitForSingleObject timed out.\n");
        // Looked at after a failed wait too, so a silent device cannot keep the thread from
        // ending.
        if (m_stop.load(std::memory_order_acquire)) break;
        continue;
      }
      stall.Signalled();
      // Checked before the buffer is touched, since the flag may have been set during the wait.
      if (m_stop.load(std::memory_order_acquire)) break;
      UINT32 padding = 0;
      hr = s.client->GetCurrentPadding(&padding);
      if (FAILED(hr)) return LogFailedAt(kLinePadding), false;
      // Only the free part is filled: a buffer of 1056 frames with 480 still queued leaves 576.
      // The comparison keeps the unsigned subtraction from wrapping.
      const UINT32 frames = padding < bufferFrames ? bufferFrames - padding : 0;
      hr = s.render->GetBuffer(frames, &data);
      if (FAILED(hr)) return LogFailedAt(kLineGetBuffer), false;
      // Loaded once per pass, so the mixing, the silent flag and the exit below agree even if the
      // callback is cleared meanwhile.
      SoundCallback* mixer = callback();
      if (mixer && data) {
        if (resampler) {
          resampler->Render(reinterpret_cast<float*>(data), frames, channels, mixer);
        } else {
          BYTE* at = data;
          UINT32 left = frames;
          while (left > 0) {
            const int32_t n = mixer->Mix(at, kSoundSampleFloat, static_cast<int32_t>(left), static_cast<int32_t>(channels));
            // A mixer that gives nothing leaves the rest as the session
            // handed it out, rather than holding the thread in this loop.
            if (n <= 0) break;
            // Held to what was asked: with 100 frames left, an answer of 120 counts as 100, so
            // left cannot wrap and the write position stays inside the buffer.
            const UINT32 written = static_cast<UINT32>(n) < left ? static_cast<UINT32>(n) : left;
            at += size_t{written} * blockAlign;
            left -= written;
          }
        }
      }
      // Releases as many frames as GetBuffer was asked for, even if the mixer gave fewer. With no
      // mixer they are marked silent, and the loop ends after this last buffer.
      hr = s.render->ReleaseBuffer(frames, mixer ? 0 : AUDCLNT_BUFFERFLAGS_SILENT);
      if (FAILED(hr)) return LogFailedAt(kLineReleaseBuffer), false;
      if (!mixer) break;
    }
    std::this_thread::yield();
    // Only the loop's breaks lead here; a failure inside the loop returns without this call and
    // leaves the client to the cleanup.
    hr = s.client->Stop();
    if (FAILED(hr)) return LogFailedAt(kLineStop), false;
    WriteLog(kSessionmixLog, true, "WASAPI stopped properly.\n");
    return true;
  };
  // The returned bool is not needed, as hr already tells how the run ended.
  setup();

  if (hr < 0) WriteLog(kSessionmixLog, true, "%s(%d) :  (errval = 0x%08x)\n", "a_client", int{kLineErrorReport},
                       static_cast<unsigned>(hr));
  if (s.event) {
    // Withdrawn before the handle is closed, so that a closed handle is not left published.
    PublishWakeEvent(nullptr);
    CloseHandle(s.event);
  }
  // A task exists only if all the Avrt functions were found, so avRevert is not null here. The
  // call must come before the module holding it is freed.
  if (s.task) s.avRevert(s.task);
  // CoTaskMemFree accepts null, so formats that were never obtained need no test.
  CoTaskMemFree(s.mixFormat);
  CoTaskMemFree(s.closest);
  ReleaseCom(s.enumerator);
  ReleaseCom(s.device);
  ReleaseCom(s.client);
  ReleaseCom(s.render);
  if (s.avrt) plat::FreeModule(s.avrt);
  // Comes last because the interfaces have to be released while COM is still initialised on this
  // thread.
  if (s.comInitialised) CoUninitialize();
  return hr;
}

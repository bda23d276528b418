/*
 * Feeds the host's mix to DirectSound or, failing that, to waveOut blocks. The constructor settles
 * the settings and whether the driver is valid; Start creates the refill event, picks the output
 * and fixes m_format, from which all block sizes follow. The refill thread then sleeps on the
 * event and passes finished blocks through FillFrames, which asks the callback for samples. The
 * output must be ready before that thread starts, and the thread must be joined before the output
 * is freed. Callback and stop flag are atomics because the thread reads them while Start and Stop
 * write them.
 */
#include "drivers64/sound/tonebell/wavsounddriver.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "drivers64/sound/common/pluginhost.h"
#include "drivers64/sound/tonebell/wavlog.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/osversion.h"
#include "platform/audio/priority.h"
#include "platform/files.h"

using namespace sndapi;

namespace {

constexpr const char* kSection = "wavsound";
// Loops of a block that plays for ever.
constexpr DWORD kEndlessLoops = 0xFFFFFFFFu;

const char* Layout(WORD channels) { return channels == 1 ? "mono" : "stereo"; }

}  // namespace

GKWavSoundDriver::GKWavSoundDriver(GKWindowHandle window) : m_window(window) {
  // The log is appended to through the resolver, which may find it in
  // another case; the one it finds goes.
  plat::DeleteFile(kWavLogFile);
  // Zero stands both for an API that did not load and for a machine without devices, so getDevCaps
  // below is reached only with a loaded API.
  const uint32_t devices = m_api.Loaded() ? m_api.getNumDevs() : 0;
  ReadSettings(devices);
  if (devices == 0) {
    WavLog(true, "No wav devices present.\n");
    return;
  }
  WAVEOUTCAPSA caps{};
  // A setting of -1 becomes 0xFFFFFFFF here, the value of WAVE_MAPPER. The choice affects only
  // this capability check: StartWaveOut opens WAVE_MAPPER whatever the setting.
  const UINT device = static_cast<UINT>(m_settings.device);
  const MMRESULT result = m_api.getDevCaps(device, &caps, sizeof caps);
  if (result != MMSYSERR_NOERROR) {
    LogWaveOutError(m_api, 135, result);
    return;
  }
  LogWaveOutCaps(caps);
  // Each earlier return leaves m_valid at 0, which CheckDevice reports.
  m_valid = 1;
}

GKWavSoundDriver::~GKWavSoundDriver() {
  // Whatever still runs: the refill thread, DirectSound or the device.
  try {
    // An exception leaving a destructor would end the process, so whatever Stop throws is
    // swallowed.
    if (m_thread.Joinable() || m_dsound || m_comInitialised || m_waveOut || m_event) Stop();
  } catch (...) {
  }
}

void GKWavSoundDriver::ReadSettings(uint32_t devices) {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  // Major version 6 is Vista. The result is only a default, but the configured vista_mode in turn
  // sets the defaults of numbufs and use_dsound: with 1 and no other keys, the driver tries
  // DirectSound with 4 blocks of 4096 frames.
  const int32_t vista = GetVersionExA(&version) && version.dwMajorVersion >= 6 ? 1 : 0;
  Settings& s = m_settings;
  s.vistaMode = soundplugin::ConfigGetInt(kSection, "vista_mode", vista);
  const int32_t defaultNumbufs = s.vistaMode ? 4 : 2;
  s.bufsize = soundplugin::ConfigGetInt(kSection, "bufsize", 4096);
  s.numbufs = soundplugin::ConfigGetInt(kSection, "numbufs", defaultNumbufs);
  s.useDsound = soundplugin::ConfigGetInt(kSection, "use_dsound", s.vistaMode);
  s.force16bit = soundplugin::ConfigGetInt(kSection, "force_16bit", 0);
  s.device = soundplugin::ConfigGetInt(kSection, "device", devices > 1 ? -1 : 0);
  // No blocks would leave nothing to write; huge ones overflow the sizes.
  if (s.bufsize < kMinBufSize || s.bufsize > kMaxBufSize) {
    WavLog(true, "bufsize %d is outside %d..%d; using 4096.\n", s.bufsize, kMinBufSize, kMaxBufSize);
    s.bufsize = 4096;
  }
  if (s.numbufs < kMinNumBufs || s.numbufs > kMaxNumBufs) {
    WavLog(true, "numbufs %d is outside %d..%d; using %d.\n", s.numbufs, kMinNumBufs, kMaxNumBufs, defaultNumbufs);
    s.numbufs = defaultNumbufs;
  }
}

void GKWavSoundDriver::SetPcmFormat(WORD channels, DWORD rate) {
  // The whole structure is cleared first, so no extensible fields of an earlier float attempt
  // remain when StartWaveOut falls back to PCM.
  m_format = WAVEFORMATEXTENSIBLE{};
  m_format.Format = PlainFormat(false, channels, rate);
}

void GKWavSoundDriver::SetFloatFormat(WORD channels, DWORD rate) {
  m_format = WAVEFORMATEXTENSIBLE{};
  WAVEFORMATEX& f = m_format.Format;
  f.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = 32;
  f.cbSize = kExtensibleExtraSize;
  m_format.Samples.wValidBitsPerSample = 32;
  m_format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  m_format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  // Bytes per frame, needed before the byte rate: stereo gives 32 * 2 / 8 = 8, and at 44100 Hz the
  // next line gives 352800 bytes a second.
  f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample * channels / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
}

void GKWavSoundDriver::LogFormat() {
  WavLog(true, "%d Hz %dbit %s\n", static_cast<int>(m_format.Format.nSamplesPerSec), m_format.Format.wBitsPerSample,
         Layout(m_format.Format.nChannels));
}

int32_t GKWavSoundDriver::Start(int32_t mode, int32_t rate, SoundCallback* callback) {
  // Refused before any state changes, so a running output is not disturbed.
  if (mode == 5 || mode == 6) return -1;
  // FillFrames loads this pointer anew for each block, so a refill thread that is already running
  // takes up the new callback at its next block.
  m_callback.store(callback, std::memory_order_release);
  m_stop.store(false, std::memory_order_release);
  // Already playing: the output keeps its format and its thread.
  if (m_waveOut || m_dsound) return 0;
  if (!m_api.Loaded()) {
    WavLog(true, "No wav devices present.\n");
    return -1;
  }
  // Modes 2 and 3 are stereo; the remaining accepted modes are mono.
  const WORD channels = mode == 2 || mode == 3 ? 2 : 1;
  const auto frequency = static_cast<DWORD>(rate);

  // Without a callback there is nothing to refill: no event is made, StartWaveOut opens with
  // CALLBACK_NULL and StartRefillThread starts nothing.
  if (callback) {
    m_event = CreateEventA(nullptr, kFalse, kFalse, nullptr);
    if (!m_event) {
      WavLog(true, "CreateEvent failed.\n");
      return -1;
    }
  }

  if (m_settings.useDsound) {
    SetPcmFormat(channels, frequency);
    WavLog(true, "Initializing DirectSound...\n");
    LogFormat();
    if (InitDirectSound() > 0) {
      if (StartRefillThread()) {
        WavLog(true, "DirectSound Initialized.\n");
        return 0;
      }
    }
    WavLog(true, "DirectSound Initialization failed.\n");
    // The event outlives the failed attempt, because StartWaveOut hands the same one to the
    // waveOut device.
    ReleaseDirectSound();
  }
  const int32_t result = StartWaveOut(channels, frequency);
  if (result < 0) CloseEvent();
  return result;
}

int32_t GKWavSoundDriver::StartWaveOut(WORD channels, DWORD rate) {
  WavLog(true, "Initializing Wav Sound...\n");
  if (m_settings.force16bit)
    SetPcmFormat(channels, rate);
  else
    SetFloatFormat(channels, rate);

  SoundCallback* callback = m_callback.load(std::memory_order_acquire);
  const DWORD kind = callback ? CALLBACK_EVENT : CALLBACK_NULL;
  const auto event = reinterpret_cast<DWORD_PTR>(m_event);
  // Tries the preferred format, then 16-bit PCM. m_format is left describing the one that opened,
  // and the block sizes and the sample format given to the mixer depend on it.
  MMRESULT result = m_api.open(&m_waveOut, WAVE_MAPPER, &m_format.Format, event, 0, kind);
  if (result != MMSYSERR_NOERROR) {
    LogWaveOutError(m_api, 499, result);
    SetPcmFormat(channels, rate);
    result = m_api.open(&m_waveOut, WAVE_MAPPER, &m_format.Format, event, 0, kind);
    if (result != MMSYSERR_NOERROR) {
      m_callback.store(nullptr, std::memory_order_release);
      LogWaveOutError(m_api, 517, result);
      m_waveOut = nullptr;
      return -1;
    }
  }
  if (!m_waveOut) {
    WavLog(true, "waveOutOpen didn't open anything.\n");
    return -1;
  }
  LogFormat();

  const uint32_t blockAlign = m_format.Format.nBlockAlign;
  const auto numbufs = static_cast<uint32_t>(m_settings.numbufs);
  const auto bufsize = static_cast<uint32_t>(m_settings.bufsize);
  const size_t blockBytes = static_cast<size_t>(blockAlign) * bufsize;
  // The trailing parentheses zero the memory, so the first blocks queued are silence. At the
  // limits, 8 bytes * 65536 frames * 64 blocks is 32 MiB, well within the size types.
  m_samples.reset(new (std::nothrow) uint8_t[blockBytes * numbufs]());
  if (!m_samples) {
    LogWaveOutError(m_api, 531, MMSYSERR_NOERROR);
    CloseWaveOut();
    return -1;
  }
  m_headers.reset(new (std::nothrow) WAVEHDR[numbufs]());
  if (!m_headers) {
    LogWaveOutError(m_api, 544, MMSYSERR_NOERROR);
    CloseWaveOut();
    return -1;
  }
  if (numbufs == 1) {
    // One block cannot be refilled while it plays: it loops for ever.
    m_headers[0].dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
    m_headers[0].dwLoops = kEndlessLoops;
  }
  for (uint32_t i = 0; i < numbufs; ++i) {
    WAVEHDR& h = m_headers[i];
    h.lpData = reinterpret_cast<char*>(m_samples.get() + blockBytes * i);
    h.dwBufferLength = static_cast<DWORD>(blockBytes);
    result = m_api.prepare(m_waveOut, &h, sizeof h);
    if (result != MMSYSERR_NOERROR) {
      LogWaveOutError(m_api, 567, result);
      CloseWaveOut();
      return -1;
    }
  }
  // Only the first two blocks circulate; the others stay prepared.
  result = m_api.write(m_waveOut, &m_headers[0], sizeof(WAVEHDR));
  // A refused write is only logged, whereas a failed prepare above abandons the start.
  if (result != MMSYSERR_NOERROR) LogWaveOutError(m_api, 583, result);
  if (numbufs > 1) {
    result = m_api.write(m_waveOut, &m_headers[1], sizeof(WAVEHDR));
    if (result != MMSYSERR_NOERROR) LogWaveOutError(m_api, 589, result);
  }
  m_framesAvailable = static_cast<int32_t>(numbufs * bufsize);
  if (!StartRefillThread()) {
    CloseWaveOut();
    return -1;
  }
  WavLog(true, "Wav Sound Initialized.\n");
  return 0;
}

bool GKWavSoundDriver::StartRefillThread() {
  if (!m_callback.load(std::memory_order_acquire)) return true;  // nothing to refill from
  // The thread reads m_waveOut and the headers as soon as it is woken, so callers have them set up
  // before this call.
  if (m_thread.Start([this] { return RefillThread(); }, "Wav Refill")) return true;
  WavLog(true, "The refill thread did not start.\n");
  return false;
}

uint32_t GKWavSoundDriver::RefillThread() {
  plat::SetCurrentThreadTimeCritical();
  if (!m_callback.load(std::memory_order_acquire)) return 0;
  // The stop flag is tested after each wait, so Stop has to set it before signalling. The event is
  // auto-reset and signals can merge: two blocks finishing close together may wake the thread
  // once, hence the scan of all headers.
  while (WaitForSingleObjectEx(m_event, INFINITE, kFalse) == WAIT_OBJECT_0 &&
         !m_stop.load(std::memory_order_acquire)) {
    if (m_waveOut) {
      for (int32_t i = 0; i < m_settings.numbufs; ++i) {
        WAVEHDR& h = m_headers[i];
        // The device sets WHDR_DONE from outside this thread, so the flag is read atomically.
        // Blocks never written do not carry it and are passed over.
        if (std::atomic_ref<DWORD>(h.dwFlags).load(std::memory_order_acquire) & WHDR_DONE) RefillWaveHeader(h);
      }
    } else if (m_secondary) {
      RefillDirectSoundBlock();
    }
  }
  return 0;
}

void GKWavSoundDriver::FillFrames(void* destination, uint32_t frames) {
  const uint32_t blockAlign = m_format.Format.nBlockAlign;
  const int32_t channels = m_format.Format.nChannels;
  const int32_t sampleFormat = m_format.Format.wBitsPerSample == 16 ? kSoundSampleS16 : kSoundSampleFloat;
  auto* at = static_cast<uint8_t*>(destination);
  uint32_t left = frames;
  SoundCallback* mixer = m_callback.load(std::memory_order_acquire);
  while (mixer && left > 0) {
    const int32_t n = mixer->Mix(at, sampleFormat, static_cast<int32_t>(left), channels);
    if (n <= 0) break;
    // Mix may deliver fewer frames than asked, so the loop asks again for the rest; the clamp
    // keeps left from wrapping below zero. With 4096 wanted, 3000 and then 0 delivered, 1096
    // frames are left to silence.
    const uint32_t written = static_cast<uint32_t>(n) < left ? static_cast<uint32_t>(n) : left;
    at += static_cast<size_t>(written) * blockAlign;
    left -= written;
  }
  // A mixer that runs dry leaves silence, not the block's last contents.
  std::memset(at, 0, static_cast<size_t>(left) * blockAlign);
}

void GKWavSoundDriver::RefillWaveHeader(WAVEHDR& header) {
  // The header is unprepared while its data changes and prepared again before it is queued. The
  // frame count comes back from the byte length: 32768 / 8 = 4096 for float stereo.
  m_api.unprepare(m_waveOut, &header, sizeof header);
  FillFrames(header.lpData, header.dwBufferLength / m_format.Format.nBlockAlign);
  m_api.prepare(m_waveOut, &header, sizeof header);
  m_api.write(m_waveOut, &header, sizeof header);
}

void GKWavSoundDriver::Stop() {
  // Flag first, then the event: a thread woken before the flag was set would go back to an endless
  // wait and Join would not return. Only after the join are the buffers and headers it uses
  // released, and the event goes last because the device signals it too.
  m_stop.store(true, std::memory_order_release);
  if (m_thread.Joinable()) {
    SetEvent(m_event);
    m_thread.Join();
  }
  ReleaseDirectSound();
  if (m_waveOut) {
    WavLog(true, "Wav Sound Shut Down.\n");
    m_callback.store(nullptr, std::memory_order_release);
    CloseWaveOut();
  }
  CloseEvent();
}

void GKWavSoundDriver::CloseWaveOut() {
  if (m_waveOut) {
    // Without headers, as when an allocation in StartWaveOut failed, there is nothing to unprepare
    // and the loop below runs zero times.
    const auto numbufs = m_headers ? static_cast<uint32_t>(m_settings.numbufs) : 0u;
    MMRESULT result = MMSYSERR_NOERROR;
    // A device that refuses to close (blocks still queued after a failed
    // reset) is reset and asked once more.
    for (int attempt = 0; attempt < 2; ++attempt) {
      // The order matters: reset takes the queued blocks back from the device, and only blocks no
      // longer queued can be unprepared and let the device close.
      result = m_api.reset(m_waveOut);
      if (result != MMSYSERR_NOERROR) LogWaveOutError(m_api, 641, result);
      for (uint32_t i = 0; i < numbufs; ++i) {
        result = m_api.unprepare(m_waveOut, &m_headers[i], sizeof(WAVEHDR));
        if (result != MMSYSERR_NOERROR) LogWaveOutError(m_api, 649, result);
      }
      result = m_api.close(m_waveOut);
      if (result == MMSYSERR_NOERROR) break;
      LogWaveOutError(m_api, 656, result);
    }
    if (result != MMSYSERR_NOERROR) {
      // The device may still play them: the blocks are never freed under it.
      WavLog(true, "The wave device did not close; its blocks are kept.\n");
      (void)m_headers.release();
      (void)m_samples.release();
    }
    m_waveOut = nullptr;
  }
  // After the release above these hold null, so the resets free nothing in that case.
  m_headers.reset();
  m_samples.reset();
  m_lockedPointer = nullptr;
  m_framesAvailable = 0;
}

void GKWavSoundDriver::CloseEvent() {
  if (m_event) CloseHandle(m_event);
  // Nulling the handle makes a second call harmless, as when Stop follows a failed Start.
  m_event = nullptr;
}

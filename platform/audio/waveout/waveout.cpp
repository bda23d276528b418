// The functions of "waveout.dll": devices that play the blocks written to
// them back to back through the audio output, at the format's rate, and
// hand each back done (and signal the client's event) at its end; a block
// marked to loop plays its count of times. Each call records itself in the
// call journal and answers a failure armed there before doing anything.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include "platform/audio/audiolog.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/standin.h"
#include "platform/audio/waveout.h"
#include "platform/audio/waveoutdevice.h"
#include "platform/sync.h"

using namespace sndapi;

// One open device. Every member under m_lock.
struct sndapi::WaveOutDevice {
  std::mutex lock;
  uint32_t blockAlign = 0;
  HANDLE eventHandle = nullptr;  // a reference of our own
  plat::Event* event = nullptr;
  std::deque<WAVEHDR*> queue;
  uint32_t headPlayed = 0;  // bytes of the first block played
  uint32_t loopsLeft = 0;   // plays of the first block still to come after this one
  bool outputOpen = false;
};

namespace {

constexpr uint32_t kPeriodsPerSecond = 100;
constexpr DWORD kEndless = 0xFFFFFFFFu;

MMRESULT Armed(const char* call, const std::string& detail = std::string()) {
  return static_cast<MMRESULT>(plat::RecordApiCall(call, detail));
}

// Hands a block back. The client's thread reads the flags without the
// device's lock, as it looks for blocks done: they change atomically.
void MarkDone(WAVEHDR* h) {
  std::atomic_ref<DWORD> flags(h->dwFlags);
  flags.store((flags.load(std::memory_order_relaxed) & ~WHDR_INQUEUE) | WHDR_DONE, std::memory_order_release);
}

// Starts the first block of the queue: its loop count when it loops.
void BeginHead(WaveOutDevice& d) {
  d.headPlayed = 0;
  d.loopsLeft = 0;
  if (!d.queue.empty()) {
    const WAVEHDR* h = d.queue.front();
    if ((h->dwFlags & WHDR_BEGINLOOP) && (h->dwFlags & WHDR_ENDLOOP) && h->dwLoops > 1)
      d.loopsLeft = h->dwLoops == kEndless ? kEndless : h->dwLoops - 1;
  }
}

// What the audio output asks for: the blocks' bytes as they are, in the
// device's own format; the event is signalled when a block was handed back.
uint32_t Supply(WaveOutDevice* d, void* destination, uint32_t frames) {
  bool ended = false;
  plat::Event* event = nullptr;
  uint32_t written = 0;
  {
    std::lock_guard<std::mutex> guard(d->lock);
    auto* out = static_cast<uint8_t*>(destination);
    while (written < frames && !d->queue.empty()) {
      WAVEHDR* h = d->queue.front();
      const uint32_t length = h->dwBufferLength - h->dwBufferLength % d->blockAlign;
      const uint32_t n = std::min((length - d->headPlayed) / d->blockAlign, frames - written);
      std::memcpy(out + static_cast<size_t>(written) * d->blockAlign, h->lpData + d->headPlayed,
                  static_cast<size_t>(n) * d->blockAlign);
      written += n;
      d->headPlayed += n * d->blockAlign;
      if (d->headPlayed < length) continue;
      if (d->loopsLeft > 0) {
        if (d->loopsLeft != kEndless) --d->loopsLeft;
        d->headPlayed = 0;
        if (length == 0) break;  // an empty loop would never end this call
        continue;
      }
      MarkDone(h);
      d->queue.pop_front();
      BeginHead(*d);
      ended = true;
    }
    event = d->event;
  }
  if (ended && event) event->Set();
  return written;
}

}  // namespace

#define KES_WAVEOUT_EXPORT extern "C" __attribute__((visibility("default")))

KES_WAVEOUT_EXPORT UINT waveOutGetNumDevs() {
  Armed("waveOutGetNumDevs");
  return plat::CurrentWaveOutDevices().count;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutGetDevCapsA(UINT_PTR device, WAVEOUTCAPSA* caps, UINT size) {
  if (const MMRESULT forced = Armed("waveOutGetDevCapsA", plat::ApiDetail("%d", static_cast<int>(device)))) return forced;
  const plat::WaveOutDevices devices = plat::CurrentWaveOutDevices();
  if (device != WAVE_MAPPER && device >= devices.count) return MMSYSERR_BADDEVICEID;
  if (devices.count == 0) return MMSYSERR_NODRIVER;
  if (!caps || size < sizeof(WAVEOUTCAPSA)) return MMSYSERR_INVALPARAM;
  std::memset(caps, 0, sizeof *caps);
  caps->wMid = devices.manufacturer;
  caps->wPid = devices.product;
  caps->vDriverVersion = devices.driverVersion;
  std::snprintf(caps->szPname, sizeof caps->szPname, "%s", devices.name.c_str());
  caps->dwFormats = devices.formats;
  caps->wChannels = devices.channels;
  caps->dwSupport = devices.support;
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutOpen(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                        DWORD_PTR, DWORD flags) {
  if (out) *out = nullptr;
  SampleLayout layout;
  const bool described = DescribeFormat(format, &layout);
  const std::string detail =
      described ? plat::ApiDetail("device=%d %s channels=%u rate=%u flags=0x%x", static_cast<int>(device),
                          layout.isFloat ? "float" : "pcm16", layout.channels, layout.rate, flags)
                : plat::ApiDetail("device=%d unplayable format", static_cast<int>(device));
  if (const MMRESULT forced = Armed("waveOutOpen", detail)) return forced;
  const plat::WaveOutDevices devices = plat::CurrentWaveOutDevices();
  if (devices.count == 0) return MMSYSERR_NODRIVER;
  if (device != WAVE_MAPPER && device >= devices.count) return MMSYSERR_BADDEVICEID;
  if (!out) return MMSYSERR_INVALPARAM;
  if (!described || (layout.isFloat && devices.refuseFloat)) return WAVERR_BADFORMAT;
  const DWORD kind = flags & 0x00070000u;
  if (kind != CALLBACK_NULL && kind != CALLBACK_EVENT) return MMSYSERR_NOTSUPPORTED;
  if (kind == CALLBACK_EVENT && !callback) return MMSYSERR_INVALPARAM;
  auto* d = new (std::nothrow) WaveOutDevice();
  if (!d) return MMSYSERR_NOMEM;
  d->blockAlign = format->nBlockAlign;
  if (kind == CALLBACK_EVENT) {
    d->eventHandle = reinterpret_cast<HANDLE>(callback);
    d->event = plat::RetainEventHandle(d->eventHandle);
  }
  plat::AudioOutputFormat output;
  output.sample = layout.isFloat ? plat::AudioSample::kFloat32 : plat::AudioSample::kS16;
  output.channels = layout.channels;
  output.rate = layout.rate;
  output.periodFrames = std::max<uint32_t>(16, layout.rate / kPeriodsPerSecond);
  // The output's thread (or a test stepping it) waits for the thread that
  // waits on the client's event.
  if (!plat::OpenAudioOutput(
          output, [d](void* destination, uint32_t frames) { return Supply(d, destination, frames); }, d->event)) {
    plat::AudioLog("waveout: the audio output did not open");
    plat::ReleaseEventHandle(d->eventHandle);
    delete d;
    return MMSYSERR_ALLOCATED;
  }
  d->outputOpen = true;
  // The device says it is open, as it does for every block it hands back.
  if (d->event) d->event->Set();
  *out = d;
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (const MMRESULT forced = Armed("waveOutPrepareHeader")) return forced;
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR* header, UINT size) {
  if (const MMRESULT forced = Armed("waveOutUnprepareHeader")) return forced;
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR* header, UINT size) {
  const std::string detail =
      header ? plat::ApiDetail("data=%p bytes=%u", static_cast<void*>(header->lpData), header->dwBufferLength) : "no block";
  if (const MMRESULT forced = Armed("waveOutWrite", detail)) return forced;
  if (!device) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  std::lock_guard<std::mutex> guard(device->lock);
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->queue.push_back(header);
  if (device->queue.size() == 1) BeginHead(*device);
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutReset(HWAVEOUT device) {
  if (const MMRESULT forced = Armed("waveOutReset")) return forced;
  if (!device) return MMSYSERR_INVALHANDLE;
  plat::Event* event = nullptr;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    for (WAVEHDR* h : device->queue) MarkDone(h);
    device->queue.clear();
    BeginHead(*device);
    event = device->event;
  }
  if (event) event->Set();
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutClose(HWAVEOUT device) {
  if (const MMRESULT forced = Armed("waveOutClose")) return forced;
  if (!device) return MMSYSERR_INVALHANDLE;
  bool close = false;
  {
    std::lock_guard<std::mutex> guard(device->lock);
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    close = device->outputOpen;
    device->outputOpen = false;
  }
  // Not under the lock: closing joins the output's pump, which may be
  // waiting for it in Supply.
  if (close) plat::CloseAudioOutput();
  if (device->event) device->event->Set();
  plat::ReleaseEventHandle(device->eventHandle);
  delete device;
  return MMSYSERR_NOERROR;
}

KES_WAVEOUT_EXPORT MMRESULT waveOutGetErrorTextA(MMRESULT error, char* text, UINT size) {
  if (!text || size == 0) return MMSYSERR_INVALPARAM;
  const char* message = nullptr;
  switch (error) {
    case MMSYSERR_NOERROR: message = "No error."; break;
    case MMSYSERR_ERROR: message = "The device failed."; break;
    case MMSYSERR_BADDEVICEID: message = "There is no device of that number."; break;
    case MMSYSERR_NOTENABLED: message = "The driver is not enabled."; break;
    case MMSYSERR_ALLOCATED: message = "The device is in use."; break;
    case MMSYSERR_INVALHANDLE: message = "The device handle is not valid."; break;
    case MMSYSERR_NODRIVER: message = "There is no audio driver."; break;
    case MMSYSERR_NOMEM: message = "Out of memory."; break;
    case MMSYSERR_NOTSUPPORTED: message = "The device does not do that."; break;
    case MMSYSERR_INVALFLAG: message = "A flag is not valid."; break;
    case MMSYSERR_INVALPARAM: message = "A parameter is not valid."; break;
    case WAVERR_BADFORMAT: message = "The device does not play that format."; break;
    case WAVERR_STILLPLAYING: message = "A block is still playing."; break;
    case WAVERR_UNPREPARED: message = "The block is not prepared."; break;
    default: break;
  }
  if (!message) {
    std::snprintf(text, size, "Unknown error %u.", error);
    return MMSYSERR_INVALPARAM;
  }
  std::snprintf(text, size, "%s", message);
  return MMSYSERR_NOERROR;
}

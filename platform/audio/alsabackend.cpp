// The ALSA back end: an interleaved playback PCM in non-blocking mode,
// written as fast as the device takes the frames, so the device paces the
// pump. A device that stops taking frames (gone, or silent for a second)
// counts as failed.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/audio/audiolog.h"
#include "platform/audio/backend.h"
#include "platform/threads.h"

namespace plat::audio {
namespace {

// The latency asked of the device: a few periods of the mixer, inside
// 50-100 ms.
constexpr unsigned kLatencyUs = 80000;
// How long a write waits for room before it looks again, and how many such
// waits without progress make the device count as failed.
constexpr int kWaitMs = 500;
constexpr int kStalledWaits = 2;

// While set on a thread, ALSA's own error lines are not logged (a probe).
thread_local bool t_quiet = false;

// ALSA's error printer, sent to the audio log.
void PrintAlsaError(const char* file, int line, const char* function, int err, const char* format, ...) {
  if (t_quiet) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (err != 0)
    AudioLog("ALSA %s:%d (%s): %s: %s", file ? file : "?", line, function ? function : "?", text, snd_strerror(err));
  else
    AudioLog("ALSA %s:%d (%s): %s", file ? file : "?", line, function ? function : "?", text);
}

void InstallErrorPrinter() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&PrintAlsaError); });
}

struct QuietScope {
  explicit QuietScope(bool quiet) : m_previous(t_quiet) { t_quiet = quiet; }
  ~QuietScope() { t_quiet = m_previous; }
  bool m_previous;
};

class AlsaBackend : public Backend {
 public:
  AlsaBackend(snd_pcm_t* pcm, uint32_t bytesPerFrame) : m_pcm(pcm), m_bytesPerFrame(bytesPerFrame) {}
  ~AlsaBackend() override { Close(); }
  const char* Name() const override { return "alsa"; }
  bool PacesItself() const override { return true; }

  bool Write(const uint8_t* data, uint32_t frames) override {
    if (!m_pcm || m_failed) return false;
    uint32_t done = 0;
    int stalls = 0;
    while (done < frames) {
      const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data + static_cast<size_t>(done) * m_bytesPerFrame, frames - done);
      if (n > 0) {
        done += static_cast<uint32_t>(n);
        stalls = 0;
        continue;
      }
      if (n == -EAGAIN || n == 0) {
        const int ready = snd_pcm_wait(m_pcm, kWaitMs);
        if (ready == 0 && ++stalls >= kStalledWaits) return Fail("the device takes no frames");
        if (ready < 0 && snd_pcm_recover(m_pcm, ready, 1) < 0) return Fail(snd_strerror(ready));
        continue;
      }
      // An underrun or a suspend is mended; anything else ends the device.
      const int err = static_cast<int>(n);
      if (snd_pcm_recover(m_pcm, err, 1) < 0) return Fail(snd_strerror(err));
    }
    return true;
  }

  void Close() override {
    if (!m_pcm) return;
    if (!m_failed) {
      // Let the frames still queued play out (the latency at most).
      snd_pcm_nonblock(m_pcm, 0);
      snd_pcm_drain(m_pcm);
    }
    snd_pcm_close(m_pcm);
    m_pcm = nullptr;
  }

 private:
  bool Fail(const char* why) {
    m_failed = true;
    AudioLog("ALSA output failed (%s); the sound goes on to the null device", why);
    return false;
  }

  snd_pcm_t* m_pcm;
  uint32_t m_bytesPerFrame;
  bool m_failed = false;
};

}  // namespace

std::unique_ptr<Backend> OpenAlsaBackend(const AudioOutputFormat& format, const std::string& device, bool quiet,
                                         std::string* error) {
  InstallErrorPrinter();
  QuietScope scope(quiet);
  snd_pcm_t* pcm = nullptr;
  // A device's plug-in may start threads of its own.
  plat::ProcessAffinityScope processors;
  int err = snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    if (error) *error = snd_strerror(err);
    return nullptr;
  }
  const snd_pcm_format_t sample = format.sample == AudioSample::kS16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_FLOAT_LE;
  err = snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate,
                           1 /* soft resampling */, kLatencyUs);
  if (err < 0) {
    if (error) *error = std::string("the format is refused: ") + snd_strerror(err);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return std::make_unique<AlsaBackend>(pcm, format.BytesPerFrame());
}

}  // namespace plat::audio

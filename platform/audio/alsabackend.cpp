// The ALSA back end: an interleaved playback PCM in non-blocking mode,
// written as fast as the device takes the frames, so the device paces the
// pump. A device that stops taking frames (gone, or silent for a second)
// counts as failed.
//
// A PCM's plug-in may still block inside alsa-lib whatever the mode (the
// "file" plug-in writes its pipe or file in blocking mode, and retries when
// a signal interrupts it), so every call that may block runs on the
// device's own thread, and the pump and the close wait for it only so long.
// A device that does not come back in that time is abandoned: its thread
// keeps what it uses and ends (closing the PCM) if the device ever lets it.
#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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
// How long the pump waits for one block to be written, and the close for
// the last frames to play out: past the stall count above, so a device
// that answers is never cut short; a device that never answers is left.
constexpr auto kDeadline = std::chrono::milliseconds(kWaitMs * (kStalledWaits + 2));

// The deadline as the log lines give it.
std::string DeadlineText() {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(kDeadline.count()) / 1000.0);
  return text;
}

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

// What the device's thread and the back end share; the thread holds it too,
// so an abandoned device keeps it while its thread lives.
struct Device {
  enum class Job { kNone, kWrite, kClose, kQuit };

  std::mutex lock;
  std::condition_variable changed;
  Job job = Job::kNone;
  bool done = false;  // the job handed over last is over
  bool drain = true;  // the close lets the queued frames play
  std::string error;  // why the last write failed; empty when it did not
  std::vector<uint8_t> block;
  uint32_t frames = 0;
  // Touched by the device's thread alone once it runs.
  snd_pcm_t* pcm = nullptr;
  uint32_t bytesPerFrame = 0;
};

// Writes the block, waiting for room; the reason it failed, or "".
std::string WriteBlock(Device& d) {
  uint32_t done = 0;
  int stalls = 0;
  while (done < d.frames) {
    const snd_pcm_sframes_t n =
        snd_pcm_writei(d.pcm, d.block.data() + static_cast<size_t>(done) * d.bytesPerFrame, d.frames - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      stalls = 0;
      continue;
    }
    if (n == -EAGAIN || n == 0) {
      const int ready = snd_pcm_wait(d.pcm, kWaitMs);
      if (ready == 0 && ++stalls >= kStalledWaits) return "the device takes no frames";
      if (ready < 0 && snd_pcm_recover(d.pcm, ready, 1) < 0) return snd_strerror(ready);
      continue;
    }
    // An underrun or a suspend is mended; anything else ends the device.
    const int err = static_cast<int>(n);
    if (snd_pcm_recover(d.pcm, err, 1) < 0) return snd_strerror(err);
  }
  return {};
}

void CloseDevice(Device& d, bool drain) {
  if (!d.pcm) return;
  if (drain) {
    // Let the frames still queued play out (the latency at most).
    snd_pcm_nonblock(d.pcm, 0);
    snd_pcm_drain(d.pcm);
  }
  snd_pcm_close(d.pcm);
  d.pcm = nullptr;
}

void DeviceLoop(const std::shared_ptr<Device>& device) {
  Device& d = *device;
  for (;;) {
    Device::Job job;
    bool drain;
    {
      std::unique_lock<std::mutex> guard(d.lock);
      d.changed.wait(guard, [&] { return d.job != Device::Job::kNone; });
      job = d.job;
      drain = d.drain;
    }
    if (job == Device::Job::kWrite) {
      std::string error = WriteBlock(d);
      std::lock_guard<std::mutex> guard(d.lock);
      // Abandoned while it wrote: nobody waits for this block any more.
      if (d.job == Device::Job::kQuit) {
        job = Device::Job::kQuit;
      } else {
        d.error = std::move(error);
        d.job = Device::Job::kNone;
        d.done = true;
        d.changed.notify_all();
        continue;
      }
    }
    // Closing, or abandoned: the PCM is closed here, however long that takes.
    CloseDevice(d, job == Device::Job::kClose && drain);
    std::lock_guard<std::mutex> guard(d.lock);
    d.done = true;
    d.changed.notify_all();
    return;
  }
}

class AlsaBackend : public Backend {
 public:
  AlsaBackend(snd_pcm_t* pcm, uint32_t bytesPerFrame) : m_device(std::make_shared<Device>()) {
    m_device->pcm = pcm;
    m_device->bytesPerFrame = bytesPerFrame;
  }
  ~AlsaBackend() override {
    Close();
    // Never started: the PCM is still ours.
    if (!m_started) CloseDevice(*m_device, false);
  }

  // Starts the device's thread; false when there is none to be had.
  bool Start() {
    // The opener may be pinned to one processor; this thread is not.
    plat::ProcessAffinityScope processors;
    try {
      m_thread = std::thread([device = m_device] {
        plat::SetCurrentThreadName("Audio Device");
        DeviceLoop(device);
      });
    } catch (const std::system_error&) {
      return false;
    }
    m_started = true;
    return true;
  }

  const char* Name() const override { return "alsa"; }
  bool PacesItself() const override { return true; }

  bool Write(const uint8_t* data, uint32_t frames) override {
    if (m_failed || !m_thread.joinable()) return false;
    Device& d = *m_device;
    std::unique_lock<std::mutex> guard(d.lock);
    d.block.assign(data, data + static_cast<size_t>(frames) * d.bytesPerFrame);
    d.frames = frames;
    d.done = false;
    d.job = Device::Job::kWrite;
    d.changed.notify_all();
    if (!d.changed.wait_for(guard, kDeadline, [&] { return d.done; })) {
      // The write is stuck inside the device: it is left to its thread.
      d.job = Device::Job::kQuit;
      m_abandoned = true;
      guard.unlock();
      return Fail(("a write has not come back in " + DeadlineText()).c_str());
    }
    if (!d.error.empty()) {
      const std::string why = d.error;
      guard.unlock();
      return Fail(why.c_str());
    }
    return true;
  }

  void Close() override {
    if (!m_thread.joinable()) return;
    Device& d = *m_device;
    bool over = true;
    if (!m_abandoned) {
      std::unique_lock<std::mutex> guard(d.lock);
      d.drain = !m_failed;
      d.done = false;
      d.job = Device::Job::kClose;
      d.changed.notify_all();
      over = d.changed.wait_for(guard, kDeadline, [&] { return d.done; });
    }
    if (over && !m_abandoned) {
      m_thread.join();
      return;
    }
    // A device stuck in a write or in its close would hold the process for
    // as long as it stays stuck: its thread is let go, and ends when the
    // device lets it (it holds everything it touches).
    if (!m_abandoned)
      AudioLog("ALSA output: the device did not close in %s; it is left behind", DeadlineText().c_str());
    m_thread.detach();
  }

 private:
  bool Fail(const char* why) {
    m_failed = true;
    AudioLog("ALSA output failed (%s); the sound goes on to the null device", why);
    return false;
  }

  std::shared_ptr<Device> m_device;
  std::thread m_thread;
  bool m_started = false;
  bool m_failed = false;
  bool m_abandoned = false;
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
  auto backend = std::make_unique<AlsaBackend>(pcm, format.BytesPerFrame());
  if (!backend->Start()) {
    if (error) *error = "no thread for the device";
    return nullptr;
  }
  return backend;
}

}  // namespace plat::audio

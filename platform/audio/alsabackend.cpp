// The ALSA back end: an interleaved playback PCM in non-blocking mode,
// written as fast as the device takes the frames, so the device paces the
// pump.
//
// A device may stop taking frames for a while (a sound server that
// hiccups, a loaded machine, a pipe whose reader pauses) and then take them
// again, or fail (unplugged, its server gone). Either way it is kept. Once
// a block has not gone in for the stall time the sound counts as lost: the
// output keeps the pace on its own clock and the frames are dropped, while
// the device's thread goes on with what it has in hand (the block it was
// writing; after a failure, an open of the PCM now and then, with half a
// second of silence beyond the device's buffer). When that is done the
// device has taken frames again and the sound goes to it once more. The log
// says when the sound is lost, when it is back and how much of it was lost.
//
// A PCM's plug-in may block inside alsa-lib whatever the mode (the "file"
// plug-in opens its FIFO, which waits for a reader, and writes its pipe or
// file in blocking mode, going on through signals), so every call that may
// block runs on the device's own thread, the first open included, and the
// opener and the pump wait for that thread no longer than the stall time. A
// device that has not opened by then is lost as one that stalls is, and is
// back once its open returns. The thread looks for the close between its
// waits for room; one still held inside the device when the output closes
// has the call it waits in ended from outside (devicerelease.h), and is
// joined.
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
#include "platform/audio/devicerelease.h"
#include "platform/threads.h"

namespace plat::audio {
namespace {

// The latency asked of the device: a few periods of the mixer, inside
// 50-100 ms.
constexpr unsigned kLatencyUs = 80000;
// How long one wait for room lasts: the longest a close waits for a thread
// that waits on a device that takes nothing.
constexpr int kWaitMs = 100;
// How often a close whose device holds its thread looks at that thread's
// wait again (and reads what the device wrote, where it reads for it).
constexpr int kReleaseStepMs = 10;
// Recoveries in a row without a frame taken before the device counts as
// failed: an error that comes back at once is not mended by recovering.
constexpr int kRecoveries = 8;
// The sound time after a failure before the PCM is opened again, doubled
// after each open that does not bring the device back for long, up to the
// last; a device that has played that long since it was back starts again
// from the first.
constexpr uint32_t kFirstRetryMs = 1000;
constexpr uint32_t kLastRetryMs = 32000;
// The silence a device opened again must take beyond its buffer: more than
// a pipe holds, so that a pipe whose reader is going away does not pass.
constexpr uint32_t kProbeMs = 500;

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

// Opens the PCM in the format; null with the reason in *error.
snd_pcm_t* OpenPcm(const std::string& name, const AudioOutputFormat& format, std::string* error) {
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    *error = snd_strerror(err);
    return nullptr;
  }
  const snd_pcm_format_t sample = format.sample == AudioSample::kS16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_FLOAT_LE;
  err = snd_pcm_set_params(pcm, sample, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.rate,
                           1 /* soft resampling */, kLatencyUs);
  if (err < 0) {
    *error = std::string("the format is refused: ") + snd_strerror(err);
    snd_pcm_close(pcm);
    return nullptr;
  }
  return pcm;
}

// What the device's thread and the back end share.
struct Device {
  enum class Job { kNone, kOpen, kWrite, kReopen };

  std::mutex lock;
  std::condition_variable changed;
  Job job = Job::kNone;  // handed over and not yet taken
  bool busy = false;     // a job is handed over or under way
  std::string error;     // why the last job failed; empty when it did not
  bool drain = false;    // the close lets the queued frames play
  bool ended = false;    // the PCM is closed and the thread is done
  std::atomic<bool> closing{false};
  std::atomic<pid_t> thread{0};  // the kernel's id of the device's thread
  // Untouched by the back end while busy.
  std::vector<uint8_t> block;
  uint32_t frames = 0;
  // Set before the thread starts.
  std::string name;
  AudioOutputFormat format;
  bool quiet = false;  // ALSA's own lines are not logged while the first open is tried
  // Touched by the device's thread alone once it runs.
  snd_pcm_t* pcm = nullptr;
};

enum class Outcome { kDone, kClosing, kFailed };

// Writes the frames, waiting for room for as long as the device takes
// (a device that stalls may come back); *error says why it failed.
Outcome WriteFrames(Device& d, const uint8_t* data, uint32_t frames, std::string* error) {
  const size_t bytesPerFrame = d.format.BytesPerFrame();
  uint32_t done = 0;
  int recoveries = 0;
  while (done < frames) {
    if (d.closing.load(std::memory_order_acquire)) return Outcome::kClosing;
    const snd_pcm_sframes_t n = snd_pcm_writei(d.pcm, data + done * bytesPerFrame, frames - done);
    if (n > 0) {
      done += static_cast<uint32_t>(n);
      recoveries = 0;
      continue;
    }
    int err = static_cast<int>(n);
    if (n == -EAGAIN || n == 0) {
      err = snd_pcm_wait(d.pcm, kWaitMs);
      if (err >= 0) continue;
    }
    // An underrun or a suspend is mended; anything else fails the device.
    if (snd_pcm_recover(d.pcm, err, 1) < 0 || ++recoveries > kRecoveries) {
      *error = snd_strerror(err);
      return Outcome::kFailed;
    }
  }
  return Outcome::kDone;
}

void ClosePcm(Device& d, bool drain) {
  if (!d.pcm) return;
  if (drain) {
    // Let the frames still queued play out (the latency at most).
    snd_pcm_nonblock(d.pcm, 0);
    snd_pcm_drain(d.pcm);
  }
  snd_pcm_close(d.pcm);
  d.pcm = nullptr;
}

Outcome Open(Device& d, std::string* error) {
  QuietScope quiet(d.quiet);
  d.pcm = OpenPcm(d.name, d.format, error);
  return d.pcm ? Outcome::kDone : Outcome::kFailed;
}

// Opens the PCM again and plays silence for half a second beyond its
// buffer: the device is back once that has gone in.
Outcome Reopen(Device& d, std::string* error) {
  // The attempts go on as long as the device stays away; its loss was said.
  QuietScope quiet(true);
  ClosePcm(d, false);
  d.pcm = OpenPcm(d.name, d.format, error);
  if (!d.pcm) return Outcome::kFailed;
  snd_pcm_uframes_t buffer = 0;
  snd_pcm_uframes_t period = 0;
  if (snd_pcm_get_params(d.pcm, &buffer, &period) < 0) buffer = 0;
  // A buffer beyond two seconds is not waited for whole.
  const uint32_t frames = static_cast<uint32_t>(std::min<snd_pcm_uframes_t>(buffer, 2 * d.format.rate)) +
                          static_cast<uint32_t>(static_cast<uint64_t>(d.format.rate) * kProbeMs / 1000);
  const std::vector<uint8_t> silence(static_cast<size_t>(frames) * d.format.BytesPerFrame(), 0);
  return WriteFrames(d, silence.data(), frames, error);
}

void DeviceLoop(Device& d) {
  d.thread.store(::gettid());
  for (;;) {
    Device::Job job;
    {
      std::unique_lock<std::mutex> guard(d.lock);
      d.changed.wait(guard, [&] { return d.job != Device::Job::kNone || d.closing.load(); });
      job = d.job;
      d.job = Device::Job::kNone;
    }
    std::string error;
    Outcome outcome = Outcome::kDone;
    if (job == Device::Job::kOpen)
      outcome = Open(d, &error);
    else if (job == Device::Job::kWrite)
      outcome = WriteFrames(d, d.block.data(), d.frames, &error);
    else if (job == Device::Job::kReopen)
      outcome = Reopen(d, &error);
    // A failed device is closed; the next attempt opens it afresh.
    if (outcome == Outcome::kFailed) ClosePcm(d, false);
    std::unique_lock<std::mutex> guard(d.lock);
    if (d.closing.load()) {
      const bool drain = d.drain && outcome == Outcome::kDone;
      guard.unlock();
      // However long the device takes to let go.
      ClosePcm(d, drain);
      guard.lock();
      d.busy = false;
      d.ended = true;
      d.changed.notify_all();
      return;
    }
    d.error = outcome == Outcome::kFailed ? error : std::string();
    d.busy = false;
    d.changed.notify_all();
  }
}

class AlsaBackend : public Backend {
 public:
  enum class Opening { kOpen, kFailed, kPending };

  AlsaBackend(const std::string& name, const AudioOutputFormat& format, uint32_t stallMs, bool quiet)
      : m_stallMs(stallMs), m_rate(format.rate), m_retryFrames(Frames(kFirstRetryMs)) {
    m_device.name = name;
    m_device.format = format;
    m_device.quiet = quiet;
  }
  ~AlsaBackend() override { Close(); }
  AlsaBackend(const AlsaBackend&) = delete;
  AlsaBackend& operator=(const AlsaBackend&) = delete;

  // Starts the device's thread on the open of the PCM and waits for it the
  // stall time at most; *error says why it failed.
  Opening Start(std::string* error) {
    Device& d = m_device;
    d.job = Device::Job::kOpen;
    d.busy = true;
    {
      // The opener may be pinned to one processor; this thread, and the
      // threads a device's plug-in may start from it, are not.
      plat::ProcessAffinityScope processors;
      try {
        m_thread = std::thread([&d] {
          plat::SetCurrentThreadName("Audio Device");
          DeviceLoop(d);
        });
      } catch (const std::system_error&) {
        *error = "no thread for the device";
        return Opening::kFailed;
      }
    }
    std::unique_lock<std::mutex> guard(d.lock);
    if (!AwaitDone(guard)) {
      m_opening = true;
      return Opening::kPending;
    }
    if (!d.error.empty()) {
      *error = d.error;
      return Opening::kFailed;
    }
    return Opening::kOpen;
  }

  // The device has not opened in the stall time: its open goes on, and the
  // sound is lost until it has opened.
  void LoseUnopened() { Lose("it has not opened in " + StallText()); }

  const char* Name() const override { return "alsa"; }
  void SetStallTime(uint32_t stallMs) override {
    m_stallMs.store(stallMs, std::memory_order_relaxed);
    // A wait under way looks at its time again.
    std::lock_guard<std::mutex> guard(m_device.lock);
    m_device.changed.notify_all();
  }
  bool PacesItself() const override { return !m_lost; }
  bool IsLost() const override { return m_lost; }

  bool Write(const uint8_t* data, uint32_t frames) override {
    if (!m_thread.joinable()) return false;
    Device& d = m_device;
    std::unique_lock<std::mutex> guard(d.lock);
    if (m_lost && !BackAgain(guard, frames)) {
      m_droppedFrames += frames;
      return false;
    }
    d.block.assign(data, data + static_cast<size_t>(frames) * d.format.BytesPerFrame());
    d.frames = frames;
    d.job = Device::Job::kWrite;
    d.busy = true;
    d.changed.notify_all();
    if (!AwaitDone(guard)) {
      // The block stays with the device, which goes on with it.
      guard.unlock();
      Lose("it has taken no frames for " + StallText());
      return false;
    }
    if (!d.error.empty()) {
      const std::string why = d.error;
      guard.unlock();
      m_droppedFrames += frames;
      Lose(why);
      return false;
    }
    m_playedFrames += frames;
    if (m_playedFrames >= Frames(kLastRetryMs)) m_retryFrames = Frames(kFirstRetryMs);
    return true;
  }

  bool AwaitIdle(uint32_t realTimeoutMs) override {
    Device& d = m_device;
    std::unique_lock<std::mutex> guard(d.lock);
    return d.changed.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] { return !d.busy; });
  }

  void Close() override {
    if (!m_thread.joinable()) return;
    Device& d = m_device;
    bool ended;
    bool back;
    {
      std::unique_lock<std::mutex> guard(d.lock);
      back = !d.busy && d.error.empty();
      d.drain = !m_lost;
      d.closing.store(true);
      d.changed.notify_all();
      // A thread waiting for room ends at its next wait; the drain of a
      // device that plays takes its latency. Past that it is held inside
      // the device.
      ended = d.changed.wait_for(guard, Stall() + std::chrono::milliseconds(kWaitMs), [&] { return d.ended; });
    }
    if (m_lost)
      AudioLog("ALSA output on \"%s\" closed %s; %s of sound were lost", d.name.c_str(),
               back ? "as the device came back" : "before the device came back", SecondsText(m_droppedFrames).c_str());
    if (!ended) LetGo();
    m_thread.join();
  }

 private:
  uint64_t Frames(uint32_t ms) const { return static_cast<uint64_t>(m_rate) * ms / 1000; }
  std::chrono::milliseconds Stall() const {
    return std::chrono::milliseconds(m_stallMs.load(std::memory_order_relaxed));
  }
  // Waits until the device has done its job; false once the stall time, as
  // it stands when looked at, has passed since the wait began.
  bool AwaitDone(std::unique_lock<std::mutex>& guard) {
    Device& d = m_device;
    const auto start = std::chrono::steady_clock::now();
    while (d.busy) {
      const auto deadline = start + Stall();
      if (std::chrono::steady_clock::now() >= deadline) return false;
      d.changed.wait_until(guard, deadline);
    }
    return true;
  }

  std::string SecondsText(uint64_t frames) const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(frames) / m_rate);
    return text;
  }

  // Only the device could end a call that holds its thread: the call is
  // ended from here (devicerelease.h), and the thread ends when it sees
  // the close.
  void LetGo() {
    Device& d = m_device;
    DeviceCallRelease release(d.thread.load(), Stall());
    std::unique_lock<std::mutex> guard(d.lock);
    while (!d.ended) {
      guard.unlock();
      const std::string done = release.Step();
      if (!done.empty()) AudioLog("ALSA output on \"%s\": %s", d.name.c_str(), done.c_str());
      guard.lock();
      d.changed.wait_for(guard, std::chrono::milliseconds(kReleaseStepMs), [&] { return d.ended; });
    }
  }

  std::string StallText() const {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(Stall().count()) / 1000.0);
    return text;
  }

  void Lose(const std::string& why) {
    m_lost = true;
    m_sinceRetry = 0;
    AudioLog("ALSA output on \"%s\" lost (%s); the sound is not heard until the device takes frames again",
             m_device.name.c_str(), why.c_str());
  }

  // While the sound is lost, before frames frames: true once the device has
  // done what it had in hand; after a failure, opens it again now and then.
  bool BackAgain(std::unique_lock<std::mutex>& guard, uint32_t frames) {
    Device& d = m_device;
    if (d.busy) return false;
    if (m_opening) {
      m_opening = false;
      // The first open has returned, late; a failure is said once, and the
      // device is opened again now and then.
      if (!d.error.empty()) {
        const std::string why = d.error;
        guard.unlock();
        AudioLog("ALSA output on \"%s\" did not open (%s); it is opened again now and then", d.name.c_str(),
                 why.c_str());
        guard.lock();
      }
    }
    if (!d.error.empty()) {
      m_sinceRetry += frames;
      if (m_sinceRetry < m_retryFrames) return false;
      m_sinceRetry = 0;
      m_retryFrames = std::min(m_retryFrames * 2, Frames(kLastRetryMs));
      d.error.clear();
      d.job = Device::Job::kReopen;
      d.busy = true;
      d.changed.notify_all();
      return false;
    }
    m_lost = false;
    m_playedFrames = 0;
    const uint64_t dropped = m_droppedFrames;
    m_droppedFrames = 0;
    guard.unlock();
    AudioLog("ALSA output on \"%s\" is back; %s of sound were lost", d.name.c_str(), SecondsText(dropped).c_str());
    guard.lock();
    return true;
  }

  Device m_device;
  std::thread m_thread;
  std::atomic<uint32_t> m_stallMs;  // a test may change it while the pump runs
  uint32_t m_rate;
  // The pump's view, touched by the delivering thread alone.
  bool m_lost = false;
  bool m_opening = false;        // the first open has not returned in the stall time
  uint64_t m_droppedFrames = 0;  // since the sound was lost
  uint64_t m_playedFrames = 0;   // since the device was back
  uint64_t m_sinceRetry = 0;     // frames since the loss or the last open, while failed
  uint64_t m_retryFrames;        // frames from then to the next open
};

}  // namespace

std::unique_ptr<Backend> OpenAlsaBackend(const AudioOutputFormat& format, const std::string& device, bool quiet,
                                         uint32_t stallMs, std::string* error) {
  InstallErrorPrinter();
  auto backend = std::make_unique<AlsaBackend>(device, format, stallMs, quiet);
  std::string why;
  const AlsaBackend::Opening opening = backend->Start(&why);
  if (opening == AlsaBackend::Opening::kFailed) {
    if (error) *error = why;
    return nullptr;
  }
  AudioLog("ALSA output on \"%s\": %u Hz, %u channels, %s", device.c_str(), format.rate, format.channels,
           format.sample == AudioSample::kS16 ? "16-bit" : "float");
  if (opening == AlsaBackend::Opening::kPending) backend->LoseUnopened();
  return backend;
}

}  // namespace plat::audio

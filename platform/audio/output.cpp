#include "platform/audio/output.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/audio/audiolog.h"
#include "platform/audio/backend.h"
#include "platform/audio/wavedump.h"
#include "platform/clock.h"
#include "platform/clockwait.h"
#include "platform/cnames.h"
#include "platform/sync.h"
#include "platform/threads.h"

namespace plat {
namespace {

using audio::Backend;

// How long the stepped clock waits for the supplying thread to block again:
// a bound against a thread that has ended, not a pace.
constexpr uint32_t kSettleBoundMs = 10000;
constexpr uint64_t kNsPerSecond = 1000000000ull;
// The starts of underruns logged in one open; later ones are counted only.
constexpr uint32_t kLoggedUnderrunStarts = 10;

bool ValidFormat(const AudioOutputFormat& f) {
  return f.channels >= 1 && f.channels <= 8 && f.rate >= 8000 && f.rate <= 192000 && f.periodFrames >= 16 &&
         f.periodFrames <= 65536;
}

// The platform-clock time (ns since the pump's origin) at which frame
// number `frames` is due.
uint64_t DueNs(uint64_t frames, uint32_t rate) {
  return static_cast<uint64_t>((static_cast<unsigned __int128>(frames) * kNsPerSecond + rate - 1) / rate);
}

class Output {
 public:
  bool Open(const AudioOutputFormat& format, AudioSupplier supplier, const Event* quiet);
  void Close();
  bool Advance(uint32_t frames);
  bool AwaitPump(uint32_t realTimeoutMs);
  bool AwaitDevice(uint32_t realTimeoutMs);
  // Under m_lock, which Open and Close hold while they make and end the
  // back end; a delivery may run meanwhile (the back end keeps the time in
  // an atomic).
  void SetStallTime(uint32_t stallMs) {
    if (m_open && m_backend) m_backend->SetStallTime(stallMs);
  }

  std::mutex m_lock;  // the state below, except what only the delivering thread touches
  bool m_open = false;
  AudioClock m_nextClock = AudioClock::kPaced;
  AudioClock m_clock = AudioClock::kPaced;
  AudioOutputFormat m_format;
  std::string m_backendName;
  bool m_deviceLost = false;  // written by the delivering thread alone
  std::optional<AudioSelection> m_override;
  audio::CaptureRecord m_record;
  // The run's dump, which goes on from open to open; touched by Open, the
  // delivering thread and Close, as the back end is.
  audio::WaveDump m_dump;
  std::atomic<uint64_t> m_frames{0};
  std::atomic<uint64_t> m_periods{0};
  std::atomic<uint64_t> m_underruns{0};

 private:
  void Deliver(uint32_t frames);
  void CountUnderrun(uint32_t got, uint32_t frames);
  void SayUnderruns();
  uint32_t PumpLoop();
  void Publish(bool idle, uint64_t nextDueNs, uint64_t epoch);

  // Touched only by the delivering thread (the pump, or the thread in
  // Advance), and by Open and Close while no delivery runs.
  AudioSupplier m_supplier;
  std::unique_ptr<Backend> m_backend;
  std::vector<uint8_t> m_block;
  bool m_supplierThrew = false;
  const Event* m_quiet = nullptr;
  // The dropouts of this open: whether the last period was one, how many
  // runs of them were logged, and the frames they left silent.
  bool m_short = false;
  uint32_t m_loggedShortRuns = 0;
  uint64_t m_silentFrames = 0;

  std::mutex m_advanceLock;  // one Advance at a time
  Thread m_pump;
  Event m_stop{true};
  // The pump's progress, for AwaitPump.
  std::condition_variable m_progress;
  bool m_pumpIdle = false;
  uint64_t m_nextDueAt = 0;  // high-resolution counter value of the next period
  uint64_t m_pumpEpoch = 0;
};

Output& TheOutput() {
  static auto* output = new Output();
  return *output;
}

AudioSelection SelectionFromEnvironment() {
  AudioSelection s;
  if (const char* driver = std::getenv("KES_AUDIO"); driver && *driver) s.driver = driver;
  if (const char* device = std::getenv("KES_AUDIO_DEVICE"); device && *device) s.device = device;
  if (const char* dump = std::getenv("KES_AUDIO_DUMP")) s.dump = dump;
  return s;
}

// The back end the selection asks for, with the fallbacks to null.
std::unique_ptr<Backend> MakeBackend(const AudioOutputFormat& format, const AudioSelection& selection,
                                     audio::CaptureRecord* record, audio::WaveDump* dump) {
  std::string driver = CLowered(selection.driver);
  if (driver != "auto" && driver != "alsa" && driver != "null" && driver != "capture") {
    AudioLog("KES_AUDIO \"%.40s\" is not auto, alsa, null or capture; taken as auto", selection.driver.c_str());
    driver = "auto";
  }
  if (driver == "null") return audio::MakeNullBackend();
  if (driver == "capture") return audio::MakeCaptureBackend(format, record, dump, selection.dump);
  std::string error;
  const bool probe = driver == "auto";
  if (auto alsa = audio::OpenAlsaBackend(format, selection.device, probe, selection.stallMs, &error)) return alsa;
  AudioLog("no ALSA output on \"%s\" (%s); the sound goes to the null device", selection.device.c_str(),
           error.c_str());
  return audio::MakeNullBackend();
}

bool Output::Open(const AudioOutputFormat& format, AudioSupplier supplier, const Event* quiet) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (m_open) {
    AudioLog("the audio output is open already");
    return false;
  }
  if (!ValidFormat(format)) {
    AudioLog("audio format refused: %u channels, %u Hz, period of %u frames", format.channels, format.rate,
             format.periodFrames);
    return false;
  }
  const AudioSelection selection = m_override ? *m_override : SelectionFromEnvironment();
  m_format = format;
  m_clock = m_nextClock;
  m_frames = 0;
  m_periods = 0;
  m_underruns = 0;
  m_record.Clear();
  m_supplier = std::move(supplier);
  m_quiet = quiet;
  m_supplierThrew = false;
  m_short = false;
  m_loggedShortRuns = 0;
  m_silentFrames = 0;
  m_block.assign(static_cast<size_t>(format.periodFrames) * format.BytesPerFrame(), 0);
  m_backend = MakeBackend(format, selection, &m_record, &m_dump);
  // A device that has not opened yet starts lost.
  m_deviceLost = m_backend->IsLost();
  m_backendName = m_deviceLost ? "null" : m_backend->Name();
  m_open = true;
  m_pumpIdle = false;
  if (m_clock == AudioClock::kPaced) {
    m_stop.Reset();
    m_pump.Start([this] { return PumpLoop(); }, "Audio Pump");
  }
  return true;
}

void Output::Close() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open) return;
  }
  m_stop.Set();
  m_pump.Join();
  std::lock_guard<std::mutex> advance(m_advanceLock);
  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_open) return;
  SayUnderruns();
  m_backend->Close();
  m_backend.reset();
  m_supplier = nullptr;
  m_quiet = nullptr;
  m_open = false;
  m_backendName.clear();
  m_deviceLost = false;
  m_pumpIdle = false;
}

void Output::Deliver(uint32_t frames) {
  const size_t bytesPerFrame = m_format.BytesPerFrame();
  const size_t bytes = static_cast<size_t>(frames) * bytesPerFrame;
  std::memset(m_block.data(), 0, bytes);
  uint32_t got = 0;
  try {
    got = m_supplier ? m_supplier(m_block.data(), frames) : 0;
  } catch (...) {
    if (!m_supplierThrew) AudioLog("the audio supplier failed; its periods play as silence");
    m_supplierThrew = true;
    got = 0;
  }
  if (got > frames) got = frames;
  if (got < frames) {
    // What it did not write is silence, whatever it left there.
    std::memset(m_block.data() + got * bytesPerFrame, 0, (frames - got) * bytesPerFrame);
  }
  CountUnderrun(got, frames);
  // A device that takes no frames is kept: its sound is lost until it
  // takes them again, and the back end says so.
  const bool played = m_backend->Write(m_block.data(), frames);
  if (played == m_deviceLost) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_deviceLost = !played;
    m_backendName = played ? m_backend->Name() : "null";
  }
  m_frames.fetch_add(frames, std::memory_order_relaxed);
  m_periods.fetch_add(1, std::memory_order_relaxed);
}

// A period the supplier left short is a dropout the listener hears: each
// is counted, and the start of a run of them is logged (the first few).
void Output::CountUnderrun(uint32_t got, uint32_t frames) {
  const bool wasShort = m_short;
  m_short = got < frames;
  if (!m_short) return;
  m_underruns.fetch_add(1, std::memory_order_relaxed);
  m_silentFrames += frames - got;
  if (wasShort || m_loggedShortRuns > kLoggedUnderrunStarts) return;
  ++m_loggedShortRuns;
  const double at = static_cast<double>(m_frames.load(std::memory_order_relaxed)) / m_format.rate;
  if (m_loggedShortRuns <= kLoggedUnderrunStarts)
    AudioLog("audio output: underrun at %.2f s: the sound had %u of %u frames; the rest plays as silence", at, got,
             frames);
  else
    AudioLog("audio output: more underruns; they are counted only");
}

// The dropouts of the open, said once at its close when there were any.
void Output::SayUnderruns() {
  const uint64_t underruns = m_underruns.load(std::memory_order_relaxed);
  if (underruns == 0) return;
  AudioLog("audio output: %llu underruns in %llu periods, %.2f s of silence in all",
           static_cast<unsigned long long>(underruns),
           static_cast<unsigned long long>(m_periods.load(std::memory_order_relaxed)),
           static_cast<double>(m_silentFrames) / m_format.rate);
}

void Output::Publish(bool idle, uint64_t nextDueAt, uint64_t epoch) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_pumpIdle = idle;
  m_nextDueAt = nextDueAt;
  m_pumpEpoch = epoch;
  m_progress.notify_all();
}

uint32_t Output::PumpLoop() {
  const uint32_t period = m_format.periodFrames;
  const uint32_t rate = m_format.rate;
  uint64_t epoch = clockwait::Epoch();
  uint64_t origin = HighResCounter();
  uint64_t delivered = 0;  // periods since the origin
  bool devicePaced = false;
  while (!m_stop.IsSet()) {
    if (m_backend->PacesItself()) {
      Deliver(period);
      devicePaced = true;
      continue;
    }
    const uint64_t nowEpoch = clockwait::Epoch();
    const uint64_t now = HighResCounter();
    if (devicePaced || nowEpoch != epoch || now < origin) {
      // The clock was frozen or thawed, or a device that paced the pump has
      // gone: the time line starts again here.
      devicePaced = false;
      epoch = nowEpoch;
      origin = now;
      delivered = 0;
    }
    const uint64_t elapsed = now - origin;
    while (!m_stop.IsSet() && DueNs((delivered + 1) * period, rate) <= elapsed) {
      Deliver(period);
      ++delivered;
      if (m_backend->PacesItself()) break;
    }
    const uint64_t next = DueNs((delivered + 1) * period, rate);
    if (next <= elapsed) continue;
    Publish(true, origin + next, epoch);
    // The deadline is absolute: a clock stepped before this thread is in
    // its wait still counts.
    m_stop.WaitUntilCounter(origin + next, epoch);
    Publish(false, 0, epoch);
  }
  return 0;
}

bool Output::AwaitPump(uint32_t realTimeoutMs) {
  std::unique_lock<std::mutex> guard(m_lock);
  if (!m_open || m_clock != AudioClock::kPaced) return false;
  return m_progress.wait_for(guard, std::chrono::milliseconds(realTimeoutMs), [&] {
    return !m_open || (m_pumpIdle && m_pumpEpoch == clockwait::Epoch() && HighResCounter() < m_nextDueAt);
  });
}

bool Output::AwaitDevice(uint32_t realTimeoutMs) {
  std::lock_guard<std::mutex> advance(m_advanceLock);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open || m_clock != AudioClock::kStepped) return false;
  }
  return m_backend->AwaitIdle(realTimeoutMs);
}

bool Output::Advance(uint32_t frames) {
  std::lock_guard<std::mutex> advance(m_advanceLock);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open || m_clock != AudioClock::kStepped) return false;
  }
  auto settle = [&] {
    if (!m_quiet || m_quiet->AwaitBlockedWaiters(1, kSettleBoundMs)) return true;
    AudioLog("the audio thread did not come back to its wait");
    return false;
  };
  if (!settle()) return false;
  while (frames > 0) {
    const uint32_t chunk = std::min(frames, m_format.periodFrames);
    Deliver(chunk);
    frames -= chunk;
    if (!settle()) return false;
  }
  return true;
}

}  // namespace

bool OpenAudioOutput(const AudioOutputFormat& format, AudioSupplier supplier, const Event* quietWhenBlocked) {
  return TheOutput().Open(format, std::move(supplier), quietWhenBlocked);
}

void CloseAudioOutput() { TheOutput().Close(); }

bool IsAudioOutputOpen() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_open;
}

std::string AudioOutputBackend() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_backendName;
}

void SetAudioClock(AudioClock clock) {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  o.m_nextClock = clock;
}

AudioClock CurrentAudioClock() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_nextClock;
}

bool AdvanceAudio(uint32_t frames) { return TheOutput().Advance(frames); }

bool AwaitAudioPump(uint32_t realTimeoutMs) { return TheOutput().AwaitPump(realTimeoutMs); }

bool AwaitAudioDevice(uint32_t realTimeoutMs) { return TheOutput().AwaitDevice(realTimeoutMs); }

AudioOutputStats GetAudioOutputStats() {
  Output& o = TheOutput();
  AudioOutputStats s;
  s.frames = o.m_frames.load(std::memory_order_relaxed);
  s.periods = o.m_periods.load(std::memory_order_relaxed);
  s.underruns = o.m_underruns.load(std::memory_order_relaxed);
  return s;
}

bool IsAudioDeviceLost() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_open && o.m_deviceLost;
}

AudioOutputFormat LastAudioOutputFormat() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_format;
}

std::vector<uint8_t> CapturedAudio() { return TheOutput().m_record.Copy(); }

AudioSelection CurrentAudioSelection() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  return o.m_override ? *o.m_override : SelectionFromEnvironment();
}

void OverrideAudioSelection(const AudioSelection& selection) {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  o.m_override = selection;
}

void ClearAudioSelectionOverride() {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  o.m_override.reset();
}

void SetAudioStallTime(uint32_t stallMs) {
  Output& o = TheOutput();
  std::lock_guard<std::mutex> guard(o.m_lock);
  o.SetStallTime(stallMs);
}

}  // namespace plat

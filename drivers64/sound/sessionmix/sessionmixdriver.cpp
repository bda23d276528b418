#include "drivers64/sound/sessionmix/sessionmixdriver.h"

#include "drivers64/sound/common/pluginhost.h"
#include "drivers64/sound/common/pluginlog.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/osversion.h"

using soundplugin::WriteLog;

GKSessionmixDriver::GKSessionmixDriver(GKWindowHandle window)
    : GKSessionmixDriver(window, kSessionmixLog, "Sessionmix") {}

GKSessionmixDriver::GKSessionmixDriver(GKWindowHandle /*window*/, const char* logName, const char* threadName)
    : m_logName(logName), m_threadName(threadName) {
  soundplugin::RemoveLog(m_logName);
  sndapi::OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (sndapi::GetVersionExW(&version)) {
    m_isvista = version.dwMajorVersion >= 6 ? 1 : 0;
    m_iswin7 = version.dwMajorVersion >= 6 && version.dwMinorVersion != 0 ? 1 : 0;
  }
  m_framesize = soundplugin::ConfigGetInt("winrtsnd", "framesize", 2048);
  m_numframes = soundplugin::ConfigGetInt("winrtsnd", "numframes", 3);
  WriteLog(m_logName, true, "m_isvista = %d\nm_iswin7 = %d\n", m_isvista, m_iswin7);
}

GKSessionmixDriver::~GKSessionmixDriver() {
  try {
    Stop();
  } catch (...) {
  }
}

int32_t GKSessionmixDriver::GetBytesPerSample() {
  const int32_t bits = m_formatBits.load(std::memory_order_acquire);
  return bits ? bits / 8 : 4;
}

int32_t GKSessionmixDriver::GetChannels() {
  const int32_t channels = m_formatChannels.load(std::memory_order_acquire);
  return channels ? channels : 2;
}

int32_t GKSessionmixDriver::Start(int32_t mode, int32_t rate, SoundCallback* callback) {
  // A second Init without a Shutdown: the running thread ends first, as
  // there is one render thread per driver.
  if (m_thread.Joinable()) Stop();
  m_stop.store(false, std::memory_order_release);
  m_rate = rate;
  m_callback.store(callback, std::memory_order_release);
  m_mode = mode;
  m_formatBits.store(0, std::memory_order_release);
  m_formatChannels.store(0, std::memory_order_release);
  m_startup.store(Startup::kPending, std::memory_order_release);
  m_settled.Reset();
  m_ended.Reset();
  if (!m_thread.Start([this] { return SessionmixThreadEntry(); }, m_threadName)) {
    m_ended.Set();
    return -1;
  }
  // The host falls back to another driver only when Init fails, so Init
  // waits until the session has started or the thread has given up.
  m_settled.Wait(kStartWaitMs);
  if (m_startup.load(std::memory_order_acquire) == Startup::kStarted) return 1;
  // Failed, or still not started: a thread that starts late must not play
  // for a host that has given the driver up.
  m_stop.store(true, std::memory_order_release);
  WakeRenderThread();
  if (m_startup.load(std::memory_order_acquire) == Startup::kFailed) m_thread.Join();
  return -1;
}

void GKSessionmixDriver::Stop() {
  WriteLog(m_logName, true, "...shutting down.\n");
  m_stop.store(true, std::memory_order_release);
  if (m_thread.Joinable()) {
    WriteLog(m_logName, true, "...waiting for thread to exit...\n");
    // The thread sees the flag when it next wakes; waking it now spares
    // waiting for the device's next period (or its 2000 ms time-out).
    WakeRenderThread();
    m_thread.Join();
    WriteLog(m_logName, true, "thread exited.\n");
  }
  WriteLog(m_logName, true, "...done.\n");
  m_callback.store(nullptr, std::memory_order_release);
}

bool GKSessionmixDriver::WaitForRenderThreadEnd(uint32_t timeoutMs) { return m_ended.Wait(timeoutMs); }

uint32_t GKSessionmixDriver::SessionmixThreadEntry() {
  if (m_callback.load(std::memory_order_acquire)) {
    try {
      RenderThread();
    } catch (...) {
      // Nothing leaves the plug-in; the host sees a failed start.
    }
  }
  // With no callback there is nothing to play and nothing failed.
  ReportStartup(m_callback.load(std::memory_order_acquire) ? Startup::kFailed : Startup::kStarted);
  m_ended.Set();
  return 0;
}

sndapi::WORD GKSessionmixDriver::ChannelsOfMode(int32_t mode) { return mode == 2 || mode == 3 || mode == 6 ? 2 : 1; }

sndapi::WAVEFORMATEXTENSIBLE GKSessionmixDriver::FloatStreamFormat(sndapi::WORD channels, sndapi::DWORD rate) {
  using namespace sndapi;
  WAVEFORMATEXTENSIBLE f{};
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.nChannels = channels;
  f.Format.nSamplesPerSec = rate;
  f.Format.wBitsPerSample = 32;
  f.Format.cbSize = kExtensibleExtraSize;
  f.Samples.wValidBitsPerSample = 32;
  f.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  f.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  f.Format.nBlockAlign = static_cast<WORD>(4 * channels);
  f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * rate;
  return f;
}

void GKSessionmixDriver::ReportStartup(Startup result) {
  Startup pending = Startup::kPending;
  if (m_startup.compare_exchange_strong(pending, result, std::memory_order_acq_rel)) m_settled.Set();
}

void GKSessionmixDriver::WakeRenderThread() {
  std::lock_guard<std::mutex> guard(m_wakeLock);
  if (m_wakeEvent) sndapi::SetEvent(m_wakeEvent);
}

void GKSessionmixDriver::PublishWakeEvent(sndapi::HANDLE event) {
  std::lock_guard<std::mutex> guard(m_wakeLock);
  m_wakeEvent = event;
}

#pragma once
// The sound driver on the shared-mode audio session: one render thread per
// Init fills the session's buffer each time the device asks, in 32-bit
// float, at the stream rate the host asks for; the device is told that
// rate (rate adjustment, from version 6.1 on), and where the device still
// runs at another rate the thread resamples linearly. Its lines go to the
// host's named log "vistaaudioerror.log".
#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers64/sound/common/soundplugin.h"
#include "platform/audio/comtypes.h"
#include "platform/sync.h"
#include "platform/threads.h"

inline constexpr const char* kSessionmixLog = "vistaaudioerror.log";

class GKSessionmixDriver : public soundplugin::SoundPluginDriver {
 public:
  explicit GKSessionmixDriver(GKWindowHandle window);
  ~GKSessionmixDriver() override;

  // Of the format the session plays, 4 and 2 while there is none.
  int32_t GetBytesPerSample() override;
  int32_t GetChannels() override;

  // How long Init waits for the render thread to have started the session
  // or failed (platform clock).
  static constexpr uint32_t kStartWaitMs = 2000;
  // How long the render thread waits for the device before it gives up.
  static constexpr uint32_t kDeviceWaitMs = 2000;

  // The [winrtsnd] settings framesize and numframes, read at construction
  // for the XAudio2 form of the driver; this one does not use them.
  int32_t FrameSize() const { return m_framesize; }
  int32_t NumFrames() const { return m_numframes; }

  // Waits (platform clock) until the render thread of the last Init has
  // ended; true at once when there is none.
  bool WaitForRenderThreadEnd(uint32_t timeoutMs);

 protected:
  int32_t CheckDevice() override { return m_isvista; }
  int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) override;
  void Stop() override;

 private:
  // What the render thread reports to Init.
  enum class Startup { kPending, kStarted, kFailed };

  uint32_t SessionmixThreadEntry();
  // Runs the session until the stop flag, a failure or a silent device;
  // answers the last result code.
  sndapi::HRESULT WasapiRenderThread();
  void ReportStartup(Startup result);
  // The render thread's event, published so that Shutdown can wake it.
  void PublishWakeEvent(sndapi::HANDLE event);
  void WakeRenderThread();

  std::atomic<SoundCallback*> m_callback{nullptr};
  int32_t m_mode = 0;
  // The negotiated format, as a copy (the render thread frees its own).
  std::atomic<int32_t> m_formatBits{0};  // 0: no format
  std::atomic<int32_t> m_formatChannels{0};
  int32_t m_rate = 0;
  int32_t m_isvista = 0;
  int32_t m_iswin7 = 0;
  std::atomic<bool> m_stop{false};
  plat::Thread m_thread;
  int32_t m_framesize = 2048;
  int32_t m_numframes = 3;

  plat::Event m_settled{true};  // set once the thread started or ended
  std::atomic<Startup> m_startup{Startup::kPending};
  plat::Event m_ended{true, true};
  std::mutex m_wakeLock;
  sndapi::HANDLE m_wakeEvent = nullptr;
};

#pragma once
// The sound driver on the shared-mode audio session: one render thread per
// Init fills the session's buffer each time the device asks, in 32-bit
// float, at the stream rate the host asks for; the device is told that
// rate (rate adjustment, from version 6.1 on), and where the device still
// runs at another rate the thread resamples linearly. Its lines go to the
// host's named log "vistaaudioerror.log".
//
// The XAudio2 form of the driver (drivers64/sound/voicegraph) is built on
// this one: the same flags, settings, Init and Shutdown, log function and
// mode-to-channel rule, with its own log, its own render thread and the
// [winrtsnd] ring of buffers it feeds.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "drivers64/sound/common/soundplugin.h"
#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"
#include "platform/sync.h"
#include "platform/threads.h"

inline constexpr const char* kSessionmixLog = "vistaaudioerror.log";

class GKSessionmixDriver : public soundplugin::SoundPluginDriver {
 public:
  explicit GKSessionmixDriver(GKWindowHandle window);
  ~GKSessionmixDriver() override;
  GKSessionmixDriver(const GKSessionmixDriver&) = delete;
  GKSessionmixDriver& operator=(const GKSessionmixDriver&) = delete;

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

  // Channels of a mode: stereo for modes 2, 3 and 6, else mono.
  static sndapi::WORD ChannelsOfMode(int32_t mode);
  // The stream format the driver plays: 32-bit float at the rate and
  // channels, extensible, with the front left and right speakers.
  static sndapi::WAVEFORMATEXTENSIBLE FloatStreamFormat(sndapi::WORD channels, sndapi::DWORD rate);

 protected:
  // A form of the driver with its own named log and thread name.
  GKSessionmixDriver(GKWindowHandle window, const char* logName, const char* threadName);

  int32_t CheckDevice() override { return m_isvista; }
  int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) override;
  void Stop() override;

  // What the render thread reports to Init.
  enum class Startup { kPending, kStarted, kFailed };

  // The render thread's work: runs the device until the stop flag, a
  // failure or a silent device, reporting the start (ReportStartup) once
  // it plays; answers the last result code.
  virtual sndapi::HRESULT RenderThread() { return WasapiRenderThread(); }
  void ReportStartup(Startup result);
  // The render thread's event, published so that Shutdown can wake it.
  void PublishWakeEvent(sndapi::HANDLE event);
  bool HasRenderThread() const { return m_thread.Joinable(); }
  const char* LogName() const { return m_logName; }

  std::atomic<SoundCallback*> m_callback{nullptr};
  int32_t m_mode = 0;
  int32_t m_rate = 0;
  int32_t m_isvista = 0;
  int32_t m_iswin7 = 0;
  std::atomic<bool> m_stop{false};
  int32_t m_framesize = 2048;
  int32_t m_numframes = 3;

 private:
  uint32_t SessionmixThreadEntry();
  sndapi::HRESULT WasapiRenderThread();
  void WakeRenderThread();

  const char* const m_logName;
  const char* const m_threadName;
  // The negotiated format, as a copy (the render thread frees its own).
  std::atomic<int32_t> m_formatBits{0};  // 0: no format
  std::atomic<int32_t> m_formatChannels{0};
  plat::Thread m_thread;

  plat::Event m_settled{true};  // set once the thread started or ended
  std::atomic<Startup> m_startup{Startup::kPending};
  plat::Event m_ended{true, true};
  std::mutex m_wakeLock;
  sndapi::HANDLE m_wakeEvent = nullptr;
};

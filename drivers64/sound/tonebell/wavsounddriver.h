#pragma once
// The waveOut and DirectSound driver: plays the host's mix through a
// looping DirectSound buffer with one notification per block when
// [wavsound] use_dsound asks for it and DirectSound starts, else through a
// ring of waveOut blocks, in 32-bit float (16-bit PCM when forced or when
// the device refuses float). One time-critical refill thread per Init,
// woken by the device's event, fills each block the device has finished
// (waveOut) or the block behind the notification (DirectSound). Its lines
// go to its own disk log, "waverror.log".
#include <atomic>
#include <cstdint>
#include <memory>

#include "drivers64/sound/common/soundplugin.h"
#include "drivers64/sound/tonebell/waveoutapi.h"
#include "platform/audio/dsound.h"
#include "platform/audio/waveformat.h"
#include "platform/audio/waveout.h"
#include "platform/threads.h"

class GKWavSoundDriver final : public soundplugin::SoundPluginDriver {
 public:
  // The [wavsound] settings as the driver uses them.
  struct Settings {
    int32_t vistaMode = 0;
    int32_t bufsize = 4096;  // frames per block
    int32_t numbufs = 2;     // blocks
    int32_t useDsound = 0;
    int32_t force16bit = 0;
    int32_t device = 0;  // whose capabilities are logged; -1 the wave mapper
  };
  // bufsize and numbufs outside these bounds are replaced by their defaults,
  // with a log line.
  static constexpr int32_t kMinBufSize = 64;
  static constexpr int32_t kMaxBufSize = 65536;
  static constexpr int32_t kMinNumBufs = 1;
  static constexpr int32_t kMaxNumBufs = 64;

  // Deletes the log, reads the settings and checks the waveOut device:
  // valid when its capabilities can be read.
  explicit GKWavSoundDriver(GKWindowHandle window);
  ~GKWavSoundDriver() override;
  GKWavSoundDriver(const GKWavSoundDriver&) = delete;
  GKWavSoundDriver& operator=(const GKWavSoundDriver&) = delete;

  // The DirectSound block: Lock takes the block at the write offset, whose
  // frames GetWritePointer and GetFramesAvailable then give; Unlock hands
  // it back. Only the refill thread calls them.
  void Lock() override;
  void* GetWritePointer() override { return m_lockedPointer; }
  int32_t GetFramesAvailable() override { return m_framesAvailable; }
  void Unlock() override;
  int32_t GetBytesPerSample() override { return m_format.Format.wBitsPerSample / 8; }
  int32_t GetChannels() override { return m_format.Format.nChannels; }

  const Settings& CurrentSettings() const { return m_settings; }
  // What runs: the waveOut device and its blocks, or the DirectSound buffer.
  bool WaveOutIsOpen() const { return m_waveOut != nullptr; }
  bool DirectSoundIsActive() const { return m_dsound != nullptr; }
  bool RefillThreadRuns() const { return m_thread.Joinable(); }
  const sndapi::WAVEHDR* Headers() const { return m_headers.get(); }
  int32_t HeaderCount() const { return m_headers ? m_settings.numbufs : 0; }

 protected:
  int32_t CheckDevice() override { return m_valid; }
  int32_t Start(int32_t mode, int32_t rate, SoundCallback* callback) override;
  void Stop() override;

 private:
  void ReadSettings(uint32_t devices);
  // The output format: 16-bit PCM, or extensible 32-bit float.
  void SetPcmFormat(sndapi::WORD channels, sndapi::DWORD rate);
  void SetFloatFormat(sndapi::WORD channels, sndapi::DWORD rate);
  void LogFormat();
  // Steps 4 to 9 of Init: the waveOut device and its blocks; 0 or -1.
  int32_t StartWaveOut(sndapi::WORD channels, sndapi::DWORD rate);
  // Starts the refill thread once the output is ready (with a callback).
  bool StartRefillThread();
  uint32_t RefillThread();
  void RefillWaveHeader(sndapi::WAVEHDR& header);
  // Fills frames frames at destination from the host's mix, silence where
  // the mixer runs dry.
  void FillFrames(void* destination, uint32_t frames);
  // Resets and closes the device and frees its blocks.
  void CloseWaveOut();
  void CloseEvent();

  // DirectSound: 1 when the buffer plays, -1 (logged) otherwise.
  int32_t InitDirectSound();
  int32_t InitDirectSoundBuffer();
  void RefillDirectSoundBlock();
  // Gives back every DirectSound object and the COM initialisation.
  void ReleaseDirectSound();

  std::atomic<SoundCallback*> m_callback{nullptr};
  std::atomic<bool> m_stop{false};
  int32_t m_valid = 0;
  sndapi::WAVEFORMATEXTENSIBLE m_format{};
  Settings m_settings;
  const GKWindowHandle m_window;
  WaveOutApi m_api;

  // waveOut: the device, numbufs headers and their sample memory.
  sndapi::HWAVEOUT m_waveOut = nullptr;
  std::unique_ptr<sndapi::WAVEHDR[]> m_headers;
  std::unique_ptr<uint8_t[]> m_samples;

  // The refill event (auto-reset) and thread.
  sndapi::HANDLE m_event = nullptr;
  plat::Thread m_thread;

  // DirectSound.
  bool m_comInitialised = false;
  sndapi::IDirectSound8* m_dsound = nullptr;
  sndapi::IDirectSoundBuffer* m_primary = nullptr;
  sndapi::IDirectSoundBuffer* m_secondary = nullptr;
  sndapi::DWORD m_bufferBytes = 0;
  sndapi::DWORD m_writeOffset = 0;
  sndapi::DWORD m_blockBytes = 0;
  void* m_lockedPointer = nullptr;
  sndapi::DWORD m_lockedBytes = 0;
  int32_t m_framesAvailable = 0;
};

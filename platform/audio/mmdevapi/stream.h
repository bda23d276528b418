#pragma once
// One audio client's stream on the stand-in device: its format, its buffer
// of queued frames, the client's event, and the audio output it plays
// through while started. Shared by the audio client and the services it
// hands out, which may outlive it; every member is used under the stream's
// lock, except by Start and Stop, which run one at a time.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/wasapi.h"
#include "platform/audio/wasapidevice.h"

namespace plat {
class Event;
}

namespace mmdevapi {

using namespace sndapi;

// The device period: one tenth of the device's rate per period.
constexpr uint32_t kPeriodsPerSecond = 100;
// A buffer holds at least this many periods.
constexpr uint32_t kMinBufferPeriods = 2;

class Stream : public std::enable_shared_from_this<Stream> {
 public:
  explicit Stream(const plat::WasapiDevice& device) : m_device(device) {}
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  const plat::WasapiDevice& Device() const { return m_device; }
  uint32_t PeriodFrames() const { return m_device.mixRate / kPeriodsPerSecond; }

  HRESULT Initialize(const WAVEFORMATEX* format, DWORD flags, REFERENCE_TIME duration);
  HRESULT BufferFrames(UINT32* frames);
  HRESULT Padding(UINT32* frames);
  HRESULT SetEvent(HANDLE event);
  HRESULT Start();
  HRESULT Stop();
  HRESULT Reset();
  HRESULT GetBuffer(UINT32 frames, BYTE** data);
  HRESULT ReleaseBuffer(UINT32 frames, DWORD flags);
  // Whether the stream was initialised, with the flags it was given.
  bool Initialized(DWORD* flags);
  void SetSampleRate(uint32_t rate);

 private:
  // What the audio output asks for: up to one period of queued frames in
  // the device's format; the client's event is signalled after each.
  uint32_t Supply(void* destination, uint32_t frames);

  const plat::WasapiDevice m_device;
  std::mutex m_lock;
  bool m_initialized = false;
  DWORD m_flags = 0;
  SampleLayout m_layout;
  uint32_t m_blockAlign = 0;
  uint32_t m_bufferFrames = 0;
  std::vector<uint8_t> m_ring;  // m_bufferFrames frames of the stream's format
  uint32_t m_readFrame = 0;
  uint32_t m_padding = 0;
  std::vector<uint8_t> m_pending;  // what GetBuffer handed out
  uint32_t m_pendingFrames = 0;
  bool m_bufferOut = false;
  HANDLE m_eventHandle = nullptr;  // a reference of our own
  plat::Event* m_event = nullptr;
  uint32_t m_sampleRate = 0;

  std::mutex m_runLock;  // Start and Stop, one at a time; never under m_lock
  bool m_started = false;
  bool m_outputOpen = false;
};

}  // namespace mmdevapi

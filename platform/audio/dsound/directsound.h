#pragma once
// The objects behind "dsound.dll": the device object, and its buffers. A
// secondary buffer plays through the audio output while it plays: its
// supplier copies the ring from the play cursor on and signals the
// notification events whose positions the copied bytes passed. The client
// writes into a copy of the ring that Lock hands out and Unlock copies back
// under the buffer's lock, so the output never reads bytes the client is
// writing.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/dsound.h"

namespace plat {
class Event;
}

namespace dsound {

using namespace sndapi;

class Device final : public ComObject<IDirectSound8> {
 public:
  Device() = default;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer, IUnknown* outer) override;
  HRESULT GetCaps(DSCAPS* caps) override;
  HRESULT SetCooperativeLevel(HWND window, DWORD level) override;
  HRESULT Initialize(const GUID* device) override;

  DWORD Level() const;

 private:
  mutable std::mutex m_lock;
  bool m_initialized = false;
  DWORD m_level = 0;  // none set yet
};

class Buffer final : public ComObject<IDirectSoundBuffer, IDirectSoundNotify> {
 public:
  // A primary buffer (no ring), or a secondary one of bytes bytes in the
  // format; it holds a reference on its device.
  Buffer(Device* device, DWORD flags, DWORD bytes, const WAVEFORMATEX* format, const SampleLayout& layout);
  ~Buffer() override;

  HRESULT QueryInterface(REFIID iid, void** out) override;
  HRESULT GetCaps(DSBCAPS* caps) override;
  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override;
  HRESULT GetStatus(DWORD* status) override;
  HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
               DWORD flags) override;
  HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) override;
  HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override;
  HRESULT Stop() override;
  HRESULT SetFormat(const WAVEFORMATEX* format) override;
  HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) override;

 private:
  bool Primary() const { return (m_flags & DSBCAPS_PRIMARYBUFFER) != 0; }
  // What the audio output asks for: frames of the ring from the play cursor.
  uint32_t Supply(void* destination, uint32_t frames);
  // Closes the output when this buffer has it open, and signals the stop
  // notifications; not under m_lock.
  void EndPlaying();
  // Whether [at, at + bytes) lies in the shadow copy Lock hands out.
  bool InShadow(const void* at, DWORD bytes) const;

  Device* const m_device;
  const DWORD m_flags;
  const DWORD m_bytes;
  const uint32_t m_blockAlign;
  const SampleLayout m_layout;

  mutable std::mutex m_lock;
  std::vector<uint8_t> m_ring;    // what plays
  std::vector<uint8_t> m_shadow;  // what Lock hands out
  std::vector<DSBPOSITIONNOTIFY> m_positions;  // each handle with a reference of our own
  DWORD m_play = 0;
  bool m_playing = false;
  bool m_looping = false;
  bool m_outputOpen = false;
  HANDLE m_quietHandle = nullptr;  // the event the output waits on, with a reference of our own
  WAVEFORMATEX m_primaryFormat{};  // what SetFormat gave the primary buffer
  uint32_t m_periodBytes = 0;
};

}  // namespace dsound

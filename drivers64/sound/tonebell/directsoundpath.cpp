// The DirectSound form of the driver: a looping secondary buffer of numbufs
// blocks with a notification at the end of each, all signalling the refill
// event; each notification has the refill thread fill the block at the
// write offset, which starts one block ahead of the play cursor.
#include <algorithm>
#include <new>

#include "drivers64/sound/tonebell/wavlog.h"
#include "drivers64/sound/tonebell/wavsounddriver.h"
#include "platform/audio/com.h"
#include "platform/audio/dsound.h"

using namespace sndapi;

// When a step fails, whatever was created so far stays in the members; ReleaseDirectSound can take
// down such a partial setup because it tests each one.
int32_t GKWavSoundDriver::InitDirectSound() {
  if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return -1;
  // Recorded so that ReleaseDirectSound pairs this with one CoUninitialize, which COM expects on
  // the same thread.
  m_comInitialised = true;
  HRESULT hr = CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                reinterpret_cast<void**>(&m_dsound));
  if (FAILED(hr)) {
    m_dsound = nullptr;
    WavLog(true, "DirectSound8 creation failed.\n");
    return -1;
  }
  // A DirectSound object made through CoCreateInstance must be initialised before its other
  // methods are used; null picks the default device.
  hr = m_dsound->Initialize(nullptr);
  if (FAILED(hr)) {
    WavLog(true, "DirectSound8 initialization failed.\n");
    return -1;
  }
  DSCAPS caps{};
  caps.dwSize = sizeof caps;
  m_dsound->GetCaps(&caps);
  return InitDirectSoundBuffer();
}

int32_t GKWavSoundDriver::InitDirectSoundBuffer() {
  // The priority level is what lets SetFormat below change the primary buffer's format.
  if (FAILED(m_dsound->SetCooperativeLevel(m_window, DSSCL_PRIORITY))) {
    WavLog(true, "DirectSound8 SetCooperativeLevel failed.\n");
    return -1;
  }

  DSBUFFERDESC primary{};
  primary.dwSize = sizeof primary;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_GETCURRENTPOSITION2;
  // The primary buffer is optional: setup goes on with the secondary one, so a failure here only
  // clears the pointer.
  if (SUCCEEDED(m_dsound->CreateSoundBuffer(&primary, &m_primary, nullptr)))
    m_primary->SetFormat(&m_format.Format);
  else
    m_primary = nullptr;

  const auto numbufs = static_cast<DWORD>(m_settings.numbufs);
  DSBUFFERDESC secondary{};
  secondary.dwSize = sizeof secondary;
  secondary.dwFlags =
      DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLFREQUENCY | DSBCAPS_LOCSOFTWARE;
  secondary.dwBufferBytes = m_format.Format.nBlockAlign * static_cast<DWORD>(m_settings.bufsize) * numbufs;
  secondary.lpwfxFormat = &m_format.Format;
  if (FAILED(m_dsound->CreateSoundBuffer(&secondary, &m_secondary, nullptr))) {
    m_secondary = nullptr;
    WavLog(true, "DirectSound8 CreateSoundBuffer failed.\n");
    return -1;
  }
  DSBCAPS caps{};
  caps.dwSize = sizeof caps;
  caps.dwBufferBytes = secondary.dwBufferBytes;
  m_secondary->GetCaps(&caps);
  // The size is read back from the buffer, with the requested size preset in caps. With 4-byte
  // frames, bufsize 1024 and numbufs 4, that is 16384 bytes in blocks of 4096.
  m_bufferBytes = caps.dwBufferBytes;
  m_blockBytes = m_bufferBytes / numbufs;

  IDirectSoundNotify* notify = nullptr;
  if (FAILED(m_secondary->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)))) {
    WavLog(true, "DirectSound8 IID_IDirectSoundNotify QueryInterface failed.\n");
    return -1;
  }
  auto* positions = new (std::nothrow) DSBPOSITIONNOTIFY[numbufs];
  if (!positions) {
    notify->Release();
    WavLog(true, "DirectSound8 allocation failed.\n");
    return -1;
  }
  for (DWORD i = 0; i < numbufs; ++i) {
    // Last byte of each block: for 4096-byte blocks 4095, 8191 and so on. All positions share one
    // event, so a wake-up does not tell which block ended.
    positions[i].dwOffset = (i + 1) * m_blockBytes - 1;
    positions[i].hEventNotify = m_event;
  }
  // DirectSound accepts notification positions only while the buffer is stopped, so this has to
  // come before Play.
  const HRESULT set = notify->SetNotificationPositions(numbufs, positions);
  delete[] positions;
  notify->Release();
  if (FAILED(set)) {
    WavLog(true, "DirectSound8 SetNotificationPositions failed.\n");
    return -1;
  }

  void* region = nullptr;
  DWORD bytes = 0;
  if (SUCCEEDED(m_secondary->Lock(0, m_bufferBytes, &region, &bytes, nullptr, nullptr, 0))) {
    std::fill_n(static_cast<uint8_t*>(region), bytes, uint8_t{0});
    m_secondary->Unlock(region, bytes, nullptr, 0);
  }
  m_writeOffset = m_blockBytes;
  // A buffer that does not play would never signal the refill thread:
  // waveOut plays instead.
  if (FAILED(m_secondary->Play(0, 0, DSBPLAY_LOOPING))) {
    WavLog(true, "DirectSound8 Play failed.\n");
    return -1;
  }
  return 1;
}

// Claims the next block and moves m_writeOffset on at once, before any data is written. If the
// lock fails, m_lockedPointer stays null, which RefillDirectSoundBlock tests; while a block is
// already held, nothing new is locked.
void GKWavSoundDriver::Lock() {
  if (!m_secondary || m_lockedPointer) return;
  void* first = nullptr;
  void* second = nullptr;
  DWORD firstBytes = 0;
  DWORD secondBytes = 0;
  const HRESULT hr = m_secondary->Lock(m_writeOffset, m_blockBytes, &first, &firstBytes, &second, &secondBytes, 0);
  if (FAILED(hr)) return;
  if (second) {
    // A block split across the ring's end is not filled.
    m_secondary->Unlock(first, firstBytes, second, secondBytes);
    return;
  }
  m_lockedPointer = first;
  m_lockedBytes = firstBytes;
  // Wraps at the ring's end: 12288 + 4096 in a 16384-byte buffer gives 0.
  m_writeOffset = (m_writeOffset + firstBytes) % m_bufferBytes;
  m_framesAvailable = static_cast<int32_t>(firstBytes / m_format.Format.nBlockAlign);
}

// Does nothing without a held block, so RefillDirectSoundBlock and ReleaseDirectSound can call it
// without checking first.
void GKWavSoundDriver::Unlock() {
  if (!m_secondary || !m_lockedPointer) return;
  m_secondary->Unlock(m_lockedPointer, m_lockedBytes, nullptr, 0);
  m_lockedPointer = nullptr;
}

void GKWavSoundDriver::RefillDirectSoundBlock() {
  Lock();
  if (m_lockedPointer) FillFrames(m_lockedPointer, static_cast<uint32_t>(m_framesAvailable));
  Unlock();
}

// Works from the inside out: held block, buffers, device, then COM, since the interfaces must be
// released before CoUninitialize. The cleared pointers and flag leave a repeated call nothing to
// do but zero the offsets.
void GKWavSoundDriver::ReleaseDirectSound() {
  if (m_dsound) m_dsound->SetCooperativeLevel(m_window, DSSCL_NORMAL);
  if (m_secondary) {
    Unlock();
    m_secondary->Stop();
    m_secondary->Release();
    m_secondary = nullptr;
  }
  if (m_primary) {
    m_primary->Release();
    m_primary = nullptr;
  }
  if (m_dsound) {
    m_dsound->Release();
    m_dsound = nullptr;
  }
  if (m_comInitialised) {
    CoUninitialize();
    m_comInitialised = false;
  }
  m_bufferBytes = m_blockBytes = m_writeOffset = 0;
}

#pragma once
// The DirectSound 8 interface the waveOut driver tries first: the device
// object (a COM class), made on the default device, with its capabilities
// and a cooperative level on a window of the window layer; a primary buffer
// that takes the output format; and secondary buffers, looping rings whose
// play cursor moves at their format's rate through the audio output
// (platform/audio/output.h), with notification positions that signal the
// client's events, a lock in one or two regions, Play and Stop. The
// objects live in the stand-in module "dsound.dll" (libkdsound.so,
// platform/audio/dsound), created through CoCreateInstance with the
// class id below.
//
// The identifiers are this project's own.
#include <cstdint>

#include "platform/audio/com.h"
#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"

#pragma GCC visibility push(default)

namespace sndapi {

using HWND = uintptr_t;  // a window of the window layer (platform/window.h)

constexpr CLSID CLSID_DirectSound8{0x6B657304, 0x0001, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21}};
constexpr IID IID_IDirectSound8{0x6B657304, 0x0002, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x22}};
constexpr IID IID_IDirectSoundBuffer{0x6B657304, 0x0003, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x23}};
constexpr IID IID_IDirectSoundNotify{0x6B657304, 0x0004, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24}};

// Results.
constexpr HRESULT DS_OK = S_OK;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_ALLOCATED = HResult(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = HResult(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = HResult(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = HResult(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = HResult(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = HResult(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = HResult(0x88780082u);
constexpr HRESULT DSERR_UNINITIALIZED = HResult(0x887800AAu);

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer flags.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;

constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
// A notification at this offset is signalled when the buffer stops.
constexpr DWORD DSBPN_OFFSETSTOP = 0xFFFFFFFFu;

// Sizes a secondary buffer may have.
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

struct DSCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMinSecondarySampleRate;
  DWORD dwMaxSecondarySampleRate;
  DWORD dwPrimaryBuffers;
  DWORD dwMaxHwMixingAllBuffers;
  DWORD dwFreeHwMixingAllBuffers;
};

struct DSBCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwUnlockTransferRate;
  DWORD dwPlayCpuOverhead;
};

struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;  // 0 for the primary buffer
  DWORD dwReserved;
  const WAVEFORMATEX* lpwfxFormat;  // null for the primary buffer
  GUID guid3DAlgorithm;
};

struct DSBPOSITIONNOTIFY {
  DWORD dwOffset;  // a byte of the buffer, or DSBPN_OFFSETSTOP
  HANDLE hEventNotify;
};

class IDirectSoundBuffer : public IUnknown {
 public:
  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
  virtual HRESULT GetStatus(DWORD* status) = 0;
  // Up to two regions: bytes from offset on, the rest from the buffer's
  // start when they run past its end (with no second pointer asked for, the
  // lock ends at the end). The regions stay the caller's until Unlock hands
  // them back with the bytes the caller wrote.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, void** region1, DWORD* bytes1, void** region2, DWORD* bytes2,
                       DWORD flags) = 0;
  virtual HRESULT Unlock(void* region1, DWORD bytes1, void* region2, DWORD bytes2) = 0;
  virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  // The primary buffer's output format (priority level needed).
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;

 protected:
  ~IDirectSoundBuffer() override = default;
};

class IDirectSoundNotify : public IUnknown {
 public:
  // Replaces the buffer's positions; not while it plays.
  virtual HRESULT SetNotificationPositions(DWORD count, const DSBPOSITIONNOTIFY* positions) = 0;

 protected:
  ~IDirectSoundNotify() override = default;
};

class IDirectSound8 : public IUnknown {
 public:
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* description, IDirectSoundBuffer** buffer,
                                    IUnknown* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  // The device: null for the default one (the only one there is).
  virtual HRESULT Initialize(const GUID* device) = 0;

 protected:
  ~IDirectSound8() override = default;
};

}  // namespace sndapi

#pragma GCC visibility pop

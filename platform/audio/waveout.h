#pragma once
// The waveOut interface the waveOut driver calls: device count and
// capabilities, a device opened on the wave mapper that signals the
// client's event, and blocks (headers) prepared, written, played back to
// back and handed back done. The functions live in the stand-in module
// "waveout.dll" (libkwaveout.so, platform/audio/waveout), found by name
// through the module loader; the types and codes are here. The device
// plays through the audio output (platform/audio/output.h).
#include <cstdint>

#include "platform/audio/comtypes.h"
#include "platform/audio/waveformat.h"

#pragma GCC visibility push(default)

namespace sndapi {

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice*;
using DWORD_PTR = uintptr_t;
using UINT_PTR = uintptr_t;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;
constexpr DWORD CALLBACK_NULL = 0x00000000;
constexpr DWORD CALLBACK_EVENT = 0x00050000;

constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_BEGINLOOP = 0x04;
constexpr DWORD WHDR_ENDLOOP = 0x08;
constexpr DWORD WHDR_INQUEUE = 0x10;

constexpr UINT MAXPNAMELEN = 32;
constexpr UINT MAXERRORLENGTH = 256;

struct WAVEHDR {
  char* lpData;
  DWORD dwBufferLength;
  DWORD dwBytesRecorded;
  DWORD_PTR dwUser;
  DWORD dwFlags;  // the device sets WHDR_DONE atomically (read it with std::atomic_ref)
  DWORD dwLoops;  // for a looping block: how often (0xFFFFFFFF: for ever)
  WAVEHDR* lpNext;
  DWORD_PTR reserved;
};

struct WAVEOUTCAPSA {
  WORD wMid;
  WORD wPid;
  UINT vDriverVersion;  // major in the high byte, minor in the low one
  char szPname[MAXPNAMELEN];
  DWORD dwFormats;
  WORD wChannels;
  WORD wReserved1;
  DWORD dwSupport;
};

// The module's functions, by the names it exports them under.
using WaveOutGetNumDevsFn = UINT (*)();
using WaveOutGetDevCapsAFn = MMRESULT (*)(UINT_PTR device, WAVEOUTCAPSA* caps, UINT size);
using WaveOutOpenFn = MMRESULT (*)(HWAVEOUT* out, UINT device, const WAVEFORMATEX* format, DWORD_PTR callback,
                                   DWORD_PTR instance, DWORD flags);
using WaveOutHeaderFn = MMRESULT (*)(HWAVEOUT device, WAVEHDR* header, UINT size);  // prepare, write, unprepare
using WaveOutDeviceFn = MMRESULT (*)(HWAVEOUT device);                              // reset, close
using WaveOutGetErrorTextAFn = MMRESULT (*)(MMRESULT error, char* text, UINT size);

}  // namespace sndapi

#pragma GCC visibility pop

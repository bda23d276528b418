#pragma once
// The waveOut driver's own disk log, "waverror.log" in the working folder:
// every line appended in one write (the file opened and closed each time),
// with the "[<date and time>] " prefix when asked; waveOut errors with the
// source line they come from and the device's error text; and the
// capabilities of the device.
#include "drivers64/sound/tonebell/waveoutapi.h"
#include "platform/audio/waveout.h"

inline constexpr const char* kWavLogFile = "waverror.log";

void WavLog(bool stamp, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "gkwavsnd(<line>) : <error text> (errval = 0x<code>)\n", stamped.
void LogWaveOutError(const WaveOutApi& api, int line, sndapi::MMRESULT error);
// The capability lines, without stamps.
void LogWaveOutCaps(const sndapi::WAVEOUTCAPSA& caps);

/*
 * Formats the driver's messages and appends them to its log file. The error and capability reports
 * build their text here and send each line through WavLog, which opens and closes the file every
 * time, so no handle is kept between calls. If the file cannot be opened, the line is dropped and
 * the caller is not told.
 */
#include "drivers64/sound/tonebell/wavlog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drivers64/sound/common/pluginlog.h"
#include "platform/files.h"

using sndapi::MMRESULT;

void WavLog(bool stamp, const char* format, ...) {
  char line[soundplugin::kLogLineSize];
  va_list args;
  va_start(args, format);
  const size_t length = soundplugin::FormatLogLineV(line, stamp, format, args);
  va_end(args);
  std::FILE* file = plat::OpenFileToWrite(kWavLogFile, plat::WriteMode::kAppend);
  if (!file) return;
  std::fwrite(line, 1, length, file);
  plat::CloseAppendedLog(file, kWavLogFile);
}

void LogWaveOutError(const WaveOutApi& api, int line, MMRESULT error) {
  // Starts empty so that the line still carries the numeric code when errorText was not found.
  char text[sndapi::MAXERRORLENGTH] = "";
  if (api.errorText) api.errorText(error, text, sizeof text);
  char where[32];
  std::snprintf(where, sizeof where, "(%d) : ", line);
  WavLog(true, "%s%s%s (errval = 0x%08x)\n", "gkwavsnd", where, text, error);
}

namespace {

// The index is the bit number in dwFormats, so the order matters: 0x0C00 sets bits 10 and 11, the
// 44.1 kHz 16-bit mono and stereo lines.
constexpr const char* kFormatLines[] = {
    "  11.025 kHz, Mono,   8-bit\n", "  11.025 kHz, Stereo, 8-bit\n", "  11.025 kHz, Mono,   16-bit\n",
    "  11.025 kHz, Stereo, 16-bit\n", "  22.05  kHz, Mono,   8-bit\n",  "  22.05  kHz, Stereo, 8-bit\n",
    "  22.05  kHz, Mono,   16-bit\n", "  22.05  kHz, Stereo, 16-bit\n", "  44.1   kHz, Mono,   8-bit\n",
    "  44.1   kHz, Stereo, 8-bit\n",  "  44.1   kHz, Mono,   16-bit\n", "  44.1   kHz, Stereo, 16-bit\n",
};
// Indexed by the bits of dwSupport in the same way: 0x000C gives the two volume names.
constexpr const char* kSupportNames[] = {
    " WAVECAPS_PITCH", " WAVECAPS_PLAYBACKRATE", " WAVECAPS_VOLUME",    " WAVECAPS_LRVOLUME",
    " WAVECAPS_SYNC",  " WAVECAPS_SAMPLEACCURATE", " WAVECAPS_DIRECTSOUND",
};

}  // namespace

void LogWaveOutCaps(const sndapi::WAVEOUTCAPSA& caps) {
  WavLog(false, "Windows Sound (WAV) driver\n");
  WavLog(false, "wavoutcaps:\n");
  WavLog(false, " Manufacturer ID: %d\n", caps.wMid);
  WavLog(false, " Product ID: %d\n", caps.wPid);
  // The major version is in the high byte and the minor in the low: 0x030A prints 3.10.
  WavLog(false, " Driver Version: %d.%d\n", (caps.vDriverVersion >> 8) & 0xFF, caps.vDriverVersion & 0xFF);
  // The device's name need not end within its field.
  char name[sndapi::MAXPNAMELEN + 1] = {};
  std::memcpy(name, caps.szPname, sndapi::MAXPNAMELEN);
  WavLog(false, " Product Name: %s\n", name);
  WavLog(false, " Formats: 0x%04x\n", caps.dwFormats);
  for (size_t bit = 0; bit < sizeof kFormatLines / sizeof *kFormatLines; ++bit)
    if (caps.dwFormats & (1u << bit)) WavLog(false, "%s", kFormatLines[bit]);
  WavLog(false, " Num Channels: %d\n", caps.wChannels);
  char support[256];
  // at holds the length so far, so each name overwrites the previous terminator. The header and
  // all seven names come to at most 152 characters, which fits in support.
  int at = std::snprintf(support, sizeof support, " Support: 0x%04x: ", caps.dwSupport);
  for (size_t bit = 0; bit < sizeof kSupportNames / sizeof *kSupportNames; ++bit)
    if (caps.dwSupport & (1u << bit))
      at += std::snprintf(support + at, sizeof support - static_cast<size_t>(at), "%s", kSupportNames[bit]);
  WavLog(false, "%s\n", support);
}

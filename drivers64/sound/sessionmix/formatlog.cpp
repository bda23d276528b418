/*
 * Writes wave-format records to the driver's log, one unstamped line per field, and copies a
 * session's variable-length record into a fixed extensible one. A source known only as a base
 * record is copied first: the loggers of extensible records read fields past the base, and the
 * copy holds zeros where the source has none. Each field is a write of its own, so another
 * thread's lines can fall between them.
 */
#include "drivers64/sound/sessionmix/formatlog.h"

#include <algorithm>
#include <cstring>

#include "drivers64/sound/common/pluginlog.h"
#include "drivers64/sound/sessionmix/sessionmixdriver.h"

namespace sessionmix {

using soundplugin::WriteLog;

void LogMixFormat(const sndapi::WAVEFORMATEXTENSIBLE& f) {
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.wFormatTag = %u\n", unsigned{f.Format.wFormatTag});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.nChannels = %u\n", unsigned{f.Format.nChannels});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.nSamplesPerSec = %u\n", unsigned{f.Format.nSamplesPerSec});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.nAvgBytesPerSec = %u\n", unsigned{f.Format.nAvgBytesPerSec});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.nBlockAlign = %u\n", unsigned{f.Format.nBlockAlign});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.wBitsPerSample = %u\n", unsigned{f.Format.wBitsPerSample});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Format.cbSize = %u\n", unsigned{f.Format.cbSize});
  // In the Windows record the three Samples members are one union, so this line and the next two
  // show the same 16 bits: 32 valid bits also appear as 32 samples per block.
  WriteLog(kSessionmixLog, false, "GetMixFormat->Samples.wValidBitsPerSample = %u\n",
           unsigned{f.Samples.wValidBitsPerSample});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Samples.wSamplesPerBlock = %u\n", unsigned{f.Samples.wSamplesPerBlock});
  WriteLog(kSessionmixLog, false, "GetMixFormat->Samples.wReserved = %u\n", unsigned{f.Samples.wReserved});
  WriteLog(kSessionmixLog, false, "GetMixFormat->dwChannelMask = 0x%08x\n", unsigned{f.dwChannelMask});
  const sndapi::GUID sub = f.SubFormat;
  // The temporary string lives until the call returns, so its c_str() stays valid for the
  // formatting.
  WriteLog(kSessionmixLog, false, "GetMixFormat->SubFormat = %s\n", sndapi::GuidText(sub).c_str());
}

void LogExtensibleFormat(const char* p, const sndapi::WAVEFORMATEXTENSIBLE& f) {
  // The braces match each argument to its format and refuse a narrowing conversion at compile
  // time: the 16-bit fields fit an int, the 32-bit ones go as unsigned.
  WriteLog(kSessionmixLog, false, "%sFormat.wFormatTag = %d\n", p, int{f.Format.wFormatTag});
  WriteLog(kSessionmixLog, false, "%sFormat.nChannels = %d\n", p, int{f.Format.nChannels});
  WriteLog(kSessionmixLog, false, "%sFormat.nSamplesPerSec = %u\n", p, unsigned{f.Format.nSamplesPerSec});
  WriteLog(kSessionmixLog, false, "%sFormat.nAvgBytesPerSec = %u\n", p, unsigned{f.Format.nAvgBytesPerSec});
  WriteLog(kSessionmixLog, false, "%sFormat.nBlockAlign = %d\n", p, int{f.Format.nBlockAlign});
  WriteLog(kSessionmixLog, false, "%sFormat.wBitsPerSample = %d\n", p, int{f.Format.wBitsPerSample});
  WriteLog(kSessionmixLog, false, "%sFormat.cbSize = %d\n", p, int{f.Format.cbSize});
  WriteLog(kSessionmixLog, false, "%sSamples.wValidBitsPerSample = %d\n", p, int{f.Samples.wValidBitsPerSample});
  WriteLog(kSessionmixLog, false, "%sSamples.wSamplesPerBlock = %d\n", p, int{f.Samples.wSamplesPerBlock});
  WriteLog(kSessionmixLog, false, "%sSamples.wReserved = %d\n", p, int{f.Samples.wReserved});
  WriteLog(kSessionmixLog, false, "%sdwChannelMask = 0x%08x\n", p, unsigned{f.dwChannelMask});
  const sndapi::GUID sub = f.SubFormat;
  WriteLog(kSessionmixLog, false, "%sSubFormat = %s\n", p, sndapi::GuidText(sub).c_str());
}

// Reads base fields alone, so a record with a cbSize of 0 can be passed.
void LogBaseFormat(const char* p, const sndapi::WAVEFORMATEX& f) {
  WriteLog(kSessionmixLog, false, "%swFormatTag = %d\n", p, int{f.wFormatTag});
  WriteLog(kSessionmixLog, false, "%snChannels = %d\n", p, int{f.nChannels});
  WriteLog(kSessionmixLog, false, "%snSamplesPerSec = %u\n", p, unsigned{f.nSamplesPerSec});
  WriteLog(kSessionmixLog, false, "%snAvgBytesPerSec = %u\n", p, unsigned{f.nAvgBytesPerSec});
  WriteLog(kSessionmixLog, false, "%snBlockAlign = %d\n", p, int{f.nBlockAlign});
  WriteLog(kSessionmixLog, false, "%swBitsPerSample = %d\n", p, int{f.wBitsPerSample});
  WriteLog(kSessionmixLog, false, "%scbSize = %d\n", p, int{f.cbSize});
}

sndapi::WAVEFORMATEXTENSIBLE CopyFormat(const sndapi::WAVEFORMATEX* format) {
  sndapi::WAVEFORMATEXTENSIBLE copy{};
  if (!format) return copy;
  // With the Windows sizes, 18 bytes for the base and 40 for the extensible record, a cbSize of 22
  // copies all 40, 0 copies 18, and 100 is held at 40 so that the copy is not overrun.
  const size_t bytes = std::min(sizeof copy, sizeof(sndapi::WAVEFORMATEX) + size_t{format->cbSize});
  std::memcpy(&copy, format, bytes);
  return copy;
}

}  // namespace sessionmix

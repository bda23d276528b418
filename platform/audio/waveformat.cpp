/*
 * Builds wave-format records and reads them back. ExtensibleFormat extends the record PlainFormat
 * makes, so block align and byte rate are worked out in one place. DescribeFormat goes the other
 * way, reducing a record to a SampleLayout that it fills in only once every check has passed.
 */
#include "platform/audio/waveformat.h"

#include <cstdio>

namespace sndapi {

std::string GuidText(const GUID& g) {
  // The text takes 36 characters and its terminator, 37 of the 40 bytes.
  char text[40];
  std::snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

WAVEFORMATEX PlainFormat(bool isFloat, WORD channels, DWORD rate, WORD bitsPerSample) {
  WAVEFORMATEX f{};
  f.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  f.wBitsPerSample = isFloat ? 32 : bitsPerSample;
  // One frame in bytes: 16-bit stereo gives 16 * 2 / 8 = 4, so 44100 Hz makes 176400 bytes per
  // second.
  f.nBlockAlign = static_cast<WORD>(f.wBitsPerSample * channels / 8);
  f.nAvgBytesPerSec = f.nBlockAlign * rate;
  f.cbSize = 0;
  return f;
}

WAVEFORMATEXTENSIBLE ExtensibleFormat(bool isFloat, WORD channels, DWORD rate) {
  WAVEFORMATEXTENSIBLE f{};
  f.Format = PlainFormat(isFloat, channels, rate);
  // PlainFormat left a plain tag and an extra size of 0; both must change for DescribeFormat to
  // look at the sub-format.
  f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  f.Format.cbSize = kExtensibleExtraSize;
  f.Samples.wValidBitsPerSample = f.Format.wBitsPerSample;
  f.dwChannelMask = channels >= 2 ? SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT : SPEAKER_FRONT_LEFT;
  f.SubFormat = isFloat ? KSDATAFORMAT_SUBTYPE_IEEE_FLOAT : KSDATAFORMAT_SUBTYPE_PCM;
  return f;
}

bool DescribeFormat(const WAVEFORMATEX* format, SampleLayout* out) {
  if (!format || !out) return false;
  bool isFloat = false;
  switch (format->wFormatTag) {
    case WAVE_FORMAT_PCM:
      break;
    case WAVE_FORMAT_IEEE_FLOAT:
      isFloat = true;
      break;
    case WAVE_FORMAT_EXTENSIBLE: {
      // Checked before the cast: a plain record ends after 18 bytes, and SubFormat lies beyond
      // them.
      if (format->cbSize < kExtensibleExtraSize) return false;
      const auto* ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format);
      if (ext->SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT)
        isFloat = true;
      else if (ext->SubFormat != KSDATAFORMAT_SUBTYPE_PCM)
        return false;
      // Padded samples, such as 24 valid bits in 32, are refused.
      if (ext->Samples.wValidBitsPerSample != format->wBitsPerSample) return false;
      break;
    }
    default:
      return false;
  }
  const WORD bits = isFloat ? 32 : 16;
  if (format->wBitsPerSample != bits || format->nChannels == 0 || format->nSamplesPerSec == 0) return false;
  if (format->nBlockAlign != bits / 8 * format->nChannels) return false;
  out->isFloat = isFloat;
  out->channels = format->nChannels;
  out->rate = format->nSamplesPerSec;
  return true;
}

}  // namespace sndapi

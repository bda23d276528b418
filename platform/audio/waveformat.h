#pragma once
// The wave-format record the sound interfaces exchange, with its extensible
// part and the PCM and IEEE-float sub-formats, laid out byte for byte as the
// plug-ins copy and log it (18 bytes, 40 with the extensible part).
#include <cstdint>
#include <string>

#include "platform/audio/comtypes.h"

#pragma GCC visibility push(default)

namespace sndapi {

constexpr WORD WAVE_FORMAT_PCM = 1;
constexpr WORD WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr WORD WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The extra size of an extensible record.
constexpr WORD kExtensibleExtraSize = 22;

constexpr DWORD SPEAKER_FRONT_LEFT = 0x1;
constexpr DWORD SPEAKER_FRONT_RIGHT = 0x2;

#pragma pack(push, 1)
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};

struct WAVEFORMATEXTENSIBLE {
  WAVEFORMATEX Format;
  union {
    WORD wValidBitsPerSample;
    WORD wSamplesPerBlock;
    WORD wReserved;
  } Samples;
  DWORD dwChannelMask;
  GUID SubFormat;
};
#pragma pack(pop)

static_assert(sizeof(WAVEFORMATEX) == 18, "the record is 18 bytes");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "the extensible record is 40 bytes");

constexpr GUID KSDATAFORMAT_SUBTYPE_PCM{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
constexpr GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT{
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// A plain record: PCM of bitsPerSample or 32-bit IEEE float (extra size 0),
// block align and bytes per second worked out.
WAVEFORMATEX PlainFormat(bool isFloat, WORD channels, DWORD rate, WORD bitsPerSample = 16);
// An extensible record (tag 0xFFFE, extra size 22, valid bits = bits): 32-bit
// float or 16-bit PCM, channel mask front left and right (3) for stereo and
// front left for mono.
WAVEFORMATEXTENSIBLE ExtensibleFormat(bool isFloat, WORD channels, DWORD rate);

// What a record describes, when it is a format the audio output plays:
// 16-bit PCM or 32-bit float, plain or extensible, with consistent block
// align. False for anything else (also for a null record).
struct SampleLayout {
  bool isFloat = false;
  uint32_t channels = 0;
  uint32_t rate = 0;
};
bool DescribeFormat(const WAVEFORMATEX* format, SampleLayout* out);

}  // namespace sndapi

#pragma GCC visibility pop

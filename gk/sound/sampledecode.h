#pragma once
// Decoding a sound file whole into interleaved 32-bit floats in -1..1,
// through the file layer: Ogg Vorbis, WAVE (PCM), or a headerless raw file
// whose format the definition's flags give.
#include <cstdint>
#include <vector>

struct VfsFile;
class SoundDefinition;

// A decoded sound; empty when the file could not be decoded.
struct DecodedSample {
  std::vector<float> samples;
  uint64_t frames = 0;
  // True when the reason for no samples was logged already.
  bool saidWhy = false;
};

// What ReadWave found: the format of the last "fmt " chunk and the bytes of
// the last "data" chunk after it.
struct WaveInfo {
  uint32_t channels = 0;
  uint64_t frames = 0;
  uint32_t rate = 0;
  uint32_t bits = 0;
  bool hasData = false;
  std::vector<uint8_t> data;
};

// The longest Ogg Vorbis stream decoded whole, in seconds of its own rate
// (of 48 kHz when it is faster).
constexpr double kMaxDecodedSeconds = 600.0;

// Decodes the definition's file. Sets the definition's frames (0 when it
// fails), its stereo and 16-bit flags from the file, and its rate from the
// file when the rate is 0.
DecodedSample LoadSample(SoundDefinition* definition);
// The Ogg Vorbis path alone: empty when the file is not Ogg Vorbis (isOgg
// false), or when its announced length is unknown or too long, or its
// headers are refused (logged) (isOgg true).
DecodedSample LoadSampleOgg(SoundDefinition* definition, bool* isOgg = nullptr);
// The raw path alone: 16-bit little-endian signed or 8-bit signed samples,
// mono or stereo as the definition's flags say.
DecodedSample LoadSampleRaw(SoundDefinition* definition);

// Reads a WAVE file's chunks: -1 when it is not a PCM WAVE file, 0 when it
// is too short (or a chunk header is cut), else the RIFF size.
int64_t ReadWave(VfsFile* file, WaveInfo* info);

#pragma once
// Writes Ogg Vorbis files: a synthesized signal of an exact number of frames
// (test fixtures, the fuzz seeds and the sample data's music), or any
// interleaved float samples. The output is deterministic: the same request
// gives the same bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace oggwriter {

struct SignalOptions {
  int64_t frames = 44100;
  int32_t channels = 2;  // 1 or 2
  int32_t rate = 44100;
  // Base pitch of the tone in Hz; the right channel plays a fifth above.
  float frequency = 440.0f;
  float amplitude = 0.5f;
};

struct EncodeOptions {
  float quality = 0.1f;     // vorbisenc's VBR quality, -0.1..1
  int32_t serial = 0x4B45;  // the logical stream's serial number
  // The body size at which a page is closed; small pages make streams of
  // many pages from short sounds.
  int32_t pageBytes = 4096;
};

// A tone under a slow tremolo with short fades at both ends: channels x
// frames interleaved floats in -1..1.
std::vector<float> Synthesize(const SignalOptions& signal);

// An Ogg Vorbis stream of exactly frames frames of the interleaved samples;
// empty when the encoder refuses the format.
std::string Encode(const float* interleaved, int64_t frames, int32_t channels, int32_t rate,
                   const EncodeOptions& options = {});

// Synthesize, then Encode.
std::string SynthesizedOgg(const SignalOptions& signal, const EncodeOptions& options = {});

// oggsynth's command line: oggsynth [--mono] [--rate HZ] [--frequency HZ]
// FRAMES OUTPUT, made whole and renamed into place (a device or a pipe at
// OUTPUT is written into instead, never replaced). 0 on success, 2 on a
// usage error, 1 when the file cannot be written.
int RunCommandLine(int argc, const char* const* argv, FILE* err);

}  // namespace oggwriter

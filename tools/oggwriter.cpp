/*
 * Makes Ogg Vorbis streams in memory, from given samples or from a computed tone. Samples go to
 * the Vorbis encoder in chunks; Drain moves finished packets into the Ogg stream and completed
 * pages into the output string. The header packets must come before the audio, and the end of the
 * input must be signalled before the last drain. RunCommandLine checks the arguments, builds the
 * whole stream and only then writes the file.
 */
#include "tools/oggwriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "platform/files.h"

namespace oggwriter {
namespace {

// The encoder's state, torn down in order.
struct Encoder {
  vorbis_info info;
  vorbis_comment comment;
  vorbis_dsp_state dsp;
  vorbis_block block;
  ogg_stream_state stream;
  // These two record how far the setup got, so that the destructor clears only what was
  // initialised when Encode returns early.
  bool analysing = false;
  bool streaming = false;

  Encoder() {
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
  }
  // Clears in the reverse order of the setup, since the block refers to the dsp state and that to
  // the info.
  ~Encoder() {
    if (streaming) ogg_stream_clear(&stream);
    if (analysing) {
      vorbis_block_clear(&block);
      vorbis_dsp_clear(&dsp);
    }
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
  }
  // The library's structures point at one another, so a copy would refer to the original and be
  // cleared twice.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
};

// The page points into the stream's own memory, which later calls on the stream may reuse, so its
// bytes are copied at once.
void Append(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
}

// Hands the analysed blocks to the stream and its full pages to out.
void Drain(Encoder& e, std::string& out, int32_t pageBytes) {
  ogg_packet packet;
  ogg_page page;
  while (vorbis_analysis_blockout(&e.dsp, &e.block) == 1) {
    // No packet is asked for here, because packets pass through the bitrate manager and come out
    // of vorbis_bitrate_flushpacket.
    vorbis_analysis(&e.block, nullptr);
    vorbis_bitrate_addblock(&e.block);
    while (vorbis_bitrate_flushpacket(&e.dsp, &packet)) {
      ogg_stream_packetin(&e.stream, &packet);
      while (ogg_stream_pageout_fill(&e.stream, &page, pageBytes)) Append(out, page);
    }
  }
}

}  // namespace

std::vector<float> Synthesize(const SignalOptions& signal) {
  const int64_t frames = std::max<int64_t>(signal.frames, 0);
  const int32_t channels = signal.channels == 1 ? 1 : 2;
  const double rate = signal.rate > 0 ? signal.rate : 44100;
  std::vector<float> out(static_cast<size_t>(frames) * static_cast<size_t>(channels));
  // The fade lasts 10 ms, 441 frames at 44100 Hz, but at most half the signal, so the two fades of
  // a short sound do not overlap.
  const double fadeFrames = std::min<double>(rate * 0.01, static_cast<double>(frames) / 2.0);
  for (int64_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    // The tremolo moves between 0.5 and 1 three times a second. The fades bring the first and the
    // last frame to exactly 0.
    double envelope = 0.75 + 0.25 * std::sin(2 * std::numbers::pi * 3.0 * t);
    if (fadeFrames > 0) {
      envelope *= std::min(1.0, static_cast<double>(i) / fadeFrames);
      envelope *= std::min(1.0, static_cast<double>(frames - 1 - i) / fadeFrames);
    }
    for (int32_t c = 0; c < channels; ++c) {
      const double pitch = signal.frequency * (c == 0 ? 1.0 : 1.5);
      // The tone and its octave at 0.3 reach at most 1.3 together; dividing by that keeps the
      // result within the amplitude.
      const double tone = std::sin(2 * std::numbers::pi * pitch * t) + 0.3 * std::sin(4 * std::numbers::pi * pitch * t);
      out[static_cast<size_t>(i) * channels + c] = static_cast<float>(signal.amplitude * envelope * tone / 1.3);
    }
  }
  return out;
}

std::string Encode(const float* interleaved, int64_t frames, int32_t channels, int32_t rate,
                   const EncodeOptions& options) {
  std::string out;
  // No frames at all is a valid request, even with a null pointer, and gives a stream of headers
  // with no sound.
  if (channels < 1 || channels > 2 || rate <= 0 || frames < 0 || (frames > 0 && !interleaved) || options.pageBytes <= 0)
    return out;
  Encoder e;
  if (vorbis_encode_init_vbr(&e.info, channels, rate, options.quality) != 0) return out;
  vorbis_comment_add_tag(&e.comment, "ENCODER", "kessaran oggwriter");
  vorbis_analysis_init(&e.dsp, &e.info);
  vorbis_block_init(&e.dsp, &e.block);
  e.analysing = true;
  ogg_stream_init(&e.stream, options.serial);
  e.streaming = true;

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&e.dsp, &e.comment, &header, &comments, &codebooks);
  ogg_stream_packetin(&e.stream, &header);
  ogg_stream_packetin(&e.stream, &comments);
  ogg_stream_packetin(&e.stream, &codebooks);
  // The audio starts on a page of its own.
  ogg_page page;
  while (ogg_stream_flush(&e.stream, &page)) Append(out, page);

  constexpr int64_t kChunk = 1024;
  for (int64_t done = 0; done < frames;) {
    const int64_t n = std::min(kChunk, frames - done);
    // The encoder wants one array per channel, so the samples are separated here. The arrays are
    // requested anew for each chunk, as they may move; 2500 frames go in as 1024, 1024 and 452.
    float** buffer = vorbis_analysis_buffer(&e.dsp, static_cast<int>(n));
    for (int64_t i = 0; i < n; ++i)
      for (int32_t c = 0; c < channels; ++c) buffer[c][i] = interleaved[(done + i) * channels + c];
    vorbis_analysis_wrote(&e.dsp, static_cast<int>(n));
    Drain(e, out, options.pageBytes);
    done += n;
  }
  // The end of the stream: the last page's granule position is the exact
  // frame count.
  vorbis_analysis_wrote(&e.dsp, 0);
  // Marking the end releases the blocks the encoder was still holding; the flush after it writes
  // packets too few to fill a page.
  Drain(e, out, options.pageBytes);
  while (ogg_stream_flush(&e.stream, &page)) Append(out, page);
  return out;
}

std::string SynthesizedOgg(const SignalOptions& signal, const EncodeOptions& options) {
  const std::vector<float> samples = Synthesize(signal);
  // Channels and frames are adjusted just as in Synthesize, so that Encode reads exactly the
  // samples that were made.
  const int32_t channels = signal.channels == 1 ? 1 : 2;
  return Encode(samples.data(), std::max<int64_t>(signal.frames, 0), channels, signal.rate, options);
}

int RunCommandLine(int argc, const char* const* argv, FILE* err) {
  SignalOptions signal;
  const char* frames = nullptr;
  const char* output = nullptr;
  auto usage = [&] {
    std::fprintf(err, "usage: oggsynth [--mono] [--rate HZ] [--frequency HZ] FRAMES OUTPUT\n");
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--mono") == 0) {
      signal.channels = 1;
    } else if ((std::strcmp(arg, "--rate") == 0 || std::strcmp(arg, "--frequency") == 0) && i + 1 < argc) {
      char* end = nullptr;
      const double value = std::strtod(argv[++i], &end);
      // Written as !(value > 0) so that nan is refused too.
      if (!end || *end || !(value > 0) || value > 1e6) return usage();
      if (arg[2] == 'r')
        signal.rate = static_cast<int32_t>(value);
      else
        signal.frequency = static_cast<float>(value);
    } else if (!frames) {
      frames = arg;
    } else if (!output) {
      output = arg;
    } else {
      return usage();
    }
  }
  if (!frames || !output) return usage();
  char* end = nullptr;
  // FRAMES is converted after the loop because its limit depends on the rate, and --rate may
  // follow it. A number too large for the type comes back as the largest value and fails the
  // limit.
  const long long count = std::strtoll(frames, &end, 10);
  // Up to an hour at the rate.
  if (!end || *end || count < 0 || count > 3600LL * signal.rate) return usage();
  signal.frames = count;
  const std::string bytes = SynthesizedOgg(signal);
  // Even a request for 0 frames yields header pages, so an empty result can only mean a failure.
  if (bytes.empty()) {
    std::fprintf(err, "oggsynth: the encoder refused %d Hz\n", signal.rate);
    return 1;
  }
  const bool written = plat::WriteToolOutput(output, bytes);
  if (!written) {
    std::fprintf(err, "oggsynth: cannot write %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}

}  // namespace oggwriter
